/*
 * Compares leaves with the two entries kept at their place and stores newly encoded tags. Both
 * entries share one latest index: a lookup that hits moves it, and a store flips it before
 * writing, so the tags used last survive. Stamped leaves go to the hashed slots and leave the
 * places untouched.
 */
#include "engine/output/internal/leaf_tag_cache.h"

#include "engine/rulebook/same_text.h"
#include "engine/rulebook/xml_node.h"

namespace kado::internal {

bool LeafTagCache::matches(const Entry& entry, const XmlNode& node) {
    if (!entry.used || entry.attributes.size() != node.attributes.size() ||
        !sameText(entry.name, node.name))
        return false;
    // The equal sizes checked above keep this iterator in range; pairs are compared in the map's
    // iteration order, which is also the order keep() stores.
    auto kept = entry.attributes.begin();
    for (const auto& [name, value] : node.attributes) {
        if (!sameText(kept->second, value) || !sameText(kept->first, name)) return false;
        ++kept;
    }
    return true;
}

// The result points into m_places, so a keep() that grows that vector invalidates it.
const LeafTagCache::Tags* LeafTagCache::findCompared(std::size_t place, const XmlNode& node) {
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
    if (const void* source = node.attributes.stampSource()) {
        Stamped& entry = m_stamped[slotOf(source, node.attributes.stampKey())];
        entry.source = source;
        entry.key = node.attributes.stampKey();
        entry.name.assign(node.name);
        entry.tags.start.assign(start);
        entry.tags.end.assign(end);
        return;
    }
    // Places grow on demand: a first store at place 5 makes six of them, and findCompared()
    // answers null beyond the last.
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
