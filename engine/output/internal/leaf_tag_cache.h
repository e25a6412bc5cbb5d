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
// copied is exactly what encoding would write. Attributes stamped as the entry's were are equal
// without comparing them.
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
        if (place < m_places.size()) {
            const Entry& latest = m_places[place].entries[m_places[place].latest];
            if (sameStamp(latest, node)) return &latest.tags;
        }
        return findCompared(place, node);
    }

    // Keeps the tags just encoded for `node` at `place`, in place of the entry used least
    // lately there; nothing is kept for a place beyond kPlaces or a longer start tag.
    void keep(std::size_t place, const XmlNode& node, std::string_view start, std::string_view end);

private:
    struct Entry {
        bool used = false;
        std::u16string name;
        std::vector<std::pair<std::u16string, std::u16string>> attributes;
        const void* stampSource = nullptr;  // the stamp of the attributes kept, null: none
        std::uint64_t stampKey = 0;
        Tags tags;
    };
    // Two entries per place: records of two kinds in turn find theirs both.
    struct Place {
        std::array<Entry, 2> entries;
        std::size_t latest = 0;  // the entry used last
    };

    // True when `node` is stamped as the entry's attributes were and has the entry's name.
    static bool sameStamp(const Entry& entry, const XmlNode& node);
    static bool matches(const Entry& entry, const XmlNode& node);
    // find() when the latest entry's stamp does not settle it.
    const Tags* findCompared(std::size_t place, const XmlNode& node);

    std::vector<Place> m_places;
};

inline bool LeafTagCache::sameStamp(const Entry& entry, const XmlNode& node) {
    return node.attributes.hasStamp(entry.stampSource, entry.stampKey) &&
           sameText(entry.name, node.name);
}

}  // namespace kado::internal
