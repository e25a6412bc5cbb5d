// FIELDS as scripts see it: the field cursor's value read and assigned by direct calls.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/com/xml_com.h"
#include "platform/vbscript/object.h"

namespace kado::internal {

// Wraps the field cursor for the interpreter. FieldValue, read by nearly every statement, is
// read and given texts through the cursor's own interface (and FieldName read), on the node
// itself when the cursor is this engine's own class; every other use (other members, values
// that need converting, failures) goes through its dispatch interface, as before.
class FieldsObject : public vbs::Object {
public:
    // `viaDispatch` is the interpreter's object for the same cursor.
    FieldsObject(com::ComPtr<IXMLCOM> fields, vbs::ObjectRef viaDispatch);

    std::u16string typeName() const override { return m_viaDispatch->typeName(); }
    int32_t memberId(std::u16string_view name) override { return m_viaDispatch->memberId(name); }
    vbs::Value invoke(vbs::Context& ctx, int32_t id, vbs::InvokeKind kind, std::span<vbs::Value> args) override;
    bool enumerate(vbs::Context& ctx, std::vector<vbs::Value>& items) override;
    bool byRefArgs() const override { return m_viaDispatch->byRefArgs(); }
    const void* idScope() const override { return m_idScope; }
    IDispatch* dispatch() override { return m_viaDispatch->dispatch(); }
    // FieldValue and FieldName of the engine's own cursor, into the reader's buffer.
    bool getInto(vbs::Context& ctx, int32_t id, vbs::Value& out) override;

private:
    // The node the cursor is on when it is the engine's own class; null otherwise.
    XmlNode* currentNode() const { return m_cursor ? m_cursor->currentNode() : nullptr; }

    com::ComPtr<IXMLCOM> m_fields;   // the cursor
    kado::CXMLCOM* m_cursor;         // the same cursor as the engine's class, or null
    vbs::ObjectRef m_viaDispatch;    // the same cursor through IDispatch
    int32_t m_fieldValueId;          // member id of FieldValue
    int32_t m_fieldNameId;           // member id of FieldName
    const void* m_idScope;           // the dispatch object's, which an object keeps for its life
};

}  // namespace kado::internal
