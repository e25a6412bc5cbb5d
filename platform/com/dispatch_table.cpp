/*
 * Carries late-bound calls in both directions: it runs a bound member for an incoming Invoke and
 * makes Invoke calls on other objects by name. On the way in, a kind is chosen from the flags,
 * then runDispatchCall checks the parameters, wraps them in DispatchArgs and turns the outcome
 * into Invoke's result codes. On the way out, invokeByName looks up the id, reverses the arguments
 * and calls Invoke. The two directions share the thread's error object, so the order in which it
 * is cleared, read and set again matters throughout.
 */
#include "platform/com/dispatch_table.h"

#include <new>

namespace com {

// ----- DispatchArgs ----------------------------------------------------------------------------

DispatchArgs::DispatchArgs(DISPPARAMS* params, UINT* argErr) : m_params(params), m_argErr(argErr) {}

// Looks through one VT_BYREF | VT_VARIANT level, so a "not given" marker passed by reference also
// counts as missing. The count check must come first because raw() does no range check.
bool DispatchArgs::isMissing(UINT i) const
{
    if (i >= count()) return true;
    VARIANT v;
    const VARIANT& r = raw(i);
    if (r.vt == VT_ERROR && r.scode == DISP_E_PARAMNOTFOUND) return true;
    if (r.vt == (VT_BYREF | VT_VARIANT) && r.pvarVal) {
        v = *r.pvarVal;
        return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
    }
    return false;
}

HRESULT DispatchArgs::fail(UINT i, HRESULT hr) const
{
    // puArgErr uses rgvarg's reversed numbering: with 3 arguments, i = 0 reports 2. The i <
    // count() test keeps the unsigned subtraction from wrapping when the argument lies beyond the
    // list.
    if (m_argErr && (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND || hr == DISP_E_OVERFLOW) && i < count())
        *m_argErr = count() - 1 - i;
    return hr;
}

HRESULT DispatchArgs::value(UINT i, Variant& out) const
{
    if (isMissing(i)) {
        out = Variant::error(DISP_E_PARAMNOTFOUND);
        return S_OK;
    }
    return fail(i, VariantCopyInd(out.put(), &raw(i)));
}

HRESULT DispatchArgs::get(UINT i, VARTYPE vt, Variant& out) const
{
    // Tested before the VT_VARIANT shortcut, so a missing argument fails here even for a VARIANT,
    // whereas value() succeeds with the marker.
    if (isMissing(i)) return fail(i, DISP_E_PARAMNOTFOUND);
    if (vt == VT_VARIANT) return value(i, out);
    return fail(i, VariantChangeType(out.put(), &raw(i), 0, vt));
}

HRESULT DispatchArgs::getString(UINT i, std::u16string& out) const
{
    Variant v;
    const HRESULT hr = get(i, VT_BSTR, v);
    // out is written only on success, as in the other typed getters, so it keeps its earlier
    // content after a failure.
    if (SUCCEEDED(hr)) out.assign(bstrView(v.bstrVal));
    return hr;
}

HRESULT DispatchArgs::getLong(UINT i, LONG& out) const
{
    Variant v;
    const HRESULT hr = get(i, VT_I4, v);
    if (SUCCEEDED(hr)) out = v.lVal;
    return hr;
}

HRESULT DispatchArgs::getDouble(UINT i, double& out) const
{
    Variant v;
    const HRESULT hr = get(i, VT_R8, v);
    if (SUCCEEDED(hr)) out = v.dblVal;
    return hr;
}

HRESULT DispatchArgs::getBool(UINT i, bool& out) const
{
    Variant v;
    const HRESULT hr = get(i, VT_BOOL, v);
    if (SUCCEEDED(hr)) out = v.boolVal != VARIANT_FALSE;
    return hr;
}

HRESULT DispatchArgs::getObject(UINT i, ComPtr<IDispatch>& out) const
{
    Variant v;
    HRESULT hr = value(i, v);
    if (FAILED(hr)) return hr;
    // Empty and null references count as a successful "no object". A missing argument arrives as
    // VT_ERROR, falls through, and get() rejects it with DISP_E_PARAMNOTFOUND.
    if (v.vt == VT_EMPTY || (v.vt == VT_DISPATCH && !v.pdispVal) || (v.vt == VT_UNKNOWN && !v.punkVal)) {
        out.reset();
        return S_OK;
    }
    hr = get(i, VT_DISPATCH, v);
    if (SUCCEEDED(hr)) out = v.pdispVal;
    return hr;
}

HRESULT DispatchArgs::requireCount(UINT min, UINT max) const
{
    return (count() < min || count() > max) ? DISP_E_BADPARAMCOUNT : S_OK;
}

// ----- binding helpers -------------------------------------------------------------------------

namespace detail {

HRESULT convertArg(const DispatchArgs& args, UINT i, VARTYPE vt, bool optional, ArgHolder& h)
{
    // An optional parameter takes its argument unconverted and vt is ignored; bindInputs sets the
    // flag just for VT_VARIANT parameters.
    if (optional) return args.value(i, h.v);
    return args.get(i, vt, h.v);
}

HRESULT finishResult(VARIANT* result, VARTYPE hint)
{
    // VT_EMPTY as hint means no forced type. With hint VT_DATE, a double stored as VT_R8 is
    // converted in place to VT_DATE.
    if (hint == VT_EMPTY || result->vt == hint) return S_OK;
    return VariantChangeType(result, result, 0, hint);
}

}  // namespace detail

// ----- names -----------------------------------------------------------------------------------

std::u16string DispatchNameIndex::fold(std::u16string_view name)
{
    std::u16string key(name);
    // Upper and lower case lie 32 apart in both ranges, e.g. 0xC0 becomes 0xE0. 0xD7 is the
    // multiplication sign, not a letter, so it is left alone.
    for (char16_t& c : key) {
        // ASCII and Latin-1 letters fold; member names are plain identifiers.
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = static_cast<char16_t>(c + 32);
    }
    return key;
}

void DispatchNameIndex::add(std::u16string_view name, DISPID id) { m_ids.emplace(fold(name), id); }

DISPID DispatchNameIndex::find(std::u16string_view name) const
{
    auto it = m_ids.find(fold(name));
    return it == m_ids.end() ? DISPID_UNKNOWN : it->second;
}

// ----- invoking --------------------------------------------------------------------------------

WORD chooseDispatchKind(WORD wFlags, bool hasMethod, bool hasGet, bool hasPut, bool hasPutRef)
{
    if ((wFlags & DISPATCH_PROPERTYGET) && hasGet) return DISPATCH_PROPERTYGET;
    if ((wFlags & DISPATCH_METHOD) && hasMethod) return DISPATCH_METHOD;
    // With both put flags set and both kinds bound, the reference write wins because it is tested
    // first.
    if (wFlags & DISPATCH_PROPERTYPUTREF) {
        if (hasPutRef) return DISPATCH_PROPERTYPUTREF;
        if (hasPut) return DISPATCH_PROPERTYPUT;
    }
    if (wFlags & DISPATCH_PROPERTYPUT) {
        if (hasPut) return DISPATCH_PROPERTYPUT;
        if (hasPutRef) return DISPATCH_PROPERTYPUTREF;
    }
    return 0;
}

HRESULT runDispatchCall(const std::function<HRESULT(DispatchArgs&, VARIANT*)>& call, DISPPARAMS* params,
                        VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr)
{
    // Stands in for null params so the code below can read the counts without further checks.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (!params) params = &none;
    if (params->cArgs > 0 && !params->rgvarg) return E_INVALIDARG;
    if (params->cNamedArgs > params->cArgs) return E_INVALIDARG;
    // The only named argument understood is the value of a property put.
    for (UINT i = 0; i < params->cNamedArgs; ++i)
        if (!params->rgdispidNamedArgs || params->rgdispidNamedArgs[i] != DISPID_PROPERTYPUT)
            return DISP_E_NONAMEDARGS;
    if (pVarResult) VariantClear(pVarResult);
    if (pExcepInfo) *pExcepInfo = EXCEPINFO{};

    DispatchArgs args(params, puArgErr);
    // The member writes here, not to the caller's variant, so a failed call leaves *pVarResult
    // empty and an unwanted result is freed on return.
    Variant result;
    HRESULT hr;
    // Stale error objects must not be mistaken for this call's.
    SetErrorInfo(0, nullptr);
    try {
        hr = call(args, &result);
    } catch (const std::bad_alloc&) {
        hr = setError(E_OUTOFMEMORY, u"", u"Out of memory");
    } catch (...) {
        hr = setError(E_UNEXPECTED, u"", u"Unexpected failure");
    }
    if (SUCCEEDED(hr)) {
        if (pVarResult) result.detach(pVarResult);
        return hr;
    }
    // Argument and member errors keep their own codes, as the standard Invoke does.
    switch (hr) {
    case DISP_E_BADPARAMCOUNT:
    case DISP_E_TYPEMISMATCH:
    case DISP_E_PARAMNOTFOUND:
    case DISP_E_MEMBERNOTFOUND:
    case DISP_E_NONAMEDARGS:
    case DISP_E_BADVARTYPE:
    case DISP_E_OVERFLOW:
    case DISP_E_PARAMNOTOPTIONAL: {
        // GetErrorInfo takes the object off the thread, hence the SetErrorInfo that puts it back.
        // Since the slot was cleared before the call, an object found here was set during it.
        ComPtr<IErrorInfo> stale;
        GetErrorInfo(0, stale.put());
        if (!stale) return hr;
        // A member that raised one of these on purpose with a description reports it.
        SetErrorInfo(0, stale.get());
        break;
    }
    default: break;
    }
    // Without an EXCEPINFO there is nowhere to put details, so the member's own code is returned
    // instead of DISP_E_EXCEPTION.
    if (!pExcepInfo) return hr;
    ComPtr<IErrorInfo> info;
    GetErrorInfo(0, info.put());
    pExcepInfo->scode = hr;
    if (info) {
        info->GetSource(&pExcepInfo->bstrSource);
        info->GetDescription(&pExcepInfo->bstrDescription);
        info->GetHelpFile(&pExcepInfo->bstrHelpFile);
        info->GetHelpContext(&pExcepInfo->dwHelpContext);
        // Callers on the vtable side read the same object.
        SetErrorInfo(0, info.get());
    }
    return DISP_E_EXCEPTION;
}

// ----- calling side ----------------------------------------------------------------------------

HRESULT getDispId(IDispatch* object, std::u16string_view name, DISPID& id)
{
    if (!object) return E_POINTER;
    // GetIDsOfNames takes non-const, null-terminated strings, and a string_view guarantees
    // neither.
    std::u16string n(name);
    LPOLESTR names[] = {n.data()};
    id = DISPID_UNKNOWN;
    return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
}

HRESULT invokeByName(IDispatch* object, std::u16string_view name, WORD wFlags, const std::vector<Variant>& args,
                     VARIANT* result)
{
    DISPID id;
    HRESULT hr = getDispId(object, name, id);
    if (FAILED(hr)) return hr;
    // These are shallow copies: args still owns the strings and objects, so the elements must not
    // be cleared. {a, b} becomes {b, a}.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    // The single named argument describes rgvarg[0], which after the reversal is the last element
    // of args, so a put needs the value at the end.
    if (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    EXCEPINFO excep{};
    UINT argErr = 0;
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, wFlags, &params, result, &excep, &argErr);
    if (hr == DISP_E_EXCEPTION) {
        const HRESULT code = excep.scode ? excep.scode : E_FAIL;
        // Must run before ClearExcepInfo, because the views point into the strings it releases.
        // The caller still gets DISP_E_EXCEPTION; the underlying code goes to setError.
        setError(code, bstrView(excep.bstrSource), bstrView(excep.bstrDescription), IID_NULL,
                 bstrView(excep.bstrHelpFile), excep.dwHelpContext);
        ClearExcepInfo(&excep);
    }
    return hr;
}

HRESULT callMethod(IDispatch* object, std::u16string_view name, const std::vector<Variant>& args, VARIANT* result)
{
    return invokeByName(object, name, DISPATCH_METHOD, args, result);
}

HRESULT getProperty(IDispatch* object, std::u16string_view name, VARIANT* result, const std::vector<Variant>& indices)
{
    return invokeByName(object, name, DISPATCH_PROPERTYGET, indices, result);
}

HRESULT putProperty(IDispatch* object, std::u16string_view name, const VARIANT& value,
                    const std::vector<Variant>& indices)
{
    // The value follows the indices: index 2 and value v give {2, v}, sent as {v, 2}.
    std::vector<Variant> args(indices);
    args.emplace_back(value);
    return invokeByName(object, name, DISPATCH_PROPERTYPUT, args, nullptr);
}

}  // namespace com
