#include "engine/rulebook/front_index.h"

#include <algorithm>

namespace kado {

namespace {

// The unit's record code: its first fixed literal at position 0, or null.
const FixedLiteral* recordCode(const UnitDefinition& unit) {
    for (const FixedLiteral& literal : unit.fixedLiterals)
        if (literal.start == 0 && !literal.text.empty()) return &literal;
    return nullptr;
}

}  // namespace

FrontIndex::FrontIndex(const std::vector<const UnitDefinition*>& candidates) {
    m_usable = std::none_of(candidates.begin(), candidates.end(),
                            [](const UnitDefinition* unit) { return unit == nullptr; });
    if (!m_usable) return;
    for (const UnitDefinition* unit : candidates)
        if (!unit->atFront) m_sought.push_back(unit);
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        if (!(*it)->atFront) continue;
        m_atFront.push_back(*it);
        if (const FixedLiteral* code = recordCode(**it)) {
            m_longestCode = std::max(m_longestCode, code->text.size());
            m_keyLength = std::min(m_keyLength, code->text.size());
        }
    }
    for (const UnitDefinition* unit : m_atFront) {
        const FixedLiteral* code = recordCode(*unit);
        if (!code) continue;
        const std::uint32_t key = keyOf(code->text);
        if (std::none_of(m_byFirst.begin(), m_byFirst.end(),
                         [&](const auto& entry) { return entry.first == key; }))
            m_byFirst.emplace_back(key, Units{});
    }
    std::sort(m_byFirst.begin(), m_byFirst.end(),
              [](const auto& one, const auto& other) { return one.first < other.first; });
    // Each list in try order: a unit goes where its code's key is, an uncoded one everywhere.
    for (const UnitDefinition* unit : m_atFront) {
        const FixedLiteral* code = recordCode(*unit);
        for (auto& [key, units] : m_byFirst)
            if (!code || keyOf(code->text) == key) units.push_back(unit);
        if (!code) m_uncoded.push_back(unit);
    }
}

const std::vector<const UnitDefinition*>& FrontIndex::atFront(std::u16string_view window) const {
    if (window.size() < m_longestCode || m_byFirst.empty()) return m_atFront;
    const std::uint32_t key = keyOf(window);
    const auto at = std::lower_bound(
        m_byFirst.begin(), m_byFirst.end(), key,
        [](const auto& entry, std::uint32_t wanted) { return entry.first < wanted; });
    return at != m_byFirst.end() && at->first == key ? at->second : m_uncoded;
}

// The first m_keyLength characters of `text`, which has at least that many.
std::uint32_t FrontIndex::keyOf(std::u16string_view text) const {
    const std::uint32_t first = text[0];
    return m_keyLength == 2 ? first << 16 | text[1] : first;
}

}  // namespace kado
