#include "engine/script/internal/fields_object.h"

#include <utility>

#include "engine/rulebook/xml_node.h"
#include "platform/com/bstr.h"

namespace kado::internal {

namespace {

constexpr std::u16string_view kOid = u"OID";  // a field's rule-book ID

}  // namespace

FieldsObject::FieldsObject(com::ComPtr<IXMLCOM> fields, vbs::ObjectRef viaDispatch)
    : m_fields(std::move(fields)), m_cursor(dynamic_cast<kado::CXMLCOM*>(m_fields.get())),
      m_viaDispatch(std::move(viaDispatch)), m_fieldValueId(m_viaDispatch->memberId(u"FieldValue")),
      m_fieldNameId(m_viaDispatch->memberId(u"FieldName")), m_idScope(m_viaDispatch->idScope())
{
}

vbs::Value FieldsObject::invoke(vbs::Context& ctx, int32_t id, vbs::InvokeKind kind, std::span<vbs::Value> args)
{
    if (id == vbs::kUnknownMember)
        return m_viaDispatch->invoke(ctx, id, kind, args);
    // On the engine's own cursor the node is read and written as the cursor would (no text
    // copied into a BSTR and out again); without a node the cursor fails, as below.
    if (XmlNode* node = currentNode()) {
        if (id == m_fieldValueId && kind == vbs::InvokeKind::Get && args.empty())
            return vbs::Value::string(node->text);
        if (id == m_fieldValueId && kind == vbs::InvokeKind::Let && args.size() == 1 && args[0].isString()) {
            // The assigned value is the caller's to drop: its text becomes the field's as it is.
            node->text.swap(args[0].mutableString());
            return {};
        }
        if (id == m_fieldNameId && kind == vbs::InvokeKind::Get && args.empty()) {
            const std::u16string* oid = node->findAttribute(kOid);
            return vbs::Value::string(oid ? *oid : std::u16string());
        }
    }
    if (id == m_fieldValueId) {
        // A failing call changes nothing, so the dispatch path below repeats it and reports
        // the failure the way it always has.
        if (kind == vbs::InvokeKind::Get && args.empty()) {
            com::Bstr text;
            if (SUCCEEDED(m_fields->get_FieldValue(text.put())))
                return vbs::Value::string(std::u16string(text.view()));
        } else if (kind == vbs::InvokeKind::Let && args.size() == 1 && args[0].isString()) {
            const com::Bstr text(args[0].asString());
            if ((text.get() || args[0].asString().empty()) && SUCCEEDED(m_fields->put_FieldValue(text.get())))
                return {};
        }
    }
    return m_viaDispatch->invoke(ctx, id, kind, args);
}

bool FieldsObject::getInto(vbs::Context& ctx, int32_t id, vbs::Value& out)
{
    (void)ctx;
    XmlNode* node = currentNode();
    if (!node) return false;
    if (id == m_fieldValueId) {
        out.setText(node->text);
        return true;
    }
    if (id == m_fieldNameId) {
        const std::u16string* oid = node->findAttribute(kOid);
        out.setText(oid ? std::u16string_view(*oid) : std::u16string_view());
        return true;
    }
    return false;
}

bool FieldsObject::enumerate(vbs::Context& ctx, std::vector<vbs::Value>& items)
{
    return m_viaDispatch->enumerate(ctx, items);
}

}  // namespace kado::internal
