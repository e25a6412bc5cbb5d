#include "platform/vbscript/result_cache.h"

namespace vbs {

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
