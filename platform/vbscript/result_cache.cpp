/*
 * Looks up a stored result first by hash and then by comparing the arguments themselves, in a
 * table indexed by the hash modulo its size. The caller hashes the arguments once and passes that
 * hash to find and, after a miss, to prepare, which writes the arguments; keep adds the result
 * later. Between those two steps the place is invalid, so a call that ends without a result leaves
 * nothing to be found.
 */
#include "platform/vbscript/result_cache.h"

#include <cstring>

namespace vbs {

namespace {

uint64_t bitsOf(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Floating values are taken as raw bits, so 0.0 and -0.0 count as different while a NaN matches an
// identical NaN.
uint64_t payload(const Value& v) {
    switch (v.type()) {
    case VarType::Single: {
        float f = v.asSingle();
        uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    }
    case VarType::Double:
    case VarType::Date: return bitsOf(v.asDouble());
    case VarType::Currency: return static_cast<uint64_t>(v.asCurrency());
    case VarType::Empty:
    case VarType::Null:
    case VarType::String: return 0;
    default: return static_cast<uint32_t>(v.asInt());
    }
}

// The very same value: same subtype and the same bits or text.
bool same(const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    if (a.isString()) return a.asString() == b.asString();
    return payload(a) == payload(b);
}

} // namespace

bool ResultCache::keepable(const Value& v) {
    switch (v.type()) {
    case VarType::Object:
    case VarType::Array:
    case VarType::Error: return false;
    default: return true;
    }
}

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
    // The place is chosen by % 256, which sees only the low eight bits, so bits 29 to 36 are
    // folded into them.
    return static_cast<size_t>(h ^ (h >> 29));
}

const Value* ResultCache::find(std::span<const Value* const> args, size_t hash) const {
    const Entry& e = m_entries[hash % kEntries];
    if (!e.valid || e.hash != hash || e.count != args.size()) return nullptr;
    for (size_t i = 0; i < args.size(); ++i)
        if (!same(e.args[i], *args[i])) return nullptr;
    // Points into the table: the result is good only until this place is prepared or kept again.
    return &e.result;
}

size_t ResultCache::prepare(std::span<const Value* const> args, size_t hash) {
    const size_t index = hash % kEntries;
    Entry& e = m_entries[index];
    e.valid = false;
    e.hash = hash;
    e.count = static_cast<uint8_t>(args.size());
    // At most kMostArguments arguments fit here; the count is not checked.
    for (size_t i = 0; i < args.size(); ++i) e.args[i] = *args[i];
    return index;
}

void ResultCache::keep(size_t entry, const Value& result) {
    Entry& e = m_entries[entry];
    e.result = result;
    e.valid = true;
}

void ResultCache::clear() {
    for (Entry& e : m_entries) e.valid = false;
}

} // namespace vbs
