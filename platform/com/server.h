#pragma once
// Writing an in-process server: the class table, the class factory, registration entries and
// the exported entry points.
//
//   // in one .cpp of the server library:
//   static const com::ServerClass kClasses[] = {
//       {CLSID_Logger, u"Lumora Logging", u"Lumora.Logging.1", u"Lumora.Logging", &LIBID_Logging, u"1.0",
//        &com::createInstance<Logger>},
//   };
//   LUMORA_COM_SERVER(kClasses)
//
// LUMORA_COM_SERVER defines the exported DllGetClassObject, DllCanUnloadNow, DllRegisterServer
// and DllUnregisterServer (and the hook by which the loading process shares its per-thread
// state with the server).

#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/object.h"

#include <span>
#include <string>

namespace com {

// Creates an instance and returns interface riid (com::createInstance<T> fits).
using CreateFunction = HRESULT (*)(REFIID riid, void** ppv);

// One class a server offers, with what registration writes for it.
struct ServerClass {
    const CLSID& clsid;                         // class id
    const char16_t* description;                // CLSID default value and ProgID description
    const char16_t* progId;                     // versioned ProgID ("Vendor.Thing.1"), or null
    const char16_t* versionIndependentProgId;   // ProgID without version ("Vendor.Thing"), or null
    const GUID* typeLib;                        // TypeLib id written under the CLSID, or null
    const char16_t* version;                    // "1.0" written as Version, or null
    CreateFunction create;                      // makes an instance
    const GUID* appId = nullptr;                // AppID written under the CLSID and as AppID\{..}, or null
};

// A class factory over a create function.
class ClassFactory : public Object<IClassFactory> {
public:
    explicit ClassFactory(CreateFunction create) : m_create(create) {}
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
    HRESULT LockServer(BOOL fLock) override;

private:
    CreateFunction m_create;
};

// DllGetClassObject over a class table: CLASS_E_CLASSNOTAVAILABLE for a class not in it.
HRESULT getClassObject(std::span<const ServerClass> classes, REFCLSID rclsid, REFIID riid, void** ppv);
// DllCanUnloadNow: S_OK when no object or lock of this module is alive.
HRESULT canUnloadNow();
// DllRegisterServer over a class table. moduleAddress is any address inside the server library
// (its absolute path, found with dladdr, becomes InprocServer32). Writes under HKCR:
// CLSID\{clsid} = description, with InprocServer32 = path and ThreadingModel "Apartment",
// Programmable, TypeLib, Version, ProgID, VersionIndependentProgID, AppID; <ProgID>\CLSID;
// <VersionIndependentProgID>\CLSID and CurVer; AppID\{appid} = library file name and
// AppID\<library file name> with AppID. SELFREG_E_CLASS when a write fails.
HRESULT registerServer(std::span<const ServerClass> classes, const void* moduleAddress);
// DllUnregisterServer: deletes the keys registerServer wrote (a ProgID only when it still names
// this class); S_OK also when nothing was registered.
HRESULT unregisterServer(std::span<const ServerClass> classes);
// The absolute path of the library containing address, or empty.
std::string modulePath(const void* address);

// The per-thread state a loading process shares with the servers it loads, so that error
// objects and initialisation are one per thread across all libraries.
struct RuntimeLink {
    std::uint32_t version;                                   // layout version (1)
    HRESULT (*setErrorInfo)(ULONG, IErrorInfo*);             // the process's SetErrorInfo
    HRESULT (*getErrorInfo)(ULONG, IErrorInfo**);            // the process's GetErrorInfo
    bool (*isInitialized)();                                 // CoInitialize done on this thread
    HRESULT (*initialize)();                                 // the process's CoInitialize
    void (*uninitialize)();                                  // the process's CoUninitialize
    HRESULT (*createInstance)(REFCLSID, IUnknown*, DWORD, REFIID, void**);  // the process's CoCreateInstance
};
// The link of this module (its own functions unless it was attached to a loader's).
const RuntimeLink& runtimeLink();
// Makes this module use the loader's state; called through the exported LumoraComAttach.
void attachRuntime(const RuntimeLink* link);

}  // namespace com

// Defines the exported entry points of a server library over a ServerClass array.
#define LUMORA_COM_SERVER(classes)                                                                     \
    extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid,       \
                                                                                REFIID riid, void** ppv) \
    {                                                                                                  \
        return ::com::getClassObject(classes, rclsid, riid, ppv);                                      \
    }                                                                                                  \
    extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow()                        \
    {                                                                                                  \
        return ::com::canUnloadNow();                                                                  \
    }                                                                                                  \
    extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()                      \
    {                                                                                                  \
        return ::com::registerServer(classes, reinterpret_cast<const void*>(&DllRegisterServer));      \
    }                                                                                                  \
    extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()                    \
    {                                                                                                  \
        return ::com::unregisterServer(classes);                                                       \
    }                                                                                                  \
    extern "C" __attribute__((visibility("default"))) void LumoraComAttach(const ::com::RuntimeLink* link) \
    {                                                                                                  \
        ::com::attachRuntime(link);                                                                    \
    }
