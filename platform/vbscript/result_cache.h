// Results of a pure script Function (see purity.h) by its arguments: a small table with one
// place per hash, so a new call replaces what was there and the table never grows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/vbscript/value.h"

namespace vbs {

struct Locale;

class ResultCache {
public:
    static constexpr size_t kEntries = 256;
    static constexpr size_t kMostArguments = 4;

    // Whether a value may be an argument or result kept here: no object, array or error value.
    static bool keepable(const Value& v);
    static size_t hashOf(std::span<const Value* const> args);

    // The result of an earlier call with exactly these arguments, or null.
    const Value* find(std::span<const Value* const> args, size_t hash) const;
    // Records the arguments of a call about to run; keep() adds its result once it has returned.
    size_t prepare(std::span<const Value* const> args, size_t hash);
    void keep(size_t entry, const Value& result);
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

    const Locale* locale = nullptr; // the locale the results were computed under

private:
    struct Entry {
        bool valid = false;
        uint8_t count = 0;
        size_t hash = 0;
        std::array<Value, kMostArguments> args;
        Value result;
    };
    static constexpr uint32_t kRound = 256;
    static constexpr uint32_t kPassBy = 4096;
    std::array<Entry, kEntries> m_entries;
    uint32_t m_lookups = 0;
    uint32_t m_hits = 0;
    uint32_t m_passBy = 0;
};

} // namespace vbs
