// CConvert2Access: the database export of one file part as a component (Convert2Access).
#pragma once

#include "platform/com/dispatch_table.h"
#include "platform/com/error_info.h"

// Copies one file part of an internal file into a new database. Failures carry an error object
// and 0x80040000 + message number.
struct IConvert2Access : IDispatch {
    static constexpr IID kIid = com::guid("{0BB9F101-9137-49C6-BFE0-2773D012BC54}");
    // [1] S_OK, or 2 when the rule book has no database section.
    virtual HRESULT Convert(BSTR InFile, BSTR OutFile, BSTR IndexFile, LONG filePart) = 0;
};

inline constexpr IID IID_IConvert2Access = IConvert2Access::kIid;  // IID of IConvert2Access
inline constexpr CLSID CLSID_Convert2Access =
    com::guid("{624792E5-CFFD-42DC-B9BB-6A29E9E75E2D}");  // Convert2Access

namespace kado {

// The success code of Convert when the rule book has no database section.
inline constexpr HRESULT kNoDatabaseSection = 2;

// The component class Convert2Access over ExportFilePart; the empty database is looked for
// beside the program that loaded the engine (FindEmptyDatabase).
class CConvert2Access : public com::DispatchObject<CConvert2Access, IConvert2Access, ISupportErrorInfo> {
public:
    HRESULT Convert(BSTR InFile, BSTR OutFile, BSTR IndexFile, LONG filePart) override;

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // Members and dispatch ids of IConvert2Access.
    static const com::DispatchTable<CConvert2Access>& dispatchTable();
};

}  // namespace kado
