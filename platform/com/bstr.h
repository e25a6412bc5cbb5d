#pragma once
// BSTR: length-prefixed UTF-16 strings owned by the runtime, and the owning wrapper com::Bstr.

#include "platform/com/hresult.h"

#include <string>
#include <string_view>
#include <utility>

using OLECHAR = char16_t;          // one UTF-16 unit
using LPOLESTR = OLECHAR*;         // NUL-terminated UTF-16 string
using LPCOLESTR = const OLECHAR*;  // read-only NUL-terminated UTF-16 string
using BSTR = OLECHAR*;             // length-prefixed UTF-16 string; null means ""

// Copies a NUL-terminated string into a new BSTR; null in gives null out.
BSTR SysAllocString(const OLECHAR* psz);
// New BSTR of len units copied from pch (or uninitialised zeroed units when pch is null).
BSTR SysAllocStringLen(const OLECHAR* pch, UINT len);
// Replaces *pbstr with a copy of psz; FALSE when out of memory.
BOOL SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
// Replaces *pbstr with len units from pch; FALSE when out of memory.
BOOL SysReAllocStringLen(BSTR* pbstr, const OLECHAR* pch, UINT len);
// Frees a BSTR; null is allowed.
void SysFreeString(BSTR bstr);
// Length in UTF-16 units (0 for null); embedded NULs count.
UINT SysStringLen(BSTR bstr);
// Length in bytes (0 for null).
UINT SysStringByteLen(BSTR bstr);

namespace com {

// New BSTR holding the given text (embedded NULs kept); null only when out of memory.
BSTR allocBstr(std::u16string_view text);
// The text of a BSTR as a view (empty for null).
inline std::u16string_view bstrView(BSTR b) { return b ? std::u16string_view(b, SysStringLen(b)) : std::u16string_view(); }

// Owning wrapper of a BSTR: frees on destruction, copies deeply, moves cheaply.
class Bstr {
public:
    Bstr() = default;
    // Copies the text.
    Bstr(std::u16string_view text) : m_b(allocBstr(text)) {}
    // Copies a NUL-terminated string (null gives an empty Bstr).
    Bstr(const char16_t* text) : m_b(SysAllocString(text)) {}
    // Copies the text of a std::u16string.
    Bstr(const std::u16string& text) : m_b(allocBstr(text)) {}
    Bstr(const Bstr& other) : m_b(other.m_b ? allocBstr(other.view()) : nullptr) {}
    Bstr(Bstr&& other) noexcept : m_b(std::exchange(other.m_b, nullptr)) {}
    Bstr& operator=(const Bstr& other)
    {
        if (this != &other) reset(other.m_b ? allocBstr(other.view()) : nullptr);
        return *this;
    }
    Bstr& operator=(Bstr&& other) noexcept
    {
        if (this != &other) reset(std::exchange(other.m_b, nullptr));
        return *this;
    }
    ~Bstr() { SysFreeString(m_b); }

    // Takes ownership of an existing BSTR.
    static Bstr attach(BSTR b)
    {
        Bstr r;
        r.m_b = b;
        return r;
    }
    // Gives up ownership and returns the BSTR (caller frees).
    BSTR detach() { return std::exchange(m_b, nullptr); }
    // A fresh copy for an [out] parameter (caller frees).
    BSTR copy() const { return m_b ? allocBstr(view()) : nullptr; }
    // Frees the current string and takes b.
    void reset(BSTR b = nullptr)
    {
        if (m_b != b) SysFreeString(m_b);
        m_b = b;
    }
    // Frees the current string and returns the address to receive a new one ([out] BSTR*).
    BSTR* put()
    {
        reset();
        return &m_b;
    }
    // The raw BSTR (may be null), still owned by this wrapper.
    BSTR get() const { return m_b; }
    // Length in UTF-16 units.
    std::size_t size() const { return SysStringLen(m_b); }
    // True when empty or null.
    bool empty() const { return size() == 0; }
    // The text as a view.
    std::u16string_view view() const { return bstrView(m_b); }
    // The text as a string.
    std::u16string str() const { return std::u16string(view()); }

    friend bool operator==(const Bstr& a, const Bstr& b) { return a.view() == b.view(); }
    friend bool operator==(const Bstr& a, std::u16string_view b) { return a.view() == b; }

private:
    BSTR m_b = nullptr;
};

}  // namespace com
