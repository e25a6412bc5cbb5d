// CInternalFileHandler: the validation report of an internal file as a component
// (InternalFileHandler).
#pragma once

#include <string>

#include "engine/rulebook/index/index_handler.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/error_info.h"

// The validation report of an internal file. Failures carry an error object and 0x80040000 +
// message number.
struct IInternalFileHandler : IDispatch {
    static constexpr IID kIid = com::guid("{01EA3AF1-CD91-499B-9B44-11CF597B3F6B}");
    virtual HRESULT SetInternelFile(BSTR internalFile) = 0;             // [1] the internal file
    virtual HRESULT GetValidationReport(BSTR filtyp, BSTR* report) = 0;  // [2] report of its first part
    virtual HRESULT SetIndexFile(BSTR IndexFile) = 0;                   // [3] the index file
};

inline constexpr IID IID_IInternalFileHandler = IInternalFileHandler::kIid;  // IID of IInternalFileHandler
inline constexpr CLSID CLSID_InternalFileHandler =
    com::guid("{33065B6B-EA36-42EC-9B7B-28A2FAB3E005}");  // InternalFileHandler

namespace kado {

// The component class InternalFileHandler over ValidationReport. Each report reads the internal
// file's first part afresh, so repeated reports cover the same records.
class CInternalFileHandler
    : public com::DispatchObject<CInternalFileHandler, IInternalFileHandler, ISupportErrorInfo> {
public:
    HRESULT SetInternelFile(BSTR internalFile) override;
    HRESULT GetValidationReport(BSTR filtyp, BSTR* report) override;
    HRESULT SetIndexFile(BSTR IndexFile) override;

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // Members and dispatch ids of IInternalFileHandler.
    static const com::DispatchTable<CInternalFileHandler>& dispatchTable();

private:
    std::u16string m_internalFile;  // empty until SetInternelFile
    IndexHandler m_index;           // initialised by SetIndexFile
};

}  // namespace kado
