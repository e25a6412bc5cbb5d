/*
 * Presents one record of an internal file, or one of its fields, as a COM object that owns its
 * data. Loading goes through SetXMLTree, which treats its LONG pointer as an XmlNode and lets
 * assign copy the parts that are kept; the getters then read that copy. GetField builds a fresh
 * CKadoField from a child of the record's copy, so a field object stays usable after the record is
 * reloaded or released. Result pointers are tested before anything is written through them.
 */
#include "engine/com/kado_record.h"

#include <climits>
#include <new>

#include "engine/rulebook/xml_node.h"

namespace kado {

namespace {

constexpr std::u16string_view kName = u"N";
constexpr std::u16string_view kIndex = u"Index";

// A null result from allocBstr counts as out of memory, for an empty text too.
HRESULT giveText(std::u16string_view text, BSTR* out)
{
    if (!out) return E_POINTER;
    *out = com::allocBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT giveNumber(LONG value, LONG* out)
{
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

}  // namespace

// Skips blanks and tabs, takes one optional sign, then reads digits up to the first other
// character. " -3" gives -3, "12abc" gives 12, and "abc" or a lone "-" gives 1.
LONG fieldIndexOf(const XmlNode& field)
{
    const std::u16string* text = field.findAttribute(kIndex);
    if (!text) return 1;
    std::size_t i = 0;
    while (i < text->size() && ((*text)[i] == u' ' || (*text)[i] == u'\t')) ++i;
    bool negative = false;
    if (i < text->size() && ((*text)[i] == u'-' || (*text)[i] == u'+')) negative = (*text)[i++] == u'-';
    long long value = 0;
    // Separates a written "0", which gives 0, from a text without digits, which gives the default
    // 1; value is 0 in both cases.
    bool digits = false;
    for (; i < text->size() && (*text)[i] >= u'0' && (*text)[i] <= u'9'; ++i) {
        digits = true;
        // Saturate rather than wrap: an absurd index must not turn into a small one.
        if (value < LONG_MAX) value = value * 10 + ((*text)[i] - u'0');
    }
    if (!digits) return 1;
    if (value > LONG_MAX) value = LONG_MAX;
    return static_cast<LONG>(negative ? -value : value);
}

// ----- CKadoRecord -------------------------------------------------------------------------

CKadoRecord::CKadoRecord() : m_record(std::make_unique<XmlNode>(u"record")) {}

// Defined here, where XmlNode is a complete type: the header only declares it, and the unique_ptr
// member needs the full type to delete the node.
CKadoRecord::~CKadoRecord() = default;

// Builds the whole copy aside and moves it in last, so running out of memory part way leaves the
// previous record untouched. Attributes other than N and Index, and anything nested below a field,
// are not taken over.
void CKadoRecord::assign(const XmlNode& record)
{
    auto copy = std::make_unique<XmlNode>(record.name);
    if (const std::u16string* name = record.findAttribute(kName)) copy->attributes.emplace(kName, *name);
    copy->children.reserve(record.children.size());
    for (const auto& field : record.children) {
        XmlNode* f = copy->appendChild(field->name);
        if (const std::u16string* name = field->findAttribute(kName)) f->attributes.emplace(kName, *name);
        // A missing Index stays missing in the copy; the default of 1 is supplied later by
        // fieldIndexOf, when GetField fills a CKadoField.
        if (const std::u16string* index = field->findAttribute(kIndex)) f->attributes.emplace(kIndex, *index);
        f->text = field->text;
        f->closed = true;
    }
    copy->closed = true;
    m_record = std::move(copy);
}

HRESULT CKadoRecord::get_Name(BSTR* pVal)
{
    const std::u16string* name = m_record->findAttribute(kName);
    // A record without N yields an empty text, not an error.
    return giveText(name ? std::u16string_view(*name) : std::u16string_view(), pVal);
}

HRESULT CKadoRecord::get_FieldCount(LONG* pVal) { return giveNumber(m_record->childCount(), pVal); }

HRESULT CKadoRecord::GetField(LONG Index, IKadoField** pval)
{
    if (!pval) return E_POINTER;
    *pval = nullptr;
    // With three fields, 0 to 2 are accepted and 3 or -1 gives E_FAIL. The check must come before
    // the cast to size_t, which would turn -1 into a huge position.
    if (Index < 0 || Index >= m_record->childCount()) return E_FAIL;
    com::ComPtr<CKadoField> field = com::make<CKadoField>();
    if (!field) return E_OUTOFMEMORY;
    try {
        field->assign(*m_record->children[static_cast<std::size_t>(Index)]);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // QueryInterface takes the caller's reference; the ComPtr then drops its own, leaving the
    // caller as the owner.
    return field->QueryInterface(IID_IKadoField, reinterpret_cast<void**>(pval));
}

// The cast is unchecked, so the argument must come from xmlTreeArgument or point to an XmlNode in
// some other way. The node is needed only during the call.
HRESULT CKadoRecord::SetXMLTree(LONG* xmltree)
{
    if (!xmltree) return E_POINTER;
    try {
        assign(*reinterpret_cast<const XmlNode*>(xmltree));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CKadoRecord::GetFieldByName(BSTR Name, BSTR* Value)
{
    if (!Value) return E_POINTER;
    *Value = nullptr;
    const std::u16string_view wanted = com::bstrView(Name);
    // Fields are compared in file order and the first match wins, even when its text is empty.
    for (const auto& field : m_record->children)
        if (field->attribute(kName) == wanted) return giveText(field->text, Value);
    return E_FAIL;
}

// Unlike GetFieldByName, finding no match is not a failure here: the caller receives an empty
// list. Values keep the order of the fields.
HRESULT CKadoRecord::GetFieldsByName(BSTR Name, IStringList** pval)
{
    if (!pval) return E_POINTER;
    *pval = nullptr;
    com::ComPtr<CStringList> list = com::make<CStringList>();
    if (!list) return E_OUTOFMEMORY;
    const std::u16string_view wanted = com::bstrView(Name);
    for (const auto& field : m_record->children) {
        if (field->attribute(kName) != wanted) continue;
        com::Bstr value(field->text);
        const HRESULT hr = list->Add(value.get());
        if (FAILED(hr)) return hr;
    }
    return list->QueryInterface(IID_IStringList, reinterpret_cast<void**>(pval));
}

const com::DispatchTable<CKadoRecord>& CKadoRecord::dispatchTable()
{
    using M = com::DispatchMember<CKadoRecord>;
    // Built once, on the first call. SetXMLTree (4) is deliberately absent from the entries, since
    // its argument is a raw engine pointer.
    static const com::DispatchTable<CKadoRecord> table{
        M(u"Name", 1).get(&CKadoRecord::get_Name),
        M(u"FieldCount", 2).get(&CKadoRecord::get_FieldCount),
        M(u"GetField", 3).method(&CKadoRecord::GetField),
        M(u"GetFieldByName", 5).method(&CKadoRecord::GetFieldByName),
        M(u"GetFieldsByName", 6).method(&CKadoRecord::GetFieldsByName),
    };
    return table;
}

// ----- CKadoField --------------------------------------------------------------------------

void CKadoField::assign(const XmlNode& field)
{
    // Both texts are copied before any member changes, and the moves below do not allocate, so a
    // failed copy leaves the field as it was.
    std::u16string name = field.attribute(kName);
    std::u16string value = field.text;
    m_index = fieldIndexOf(field);
    m_name = std::move(name);
    m_value = std::move(value);
}

HRESULT CKadoField::get_Name(BSTR* pVal) { return giveText(m_name, pVal); }
HRESULT CKadoField::get_Value(BSTR* pVal) { return giveText(m_value, pVal); }
HRESULT CKadoField::get_length(LONG* pVal) { return giveNumber(0, pVal); }
HRESULT CKadoField::get_MaxLength(LONG* pVal) { return giveNumber(0, pVal); }
HRESULT CKadoField::get_Type(BSTR* pVal) { return giveText(u"", pVal); }
HRESULT CKadoField::get_obligatory(LONG* pVal) { return giveNumber(0, pVal); }
HRESULT CKadoField::get_Index(LONG* pVal) { return giveNumber(m_index, pVal); }

HRESULT CKadoField::get_alternatives(IStringList** pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // Success with a null list: callers have to test the pointer, not just the result code.
    return S_OK;
}

HRESULT CKadoField::SetXMLTree(LONG* xmltree)
{
    if (!xmltree) return E_POINTER;
    try {
        assign(*reinterpret_cast<const XmlNode*>(xmltree));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

const com::DispatchTable<CKadoField>& CKadoField::dispatchTable()
{
    using M = com::DispatchMember<CKadoField>;
    // The ids must agree with the numbers given at IKadoField; 8, SetXMLTree, has no entry.
    static const com::DispatchTable<CKadoField> table{
        M(u"Name", 1).get(&CKadoField::get_Name),
        M(u"Value", 2).get(&CKadoField::get_Value),
        M(u"length", 3).get(&CKadoField::get_length),
        M(u"MaxLength", 4).get(&CKadoField::get_MaxLength),
        M(u"Type", 5).get(&CKadoField::get_Type),
        M(u"alternatives", 6).get(&CKadoField::get_alternatives),
        M(u"obligatory", 7).get(&CKadoField::get_obligatory),
        M(u"Index", 9).get(&CKadoField::get_Index),
    };
    return table;
}

}  // namespace kado
