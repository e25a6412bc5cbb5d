// Locating and recognising rule-book units in an InputBuffer, and choosing among candidates.
#pragma once

#include <vector>

#include "engine/reading/input_buffer.h"
#include "engine/rulebook/front_index.h"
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

// ChooseUnit into `chosen`, whose text storage serves again (a caller choosing unit after unit
// keeps one). `front`, when given, is the index of `candidates` (made from that very list).
void ChooseUnitInto(const std::vector<const UnitDefinition*>& candidates, InputBuffer& text, bool inOrder,
                    ChosenUnit& chosen, const FrontIndex* front = nullptr);

// The candidates in the order ChooseUnit (not in order) tries them when every one is placed by
// StartPos alone: by start, the later in the list first on a tie. Empty when any is placed
// otherwise.
std::vector<const UnitDefinition*> OrderByStartPos(const std::vector<const UnitDefinition*>& candidates);

// ChooseUnit (not in order) over candidates ordered by OrderByStartPos. A unit whose StartPos lies
// behind the text's position can never come again, so `next` (the first entry not yet behind)
// is kept by a caller that reads one node's units from one text; it starts at 0.
ChosenUnit ChooseByStartPos(const std::vector<const UnitDefinition*>& ordered, InputBuffer& text,
                            std::size_t& next);
// ChooseByStartPos into `chosen`, whose text storage serves again.
void ChooseByStartPosInto(const std::vector<const UnitDefinition*>& ordered, InputBuffer& text, std::size_t& next,
                          ChosenUnit& chosen);

// ChooseByStartPos for units read as fields (their text is all that is kept of them): the unit
// chosen, its text put in `value`; null when none. A unit recognised by its length alone has
// its text copied straight into `value`; others are cut out into `scratch` as usual.
const UnitDefinition* ChooseFieldByStartPos(const std::vector<const UnitDefinition*>& ordered, InputBuffer& text,
                                            std::size_t& next, std::u16string& value, ChosenUnit& scratch);

}  // namespace kado
