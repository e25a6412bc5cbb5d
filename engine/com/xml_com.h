// CXMLCOM: the FIELDS object, a cursor over the fields of the record a script works on.
#pragma once

#include <string>

#include "platform/com/dispatch_table.h"

// Field cursor of scripts. A field is a child element of a record: rule-book ID in OID, output
// name in N, value in its text.
struct IXMLCOM : IDispatch {
    static constexpr IID kIid = com::guid("{5CB1CF55-EA49-11D5-BAB8-0050DA515DA1}");
    virtual HRESULT get_FieldValue(BSTR* pVal) = 0;     // [1] text of the current field
    virtual HRESULT put_FieldValue(BSTR newVal) = 0;    // [1] replaces the text
    virtual HRESULT get_FieldName(BSTR* pVal) = 0;      // [2] OID of the current field
    virtual HRESULT put_FieldName(BSTR newVal) = 0;     // [2] sets N of the current field
    virtual HRESULT get_RecordName(BSTR* pVal) = 0;     // [3] name of the record
    virtual HRESULT put_RecordName(BSTR newVal) = 0;    // [3] sets N of the record
    virtual HRESULT MoveFirstField() = 0;               // [6] first field of the record
    virtual HRESULT MoveNextField() = 0;                // [7] next field
    virtual HRESULT FindField(BSTR FieldName) = 0;      // [10] first field whose OID is FieldName
    virtual HRESULT FindNextField() = 0;                // [11] next field of the last FindField
    virtual HRESULT put_CurrentNode(LONGLONG newVal) = 0;  // [12] engine only: XmlNode* as integer
    virtual HRESULT GoHome() = 0;                       // [13] back to the node CurrentNode gave
    virtual HRESULT DeleteField() = 0;                  // [14] empties N (the writer drops the field)
};

inline constexpr IID IID_IXMLCOM = IXMLCOM::kIid;                                          // IID of IXMLCOM
inline constexpr CLSID CLSID_XMLCOM = com::guid("{5CB1CF56-EA49-11D5-BAB8-0050DA515DA1}");  // XMLCOM

namespace kado {

struct XmlNode;

// The component class XMLCOM. It does not own the nodes it points at; the engine sets the
// current node before each statement and clears it afterwards.
class CXMLCOM : public com::DispatchObject<CXMLCOM, IXMLCOM> {
public:
    HRESULT get_FieldValue(BSTR* pVal) override;
    HRESULT put_FieldValue(BSTR newVal) override;
    HRESULT get_FieldName(BSTR* pVal) override;
    HRESULT put_FieldName(BSTR newVal) override;
    HRESULT get_RecordName(BSTR* pVal) override;
    HRESULT put_RecordName(BSTR newVal) override;
    HRESULT MoveFirstField() override;
    HRESULT MoveNextField() override;
    HRESULT FindField(BSTR FieldName) override;
    HRESULT FindNextField() override;
    HRESULT put_CurrentNode(LONGLONG newVal) override;
    HRESULT GoHome() override;
    HRESULT DeleteField() override;

    // Members and dispatch ids of IXMLCOM, for scripts.
    static const com::DispatchTable<CXMLCOM>& dispatchTable();

    // The node the cursor is on (tests and the engine).
    XmlNode* currentNode() const { return m_current; }

private:
    // Searches the current node's siblings from 0-based position `from` for OID == m_findName.
    HRESULT findFrom(int from);

    XmlNode* m_current = nullptr;  // field the cursor is on (not owned)
    XmlNode* m_home = nullptr;     // field CurrentNode gave (not owned)
    std::u16string m_findName;     // OID given to the last FindField
    int m_findPos = -1;            // 0-based position among the siblings of the last match
    bool m_searched = false;       // the last FindField found a field
};

// The integer form of a node for IXMLCOM::put_CurrentNode.
inline LONGLONG nodeHandle(XmlNode* node) { return static_cast<LONGLONG>(reinterpret_cast<std::intptr_t>(node)); }

}  // namespace kado
