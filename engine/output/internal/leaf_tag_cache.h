// The encoded tags of the leaves last written at each place of a record, for the writer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/rulebook/same_text.h"
#include "engine/rulebook/xml_node.h"

namespace kado::internal {

// A record's field elements mostly carry the same name and attributes as those at the same
// place of the records before it (records of one kind follow each other, often two kinds in
// turn): their start and end tags, once encoded, are copied instead of encoded again. An entry
// serves only a leaf whose name and attributes equal the entry's text for text, so what is
// copied is exactly what encoding would write. A leaf whose attributes carry a stamp is kept
// by the stamp instead of its place: the same stamp means the same attributes, wherever an
// optional field before it moved the leaf to.
class LeafTagCache {
public:
    // Places of a record kept, and the longest start tag kept (bytes).
    static constexpr std::size_t kPlaces = 64;
    static constexpr std::size_t kLongestTag = 256;

    // The tags encoded for a leaf equal to `node` at `place`; null when none is kept.
    struct Tags {
        std::string start;  // "<name attributes>"
        std::string end;    // "</name>"
    };
    const Tags* find(std::size_t place, const XmlNode& node) {
        if (const void* source = node.attributes.stampSource()) {
            const Stamped& entry = m_stamped[slotOf(source, node.attributes.stampKey())];
            return entry.source == source && entry.key == node.attributes.stampKey() &&
                           sameText(entry.name, node.name)
                       ? &entry.tags
                       : nullptr;
        }
        return findCompared(place, node);
    }

    // Keeps the tags just encoded for `node` at `place`, in place of the entry used least
    // lately there (or of the one under the same slot of stamps); nothing is kept for a place
    // beyond kPlaces or a longer start tag.
    void keep(std::size_t place, const XmlNode& node, std::string_view start, std::string_view end);

private:
    struct Entry {
        bool used = false;
        std::u16string name;
        std::vector<std::pair<std::u16string, std::u16string>> attributes;
        Tags tags;
    };
    // Two entries per place: records of two kinds in turn find theirs both.
    struct Place {
        std::array<Entry, 2> entries;
        std::size_t latest = 0;  // the entry used last
    };
    // The tags of a leaf with stamped attributes.
    struct Stamped {
        const void* source = nullptr;  // the stamp; null: unused
        std::uint64_t key = 0;
        std::u16string name;
        Tags tags;
    };
    // Slots of stamped entries: more than the fields of a rule book's records.
    static constexpr std::size_t kStampedSlots = 512;
    static std::size_t slotOf(const void* source, std::uint64_t key) {
        const auto bits = reinterpret_cast<std::uintptr_t>(source) >> 3;
        return (bits ^ (bits >> 9) ^ (key * 0x9E3779B1u)) & (kStampedSlots - 1);
    }

    static bool matches(const Entry& entry, const XmlNode& node);
    // find() for a leaf without a stamp.
    const Tags* findCompared(std::size_t place, const XmlNode& node);

    std::vector<Place> m_places;
    std::vector<Stamped> m_stamped = std::vector<Stamped>(kStampedSlots);
};

}  // namespace kado::internal
