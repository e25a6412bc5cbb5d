#include "engine/com/xml_com.h"

#include "engine/rulebook/xml_node.h"

namespace kado {

namespace {

constexpr std::u16string_view kOid = u"OID";  // a field's rule-book ID
constexpr std::u16string_view kName = u"N";   // a field's or record's output name

HRESULT giveText(std::u16string_view text, BSTR* out)
{
    *out = com::allocBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT setAttribute(XmlNode& node, std::u16string_view name, BSTR value)
{
    try {
        node.attributes[std::u16string(name)] = std::u16string(com::bstrView(value));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

}  // namespace

// ----- the current field ---------------------------------------------------------------------

HRESULT CXMLCOM::get_FieldValue(BSTR* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (!m_current) return E_FAIL;
    return giveText(m_current->text, pVal);
}

HRESULT CXMLCOM::put_FieldValue(BSTR newVal)
{
    if (!m_current) return E_FAIL;
    try {
        m_current->text.assign(com::bstrView(newVal));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CXMLCOM::get_FieldName(BSTR* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (!m_current) return E_FAIL;
    // The rule-book ID, which renaming (N) never changes.
    return giveText(m_current->attribute(kOid), pVal);
}

HRESULT CXMLCOM::put_FieldName(BSTR newVal)
{
    if (!m_current) return E_FAIL;
    return setAttribute(*m_current, kName, newVal);
}

HRESULT CXMLCOM::get_RecordName(BSTR* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (!m_current || !m_current->parent) return E_FAIL;
    // Record elements carry their name only in N (they have no OID), so N is what this reads;
    // it is also what put_RecordName writes.
    return giveText(m_current->parent->attribute(kName), pVal);
}

HRESULT CXMLCOM::put_RecordName(BSTR newVal)
{
    if (!m_current || !m_current->parent) return E_FAIL;
    return setAttribute(*m_current->parent, kName, newVal);
}

HRESULT CXMLCOM::DeleteField()
{
    // The element stays (later statements of the record still read it); the writer drops fields
    // whose N is empty.
    if (!m_current) return E_FAIL;
    return setAttribute(*m_current, kName, nullptr);
}

// ----- moving --------------------------------------------------------------------------------

HRESULT CXMLCOM::MoveFirstField()
{
    if (!m_current || !m_current->parent) return E_FAIL;
    XmlNode* first = m_current->parent->child(1);
    if (!first) return E_FAIL;
    m_current = first;
    return S_OK;
}

HRESULT CXMLCOM::MoveNextField()
{
    if (!m_current) return E_FAIL;
    XmlNode* next = m_current->nextSibling();
    if (!next) return E_FAIL;
    m_current = next;
    return S_OK;
}

HRESULT CXMLCOM::findFrom(int from)
{
    if (!m_current || !m_current->parent) return E_FAIL;
    const XmlNode& record = *m_current->parent;
    for (int i = from < 0 ? 0 : from; i < record.childCount(); ++i) {
        XmlNode* field = record.children[i].get();
        const std::u16string* oid = field->findAttribute(kOid);
        if (oid && *oid == m_findName) {
            m_current = field;
            m_findPos = i;
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT CXMLCOM::FindField(BSTR FieldName)
{
    try {
        m_findName.assign(com::bstrView(FieldName));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = findFrom(0);
    // A failed search leaves nothing for FindNextField to continue.
    m_searched = SUCCEEDED(hr);
    return hr;
}

HRESULT CXMLCOM::FindNextField()
{
    if (!m_searched) return E_FAIL;
    return findFrom(m_findPos + 1);
}

HRESULT CXMLCOM::put_CurrentNode(LONGLONG newVal)
{
    m_current = reinterpret_cast<XmlNode*>(static_cast<std::intptr_t>(newVal));
    m_home = m_current;
    return S_OK;
}

HRESULT CXMLCOM::GoHome()
{
    m_current = m_home;
    return S_OK;
}

// ----- dispatch ------------------------------------------------------------------------------

const com::DispatchTable<CXMLCOM>& CXMLCOM::dispatchTable()
{
    using M = com::DispatchMember<CXMLCOM>;
    static const com::DispatchTable<CXMLCOM> table{
        M(u"FieldValue", 1).get(&CXMLCOM::get_FieldValue).put(&CXMLCOM::put_FieldValue),
        M(u"FieldName", 2).get(&CXMLCOM::get_FieldName).put(&CXMLCOM::put_FieldName),
        M(u"RecordName", 3).get(&CXMLCOM::get_RecordName).put(&CXMLCOM::put_RecordName),
        M(u"MoveFirstField", 6).method(&CXMLCOM::MoveFirstField),
        M(u"MoveNextField", 7).method(&CXMLCOM::MoveNextField),
        M(u"FindField", 10).method(&CXMLCOM::FindField),
        M(u"FindNextField", 11).method(&CXMLCOM::FindNextField),
        // A node is a raw address: a script handing in a number of its own would make the cursor
        // point anywhere, so late-bound callers are refused; the engine binds by virtual table.
        M(u"CurrentNode", 12).put([](CXMLCOM&, com::DispatchArgs&, VARIANT*) { return E_ACCESSDENIED; }),
        M(u"GoHome", 13).method(&CXMLCOM::GoHome),
        M(u"DeleteField", 14).method(&CXMLCOM::DeleteField),
    };
    return table;
}

}  // namespace kado
