#pragma once
// The logging server's public identifiers and its interface, for the programs that log through it.

#include "platform/com/dispatch.h"

namespace lumora::logging {

// Class LogCom ("LumoraLogging.LogCom.1").
inline constexpr CLSID CLSID_LogCom = com::guid("{B424A462-2D29-4471-A363-E3BA45BBC945}");
// Type library LumoraLoggingLib.
inline constexpr GUID LIBID_LumoraLoggingLib = com::guid("{CBD80B9A-4E6A-4D6A-94CD-21B50EB192C9}");
// AppID of the server.
inline constexpr GUID APPID_LumoraLogging = com::guid("{1998431A-A7B1-4084-9CD0-4D2E40DABE2E}");
inline constexpr char16_t kLogComProgId[] = u"LumoraLogging.LogCom.1";             // versioned ProgID
inline constexpr char16_t kLogComVersionIndependentProgId[] = u"LumoraLogging.LogCom";  // without version

inline constexpr SHORT LEVEL_NONE = 0;     // nothing is written (as writer level); empty level name
inline constexpr SHORT LEVEL_ERROR = 1;    // "ERROR"
inline constexpr SHORT LEVEL_WARNING = 2;  // "WARNING"
inline constexpr SHORT LEVEL_INFO = 3;     // "INFO"
inline constexpr SHORT LEVEL_TRACE = 4;    // "TRACE"

}  // namespace lumora::logging

// The logging interface (dual); members in slot order, DISPIDs in the comments.
struct ILogCom : IDispatch {
    static constexpr IID kIid = com::guid("{7AFA6FF5-B45A-451A-97D0-F914952DC13D}");
    virtual HRESULT get_logPath(BSTR* pVal) = 0;                          // 1: always ""
    virtual HRESULT put_logPath(BSTR newVal) = 0;                         // 1: ignored
    virtual HRESULT get_logLevel(SHORT* pVal) = 0;                        // 2: the shared level
    virtual HRESULT put_logLevel(SHORT newVal) = 0;                       // 2: sets the shared level
    virtual HRESULT Init(SHORT logLevel, BSTR logPath) = 0;               // 3: opens the day's log
    virtual HRESULT Log(SHORT logLevel, BSTR className, BSTR functionName, BSTR message) = 0;  // 4
    virtual HRESULT LogError(BSTR className, BSTR functionName, BSTR message) = 0;    // 5: level 1
    virtual HRESULT LogWarning(BSTR className, BSTR functionName, BSTR message) = 0;  // 6: level 2
    virtual HRESULT LogInfo(BSTR className, BSTR functionName, BSTR message) = 0;     // 7: level 3
    virtual HRESULT LogTrace(BSTR className, BSTR functionName, BSTR message) = 0;    // 8: level 4
    virtual HRESULT get_LEVEL_ERROR(SHORT* pVal) = 0;                     // 9: 1
    virtual HRESULT get_LEVEL_WARNING(SHORT* pVal) = 0;                   // 10: 2
    virtual HRESULT get_LEVEL_INFO(SHORT* pVal) = 0;                      // 11: 3
    virtual HRESULT get_LEVEL_TRACE(SHORT* pVal) = 0;                     // 12: 4
    virtual HRESULT get_LEVEL_NONE(SHORT* pVal) = 0;                      // 13: 0
};

inline constexpr IID IID_ILogCom = ILogCom::kIid;  // IID of ILogCom
