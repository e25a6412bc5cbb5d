// Script objects: anything a Value of subtype Object refers to (class
// instances, the library's objects, host objects behind IDispatch).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vbscript/value.h"

struct IDispatch;

namespace vbs {

class Context;

// How a member is used at a call site.
enum class InvokeKind : uint8_t {
    Get,    // read a property or call a method for its value (also a statement call)
    Let,    // assign a value: the last argument is the value
    Set,    // Set obj.Member = object: the last argument is the object
};

// Member id of the default member (obj(...) without a member name).
constexpr int32_t kDefaultMember = 0;
// memberId() result for a name the object does not have.
constexpr int32_t kUnknownMember = -1;

// Base of every script object.
class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;
    // What TypeName() reports ("Dictionary", "RegExp", the class name ...).
    virtual std::u16string typeName() const = 0;
    // Id of a member by name (case-insensitive), kUnknownMember when absent. Ids stay valid for
    // the object's life so call sites may cache them.
    virtual int32_t memberId(std::u16string_view name) = 0;
    // Calls a member. args hold the arguments (for Let/Set the value last). Objects that
    // change by-reference arguments write them back into args and return true from byRefArgs().
    virtual Value invoke(Context& ctx, int32_t id, InvokeKind kind, std::span<Value> args) = 0;
    // For Each: the items to walk, or false when the object is no collection (error 451).
    virtual bool enumerate(Context& ctx, std::vector<Value>& items);
    // True when invoke may change its arguments as by-reference parameters.
    virtual bool byRefArgs() const { return false; }
    // Objects returning the same non-null scope share member ids (call sites cache by scope);
    // null: ids hold for this object only.
    virtual const void* idScope() const { return nullptr; }
    // The host's IDispatch behind the object, when it is one.
    virtual IDispatch* dispatch() { return nullptr; }
    // Reads property id (a Get without arguments) into out, whose text buffer it may reuse
    // (out holds no object or array); false, with out untouched, where the object leaves the
    // read to invoke.
    virtual bool getInto(Context& ctx, int32_t id, Value& out) {
        (void)ctx;
        (void)id;
        (void)out;
        return false;
    }
};

} // namespace vbs
