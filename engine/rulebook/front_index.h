// FrontIndex: a candidate list's units that start where the text does, by their record code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/rulebook/unit_definition.h"

namespace kado {

// Made once per candidate list, so that choosing a line's unit need not look at every
// candidate whose record code (a fixed literal at the unit's first position) cannot be there.
// Codes are told apart by their first two characters when every one has two (record codes
// often share the first), else by the first.
// The lists keep the order they are tried in, the later candidate first.
class FrontIndex {
public:
    FrontIndex() = default;
    explicit FrontIndex(const std::vector<const UnitDefinition*>& candidates);

    // False for a list with a missing unit: such a list is chosen from the general way.
    bool usable() const { return m_usable; }
    // The candidates not at the front, in list order.
    const std::vector<const UnitDefinition*>& sought() const { return m_sought; }
    // The candidates at the front, the later first, left out those whose record code surely is
    // not at the front of `window`; the rest still need their literals checked.
    const std::vector<const UnitDefinition*>& atFront(std::u16string_view window) const;

private:
    using Units = std::vector<const UnitDefinition*>;

    bool m_usable = false;
    Units m_sought;
    Units m_atFront;  // all at the front, for a window too short to tell
    Units m_uncoded;  // those without a record code, for a first character no code has
    std::uint32_t keyOf(std::u16string_view text) const;

    std::vector<std::pair<std::uint32_t, Units>> m_byFirst;  // by keyOf the code, sorted
    std::size_t m_longestCode = 0;  // a window at least this long holds every code whole
    std::size_t m_keyLength = 2;    // characters of a code in its key: 1 or 2
};

}  // namespace kado
