// Which line of the bank file a record comes from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

namespace kado {

class RegelBok;
struct LayoutNode;

// A record is made of the units read since the previous action, but some of them are context
// carried into every record of a group (a deposit's opening post, whose fields a copy list
// names). The record's line is that of its first unit which is more than such context; when
// every unit is context, the first unit's.
class RecordLines {
public:
    explicit RecordLines(const RegelBok& ruleBook);

    // A unit of a sequence was read; `line` counts from 1.
    void unitRead(const LayoutNode& unit, std::int64_t line);
    // The line of the record an action would save now; 0 when no unit was read.
    std::int64_t line() const { return m_content > 0 ? m_content : m_first; }
    // An action saved or dropped what was read: the next unit starts a new record.
    void reset() { m_first = m_content = 0; }

private:
    bool carried(const LayoutNode& unit) const;
    bool allFieldsCopied(const LayoutNode& unit) const;

    std::unordered_set<std::u16string> m_copied;  // unit IDs some copy list names
    // carried() of the units met lately: a record's first unit is looked at for every record,
    // and its answer never changes (the copy lists are fixed).
    struct Known {
        const LayoutNode* unit = nullptr;
        bool carried = false;
    };
    static constexpr std::size_t kKnown = 4;
    mutable std::array<Known, kKnown> m_known{};
    mutable std::size_t m_knownNext = 0;
    std::int64_t m_first = 0;    // line of the first unit read since the last action
    std::int64_t m_content = 0;  // line of the first unit that is not context only
};

}  // namespace kado
