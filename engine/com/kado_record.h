// CKadoRecord and CKadoField: one record of the internal file with its fields, and one field, as
// the internal file reader hands them out.
#pragma once

#include <memory>
#include <string>

#include "engine/com/internal/dispatch_results.h"
#include "engine/com/string_list.h"

struct IKadoField;

// A record of the internal file: its name and its fields, counted from 0.
struct IKadoRecord : IDispatch {
    static constexpr IID kIid = com::guid("{24FCBDA8-BDB8-4093-9E66-E5AF73AEF314}");
    virtual HRESULT get_Name(BSTR* pVal) = 0;                            // [1] record name (N)
    virtual HRESULT get_FieldCount(LONG* pVal) = 0;                      // [2] number of fields
    virtual HRESULT GetField(LONG Index, IKadoField** pval) = 0;         // [3] field at Index, E_FAIL outside
    virtual HRESULT SetXMLTree(LONG* xmltree) = 0;                       // [4] engine only: the record's XmlNode
    virtual HRESULT GetFieldByName(BSTR Name, BSTR* Value) = 0;          // [5] first field named Name, else E_FAIL
    virtual HRESULT GetFieldsByName(BSTR Name, IStringList** pval) = 0;  // [6] values of all fields named Name
};

// A field of a record: name, value and index; the other members carry no information.
struct IKadoField : IDispatch {
    static constexpr IID kIid = com::guid("{44D6237C-1AE2-48C9-898F-A7CF0F58A004}");
    virtual HRESULT get_Name(BSTR* pVal) = 0;                  // [1] field name (N)
    virtual HRESULT get_Value(BSTR* pVal) = 0;                 // [2] field text
    virtual HRESULT get_length(LONG* pVal) = 0;                // [3] always 0
    virtual HRESULT get_MaxLength(LONG* pVal) = 0;             // [4] always 0
    virtual HRESULT get_Type(BSTR* pVal) = 0;                  // [5] always empty
    virtual HRESULT get_alternatives(IStringList** pVal) = 0;  // [6] always null
    virtual HRESULT get_obligatory(LONG* pVal) = 0;            // [7] always 0
    virtual HRESULT SetXMLTree(LONG* xmltree) = 0;             // [8] engine only: the field's XmlNode
    virtual HRESULT get_Index(LONG* pVal) = 0;                 // [9] Index attribute, 1 when missing
};

inline constexpr IID IID_IKadoRecord = IKadoRecord::kIid;  // IID of IKadoRecord
inline constexpr IID IID_IKadoField = IKadoField::kIid;    // IID of IKadoField
inline constexpr CLSID CLSID_KadoRecord = com::guid("{31324283-7637-445A-8012-D9C9F3AD77A1}");  // KadoRecord
inline constexpr CLSID CLSID_KadoField = com::guid("{35AD9165-C209-4A6E-866E-67EA5CB0ACA6}");   // KadoField

KADO_DISPATCH_OBJECT_RESULT(IKadoField)
KADO_DISPATCH_OBJECT_RESULT(IKadoRecord)

namespace kado {

struct XmlNode;

// The component class KadoRecord. SetXMLTree copies the record's name and every field's name,
// value and index, so the object never refers to the reader's data afterwards.
class CKadoRecord : public com::DispatchObject<CKadoRecord, IKadoRecord> {
public:
    CKadoRecord();
    ~CKadoRecord() override;

    HRESULT get_Name(BSTR* pVal) override;
    HRESULT get_FieldCount(LONG* pVal) override;
    HRESULT GetField(LONG Index, IKadoField** pval) override;
    HRESULT SetXMLTree(LONG* xmltree) override;
    HRESULT GetFieldByName(BSTR Name, BSTR* Value) override;
    HRESULT GetFieldsByName(BSTR Name, IStringList** pval) override;

    // Copies `record` (a record element); what SetXMLTree does with the pointer it is given.
    void assign(const XmlNode& record);

    // Members and dispatch ids of IKadoRecord.
    static const com::DispatchTable<CKadoRecord>& dispatchTable();

private:
    std::unique_ptr<XmlNode> m_record;  // own copy: N, and the fields with N, Index and text
};

// The component class KadoField. SetXMLTree copies name, value and index.
class CKadoField : public com::DispatchObject<CKadoField, IKadoField> {
public:
    HRESULT get_Name(BSTR* pVal) override;
    HRESULT get_Value(BSTR* pVal) override;
    HRESULT get_length(LONG* pVal) override;
    HRESULT get_MaxLength(LONG* pVal) override;
    HRESULT get_Type(BSTR* pVal) override;
    HRESULT get_alternatives(IStringList** pVal) override;
    HRESULT get_obligatory(LONG* pVal) override;
    HRESULT SetXMLTree(LONG* xmltree) override;
    HRESULT get_Index(LONG* pVal) override;

    // Copies `field` (a field element); what SetXMLTree does with the pointer it is given.
    void assign(const XmlNode& field);

    // Members and dispatch ids of IKadoField.
    static const com::DispatchTable<CKadoField>& dispatchTable();

private:
    std::u16string m_name;   // N
    std::u16string m_value;  // the element's text
    LONG m_index = 1;        // Index
};

// A field element's Index: the decimal value of its Index attribute, 1 when it is missing or
// holds no number.
LONG fieldIndexOf(const XmlNode& field);

// The XmlNode behind the pointer SetXMLTree receives (the engine passes an XmlNode* this way).
inline LONG* xmlTreeArgument(const XmlNode* node) { return reinterpret_cast<LONG*>(const_cast<XmlNode*>(node)); }

}  // namespace kado
