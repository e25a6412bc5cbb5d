// Locating and recognising rule-book units in an InputBuffer, and choosing among candidates.
#pragma once

#include <vector>

#include "engine/reading/input_buffer.h"
#include "engine/rulebook/unit_definition.h"

namespace kado {

// Where `unit` starts in `text`, searching from `from`; -1 when it cannot start there.
InputBuffer::Pos FindStart(const UnitDefinition& unit, InputBuffer& text, InputBuffer::Pos from);

// Position of the last character of `unit` starting at `start`; -1 when its end is not found.
InputBuffer::Pos FindEnd(const UnitDefinition& unit, InputBuffer& text, InputBuffer::Pos start);

// True when `unitText` (the unit's text, cut out) passes the unit's length and IdentifyString tests.
bool Identify(const UnitDefinition& unit, InputBuffer& unitText);

// The outcome of ChooseUnit: the unit found (null when none) and its text.
struct ChosenUnit {
    const UnitDefinition* unit = nullptr;  // the chosen candidate
    InputBuffer text;                      // its text, the unit's own replacements applied

    explicit operator bool() const { return unit != nullptr; }  // a unit was chosen
};

// Finds which of `candidates` comes next in `text` and consumes it (with everything before it).
// In order mode the candidates are tried once each in list order; otherwise the one starting
// first is tried first, the later in the list on a tie.
ChosenUnit ChooseUnit(const std::vector<const UnitDefinition*>& candidates, InputBuffer& text, bool inOrder);

}  // namespace kado
