#include "engine/output/internal/leaf_tag_cache.h"

#include <cstdint>
#include <cstring>

#include "engine/rulebook/xml_node.h"

namespace kado::internal {

namespace {

// Equal texts, compared four units at a time: names and IDs are short, and a call to the
// library's comparison would cost as much as the comparison.
inline bool sameText(const std::u16string& one, const std::u16string& other) {
    std::size_t n = one.size();
    if (n != other.size()) return false;
    const char16_t* a = one.data();
    const char16_t* b = other.data();
    for (; n >= 4; n -= 4, a += 4, b += 4) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        if (x != y) return false;
    }
    for (; n > 0; --n)
        if (*a++ != *b++) return false;
    return true;
}

}  // namespace

bool LeafTagCache::matches(const Entry& entry, const XmlNode& node) {
    if (!entry.used || entry.attributes.size() != node.attributes.size() ||
        !sameText(entry.name, node.name))
        return false;
    auto kept = entry.attributes.begin();
    for (const auto& [name, value] : node.attributes) {
        if (!sameText(kept->second, value) || !sameText(kept->first, name)) return false;
        ++kept;
    }
    return true;
}

const LeafTagCache::Tags* LeafTagCache::find(std::size_t place, const XmlNode& node) {
    if (place >= m_places.size()) return nullptr;
    Place& at = m_places[place];
    if (matches(at.entries[at.latest], node)) return &at.entries[at.latest].tags;
    const std::size_t other = 1 - at.latest;
    if (!matches(at.entries[other], node)) return nullptr;
    at.latest = other;
    return &at.entries[other].tags;
}

void LeafTagCache::keep(std::size_t place, const XmlNode& node, std::string_view start,
                        std::string_view end) {
    if (place >= kPlaces || start.size() > kLongestTag) return;
    if (place >= m_places.size()) m_places.resize(place + 1);
    Place& at = m_places[place];
    // The entry used less lately gives way; its strings' storage serves the new one.
    at.latest = 1 - at.latest;
    Entry& entry = at.entries[at.latest];
    entry.used = true;
    entry.name.assign(node.name);
    entry.attributes.resize(node.attributes.size());
    auto kept = entry.attributes.begin();
    for (const auto& [name, value] : node.attributes) {
        kept->first.assign(name);
        kept->second.assign(value);
        ++kept;
    }
    entry.tags.start.assign(start);
    entry.tags.end.assign(end);
}

}  // namespace kado::internal
