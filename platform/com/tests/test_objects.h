#pragma once
// Small objects for the runtime's tests.

#include "platform/com/dispatch_table.h"

#include <string>

namespace comtest {

// An object with a default member (DISPID_VALUE) returning a fixed value; counts its references.
class ValueObject : public com::DispatchObject<ValueObject, IDispatch> {
public:
    explicit ValueObject(com::Variant value) : m_value(std::move(value)) {}
    HRESULT get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }
    // References held right now (AddRef then Release to read it).
    ULONG refs()
    {
        AddRef();
        return Release();
    }
    static const com::DispatchTable<ValueObject>& dispatchTable()
    {
        using M = com::DispatchMember<ValueObject>;
        static const com::DispatchTable<ValueObject> table{M(u"Value", DISPID_VALUE).get(&ValueObject::get_Value)};
        return table;
    }

private:
    com::Variant m_value;
};

}  // namespace comtest
