/*
 * Answers a client's questions about the fields of one file type from a FieldTable that Init
 * fills. The query methods reject a null result pointer, give the result a defined value, and
 * report an unknown identifier as E_FAIL. Strings and lists are built anew for the caller, so a
 * later Init does not alter results already handed out. Until Init succeeds the table is empty:
 * lookups by identifier fail, while GetFieldIDs still gives an empty list.
 */
#include "engine/com/field_info.h"

#include <algorithm>
#include <limits>

// Declares IStringList** as a dispatch result (VT_DISPATCH) for the table below.
#include "engine/com/internal/dispatch_results.h"
#include "platform/text/utf.h"

namespace kado {

namespace {

// A new StringList holding `values`.
HRESULT giveList(const std::vector<std::u16string>& values, IStringList** out)
{
    // The smart pointer keeps the new list alive while it is filled and lets go of a half-filled
    // one on an early return. The caller's own reference comes from the QueryInterface at the end.
    com::ComPtr<CStringList> list = com::make<CStringList>();
    if (!list) return E_OUTOFMEMORY;
    for (const std::u16string& value : values) {
        com::Bstr text(value);
        const HRESULT hr = list->Add(text.get());
        if (FAILED(hr)) return hr;
    }
    return list->QueryInterface(IID_IStringList, reinterpret_cast<void**>(out));
}

// A length for the 16-bit result: a rule book's larger numbers stay at the largest one rather
// than wrapping round to a negative length.
SHORT shortLength(int length)
{
    // 40000 becomes 32767, where a plain cast would give -25536; the -1 for "none" passes
    // unchanged.
    return static_cast<SHORT>(std::clamp<int>(length, std::numeric_limits<SHORT>::min(), std::numeric_limits<SHORT>::max()));
}

}  // namespace

HRESULT CFieldInfo::Init(BSTR fileType, BSTR IndexFile)
{
    try {
        m_table.Init(com::bstrView(fileType), lumora::text::toUtf8(com::bstrView(IndexFile)));
        return S_OK;
    } catch (...) {
        // The path conversion can throw before FieldTable::Init runs, so the table is cleared here
        // as well; otherwise the previous file type's fields would stay.
        m_table.clear();
        return E_FAIL;
    }
}

HRESULT CFieldInfo::GetFieldIDs(IStringList** IDs)
{
    if (!IDs) return E_POINTER;
    *IDs = nullptr;
    return giveList(m_table.ids(), IDs);
}

HRESULT CFieldInfo::GetType(BSTR id, BSTR* fieldType)
{
    if (!fieldType) return E_POINTER;
    // An unknown identifier still gives an allocated empty string, which the caller frees as
    // usual.
    const FieldRules* rules = m_table.find(com::bstrView(id));
    *fieldType = com::allocBstr(rules ? std::u16string_view(rules->type) : std::u16string_view());
    if (!*fieldType) return E_OUTOFMEMORY;
    return rules ? S_OK : E_FAIL;
}

HRESULT CFieldInfo::GetMaxLength(BSTR id, SHORT* length)
{
    if (!length) return E_POINTER;
    // The result code tells the two meanings of -1 apart: with S_OK the field has no limit, with
    // E_FAIL there is no such field. GetLength works the same way.
    const FieldRules* rules = m_table.find(com::bstrView(id));
    *length = rules ? shortLength(rules->maxLength) : SHORT(-1);
    return rules ? S_OK : E_FAIL;
}

HRESULT CFieldInfo::GetLength(BSTR id, SHORT* length)
{
    if (!length) return E_POINTER;
    const FieldRules* rules = m_table.find(com::bstrView(id));
    *length = rules ? shortLength(rules->length) : SHORT(-1);
    return rules ? S_OK : E_FAIL;
}

HRESULT CFieldInfo::GetAlternatives(BSTR id, IStringList** alternatives)
{
    if (!alternatives) return E_POINTER;
    *alternatives = nullptr;
    // A known field without alternatives gives an empty list; an unknown one leaves the result
    // null.
    const FieldRules* rules = m_table.find(com::bstrView(id));
    return rules ? giveList(rules->alternatives, alternatives) : E_FAIL;
}

HRESULT CFieldInfo::GetObligatory(BSTR id, LONG* obligatory)
{
    if (!obligatory) return E_POINTER;
    const FieldRules* rules = m_table.find(com::bstrView(id));
    *obligatory = rules && rules->obligatory ? 1 : 0;
    return rules ? S_OK : E_FAIL;
}

const com::DispatchTable<CFieldInfo>& CFieldInfo::dispatchTable()
{
    using M = com::DispatchMember<CFieldInfo>;
    // Built on the first call and shared by the instances. The numbers are the interface's
    // dispatch ids, so changing one breaks clients that bound to it.
    static const com::DispatchTable<CFieldInfo> table{
        M(u"GetFieldIDs", 1).method(&CFieldInfo::GetFieldIDs),
        M(u"GetType", 2).method(&CFieldInfo::GetType),
        M(u"GetMaxLength", 3).method(&CFieldInfo::GetMaxLength),
        M(u"GetLength", 4).method(&CFieldInfo::GetLength),
        M(u"GetAlternatives", 5).method(&CFieldInfo::GetAlternatives),
        M(u"GetObligatory", 6).method(&CFieldInfo::GetObligatory),
        M(u"Init", 7).method(&CFieldInfo::Init),
    };
    return table;
}

}  // namespace kado
