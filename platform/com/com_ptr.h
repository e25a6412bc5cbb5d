#pragma once
// com::ComPtr<T>: reference-counting smart pointer for interface pointers.

#include "platform/com/unknown.h"

#include <cstddef>
#include <utility>

namespace com {

// Holds one reference to an interface; copying AddRefs, destruction Releases.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference to p (AddRef).
    ComPtr(T* p) : m_p(p)
    {
        if (m_p) m_p->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.m_p) {}
    ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    // Implicit upcast from a pointer to a derived interface.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(const ComPtr<U>& o) : ComPtr(static_cast<T*>(o.get()))
    {
    }
    ~ComPtr() { reset(); }

    ComPtr& operator=(const ComPtr& o)
    {
        ComPtr(o).swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept
    {
        ComPtr(std::move(o)).swap(*this);
        return *this;
    }
    ComPtr& operator=(T* p)
    {
        ComPtr(p).swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }

    // Adopts a pointer that already carries a reference (no AddRef).
    static ComPtr attach(T* p)
    {
        ComPtr r;
        r.m_p = p;
        return r;
    }
    // Releases the held reference, if any.
    void reset()
    {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }
    // Gives up the reference without releasing it.
    T* detach() { return std::exchange(m_p, nullptr); }
    // The raw pointer (no AddRef).
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // Releases and returns the address to receive an [out] T**.
    T** put()
    {
        reset();
        return &m_p;
    }
    // Same as put(), typed for QueryInterface-style void** parameters.
    void** putVoid() { return reinterpret_cast<void**>(put()); }
    // A new reference for an [out] parameter (AddRef'ed raw pointer).
    T* copy() const
    {
        if (m_p) m_p->AddRef();
        return m_p;
    }
    // QueryInterface for U; an empty pointer when not supported.
    template <class U>
    ComPtr<U> as() const
    {
        ComPtr<U> r;
        if (m_p) m_p->QueryInterface(U::kIid, r.putVoid());
        return r;
    }
    // QueryInterface for U into out; returns the result code.
    template <class U>
    HRESULT as(ComPtr<U>& out) const
    {
        if (!m_p) {
            out.reset();
            return E_POINTER;
        }
        return m_p->QueryInterface(U::kIid, out.putVoid());
    }
    void swap(ComPtr& o) noexcept { std::swap(m_p, o.m_p); }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.m_p == b.m_p; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.m_p == nullptr; }

private:
    T* m_p = nullptr;
};

// True when a and b are the same object (compares their IUnknown identities).
bool sameObject(IUnknown* a, IUnknown* b);

}  // namespace com
