// CFieldInfo: the fields of a file type's rule book as a component (FieldInfo).
#pragma once

#include "engine/com/field_table.h"
#include "engine/com/string_list.h"

// The fields of one file type. Unknown identifiers give E_FAIL; no method sets an error object.
struct IFieldInfo : IDispatch {
    static constexpr IID kIid = com::guid("{64BB1605-422C-11D6-BADB-0050DA515E84}");
    virtual HRESULT GetFieldIDs(IStringList** IDs) = 0;                         // [1] every identifier
    virtual HRESULT GetType(BSTR id, BSTR* fieldType) = 0;                     // [2] Type of its formatting
    virtual HRESULT GetMaxLength(BSTR id, SHORT* length) = 0;                  // [3] MaxLength, -1 when none
    virtual HRESULT GetLength(BSTR id, SHORT* length) = 0;                     // [4] Length, -1 when none
    virtual HRESULT GetAlternatives(BSTR id, IStringList** alternatives) = 0;  // [5] Alternatives in order
    virtual HRESULT GetObligatory(BSTR id, LONG* obligatory) = 0;              // [6] 1 or 0
    virtual HRESULT Init(BSTR fileType, BSTR IndexFile) = 0;                   // [7] reads the rule book
};

inline constexpr IID IID_IFieldInfo = IFieldInfo::kIid;                                          // IID of IFieldInfo
inline constexpr CLSID CLSID_FieldInfo = com::guid("{64BB1606-422C-11D6-BADB-0050DA515E84}");  // FieldInfo

namespace kado {

// The component class FieldInfo over a FieldTable; empty until Init succeeds.
class CFieldInfo : public com::DispatchObject<CFieldInfo, IFieldInfo> {
public:
    HRESULT GetFieldIDs(IStringList** IDs) override;
    HRESULT GetType(BSTR id, BSTR* fieldType) override;
    HRESULT GetMaxLength(BSTR id, SHORT* length) override;
    HRESULT GetLength(BSTR id, SHORT* length) override;
    HRESULT GetAlternatives(BSTR id, IStringList** alternatives) override;
    HRESULT GetObligatory(BSTR id, LONG* obligatory) override;
    HRESULT Init(BSTR fileType, BSTR IndexFile) override;

    // Members and dispatch ids of IFieldInfo.
    static const com::DispatchTable<CFieldInfo>& dispatchTable();

private:
    FieldTable m_table;
};

}  // namespace kado
