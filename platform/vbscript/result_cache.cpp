#include "platform/vbscript/result_cache.h"

namespace vbs {

size_t ResultCache::hashOf(std::span<const Value* const> args) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t x) { h = (h ^ x) * 1099511628211ull; };
    for (const Value* v : args) {
        mix(static_cast<uint64_t>(v->type()));
        if (v->isString())
            for (char16_t c : v->asString()) mix(c);
        else
            mix(payload(*v));
    }
    return static_cast<size_t>(h ^ (h >> 29));
}

size_t ResultCache::prepare(std::span<const Value* const> args, size_t hash) {
    // The way found or filled less lately gives room: a result that comes back often stays
    // while texts seen once pass through the other.
    const size_t first = hash % (kEntries / kWays) * kWays;
    uint8_t& recent = m_recent[first / kWays];
    const size_t index = m_entries[first].valid ? first + (recent ^ 1u) : first;
    recent = static_cast<uint8_t>(index - first);
    Entry& e = m_entries[index];
    e.valid = false;
    e.hash = hash;
    e.count = static_cast<uint8_t>(args.size());
    for (size_t i = 0; i < args.size(); ++i) e.args[i].assignPlain(*args[i]);
    return index;
}

void ResultCache::keep(size_t entry, const Value& result) {
    Entry& e = m_entries[entry];
    e.result.assignPlain(result);
    e.valid = true;
}

void ResultCache::clear() {
    for (Entry& e : m_entries) e.valid = false;
}

}  // namespace vbs
