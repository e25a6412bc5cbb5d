#pragma once
// GUID: 128-bit identifier of classes, interfaces and type libraries.

#include "platform/com/hresult.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// A globally unique identifier, laid out as on Windows.
struct GUID {
    std::uint32_t Data1;    // first 8 hex digits
    std::uint16_t Data2;    // next 4
    std::uint16_t Data3;    // next 4
    std::uint8_t Data4[8];  // last 16
};
using IID = GUID;                // interface identifier
using CLSID = GUID;              // class identifier
using REFGUID = const GUID&;     // GUID passed by reference
using REFIID = const IID&;       // IID passed by reference
using REFCLSID = const CLSID&;   // CLSID passed by reference

// Equality of GUIDs (all 16 bytes).
constexpr bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
// Byte-wise ordering, for use as a map key.
constexpr bool operator<(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
    return false;
}
// Windows spelling of GUID equality.
constexpr bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
// Windows spelling of IID equality.
constexpr bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
// Windows spelling of CLSID equality.
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};  // all zero
inline constexpr IID IID_NULL = GUID_NULL;                           // "no interface"
inline constexpr CLSID CLSID_NULL = GUID_NULL;                       // "no class"

namespace com {

namespace detail {
constexpr int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional); false if malformed.
template <class Char>
constexpr bool parseGuid(const Char* s, std::size_t n, GUID& out)
{
    std::size_t pos = 0;
    bool braces = false;
    if (n == 38) {
        if (s[0] != '{' || s[37] != '}') return false;
        braces = true;
        pos = 1;
    } else if (n != 36) {
        return false;
    }
    std::uint8_t bytes[16] = {};
    int b = 0;
    for (std::size_t i = 0; i < 36; ++i) {
        const Char c = s[pos + i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
            continue;
        }
        if (c < 0 || c > 127) return false;
        const int hi = hexDigit(static_cast<char>(c));
        if (hi < 0) return false;
        const Char c2 = s[pos + i + 1];
        if (c2 < 0 || c2 > 127) return false;
        const int lo = hexDigit(static_cast<char>(c2));
        if (lo < 0) return false;
        bytes[b++] = static_cast<std::uint8_t>(hi * 16 + lo);
        ++i;
    }
    (void)braces;
    out.Data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
                (std::uint32_t(bytes[2]) << 8) | bytes[3];
    out.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    out.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) out.Data4[i] = bytes[8 + i];
    return true;
}
}  // namespace detail

// GUID from a literal at compile time: constexpr GUID k = com::guid("{...}"); bad text fails the build.
consteval GUID guid(const char* text)
{
    std::size_t n = 0;
    while (text[n]) ++n;
    GUID g{};
    if (!detail::parseGuid(text, n, g)) throw std::invalid_argument("malformed GUID literal");
    return g;
}

// Parses "{...}" or the bare 36-character form; nothing when malformed.
std::optional<GUID> parseGuid(std::string_view text);
// UTF-16 variant of parseGuid.
std::optional<GUID> parseGuid(std::u16string_view text);
// Prints "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, as the registry holds it.
std::string toString(const GUID& g);
// UTF-16 variant of toString.
std::u16string toU16String(const GUID& g);
// A fresh random GUID (version 4).
GUID newGuid();

// Hash functor for unordered containers keyed by GUID.
struct GuidHash {
    std::size_t operator()(const GUID& g) const noexcept
    {
        std::uint64_t a = 0, b = 0;
        std::memcpy(&a, &g, 8);
        std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
        return std::hash<std::uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};

}  // namespace com

template <>
struct std::hash<GUID> : com::GuidHash {};

// Converts a GUID to "{...}" in a caller buffer of cchMax UTF-16 units; returns units written incl. NUL, 0 if too small.
int StringFromGUID2(REFGUID rguid, char16_t* lpsz, int cchMax);
// Parses "{...}" into a CLSID; CO_E_CLASSSTRING when malformed.
HRESULT CLSIDFromString(const char16_t* lpsz, CLSID* pclsid);
// Parses "{...}" into an IID; E_INVALIDARG when malformed.
HRESULT IIDFromString(const char16_t* lpsz, IID* lpiid);
