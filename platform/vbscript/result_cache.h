// Results of a pure script Function (see purity.h) by its arguments: a small table with two
// places per hash, so a new call replaces the one of them found or filled less lately and the
// table never grows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/vbscript/value.h"

namespace vbs {

struct Locale;

class ResultCache {
public:
    static constexpr size_t kEntries = 512;
    static constexpr size_t kMostArguments = 4;
    static constexpr size_t kNoEntry = SIZE_MAX;  // no place of the table

    // Whether a value may be an argument or result kept here: no object, array or error value.
    static bool keepable(const Value& v) {
        return v.type() != VarType::Object && v.type() != VarType::Array &&
               v.type() != VarType::Error;
    }
    // The hash of a call's arguments, for find() and prepare() (inline: every lookup runs it).
    static size_t hashOf(std::span<const Value* const> args);

    // The result of an earlier call with exactly these arguments, or null.
    const Value* find(std::span<const Value* const> args, size_t hash) {
        size_t entry;
        return find(args, hash, entry);
    }
    // find(), also giving the place of the table where the result is kept.
    const Value* find(std::span<const Value* const> args, size_t hash, size_t& entry) {
        // Both places of the pair in turn, each with its own copy of the comparison.
        static_assert(kWays == 2);
        const size_t first = hash % (kEntries / kWays) * kWays;
        const Value* r = m_entries[first].hash == hash ? resultAt(first, args) : nullptr;
        if (!r) {
            r = m_entries[first + 1].hash == hash ? resultAt(first + 1, args) : nullptr;
            if (!r) return nullptr;
            entry = first + 1;
        } else {
            entry = first;
        }
        m_recent[first / kWays] = static_cast<uint8_t>(entry - first);
        return r;
    }
    // The result kept at a place of the table when its call had exactly these arguments, else
    // null.
    [[gnu::always_inline]] const Value* resultAt(size_t entry,
                                                 std::span<const Value* const> args) const {
        const Entry& e = m_entries[entry];
        if (!e.valid || e.count != args.size()) return nullptr;
        for (size_t i = 0; i < args.size(); ++i)
            if (!same(e.args[i], *args[i])) return nullptr;
        return &e.result;
    }
    // Records the arguments of a call about to run, giving a ticket; keep() adds its result once
    // it has returned, unless a call it made (recursion) took the same place meanwhile. Its
    // result is then at placeOf(ticket) (true).
    size_t prepare(std::span<const Value* const> args, size_t hash);
    bool keep(size_t ticket, const Value& result);
    static size_t placeOf(size_t ticket) { return ticket % kEntries; }
    // Forgets every result (the code or the locale changed).
    void clear();

    // Whether the next call should look here. A function whose arguments rarely repeat (a
    // payer number, an amount) pays for hashing and keeping on every call and gains nothing:
    // after a round of lookups that nearly all missed, the next calls pass the table by.
    bool worthLooking() {
        if (m_passBy == 0) return true;
        --m_passBy;
        return false;
    }
    void counted(bool hit) {
        m_hits += hit ? 1 : 0;
        if (++m_lookups < kRound) return;
        if (m_hits * 8 < m_lookups) m_passBy = kPassBy;
        m_lookups = m_hits = 0;
    }

    const Locale* locale = nullptr;  // the locale the results were computed under

private:
    struct Entry {
        bool valid = false;
        uint8_t count = 0;
        uint32_t serial = 0;  // of the prepare() that filled it
        size_t hash = 0;
        std::array<Value, kMostArguments> args;
        Value result;
    };
    static constexpr size_t kWays = 2;  // places a hash may take, side by side
    static constexpr uint32_t kRound = 256;
    static constexpr uint32_t kPassBy = 4096;

    // The bits of a number, or 0 for Empty, Null and texts.
    static uint64_t payload(const Value& v) {
        switch (v.type()) {
            case VarType::Single: {
                float f = v.asSingle();
                uint32_t b;
                std::memcpy(&b, &f, sizeof b);
                return b;
            }
            case VarType::Double:
            case VarType::Date:
            case VarType::Currency:
                return static_cast<uint64_t>(v.asCurrency());
            case VarType::Empty:
            case VarType::Null:
            case VarType::String:
                return 0;
            default:
                return static_cast<uint32_t>(v.asInt());
        }
    }
    // Equal runs of characters, four at a time: the texts here are short, and a call of the
    // library costs more than comparing them.
    static bool sameChars(const char16_t* a, const char16_t* b, size_t n) {
        size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            uint64_t x, y;
            std::memcpy(&x, a + i, sizeof x);
            std::memcpy(&y, b + i, sizeof y);
            if (x != y) return false;
        }
        for (; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    // The very same value: same subtype and the same bits or text.
    static bool same(const Value& a, const Value& b) {
        if (a.type() != b.type()) return false;
        if (!a.isString()) return payload(a) == payload(b);
        const std::u16string& x = a.asString();
        const std::u16string& y = b.asString();
        return x.size() == y.size() && sameChars(x.data(), y.data(), x.size());
    }

    std::array<Entry, kEntries> m_entries;
    std::array<uint8_t, kEntries / kWays> m_recent{};  // per pair: the way found or filled last
    uint32_t m_serial = 0;                             // prepare() calls so far
    uint32_t m_lookups = 0;
    uint32_t m_hits = 0;
    uint32_t m_passBy = 0;
};

inline size_t ResultCache::hashOf(std::span<const Value* const> args) {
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

}  // namespace vbs
