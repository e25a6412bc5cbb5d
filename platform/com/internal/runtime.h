#pragma once
// This module's own implementations behind the shared runtime link.

#include "platform/com/error_info.h"
#include "platform/com/server.h"

namespace com::internal {

HRESULT localSetErrorInfo(ULONG reserved, IErrorInfo* info);       // thread slot of this module
HRESULT localGetErrorInfo(ULONG reserved, IErrorInfo** info);      // thread slot of this module
bool localIsInitialized();                                         // CoInitialize count > 0
HRESULT localInitialize();                                         // CoInitialize of this module
void localUninitialize();                                          // CoUninitialize of this module
HRESULT localCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);

}  // namespace com::internal
