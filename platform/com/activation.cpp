// Activation through the registry and dlopen.
#include "platform/com/activation.h"

#include "platform/com/error_info.h"
#include "platform/com/internal/runtime.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace {

using lumora::registry::Root;

// Unbalanced localInitialize calls on this thread. Each thread counts for itself, so initialising
// one thread does not make another one ready.
thread_local int t_initCount = 0;

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using AttachFn = void (*)(const com::RuntimeLink*);

// Loaded server libraries, by path. They stay loaded: objects and error objects made by a
// server may outlive any count we could keep of them.
struct Loader {
    std::mutex mutex;
    std::map<std::string, void*> handles;
};

Loader& loader()
{
    static Loader* instance = new Loader;  // never destroyed: used until the process ends
    return *instance;
}

// Why the last activation on this thread failed, for diagnostics. Activation sets no error
// object: callers map its result codes to their own messages.
thread_local std::u16string t_lastFailure;

// Records the reason and passes the code through, so an error path can do both in one return
// statement.
HRESULT fail(HRESULT hr, std::u16string why)
{
    t_lastFailure = std::move(why);
    return hr;
}

HRESULT notRegistered(const std::u16string& what) { return fail(REGDB_E_CLASSNOTREG, u"Class not registered: " + what); }

// The InprocServer32 library of a class, or REGDB_E_CLASSNOTREG.
HRESULT serverPath(REFCLSID clsid, std::string& path)
{
    const std::u16string key = u"CLSID\\" + com::toU16String(clsid) + u"\\InprocServer32";
    std::u16string value;
    // An entry that exists but is empty counts as unregistered too, so loadServer gets no empty
    // path from here.
    if (!lumora::registry::readString(Root::ClassesRoot, key, u"", value) || value.empty())
        return notRegistered(com::toU16String(clsid));
    path = lumora::text::toUtf8(value);
    return S_OK;
}

HRESULT loadServer(const std::string& path, GetClassObjectFn& entry)
{
    // Held across the whole load, so two threads asking for the same path cannot both run dlopen
    // and attach, and neither gets an entry point before attach has returned.
    std::lock_guard lock(loader().mutex);
    void*& handle = loader().handles[path];
    if (!handle) {
        // RTLD_NOW makes unresolved symbols fail here rather than in a later call. RTLD_LOCAL
        // keeps one server's exports from satisfying another's, which matters because servers
        // export the same names.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // Read before any other dl call, which could replace the message.
            const char* why = dlerror();
            // The operator[] above inserted a null entry for this path. Erasing it leaves only
            // loaded libraries in the map; handle refers into that entry and must not be used
            // afterwards.
            loader().handles.erase(path);
            return fail(REGDB_E_CLASSNOTREG, u"Cannot load server library " + lumora::text::fromUtf8(path) + u": " +
                                     lumora::text::fromUtf8(why ? why : "unknown error"));
        }
        // Share this process's per-thread state with the server before anything runs in it.
        if (auto attach = reinterpret_cast<AttachFn>(dlsym(handle, "LumoraComAttach")))
            attach(&com::runtimeLink());
    }
    // Looked up on each call, since only the library handle is cached. If the symbol is missing,
    // the library stays loaded and in the map.
    entry = reinterpret_cast<GetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    if (!entry)
        return fail(CO_E_ERRORINDLL, u"Server library has no DllGetClassObject: " + lumora::text::fromUtf8(path));
    return S_OK;
}

// Class objects registered in-process with CoRegisterClassObject, in registration order.
struct ClassObjects {
    std::mutex mutex;
    DWORD nextCookie = 1;
    // Keyed by an increasing cookie, so map order is registration order; registeredClassObject
    // relies on this.
    std::map<DWORD, std::pair<CLSID, com::ComPtr<IUnknown>>> byCookie;
};

ClassObjects& classObjects()
{
    static ClassObjects* instance = new ClassObjects;  // never destroyed: used until the process ends
    return *instance;
}

// The latest in-process class object of clsid, or null.
com::ComPtr<IUnknown> registeredClassObject(REFCLSID clsid)
{
    // The returned ComPtr takes its own reference while the lock is held, so a concurrent revoke
    // cannot destroy the object under the caller.
    std::lock_guard lock(classObjects().mutex);
    auto& all = classObjects().byCookie;
    // Walks from the highest cookie down. With one CLSID registered under cookies 1 and 3, 3 wins;
    // once 3 is revoked, 1 is found again.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->second.first == clsid) return it->second.second;
    return nullptr;
}

// Guards names that become part of a registry key path. A backslash would reach into a subkey, so
// it is refused, as are control characters, the empty name and names over 255 units.
bool validProgId(std::u16string_view progId)
{
    if (progId.empty() || progId.size() > 255) return false;
    for (char16_t c : progId)
        if (c == u'\\' || c < 0x20) return false;
    return true;
}

}  // namespace

namespace com::internal {

bool localIsInitialized() { return t_initCount > 0; }

// The first call returns S_OK and leaves the count at 1, the second returns S_FALSE and leaves 2.
// S_FALSE is a success code, so that call needs its own uninitialise as well.
HRESULT localInitialize() { return t_initCount++ == 0 ? S_OK : S_FALSE; }

void localUninitialize()
{
    // A surplus call is ignored; a negative count would make the next localInitialize report
    // S_FALSE and leave the thread uninitialised.
    if (t_initCount == 0) return;
    if (--t_initCount == 0) SetErrorInfo(0, nullptr);
}

HRESULT localCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!localIsInitialized()) return CO_E_NOTINITIALIZED;
    // One in-process bit is enough: CLSCTX_SERVER (0x15) passes because 0x15 & 0x3 is 1, while
    // CLSCTX_LOCAL_SERVER (0x4) alone gives 0 and is refused.
    if (!(context & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;
    ComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, factory.putVoid());
    if (FAILED(hr)) return hr;
    // Covers a class object that reports success but hands back no pointer.
    if (!factory) return E_UNEXPECTED;
    // The factory may be server code, so an exception is turned into a result code here instead of
    // unwinding into the caller.
    try {
        hr = factory->CreateInstance(outer, riid, ppv);
    } catch (...) {
        *ppv = nullptr;
        hr = E_UNEXPECTED;
    }
    // Whatever a failing factory left in the output is dropped, so callers see null on failure.
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}

}  // namespace com::internal

// Goes through the runtime link, the same one loadServer hands to server libraries, and not
// straight to localInitialize.
HRESULT CoInitialize(void*) { return com::runtimeLink().initialize(); }

HRESULT CoInitializeEx(void*, DWORD) { return com::runtimeLink().initialize(); }

void CoUninitialize() { com::runtimeLink().uninitialize(); }

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void*, REFIID riid, LPVOID* ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!com::runtimeLink().isInitialized()) return CO_E_NOTINITIALIZED;
    if (!(dwClsContext & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;
    // A registered class object settles the request: if it lacks riid, that error is returned and
    // the registry is not tried. The local reference keeps it alive during the query.
    if (com::ComPtr<IUnknown> local = registeredClassObject(rclsid)) return local->QueryInterface(riid, ppv);
    std::string path;
    HRESULT hr = serverPath(rclsid, path);
    if (FAILED(hr)) return hr;
    GetClassObjectFn entry = nullptr;
    hr = loadServer(path, entry);
    if (FAILED(hr)) return hr;
    try {
        hr = entry(rclsid, riid, ppv);
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    if (FAILED(hr)) {
        *ppv = nullptr;
        // A library that does not know the class it is registered for: treat as not registered.
        if (hr == CLASS_E_CLASSNOTAVAILABLE) return notRegistered(com::toU16String(rclsid));
    }
    return hr;
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv)
{
    return com::runtimeLink().createInstance(rclsid, pUnkOuter, dwClsContext, riid, ppv);
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid)
{
    if (!lpclsid) return E_INVALIDARG;
    *lpclsid = CLSID_NULL;
    if (!lpszProgID) return E_INVALIDARG;
    const std::u16string progId(lpszProgID);
    // A malformed name is reported like an unknown one, so callers have a single "no such class"
    // code to handle.
    if (!validProgId(progId)) return notRegistered(progId);
    std::u16string text;
    if (!lumora::registry::readString(Root::ClassesRoot, progId + u"\\CLSID", u"", text)) {
        std::u16string current;
        // CurVer is followed one step only, and its value is checked like the caller's name
        // because it becomes a key path too.
        if (!lumora::registry::readString(Root::ClassesRoot, progId + u"\\CurVer", u"", current) ||
            !validProgId(current) ||
            !lumora::registry::readString(Root::ClassesRoot, current + u"\\CLSID", u"", text))
            return notRegistered(progId);
    }
    // CLSID text that does not parse counts as unregistered, and the output stays CLSID_NULL.
    const auto clsid = com::parseGuid(text);
    if (!clsid) return notRegistered(progId);
    *lpclsid = *clsid;
    return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID)
{
    if (!lplpszProgID) return E_INVALIDARG;
    *lplpszProgID = nullptr;
    std::u16string progId;
    if (!lumora::registry::readString(Root::ClassesRoot, u"CLSID\\" + com::toU16String(clsid) + u"\\ProgID", u"",
                                      progId) ||
        progId.empty())
        return REGDB_E_CLASSNOTREG;
    // One unit more than the text, for the NUL: "Lumora.Logging" has 14 units, so 15 units or 30
    // bytes are allocated.
    auto* out = static_cast<OLECHAR*>(CoTaskMemAlloc((progId.size() + 1) * sizeof(OLECHAR)));
    if (!out) return E_OUTOFMEMORY;
    // copy() writes no terminator, so the next line must add it.
    progId.copy(out, progId.size());
    out[progId.size()] = u'\0';
    *lplpszProgID = out;
    return S_OK;
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD, DWORD, DWORD* lpdwRegister)
{
    if (!pUnk || !lpdwRegister) return E_INVALIDARG;
    *lpdwRegister = 0;
    std::lock_guard lock(classObjects().mutex);
    // Cookies start at 1, which leaves 0, the value stored in the output above, to mean "no
    // registration".
    const DWORD cookie = classObjects().nextCookie++;
    classObjects().byCookie.emplace(cookie, std::make_pair(rclsid, com::ComPtr<IUnknown>(pUnk)));
    *lpdwRegister = cookie;
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister)
{
    // Declared before the lock so that it is destroyed after it. The last Release may run a
    // destructor that registers or revokes a class, which would deadlock on this mutex.
    com::ComPtr<IUnknown> released;  // released outside the lock
    std::lock_guard lock(classObjects().mutex);
    auto it = classObjects().byCookie.find(dwRegister);
    if (it == classObjects().byCookie.end()) return CO_E_OBJNOTREG;
    released = std::move(it->second.second);
    classObjects().byCookie.erase(it);
    return S_OK;
}

// malloc(0) may return null, so at least one byte is requested and null means only that memory ran
// out.
void* CoTaskMemAlloc(std::size_t cb) { return std::malloc(cb ? cb : 1); }

void CoTaskMemFree(void* pv) { std::free(pv); }

void CoFreeUnusedLibraries() {}

namespace com {

std::u16string lastActivationFailure() { return t_lastFailure; }

HRESULT createInstanceByName(std::u16string_view progIdOrClsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    CLSID clsid;
    // CLSID text is tried first; anything that does not parse as a GUID is looked up as a ProgID.
    if (auto parsed = parseGuid(progIdOrClsid)) {
        clsid = *parsed;
    } else {
        const std::u16string name(progIdOrClsid);
        const HRESULT hr = CLSIDFromProgID(name.c_str(), &clsid);
        if (FAILED(hr)) return hr;
    }
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
}

}  // namespace com
