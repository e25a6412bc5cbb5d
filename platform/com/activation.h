#pragma once
// Activation: per-thread initialisation and creating registered classes by CLSID or ProgID.
//
// A class is found in the registry under HKCR\CLSID\{clsid}\InprocServer32 (the absolute path
// of its server library); the library is loaded once and kept loaded for the life of the
// process, and its exported DllGetClassObject hands out the class factory.

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"

#include <string>
#include <string_view>

// Context flags of CoCreateInstance; only in-process servers exist here.
using LPVOID = void*;  // untyped pointer

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;   // in-process server
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;  // in-process handler (treated as server)
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;    // not available
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;  // not available
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;  // in-process
inline constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;  // single-threaded apartment
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;      // accepted, treated the same

// Initialises the runtime on this thread: S_OK the first time, S_FALSE when already initialised.
HRESULT CoInitialize(void* pvReserved);
// Same as CoInitialize; the concurrency model is accepted and not enforced.
HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit);
// Balances one CoInitialize; the thread's error object is dropped with the last one.
void CoUninitialize();

// Looks up the CLSID of a ProgID (HKCR\<ProgID>\CLSID, following CurVer when the ProgID has no
// CLSID of its own); REGDB_E_CLASSNOTREG when the ProgID is not registered.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);
// Looks up the ProgID of a CLSID (caller frees with CoTaskMemFree); REGDB_E_CLASSNOTREG when none.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);
// The class factory (or other class object) of a registered class.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid, LPVOID* ppv);
// Creates an instance of a registered class: CO_E_NOTINITIALIZED before CoInitialize,
// REGDB_E_CLASSNOTREG when the class is not registered or its library cannot be loaded,
// CO_E_ERRORINDLL when the library has no DllGetClassObject, CLASS_E_NOAGGREGATION for an
// outer object, E_NOINTERFACE when the object lacks riid.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);
// Flags of CoRegisterClassObject; every registration here serves any number of activations.
inline constexpr DWORD REGCLS_SINGLEUSE = 0;      // accepted, treated as REGCLS_MULTIPLEUSE
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;    // the class object serves every activation
inline constexpr DWORD REGCLS_MULTI_SEPARATE = 2; // accepted, treated as REGCLS_MULTIPLEUSE
inline constexpr HRESULT CO_E_OBJNOTREG = com::detail::hr(0x800401FB);  // unknown registration cookie

// Makes a class object known to this process (the runtime keeps a reference): CoGetClassObject
// and CoCreateInstance find it before looking in the registry, the latest registration of a
// CLSID first. For programs and tests that link a server's classes statically.
HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags,
                              DWORD* lpdwRegister);
// Withdraws a CoRegisterClassObject registration; CO_E_OBJNOTREG for an unknown cookie.
HRESULT CoRevokeClassObject(DWORD dwRegister);
// Allocates memory a caller frees with CoTaskMemFree.
void* CoTaskMemAlloc(std::size_t cb);
// Frees CoTaskMemAlloc memory (null allowed).
void CoTaskMemFree(void* pv);
// Kept for symmetry; libraries stay loaded until the process ends.
void CoFreeUnusedLibraries();

namespace com {

// Creates a registered class by ProgID ("Lumora.Logging") or CLSID text ("{...}") and asks for I.
template <class I>
HRESULT createInstance(std::u16string_view progIdOrClsid, ComPtr<I>& out);
// Non-template core of createInstance.
HRESULT createInstanceByName(std::u16string_view progIdOrClsid, REFIID riid, void** ppv);

template <class I>
HRESULT createInstance(std::u16string_view progIdOrClsid, ComPtr<I>& out)
{
    return createInstanceByName(progIdOrClsid, I::kIid, out.putVoid());
}

// Why the last failed activation on this thread failed ("Cannot load server library ...: ..."),
// for diagnostics; activation sets no error object.
std::u16string lastActivationFailure();

// Keeps the runtime initialised on this thread for the scope (CoInitialize/CoUninitialize).
class ScopedCoInit {
public:
    ScopedCoInit() : m_hr(CoInitialize(nullptr)) {}
    ~ScopedCoInit()
    {
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }
    ScopedCoInit(const ScopedCoInit&) = delete;
    ScopedCoInit& operator=(const ScopedCoInit&) = delete;
    // The result of CoInitialize.
    HRESULT result() const { return m_hr; }

private:
    HRESULT m_hr;
};

}  // namespace com
