/*
 * Carries values and calls between the script engine and a COM host. fromVariant and toVariant
 * convert single values, arrays and objects, and each calls itself for the values inside an array.
 * A host object becomes a HostObject, which forwards member lookups and calls to its IDispatch,
 * while a script object goes out inside a ScriptDispatch, which does the reverse. When such a
 * wrapper comes back, wrapDispatch unpacks it, so the script gets its own object again. Failures
 * are translated at the same border: HRESULTs turn into ScriptException on the way in, and
 * exceptions turn into HRESULTs on the way out.
 */
#include "platform/vbscript/host_binding.h"

#include <unordered_map>
#include <vector>

#include "platform/com/error_info.h"
#include "platform/com/object.h"
#include "platform/vbscript/errors.h"
#include "platform/vbscript/locale.h"

namespace vbs {

namespace {

// IID of the script-object wrapper, so a value that went out to the host comes back as itself.
constexpr IID kIidScriptObject = com::guid("{7A3C51E2-9B0D-4F6A-8C21-5D4E3B2A1F60}");

// IDispatch over a script object (a class instance, a Dictionary ...) for the host.
struct IScriptObject : IDispatch {
    static constexpr IID kIid = kIidScriptObject;
    // Hands back the wrapped object; wrapDispatch calls it to undo the wrapping.
    virtual ObjectRef object() = 0;
};

// Keeps the script object alive for as long as the host holds the wrapper, but refers to the
// Context without owning it. Members that reach into the script therefore test m_alive first.
class ScriptDispatch : public com::Object<IScriptObject> {
public:
    ScriptDispatch(ObjectRef obj, Context& ctx) : m_obj(std::move(obj)), m_ctx(ctx), m_alive(ctx.aliveFlag()) {}

    ObjectRef object() override { return m_obj; }
    HRESULT GetTypeInfoCount(UINT* n) override {
        if (n) *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (!names || !ids) return E_POINTER;
        if (!*m_alive) return E_UNEXPECTED;
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            // Only the first name is a member; the names after it would be argument names, which
            // get DISPID_UNKNOWN.
            ids[i] = i == 0 ? m_obj->memberId(names[i]) : DISPID_UNKNOWN;
            if (ids[i] == kUnknownMember) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                   UINT*) override {
        if (!*m_alive) return E_UNEXPECTED; // the script host that made the object is gone
        try {
            std::vector<Value> args;
            UINT n = params ? params->cArgs : 0;
            // COM passes arguments last first, so they are read backwards. For a property put the
            // new value sits in rgvarg[0] and so ends up last in args, where Dictionary::invoke
            // expects it.
            for (UINT i = 0; i < n; ++i) args.push_back(fromVariant(params->rgvarg[n - 1 - i], m_ctx));
            // The by-reference flag is tested first, so a call carrying both put flags counts as
            // Set. Plain method calls count as Get.
            InvokeKind kind = (flags & DISPATCH_PROPERTYPUTREF) ? InvokeKind::Set
                              : (flags & DISPATCH_PROPERTYPUT) ? InvokeKind::Let
                                                               : InvokeKind::Get;
            Value r = m_obj->invoke(m_ctx, id, kind, args);
            if (result) {
                // toVariant overwrites its target without freeing it, so the old contents must be
                // released first.
                VariantClear(result);
                toVariant(r, result, m_ctx);
            }
            return S_OK;
        } catch (const ScriptException& e) {
            // C++ exceptions must not cross the COM boundary. A script error travels in EXCEPINFO,
            // with the standard source and text filled in where the exception left them empty.
            if (excep) {
                *excep = EXCEPINFO{};
                excep->bstrSource = com::allocBstr(e.source.empty() ? kRuntimeSource : e.source);
                excep->bstrDescription = com::allocBstr(e.description.empty() ? errorText(e.number()) : e.description);
                excep->scode = e.hresult;
            }
            return DISP_E_EXCEPTION;
        } catch (...) {
            return E_UNEXPECTED;
        }
    }

private:
    ObjectRef m_obj;
    Context& m_ctx;
    // Shared with the context, so it can still be read after the context itself is gone.
    std::shared_ptr<bool> m_alive;
};

// Fallback text for fail when the callee gave no description; other codes give an empty string.
std::u16string resultText(HRESULT hr) {
    switch (static_cast<uint32_t>(hr)) {
    case 0x80004005u: return u"Unspecified error";
    case 0x80004001u: return u"Not implemented";
    case 0x80070057u: return u"The parameter is incorrect.";
    case 0x8007000Eu: return u"Not enough memory resources are available to complete this operation.";
    case 0x80004003u: return u"Invalid pointer";
    case 0x8000FFFFu: return u"Catastrophic failure";
    default: return {};
    }
}

// A host object reached through IDispatch.
class HostObject : public Object {
public:
    explicit HostObject(IDispatch* d) : m_dispatch(d) {}

    std::u16string typeName() const override {
        return m_typeName;
    }

    // Failed lookups are cached as well, so a name the host didn't know once stays unknown for the
    // life of this wrapper. Spellings that differ in case get separate entries.
    int32_t memberId(std::u16string_view name) override {
        std::u16string key(name);
        auto it = m_ids.find(key);
        if (it != m_ids.end()) return it->second;
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[1] = {key.data()};
        HRESULT hr = m_dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        int32_t r = FAILED(hr) ? kUnknownMember : id;
        m_ids.emplace(std::move(key), r);
        return r;
    }

    Value invoke(Context& ctx, int32_t id, InvokeKind kind, std::span<Value> args) override {
        // Fractional numbers travel first as text in the script's locale ("12,5" under Swedish), the
        // way the callee would receive them from a script engine on a system of that locale; a
        // callee that wants a number refuses the text before it runs, and gets the number.
        bool fractional = false;
        for (const Value& a : args) {
            VarType t = a.type();
            fractional = fractional || t == VarType::Double || t == VarType::Single || t == VarType::Currency;
        }
        if (fractional) {
            Value result;
            // Only a type mismatch leads on to the second try. Other failures are thrown from
            // inside attempt, so a call that failed for another reason is not repeated.
            if (attempt(ctx, id, kind, args, true, result) != DISP_E_TYPEMISMATCH) return result;
        }
        Value result;
        // The return value can be ignored: without localized, attempt either succeeds or throws.
        attempt(ctx, id, kind, args, false, result);
        return result;
    }

    // Goes with attempt, which writes the arguments of Get calls back into args.
    bool byRefArgs() const override { return true; }
    IDispatch* dispatch() override { return m_dispatch.get(); }

private:
    // One Invoke; returns DISP_E_TYPEMISMATCH for a refused localized try, throws other failures.
    HRESULT attempt(Context& ctx, int32_t id, InvokeKind kind, std::span<Value> args, bool localized, Value& out) {
        size_t n = args.size();
        // Arguments go in reverse order; Get calls pass them by reference so the callee may change them.
        std::vector<com::Variant> values(n);
        // These entries only borrow from values, either by pointer or as a shallow copy, so they
        // are not cleared. values must keep its size and outlive the Invoke calls.
        std::vector<VARIANT> raw(n);
        for (size_t i = 0; i < n; ++i) {
            VarType t = args[i].type();
            if (localized && (t == VarType::Double || t == VarType::Single || t == VarType::Currency)) {
                toVariant(Value::string(toString(args[i], ctx.locale())), &values[i], ctx);
            } else {
                toVariant(args[i], &values[i], ctx);
            }
            VARIANT& slot = raw[n - 1 - i];
            VariantInit(&slot);
            if (kind == InvokeKind::Get) {
                slot.vt = VT_BYREF | VT_VARIANT;
                slot.pvarVal = &values[i];
            } else {
                slot = values[i];
            }
        }
        DISPID putId = DISPID_PROPERTYPUT;
        DISPPARAMS params{raw.data(), nullptr, static_cast<UINT>(n), 0};
        // A script writes a method call and a property read alike, so both flags are sent and the
        // callee picks.
        WORD flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
        // COM wants the new value of a property marked as a named argument. It is the last script
        // argument, so the reversed order has put it first, where the single named id applies.
        if (kind != InvokeKind::Get) {
            params.rgdispidNamedArgs = &putId;
            params.cNamedArgs = 1;
            flags = kind == InvokeKind::Set ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT;
        }
        com::Variant result;
        EXCEPINFO excep{};
        UINT argErr = 0;
        // The script's locale goes along, so the callee converts numbers and dates the way the script does.
        const LCID lcid = ctx.locale().lcid;
        HRESULT hr = m_dispatch->Invoke(id, IID_NULL, lcid, flags, &params, &result, &excep, &argErr);
        // A callee without a by-reference setter gets a second chance through its ordinary one.
        // The error strings of the first call are freed before excep is used again.
        if (FAILED(hr) && kind == InvokeKind::Set && hr == DISP_E_MEMBERNOTFOUND) {
            ClearExcepInfo(&excep);
            hr = m_dispatch->Invoke(id, IID_NULL, lcid, DISPATCH_PROPERTYPUT, &params, &result, &excep, &argErr);
        }
        // Must come before the general failure check, or invoke would get an exception instead of
        // the code that starts its second try.
        if (localized && hr == DISP_E_TYPEMISMATCH) {
            ClearExcepInfo(&excep);
            return hr;
        }
        if (FAILED(hr)) fail(hr, excep);
        if (kind == InvokeKind::Get) {
            for (size_t i = 0; i < n; ++i) {
                // Untouched localized arguments keep their numbers.
                VarType t = args[i].type();
                bool sent = localized && (t == VarType::Double || t == VarType::Single || t == VarType::Currency);
                // If the callee left the text "12,5" as it was, the script's variable keeps the
                // number 12.5 instead of turning into a string.
                if (sent && values[i].vt == VT_BSTR &&
                    com::bstrView(values[i].bstrVal) == std::u16string_view(toString(args[i], ctx.locale())))
                    continue;
                args[i] = fromVariant(values[i], ctx);
            }
        }
        out = fromVariant(result, ctx);
        return S_OK;
    }

    // Turns a failed call into a ScriptException. Details from the callee come first, common
    // dispatch codes map to language errors, and other codes keep their HRESULT.
    [[noreturn]] void fail(HRESULT hr, EXCEPINFO& excep) {
        ScriptException e;
        if (hr == DISP_E_EXCEPTION) {
            // A full scode wins. A bare wCode is moved into the language facility, so 13 becomes
            // 0x800A000D, and with neither the error is E_FAIL.
            e.hresult = excep.scode ? excep.scode
                                    : (excep.wCode ? static_cast<int32_t>(kErrorBase + excep.wCode) : E_FAIL);
            e.source = std::u16string(com::bstrView(excep.bstrSource));
            e.description = std::u16string(com::bstrView(excep.bstrDescription));
            ClearExcepInfo(&excep);
            // EXCEPINFO has already supplied the details, so the separate error object is taken
            // and dropped.
            com::ErrorDetails ignored;
            com::takeError(ignored);
        } else if (hr == DISP_E_MEMBERNOTFOUND) {
            throwError(kErrNoMember);
        } else if (hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_PARAMNOTOPTIONAL) {
            throwError(kErrWrongArgs);
        } else if (hr == DISP_E_TYPEMISMATCH) {
            throwError(kErrTypeMismatch);
        } else if (hr == DISP_E_OVERFLOW) {
            throwError(kErrOverflow);
        } else {
            e.hresult = hr;
            com::ErrorDetails details;
            if (com::takeError(details)) {
                e.source = details.source;
                e.description = details.description;
            }
        }
        // Runs after the callee's own text has had its chance. For a code unknown to resultText
        // the description stays empty.
        if (e.description.empty()) e.description = resultText(e.hresult);
        if (e.source.empty()) e.source = kRuntimeSource;
        throw e;
    }

    com::ComPtr<IDispatch> m_dispatch;
    std::u16string m_typeName = u"Object";
    std::unordered_map<std::u16string, int32_t> m_ids; // member ids by name as written
};

Value fromSafeArray(SAFEARRAY* psa, Context& ctx) {
    auto arr = std::make_shared<ArrayData>();
    UINT dims = SafeArrayGetDim(psa);
    if (dims == 0) return Value::array(arr);
    size_t total = 1;
    std::vector<LONG> lower(dims), count(dims);
    // The script's first subscript is the array's first dimension.
    for (UINT d = 0; d < dims; ++d) {
        // These starting values describe an empty dimension, so bounds that can't be read give a
        // count of 0.
        LONG lb = 0, ub = -1;
        SafeArrayGetLBound(psa, d + 1, &lb);
        SafeArrayGetUBound(psa, d + 1, &ub);
        lower[d] = lb;
        count[d] = ub - lb + 1;
        arr->bounds.push_back({lb, count[d]});
        // One empty dimension makes the total 0. The element loop then doesn't run, which also
        // keeps it from dividing by a zero count.
        total *= static_cast<size_t>(std::max<LONG>(count[d], 0));
    }
    arr->items.resize(total);
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(psa, &vt);
    std::vector<LONG> idx(dims);
    for (size_t k = 0; k < total; ++k) {
        size_t rest = k;
        // Splits the flat position into subscripts with the last dimension running fastest: with
        // counts 2 and 3, k = 4 gives offsets 1 and 1. toVariant uses the same layout, and the two
        // must agree.
        for (UINT d = dims; d-- > 0;) {
            idx[d] = lower[d] + static_cast<LONG>(rest % static_cast<size_t>(count[d]));
            rest /= static_cast<size_t>(count[d]);
        }
        com::Variant item;
        if (vt == VT_VARIANT) {
            SafeArrayGetElement(psa, idx.data(), &item);
        } else if (vt == VT_BSTR) {
            // SafeArrayGetElement returns a copy of the string, which item then owns and frees.
            BSTR b = nullptr;
            SafeArrayGetElement(psa, idx.data(), &b);
            item.vt = VT_BSTR;
            item.bstrVal = b;
        } else if (vt == VT_I4) {
            LONG l = 0;
            SafeArrayGetElement(psa, idx.data(), &l);
            item = com::Variant(l);
        } else if (vt == VT_R8) {
            double d = 0;
            SafeArrayGetElement(psa, idx.data(), &d);
            item = com::Variant(d);
        }
        arr->items[k] = fromVariant(item, ctx);
    }
    return Value::array(arr);
}

} // namespace

// A null pointer becomes a null reference, which the script sees as Nothing.
ObjectRef wrapDispatch(IDispatch* dispatch, Context& ctx) {
    if (!dispatch) return nullptr;
    com::ComPtr<IScriptObject> mine;
    // The query succeeds for a ScriptDispatch, whose inner object is returned in place of a
    // wrapper around a wrapper.
    if (SUCCEEDED(dispatch->QueryInterface(kIidScriptObject, mine.putVoid())) && mine) return mine->object();
    (void)ctx;
    // Makes a new wrapper on each call, so its cache of member ids starts empty.
    return std::make_shared<HostObject>(dispatch);
}

// The caller keeps ownership of v. Throws when the type has no counterpart in the script.
Value fromVariant(const VARIANT& v, Context& ctx) {
    if (v.vt & VT_BYREF) {
        VARTYPE base = v.vt & ~VT_BYREF;
        // A reference to a VARIANT is followed directly, and a null one reads as Empty. Other
        // references are first resolved into a temporary by VariantCopyInd.
        if (base == VT_VARIANT) return v.pvarVal ? fromVariant(*v.pvarVal, ctx) : Value();
        VARIANT tmp;
        VariantInit(&tmp);
        if (FAILED(VariantCopyInd(&tmp, &v))) throwError(kErrTypeMismatch);
        Value r = fromVariant(tmp, ctx);
        VariantClear(&tmp);
        return r;
    }
    // Arrays carry their element type in the same field, so they must be picked out before the
    // switch compares whole values.
    if (v.vt & VT_ARRAY) return fromSafeArray(v.parray, ctx);
    switch (v.vt) {
    case VT_EMPTY: return {};
    case VT_NULL: return Value::null();
    case VT_I2: return Value::integer(v.iVal);
    case VT_I4: return Value::longValue(v.lVal);
    case VT_INT: return Value::longValue(v.intVal);
    case VT_R4: return Value::single(v.fltVal);
    case VT_R8: return Value::dbl(v.dblVal);
    case VT_CY: return Value::currency(v.cyVal.int64);
    case VT_DATE: return Value::date(v.date);
    case VT_BSTR: return Value::string(std::u16string(com::bstrView(v.bstrVal)));
    case VT_DISPATCH: return Value::object(wrapDispatch(v.pdispVal, ctx));
    case VT_UNKNOWN: {
        if (!v.punkVal) return Value::nothing();
        com::ComPtr<IDispatch> d;
        // The script can work only with objects that offer IDispatch, so others are a type
        // mismatch.
        if (FAILED(v.punkVal->QueryInterface(IID_IDispatch, d.putVoid()))) throwError(kErrTypeMismatch);
        return Value::object(wrapDispatch(d.get(), ctx));
    }
    case VT_ERROR: return Value::error(v.scode);
    case VT_BOOL: return Value::boolean(v.boolVal != VARIANT_FALSE);
    case VT_UI1: return Value::byte(v.bVal);
    // A signed byte goes to the 16-bit Integer because Byte can't hold negatives; below, unsigned
    // 16-bit values need a Long, as 65535 is too large for Integer.
    case VT_I1: return Value::integer(static_cast<int16_t>(v.cVal));
    case VT_UI2: return Value::longValue(v.uiVal);
    // Values that fit a signed 32-bit Long stay whole numbers; 3000000000 doesn't fit and becomes
    // a Double.
    case VT_UI4:
        return v.ulVal <= 0x7FFFFFFFu ? Value::longValue(static_cast<int32_t>(v.ulVal)) : Value::dbl(v.ulVal);
    case VT_UINT:
        return v.uintVal <= 0x7FFFFFFFu ? Value::longValue(static_cast<int32_t>(v.uintVal)) : Value::dbl(v.uintVal);
    // The same rule for 64 bits, checked at both ends. As a Double, numbers beyond 2^53 can lose
    // their last digits.
    case VT_I8:
        return v.llVal >= INT32_MIN && v.llVal <= INT32_MAX ? Value::longValue(static_cast<int32_t>(v.llVal))
                                                             : Value::dbl(static_cast<double>(v.llVal));
    case VT_UI8:
        return v.ullVal <= 0x7FFFFFFFu ? Value::longValue(static_cast<int32_t>(v.ullVal))
                                       : Value::dbl(static_cast<double>(v.ullVal));
    default: throwError(458);
    }
}

// Overwrites out without releasing it, so it must be empty or already cleared. Afterwards the
// caller owns what out holds and has to clear it.
void toVariant(const Value& v, VARIANT* out, Context& ctx) {
    VariantInit(out);
    switch (v.type()) {
    case VarType::Empty: return;
    case VarType::Null: out->vt = VT_NULL; return;
    case VarType::Integer: out->vt = VT_I2; out->iVal = static_cast<SHORT>(v.asInt()); return;
    case VarType::Long: out->vt = VT_I4; out->lVal = v.asInt(); return;
    case VarType::Byte: out->vt = VT_UI1; out->bVal = static_cast<BYTE>(v.asInt()); return;
    // VARIANT_TRUE is -1, so a plain C++ true can't be stored here.
    case VarType::Boolean: out->vt = VT_BOOL; out->boolVal = v.asBool() ? VARIANT_TRUE : VARIANT_FALSE; return;
    case VarType::Single: out->vt = VT_R4; out->fltVal = v.asSingle(); return;
    case VarType::Double: out->vt = VT_R8; out->dblVal = v.asDouble(); return;
    case VarType::Date: out->vt = VT_DATE; out->date = v.asDouble(); return;
    case VarType::Currency: out->vt = VT_CY; out->cyVal.int64 = v.asCurrency(); return;
    case VarType::Error: out->vt = VT_ERROR; out->scode = v.asInt(); return;
    case VarType::String:
        out->vt = VT_BSTR;
        out->bstrVal = com::allocBstr(v.asString());
        // A null BSTR is a valid empty string, so it means failure only when there was text to
        // copy.
        if (!out->bstrVal && !v.asString().empty()) throwError(kErrOutOfMemory);
        return;
    case VarType::Object: {
        out->vt = VT_DISPATCH;
        Object* o = v.asObject().get();
        // Nothing still travels as an object type, with a null pointer, and so stays distinct from
        // Empty.
        if (!o) {
            out->pdispVal = nullptr;
            return;
        }
        // A host object goes back as its own pointer, not wrapped again. out needs a reference of
        // its own, which clearing it will release.
        if (IDispatch* d = o->dispatch()) {
            d->AddRef();
            out->pdispVal = d;
            return;
        }
        // Script objects get a new wrapper for each conversion; detach passes its reference on to
        // out.
        auto wrapper = com::make<ScriptDispatch>(v.asObject(), ctx);
        if (!wrapper) throwError(kErrOutOfMemory);
        out->pdispVal = static_cast<IDispatch*>(wrapper.detach());
        return;
    }
    case VarType::Array: {
        const ArrayData& a = *v.asArray();
        std::vector<SAFEARRAYBOUND> bounds;
        for (auto& b : a.bounds) bounds.push_back({static_cast<ULONG>(b.count), b.lower});
        // Elements are sent as VARIANT whatever they hold, since the items of a script array can
        // differ in type.
        SAFEARRAY* psa = SafeArrayCreate(VT_VARIANT, static_cast<UINT>(bounds.size()), bounds.empty() ? nullptr : bounds.data());
        if (!psa) throwError(kErrOutOfMemory);
        size_t dims = a.bounds.size();
        std::vector<LONG> idx(dims);
        for (size_t k = 0; k < a.items.size(); ++k) {
            // Turns the flat position into subscripts as fromSafeArray does, with the last
            // dimension running fastest.
            size_t rest = k;
            for (size_t d = dims; d-- > 0;) {
                idx[d] = a.bounds[d].lower + static_cast<LONG>(rest % static_cast<size_t>(a.bounds[d].count));
                rest /= static_cast<size_t>(a.bounds[d].count);
            }
            com::Variant item;
            toVariant(a.items[k], &item, ctx);
            // The array stores its own copy, so item can be freed at the end of each round.
            SafeArrayPutElement(psa, idx.data(), &item);
        }
        out->vt = VT_ARRAY | VT_VARIANT;
        out->parray = psa;
        return;
    }
    default: return;
    }
}

} // namespace vbs
