#pragma once
// CLogCom: the LogCom class. All objects of a process share one LogFileWriter, created with
// the first object and destroyed with the last.

#include "logging/ilog_com.h"
#include "logging/log_file_writer.h"
#include "platform/com/dispatch_table.h"

namespace lumora::logging {

// The LogCom component class.
class CLogCom : public com::DispatchObject<CLogCom, ILogCom> {
public:
    CLogCom();
    ~CLogCom() override;

    HRESULT get_logPath(BSTR* pVal) override;
    HRESULT put_logPath(BSTR newVal) override;
    HRESULT get_logLevel(SHORT* pVal) override;
    HRESULT put_logLevel(SHORT newVal) override;
    HRESULT Init(SHORT logLevel, BSTR logPath) override;
    HRESULT Log(SHORT logLevel, BSTR className, BSTR functionName, BSTR message) override;
    HRESULT LogError(BSTR className, BSTR functionName, BSTR message) override;
    HRESULT LogWarning(BSTR className, BSTR functionName, BSTR message) override;
    HRESULT LogInfo(BSTR className, BSTR functionName, BSTR message) override;
    HRESULT LogTrace(BSTR className, BSTR functionName, BSTR message) override;
    HRESULT get_LEVEL_ERROR(SHORT* pVal) override;
    HRESULT get_LEVEL_WARNING(SHORT* pVal) override;
    HRESULT get_LEVEL_INFO(SHORT* pVal) override;
    HRESULT get_LEVEL_TRACE(SHORT* pVal) override;
    HRESULT get_LEVEL_NONE(SHORT* pVal) override;

    // Members by name for IDispatch.
    static const com::DispatchTable<CLogCom>& dispatchTable();

private:
    LogFileWriter& m_writer;  // the process's writer; lives as long as any object
};

// The number of live LogCom objects in this module.
int logComInstanceCount();
// Replaces the time source of writers created from now on (tests); null restores local time.
void setLogClock(Clock clock);

}  // namespace lumora::logging
