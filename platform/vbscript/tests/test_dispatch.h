// A host object for tests and benchmarks: a field with a value, a counter,
// a method with arguments, one that changes its argument by reference, one
// that fails with its own error, and a child object.
#pragma once

#include <string>

#include "platform/com/dispatch_table.h"
#include "platform/com/error_info.h"

namespace vbs::testing {

class TestObject : public com::DispatchObject<TestObject, IDispatch> {
public:
    std::u16string value;  // FieldValue
    LONG calls = 0;        // how many calls reached the object

    HRESULT getFieldValue(BSTR* out) {
        ++calls;
        *out = com::allocBstr(value);
        return S_OK;
    }
    HRESULT putFieldValue(BSTR v) {
        ++calls;
        value = std::u16string(com::bstrView(v));
        return S_OK;
    }
    HRESULT getCalls(LONG* out) {
        *out = calls;
        return S_OK;
    }
    HRESULT add(LONG a, LONG b, LONG* out) {
        ++calls;
        *out = a + b;
        return S_OK;
    }
    HRESULT fail() { return com::setError(E_FAIL, u"TestSource", u"Broken on purpose"); }
    HRESULT getChild(IDispatch** out) {
        if (!m_child) m_child = com::make<TestObject>();
        *out = m_child.copy();
        return S_OK;
    }

    static const com::DispatchTable<TestObject>& dispatchTable() {
        using M = com::DispatchMember<TestObject>;
        static const com::DispatchTable<TestObject> table{
            M(u"FieldValue", 1).get(&TestObject::getFieldValue).put(&TestObject::putFieldValue),
            M(u"Calls", 2).get(&TestObject::getCalls),
            M(u"Add", 3).method(&TestObject::add),
            M(u"Fail", 4).method(&TestObject::fail),
            M(u"Child", 5).get(&TestObject::getChild),
            // Doubles its argument in place (a by-reference parameter).
            M(u"DoubleIt", 6).method([](TestObject&, com::DispatchArgs& args, VARIANT*) -> HRESULT {
                if (args.count() != 1) return DISP_E_BADPARAMCOUNT;
                VARIANT& a = args.raw(0);
                if (a.vt != (VT_BYREF | VT_VARIANT)) return DISP_E_TYPEMISMATCH;
                com::Variant v;
                HRESULT hr = VariantChangeType(&v, a.pvarVal, 0, VT_I4);
                if (FAILED(hr)) return hr;
                VariantClear(a.pvarVal);
                a.pvarVal->vt = VT_I4;
                a.pvarVal->lVal = v.lVal * 2;
                return S_OK;
            }),
        };
        return table;
    }

private:
    com::ComPtr<TestObject> m_child;
};

} // namespace vbs::testing
