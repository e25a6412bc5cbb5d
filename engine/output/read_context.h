// The read tree: what the conversion has read since the last record was saved or dropped.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rulebook/copy_text.h"

namespace kado {

struct UnitDefinition;

// One field as it is collected into a record.
struct FieldEntry {
    const UnitDefinition* unit = nullptr;  // the unit read (null for the root)
    std::u16string value;                  // the unit's text when it is a field
    int occurrence = 0;                    // Index of a repeated unit, 0 when not numbered
};

// A unit read, with the units read inside it; the root stands for the layout root.
class ReadContext {
public:
    // A context for the unit with the given ID (empty for the root).
    ReadContext(std::u16string name, const UnitDefinition* unit);
    ~ReadContext();

    ReadContext(const ReadContext&) = delete;
    ReadContext& operator=(const ReadContext&) = delete;

    // The unit ID; the field name of its entry.
    const std::u16string& name() const { return *m_name; }
    // The field entry of this context.
    const FieldEntry& entry() const { return m_entry; }
    // Sets the entry's value (a unit without read children is a field holding its text).
    void setValue(std::u16string value) { m_entry.value = std::move(value); }
    // The same as a copy into the entry's own storage, which a reused context still has.
    void assignValue(std::u16string_view value) { copyText(m_entry.value, value); }
    // Sets the value by exchanging storage with `value`, which gets what the entry held.
    void swapValue(std::u16string& value) { m_entry.value.swap(value); }

    // Adds a child context for a unit just begun and returns it. The first form keeps a copy
    // of the ID; the second refers to `id`, which outlives the context (a rule book's ID).
    ReadContext& beginUnit(const UnitDefinition* unit, std::u16string id);
    ReadContext& beginUnit(const UnitDefinition* unit, const std::u16string* id);
    // The last child, or null.
    ReadContext* lastChild();
    // The first child with the given unit ID, or null.
    ReadContext* childById(std::u16string_view id);
    // The first child read for `unit`, or null (a rule book's unit IDs are unique, so this is the
    // child with its ID, found without comparing texts).
    ReadContext* childByUnit(const UnitDefinition* unit);
    // The children in reading order.
    const std::vector<std::unique_ptr<ReadContext>>& children() const { return m_children; }
    // Removes every child.
    void clear();

    // Deletes everything of the subtree not needed by the keep list (unit IDs) and `alsoKeep`
    // (when given); a context named in them stays whole. True when this context is left
    // without children.
    bool prune(const std::vector<std::u16string>& keepList,
               const std::u16string* alsoKeep = nullptr);

    // A keep list made ready once for the prunes of one action.
    class KeepList {
    public:
        explicit KeepList(const std::vector<std::u16string>& names);

    private:
        friend class ReadContext;
        const std::vector<std::u16string>& m_names;
        std::uint64_t m_bits = 0;  // a bit per name (see read_context.cpp)
    };
    // prune() with a keep list made ready.
    bool prune(const KeepList& keepList, const std::u16string* alsoKeep = nullptr);

    // Appends the leaves below this context, depth first in reading order, as field entries.
    // The context itself contributes nothing: its leaves are its descendants.
    void collectFields(std::vector<std::pair<const std::u16string*, const FieldEntry*>>& out) const;
    // The same leaves, each handed to visit(name, entry) as it is found.
    template <typename Visit>
    void forEachField(Visit&& visit) const;

private:
    struct KeepTest;
    bool prune(const KeepTest& keep);

    using Spares = std::vector<std::unique_ptr<ReadContext>>;

    ReadContext(Spares* spares) : m_spares(spares) {}
    ReadContext& adopt(const UnitDefinition* unit);
    void recycle(std::unique_ptr<ReadContext> context);
    // recycle() for a context without children, taken from `field`.
    void recycleField(std::unique_ptr<ReadContext>& field);

    std::u16string m_ownName;                             // the ID when kept as a copy
    const std::u16string* m_name = &m_ownName;            // unit ID, empty for the root
    FieldEntry m_entry;                                   // unit and value
    std::vector<std::unique_ptr<ReadContext>> m_children; // owned, in reading order
    // Contexts removed from the tree, kept by the root for reuse: a unit is read for every
    // line, and most are dropped again by the next action.
    std::unique_ptr<Spares> m_ownSpares;
    Spares* m_spares;
};

// A fresh child, reused from the spares when there is one. In the header: a unit is begun for
// every field read, and the call would cost as much as the work.
inline ReadContext& ReadContext::adopt(const UnitDefinition* unit)
{
    std::unique_ptr<ReadContext> child;
    if (m_spares->empty()) {
        child.reset(new ReadContext(m_spares));
    } else {
        child = std::move(m_spares->back());
        m_spares->pop_back();
    }
    child->m_entry.unit = unit;
    m_children.push_back(std::move(child));
    return *m_children.back();
}

inline ReadContext& ReadContext::beginUnit(const UnitDefinition* unit, const std::u16string* id)
{
    ReadContext& child = adopt(unit);
    child.m_name = id;
    return child;
}

template <typename Visit>
void ReadContext::forEachField(Visit&& visit) const
{
    // Iterative, so a deep read tree cannot exhaust the stack. Read trees are a few levels
    // deep: their frames fit in place, and a deeper one moves them to the heap.
    struct Frame {
        const ReadContext* context;
        std::size_t next;
    };
    constexpr std::size_t kShallow = 16;
    std::array<Frame, kShallow> shallow;
    std::vector<Frame> deep;
    Frame* frames = shallow.data();
    std::size_t capacity = kShallow;
    std::size_t depth = 0;
    frames[depth++] = {this, 0};
    while (depth != 0) {
        Frame& top = frames[depth - 1];
        if (top.next == top.context->m_children.size()) {
            --depth;
            continue;
        }
        const ReadContext* child = top.context->m_children[top.next++].get();
        if (child->m_children.empty()) {
            visit(child->m_name, &child->m_entry);
            continue;
        }
        if (depth == capacity) {
            deep.resize(capacity * 2);
            if (frames == shallow.data())
                std::copy(shallow.begin(), shallow.end(), deep.begin());
            frames = deep.data();
            capacity = deep.size();
        }
        frames[depth++] = {child, 0};
    }
}

}  // namespace kado
