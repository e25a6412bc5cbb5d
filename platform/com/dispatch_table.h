#pragma once
// Per-class dispatch tables: IDispatch by member name without type libraries.
//
// A class lists its members once; each member has a name, a DISPID and a callable per kind
// (method, property get, put, putref). Member functions with interface signatures bind directly;
// their arguments are converted from the VARIANTs of DISPPARAMS and a trailing pointer parameter
// becomes the result:
//
//   class Field : public com::DispatchObject<Field, IField> {
//   public:
//       HRESULT get_FieldValue(BSTR* pVal) override;
//       HRESULT put_FieldValue(BSTR newVal) override;
//       HRESULT Clear() override;
//       static const com::DispatchTable<Field>& dispatchTable()
//       {
//           using M = com::DispatchMember<Field>;
//           static const com::DispatchTable<Field> table{
//               M(u"FieldValue", 3).get(&Field::get_FieldValue).put(&Field::put_FieldValue),
//               M(u"Clear", 4).method(&Field::Clear),
//           };
//           return table;
//       }
//   };
//
// A failing HRESULT from a member becomes DISP_E_EXCEPTION with EXCEPINFO filled from the
// thread's error object (which stays set for GetErrorInfo). C++ exceptions never cross Invoke.

#include "platform/com/error_info.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace com {

// The arguments of one Invoke call, in natural order (0 = first argument as written).
// For a property put the assigned value is the last argument.
class DispatchArgs {
public:
    // Wraps the caller's parameters; argErr receives the failing argument's index (may be null).
    DispatchArgs(DISPPARAMS* params, UINT* argErr);
    // Number of arguments, including the value of a put.
    UINT count() const { return m_params ? m_params->cArgs : 0; }
    // The raw i-th argument (may be VT_BYREF); i must be < count().
    VARIANT& raw(UINT i) const { return m_params->rgvarg[m_params->cArgs - 1 - i]; }
    // True when argument i was not given (beyond count, or VT_ERROR DISP_E_PARAMNOTFOUND).
    bool isMissing(UINT i) const;
    // Argument i converted to vt (by value, BYREF resolved) into out; missing -> DISP_E_PARAMNOTFOUND.
    HRESULT get(UINT i, VARTYPE vt, Variant& out) const;
    // Argument i as a copy with BYREF resolved; a missing one gives VT_ERROR DISP_E_PARAMNOTFOUND.
    HRESULT value(UINT i, Variant& out) const;
    // Argument i as text.
    HRESULT getString(UINT i, std::u16string& out) const;
    // Argument i as a LONG.
    HRESULT getLong(UINT i, LONG& out) const;
    // Argument i as a double.
    HRESULT getDouble(UINT i, double& out) const;
    // Argument i as a boolean.
    HRESULT getBool(UINT i, bool& out) const;
    // Argument i as an object (null for Nothing/empty).
    HRESULT getObject(UINT i, ComPtr<IDispatch>& out) const;
    // DISP_E_BADPARAMCOUNT unless min <= count() <= max.
    HRESULT requireCount(UINT min, UINT max) const;
    // Records that argument i failed conversion (for puArgErr) and returns hr.
    HRESULT fail(UINT i, HRESULT hr) const;

private:
    DISPPARAMS* m_params;
    UINT* m_argErr;
};

// A callable bound to one member kind: (object, arguments, result) -> HRESULT.
// result is never null; it starts VT_EMPTY.
template <class T>
using DispatchInvoker = std::function<HRESULT(T& self, DispatchArgs& args, VARIANT* result)>;

namespace detail {

// Conversion of one input parameter type from a VARIANT argument.
template <class P>
struct ArgTraits;

// Holds a converted argument for the duration of a call.
struct ArgHolder {
    Variant v;
    std::u16string text;
};

HRESULT convertArg(const DispatchArgs& args, UINT i, VARTYPE vt, bool optional, ArgHolder& h);

template <>
struct ArgTraits<BSTR> {
    static constexpr VARTYPE vt = VT_BSTR;
    static BSTR get(ArgHolder& h) { return h.v.bstrVal; }
};
template <>
struct ArgTraits<const OLECHAR*> {
    static constexpr VARTYPE vt = VT_BSTR;
    static const OLECHAR* get(ArgHolder& h) { return h.v.bstrVal ? h.v.bstrVal : u""; }
};
template <>
struct ArgTraits<std::u16string> {
    static constexpr VARTYPE vt = VT_BSTR;
    static std::u16string get(ArgHolder& h) { return std::u16string(bstrView(h.v.bstrVal)); }
};
template <>
struct ArgTraits<const std::u16string&> : ArgTraits<std::u16string> {};
template <>
struct ArgTraits<std::u16string_view> {
    static constexpr VARTYPE vt = VT_BSTR;
    static std::u16string_view get(ArgHolder& h) { return bstrView(h.v.bstrVal); }
};
template <>
struct ArgTraits<LONG> {
    static constexpr VARTYPE vt = VT_I4;
    static LONG get(ArgHolder& h) { return h.v.lVal; }
};
template <>
struct ArgTraits<ULONG> {
    static constexpr VARTYPE vt = VT_UI4;
    static ULONG get(ArgHolder& h) { return h.v.ulVal; }
};
template <>
struct ArgTraits<SHORT> {
    static constexpr VARTYPE vt = VT_I2;
    static SHORT get(ArgHolder& h) { return h.v.iVal; }
};
template <>
struct ArgTraits<BYTE> {
    static constexpr VARTYPE vt = VT_UI1;
    static BYTE get(ArgHolder& h) { return h.v.bVal; }
};
template <>
struct ArgTraits<LONGLONG> {
    static constexpr VARTYPE vt = VT_I8;
    static LONGLONG get(ArgHolder& h) { return h.v.llVal; }
};
template <>
struct ArgTraits<double> {
    static constexpr VARTYPE vt = VT_R8;
    static double get(ArgHolder& h) { return h.v.dblVal; }
};
template <>
struct ArgTraits<float> {
    static constexpr VARTYPE vt = VT_R4;
    static float get(ArgHolder& h) { return h.v.fltVal; }
};
template <>
struct ArgTraits<CY> {
    static constexpr VARTYPE vt = VT_CY;
    static CY get(ArgHolder& h) { return h.v.cyVal; }
};
template <>
struct ArgTraits<VARIANT_BOOL> {
    static constexpr VARTYPE vt = VT_BOOL;
    static VARIANT_BOOL get(ArgHolder& h) { return h.v.boolVal; }
};
template <>
struct ArgTraits<bool> {
    static constexpr VARTYPE vt = VT_BOOL;
    static bool get(ArgHolder& h) { return h.v.boolVal != VARIANT_FALSE; }
};
template <>
struct ArgTraits<IDispatch*> {
    static constexpr VARTYPE vt = VT_DISPATCH;
    static IDispatch* get(ArgHolder& h) { return h.v.pdispVal; }
};
template <>
struct ArgTraits<IUnknown*> {
    static constexpr VARTYPE vt = VT_UNKNOWN;
    static IUnknown* get(ArgHolder& h) { return h.v.punkVal; }
};
// VARIANT parameters take any value (BYREF resolved); a missing one is VT_ERROR DISP_E_PARAMNOTFOUND.
template <>
struct ArgTraits<VARIANT> {
    static constexpr VARTYPE vt = VT_VARIANT;
    static VARIANT get(ArgHolder& h) { return h.v; }
};
template <>
struct ArgTraits<const VARIANT&> {
    static constexpr VARTYPE vt = VT_VARIANT;
    static const VARIANT& get(ArgHolder& h) { return h.v; }
};
template <>
struct ArgTraits<VARIANT*> {
    static constexpr VARTYPE vt = VT_VARIANT;
    static VARIANT* get(ArgHolder& h) { return &h.v; }
};
template <>
struct ArgTraits<const VARIANT*> {
    static constexpr VARTYPE vt = VT_VARIANT;
    static const VARIANT* get(ArgHolder& h) { return &h.v; }
};

// Result parameter types: P is the pointee of the trailing pointer parameter.
template <class P>
struct ResultTraits {
    static constexpr bool isResult = false;
};
#define LUMORA_COM_RESULT(Type, Vt, Field)                                 \
    template <>                                                           \
    struct ResultTraits<Type> {                                           \
        static constexpr bool isResult = true;                            \
        static void init(Type& x) { x = std::remove_reference_t<Type&>{}; }                         \
        static void store(Type& x, VARIANT* r)                            \
        {                                                                 \
            r->vt = Vt;                                                   \
            r->Field = x;                                                 \
        }                                                                 \
    };
LUMORA_COM_RESULT(BSTR, VT_BSTR, bstrVal)
LUMORA_COM_RESULT(LONG, VT_I4, lVal)
LUMORA_COM_RESULT(ULONG, VT_UI4, ulVal)
LUMORA_COM_RESULT(SHORT, VT_I2, iVal)
LUMORA_COM_RESULT(BYTE, VT_UI1, bVal)
LUMORA_COM_RESULT(LONGLONG, VT_I8, llVal)
LUMORA_COM_RESULT(double, VT_R8, dblVal)
LUMORA_COM_RESULT(float, VT_R4, fltVal)
LUMORA_COM_RESULT(CY, VT_CY, cyVal)
LUMORA_COM_RESULT(VARIANT_BOOL, VT_BOOL, boolVal)
LUMORA_COM_RESULT(IDispatch*, VT_DISPATCH, pdispVal)
LUMORA_COM_RESULT(IUnknown*, VT_UNKNOWN, punkVal)
#undef LUMORA_COM_RESULT
template <>
struct ResultTraits<SAFEARRAY*> {
    static constexpr bool isResult = true;
    static void init(SAFEARRAY*& x) { x = nullptr; }
    static void store(SAFEARRAY*& x, VARIANT* r)
    {
        VARTYPE et = VT_VARIANT;
        if (x) SafeArrayGetVartype(x, &et);
        r->vt = static_cast<VARTYPE>(VT_ARRAY | et);
        r->parray = x;
    }
};
template <>
struct ResultTraits<VARIANT> {
    static constexpr bool isResult = true;
    static void init(VARIANT& x) { VariantInit(&x); }
    static void store(VARIANT& x, VARIANT* r) { *r = x; }
};

template <class... A>
struct LastOf {
    using type = void;
};
template <class A>
struct LastOf<A> {
    using type = A;
};
template <class A, class B, class... Rest>
struct LastOf<A, B, Rest...> : LastOf<B, Rest...> {};

template <class L>
constexpr bool isResultParam()
{
    if constexpr (std::is_pointer_v<L>)
        return ResultTraits<std::remove_pointer_t<L>>::isResult;
    else
        return false;
}

HRESULT finishResult(VARIANT* result, VARTYPE hint);

// Binds fn (with nIn input parameters and an optional trailing result pointer) to an invoker.
template <class T, class B, class... A, std::size_t... I>
DispatchInvoker<T> bindInputs(HRESULT (B::*fn)(A...), bool withResult, VARTYPE hint, std::index_sequence<I...>)
{
    using Tuple = std::tuple<A...>;
    return [fn, withResult, hint](T& self, DispatchArgs& args, VARIANT* result) -> HRESULT {
        constexpr UINT nIn = sizeof...(I);
        // Trailing VARIANT parameters are optional; the rest are required.
        UINT required = nIn;
        if constexpr (nIn > 0) {
            constexpr bool opt[] = {ArgTraits<std::tuple_element_t<I, Tuple>>::vt == VT_VARIANT...};
            while (required > 0 && opt[required - 1]) --required;
        }
        if (args.count() < required || args.count() > nIn) return DISP_E_BADPARAMCOUNT;
        ArgHolder holders[nIn > 0 ? nIn : 1];
        HRESULT hr = S_OK;
        (void)(... && SUCCEEDED(hr = convertArg(args, I,
                                                ArgTraits<std::tuple_element_t<I, Tuple>>::vt,
                                                ArgTraits<std::tuple_element_t<I, Tuple>>::vt == VT_VARIANT,
                                                holders[I])));
        if (FAILED(hr)) return hr;
        if constexpr (sizeof...(A) > nIn) {
            using R = std::remove_pointer_t<std::tuple_element_t<sizeof...(A) - 1, Tuple>>;
            R out;
            ResultTraits<R>::init(out);
            hr = (self.*fn)(ArgTraits<std::tuple_element_t<I, Tuple>>::get(holders[I])..., &out);
            if (SUCCEEDED(hr)) {
                ResultTraits<R>::store(out, result);
                return finishResult(result, hint);
            }
            // Whatever a failing member left in its result is freed.
            Variant discard;
            ResultTraits<R>::store(out, &discard);
            return hr;
        } else {
            (void)withResult;
            (void)hint;
            (void)result;
            return (self.*fn)(ArgTraits<std::tuple_element_t<I, Tuple>>::get(holders[I])...);
        }
    };
}

template <class T, bool AllowResult, class B, class... A>
DispatchInvoker<T> bindMember(HRESULT (B::*fn)(A...), VARTYPE hint)
{
    static_assert(std::is_base_of_v<B, T>, "member function of another class");
    using L = typename LastOf<A...>::type;
    if constexpr (AllowResult && sizeof...(A) > 0 && isResultParam<L>())
        return bindInputs<T>(fn, true, hint, std::make_index_sequence<sizeof...(A) - 1>{});
    else
        return bindInputs<T>(fn, false, hint, std::make_index_sequence<sizeof...(A)>{});
}

}  // namespace detail

// One member of a dispatch table; built fluently: M(u"Name", id).get(...).put(...).
template <class T>
class DispatchMember {
public:
    // A member called name (matched without letter case) with dispatch id.
    DispatchMember(std::u16string_view name, DISPID id) : m_name(name), m_id(id) {}

    // Binds the method call (DISPATCH_METHOD); a trailing pointer parameter is the result.
    template <class B, class... A>
    DispatchMember&& method(HRESULT (B::*fn)(A...), VARTYPE resultType = VT_EMPTY) &&
    {
        m_method = detail::bindMember<T, true>(fn, resultType);
        return std::move(*this);
    }
    // Binds the property read; the trailing pointer parameter is the value; resultType forces a
    // result type (VT_DATE for a DATE property).
    template <class B, class... A>
    DispatchMember&& get(HRESULT (B::*fn)(A...), VARTYPE resultType = VT_EMPTY) &&
    {
        m_get = detail::bindMember<T, true>(fn, resultType);
        return std::move(*this);
    }
    // Binds the property write (Let); the last parameter is the value.
    template <class B, class... A>
    DispatchMember&& put(HRESULT (B::*fn)(A...)) &&
    {
        m_put = detail::bindMember<T, false>(fn, VT_EMPTY);
        return std::move(*this);
    }
    // Binds the object-reference write (Set); the last parameter is the value.
    template <class B, class... A>
    DispatchMember&& putRef(HRESULT (B::*fn)(A...)) &&
    {
        m_putRef = detail::bindMember<T, false>(fn, VT_EMPTY);
        return std::move(*this);
    }
    // Custom callables (T&, DispatchArgs&, VARIANT* result) -> HRESULT, for anything else.
    DispatchMember&& method(DispatchInvoker<T> f) &&
    {
        m_method = std::move(f);
        return std::move(*this);
    }
    DispatchMember&& get(DispatchInvoker<T> f) &&
    {
        m_get = std::move(f);
        return std::move(*this);
    }
    DispatchMember&& put(DispatchInvoker<T> f) &&
    {
        m_put = std::move(f);
        return std::move(*this);
    }
    DispatchMember&& putRef(DispatchInvoker<T> f) &&
    {
        m_putRef = std::move(f);
        return std::move(*this);
    }

    // Member name.
    std::u16string_view name() const { return m_name; }
    // Member id.
    DISPID id() const { return m_id; }
    // The callable for a DISPATCH_* kind, or null.
    const DispatchInvoker<T>* invoker(WORD kind) const
    {
        const DispatchInvoker<T>* f = nullptr;
        switch (kind) {
        case DISPATCH_METHOD: f = &m_method; break;
        case DISPATCH_PROPERTYGET: f = &m_get; break;
        case DISPATCH_PROPERTYPUT: f = &m_put; break;
        case DISPATCH_PROPERTYPUTREF: f = &m_putRef; break;
        default: break;
        }
        return f && *f ? f : nullptr;
    }

private:
    std::u16string m_name;
    DISPID m_id;
    DispatchInvoker<T> m_method, m_get, m_put, m_putRef;
};

// Name lookup shared by every table: case-insensitive names to ids.
class DispatchNameIndex {
public:
    // Adds a name; a second member with the same name keeps the first id.
    void add(std::u16string_view name, DISPID id);
    // The id of name, or DISPID_UNKNOWN.
    DISPID find(std::u16string_view name) const;
    // Key used for case-insensitive comparison.
    static std::u16string fold(std::u16string_view name);

private:
    std::unordered_map<std::u16string, DISPID> m_ids;
};

// Chooses the kind to run for wFlags given which kinds a member has: a get when both
// DISPATCH_METHOD and DISPATCH_PROPERTYGET are asked and a get exists, else the method;
// PUTREF falls back to PUT and PUT to PUTREF. Returns 0 when none fits.
WORD chooseDispatchKind(WORD wFlags, bool hasMethod, bool hasGet, bool hasPut, bool hasPutRef);

// Runs a member and turns its outcome into IDispatch::Invoke's results (DISP_E_EXCEPTION with
// EXCEPINFO for failures, result discarded when pVarResult is null).
HRESULT runDispatchCall(const std::function<HRESULT(DispatchArgs&, VARIANT*)>& call, DISPPARAMS* params,
                        VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr);

// The members of one class.
template <class T>
class DispatchTable {
public:
    DispatchTable(std::initializer_list<DispatchMember<T>> members) : m_members(members)
    {
        for (std::size_t i = 0; i < m_members.size(); ++i) {
            m_names.add(m_members[i].name(), m_members[i].id());
            m_byId.emplace(m_members[i].id(), i);
        }
    }
    // The member with id, or null.
    const DispatchMember<T>* find(DISPID id) const
    {
        auto it = m_byId.find(id);
        return it == m_byId.end() ? nullptr : &m_members[it->second];
    }
    // Implementation of IDispatch::GetIDsOfNames (named parameters are not supported).
    HRESULT getIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const
    {
        if (!names || !ids) return E_POINTER;
        if (count == 0) return E_INVALIDARG;
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = (i == 0 && names[0]) ? m_names.find(names[0]) : DISPID_UNKNOWN;
            if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    // Implementation of IDispatch::Invoke on self.
    HRESULT invoke(T& self, DISPID id, WORD wFlags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                   UINT* argErr) const
    {
        const DispatchMember<T>* m = find(id);
        if (!m) return DISP_E_MEMBERNOTFOUND;
        const WORD kind = chooseDispatchKind(wFlags, m->invoker(DISPATCH_METHOD), m->invoker(DISPATCH_PROPERTYGET),
                                             m->invoker(DISPATCH_PROPERTYPUT), m->invoker(DISPATCH_PROPERTYPUTREF));
        if (kind == 0) return DISP_E_MEMBERNOTFOUND;
        const DispatchInvoker<T>& f = *m->invoker(kind);
        return runDispatchCall([&](DispatchArgs& args, VARIANT* r) { return f(self, args, r); }, params, result,
                               excep, argErr);
    }

private:
    std::vector<DispatchMember<T>> m_members;
    DispatchNameIndex m_names;
    std::unordered_map<DISPID, std::size_t> m_byId;
};

// Object base whose IDispatch methods answer from Derived::dispatchTable(); the first interface
// deriving from IDispatch is the one returned for IID_IDispatch.
template <class Derived, class... Interfaces>
class DispatchObject : public Object<Interfaces...> {
public:
    HRESULT GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override
    {
        if (ppTInfo) *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override
    {
        return Derived::dispatchTable().getIDsOfNames(rgszNames, cNames, rgDispId);
    }
    HRESULT Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                   EXCEPINFO* pExcepInfo, UINT* puArgErr) override
    {
        return Derived::dispatchTable().invoke(static_cast<Derived&>(*this), dispIdMember, wFlags, pDispParams,
                                               pVarResult, pExcepInfo, puArgErr);
    }
};

// ----- calling side -----------------------------------------------------------------------

// The DISPID of a member name; DISP_E_UNKNOWNNAME when the object does not have it.
HRESULT getDispId(IDispatch* object, std::u16string_view name, DISPID& id);
// Invokes member `name` with kind wFlags and natural-order args; result may be null; on
// DISP_E_EXCEPTION the error details are put into the thread's error object.
HRESULT invokeByName(IDispatch* object, std::u16string_view name, WORD wFlags, const std::vector<Variant>& args,
                     VARIANT* result);
// Calls a method by name.
HRESULT callMethod(IDispatch* object, std::u16string_view name, const std::vector<Variant>& args = {},
                   VARIANT* result = nullptr);
// Reads a property by name.
HRESULT getProperty(IDispatch* object, std::u16string_view name, VARIANT* result,
                    const std::vector<Variant>& indices = {});
// Writes a property by name (the value travels as the DISPID_PROPERTYPUT named argument).
HRESULT putProperty(IDispatch* object, std::u16string_view name, const VARIANT& value,
                    const std::vector<Variant>& indices = {});

}  // namespace com
