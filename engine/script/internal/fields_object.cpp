/*
 * Serves script access to a fields object: plain reads and string writes of FieldValue go straight
 * to the COM interface, while other calls, failed direct ones and enumeration go through the
 * dispatch object. The constructor looks up the member id there once, and invoke compares against
 * it.
 */
#include "engine/script/internal/fields_object.h"

#include <utility>

#include "platform/com/bstr.h"

namespace kado::internal {

FieldsObject::FieldsObject(com::ComPtr<IXMLCOM> fields, vbs::ObjectRef viaDispatch)
    : m_fields(std::move(fields)), m_viaDispatch(std::move(viaDispatch)),
      m_fieldValueId(m_viaDispatch->memberId(u"FieldValue"))
{
}

vbs::Value FieldsObject::invoke(vbs::Context& ctx, int32_t id, vbs::InvokeKind kind, std::span<vbs::Value> args)
{
    // Without the second test, an unresolved FieldValue would match other unknown members.
    if (id == m_fieldValueId && id != vbs::kUnknownMember) {
        // A failing call changes nothing, so the dispatch path below repeats it and reports
        // the failure the way it always has.
        if (kind == vbs::InvokeKind::Get && args.empty()) {
            com::Bstr text;
            if (SUCCEEDED(m_fields->get_FieldValue(text.put())))
                return vbs::Value::string(std::u16string(text.view()));
        } else if (kind == vbs::InvokeKind::Let && args.size() == 1 && args[0].isString()) {
            const com::Bstr text(args[0].asString());
            // A null text passes only for an empty string; otherwise the dispatch path takes over.
            if ((text.get() || args[0].asString().empty()) && SUCCEEDED(m_fields->put_FieldValue(text.get())))
                return {};
        }
    }
    return m_viaDispatch->invoke(ctx, id, kind, args);
}

bool FieldsObject::enumerate(vbs::Context& ctx, std::vector<vbs::Value>& items)
{
    return m_viaDispatch->enumerate(ctx, items);
}

}  // namespace kado::internal
