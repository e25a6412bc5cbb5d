// The LumoraLogging server library: class table and exported entry points.
#include "logging/ilog_com.h"
#include "logging/log_com.h"
#include "platform/com/server.h"

namespace {

using namespace lumora::logging;

const com::ServerClass kClasses[] = {
    {CLSID_LogCom, u"LogCom Class", kLogComProgId, kLogComVersionIndependentProgId, &LIBID_LumoraLoggingLib, u"1.0",
     &com::createInstance<CLogCom>, &APPID_LumoraLogging},
};

}  // namespace

LUMORA_COM_SERVER(kClasses)

// Registers (bInstall) or unregisters the server. The command "user" (any letter case) asks
// for per-user registration; class registrations here always go to the user's classes, so
// "user" and every other command register the same way.
extern "C" __attribute__((visibility("default"))) HRESULT DllInstall(BOOL bInstall, const char16_t*)
{
    return bInstall ? DllRegisterServer() : DllUnregisterServer();
}
