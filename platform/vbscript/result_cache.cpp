#include "platform/vbscript/result_cache.h"

namespace vbs {

size_t ResultCache::hashOf(std::span<const Value* const> args) {
    constexpr uint64_t kPrime = 1099511628211ull;
    uint64_t h = 1469598103934665603ull;
    for (const Value* v : args) {
        h = (h ^ static_cast<uint64_t>(v->type())) * kPrime;
        if (!v->isString()) {
            h = (h ^ payload(*v)) * kPrime;
            continue;
        }
        // Four characters a pass: the same hash as one at a time, with less loop around it.
        const char16_t* c = v->asString().data();
        const char16_t* const end = c + v->asString().size();
        for (; end - c >= 4; c += 4) {
            h = (h ^ c[0]) * kPrime;
            h = (h ^ c[1]) * kPrime;
            h = (h ^ c[2]) * kPrime;
            h = (h ^ c[3]) * kPrime;
        }
        for (; c != end; ++c) h = (h ^ *c) * kPrime;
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
    e.serial = ++m_serial;
    e.hash = hash;
    e.count = static_cast<uint8_t>(args.size());
    for (size_t i = 0; i < args.size(); ++i) e.args[i].assignPlain(*args[i]);
    return index + kEntries * size_t{e.serial};
}

bool ResultCache::keep(size_t ticket, const Value& result) {
    Entry& e = m_entries[placeOf(ticket)];
    if (e.serial != ticket / kEntries) return false;
    e.result.assignPlain(result);
    e.valid = true;
    return true;
}

void ResultCache::clear() {
    for (Entry& e : m_entries) e.valid = false;
}

}  // namespace vbs
