/*
 * Keeps one number and one text that callers read and write through COM property methods, and
 * lists those methods by name and dispatch id for scripts.
 */
#include "engine/com/result_com.h"

namespace kado {

HRESULT CResultCOM::get_BoolVal(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_boolVal;
    return S_OK;
}

HRESULT CResultCOM::put_BoolVal(LONG newVal)
{
    m_boolVal = newVal;
    return S_OK;
}

HRESULT CResultCOM::get_StringVal(BSTR* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = com::allocBstr(m_stringVal);
    // A null result from the allocation is reported as out of memory; otherwise the caller owns
    // the string and must free it.
    return *pVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT CResultCOM::put_StringVal(BSTR newVal)
{
    if (!newVal) return S_OK;
    try {
        m_stringVal.assign(com::bstrView(newVal));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CResultCOM::Init()
{
    m_stringVal.clear();
    // A new object holds 0 here, so the value 1 appears once Init or put_BoolVal has run.
    m_boolVal = 1;
    return S_OK;
}

const com::DispatchTable<CResultCOM>& CResultCOM::dispatchTable()
{
    using M = com::DispatchMember<CResultCOM>;
    static const com::DispatchTable<CResultCOM> table{
        M(u"BoolVal", 1).get(&CResultCOM::get_BoolVal).put(&CResultCOM::put_BoolVal),
        M(u"StringVal", 2).get(&CResultCOM::get_StringVal).put(&CResultCOM::put_StringVal),
        M(u"Init", 3).method(&CResultCOM::Init),
    };
    return table;
}

}  // namespace kado
