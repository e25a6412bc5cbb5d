#pragma once
// IUnknown and IClassFactory: the root interface and the factory every server class offers.
//
// Interfaces are plain classes of pure virtual functions in slot order, without a virtual
// destructor, so the virtual table has the layout clients expect. Each interface names its IID
// as `static constexpr IID kIid`; an interface deriving from another custom interface also says
// `using Base = IParent;` so QueryInterface can answer for the parent too.

#include "platform/com/guid.h"

// Root of every interface: identity, interface discovery and reference counting.
struct IUnknown {
    static constexpr IID kIid = com::guid("{00000000-0000-0000-C000-000000000046}");
    // Returns the interface riid in *ppv (AddRef'ed), or E_NOINTERFACE and null.
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    // Adds a reference; returns the new count (for diagnostics only).
    virtual ULONG AddRef() = 0;
    // Drops a reference and destroys the object at zero; returns the new count.
    virtual ULONG Release() = 0;
};

// Creates instances of one class; returned by a server's DllGetClassObject.
struct IClassFactory : IUnknown {
    static constexpr IID kIid = com::guid("{00000001-0000-0000-C000-000000000046}");
    // New instance asked for interface riid; CLASS_E_NOAGGREGATION when pUnkOuter is not null.
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    // Keeps the server loaded while fLock is TRUE.
    virtual HRESULT LockServer(BOOL fLock) = 0;
};

inline constexpr IID IID_IUnknown = IUnknown::kIid;          // IID of IUnknown
inline constexpr IID IID_IClassFactory = IClassFactory::kIid;  // IID of IClassFactory

namespace com {
// The IID of interface type I.
template <class I>
constexpr const IID& iidOf()
{
    return I::kIid;
}
}  // namespace com
