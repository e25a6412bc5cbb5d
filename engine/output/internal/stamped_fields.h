// Field nodes set aside with their attributes' stamp, for the record that needs them again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/rulebook/xml_node.h"

namespace kado::internal {

// A record is built on the field nodes of the record before it, which is mostly of another
// kind (BgMax payments come as 20, 26, 27, 28, 29) or handed over by held records: its nodes'
// attributes were filled for other fields. A node filled for a field is set aside here under
// its stamp instead of being filled afresh, and given back when that field comes again. One
// node per slot; a node that lands in a taken slot pushes the one there out, so a node found
// is always checked against the stamp wanted.
class StampedFields {
public:
    // Replaces `node` with the one set aside for stamp (source, key) and sets `node`'s former
    // node aside in turn; false, changing nothing, when none is set aside.
    bool take(std::unique_ptr<XmlNode>& node, const void* source, std::uint64_t key) {
        std::unique_ptr<XmlNode>& kept = m_slots[slotOf(source, key)];
        if (!kept || !kept->attributes.hasStamp(source, key))
            return false;
        node.swap(kept);
        refile(kept);
        return true;
    }

    // Sets a stamped `node` aside and gives it the node its slot held (null when empty).
    void setAside(std::unique_ptr<XmlNode>& node) {
        const AttributeMap& attributes = node->attributes;
        if (attributes.stampSource())
            node.swap(m_slots[slotOf(attributes.stampSource(), attributes.stampKey())]);
    }

private:
    static constexpr std::size_t kSlots = 256;  // more than a rule book's fields in use

    static std::size_t slotOf(const void* source, std::uint64_t key) {
        const auto bits = reinterpret_cast<std::uintptr_t>(source) >> 4;
        return (bits ^ (bits >> 9) ^ (key * 0x9E3779B1u)) & (kSlots - 1);
    }

    // Moves the node in `slot` to the slot of its own stamp.
    void refile(std::unique_ptr<XmlNode>& slot) {
        if (!slot || !slot->attributes.stampSource())
            return;
        const AttributeMap& attributes = slot->attributes;
        std::unique_ptr<XmlNode>& home = m_slots[slotOf(attributes.stampSource(), attributes.stampKey())];
        if (&home != &slot)
            home.swap(slot);
    }

    std::array<std::unique_ptr<XmlNode>, kSlots> m_slots;
};

}  // namespace kado::internal
