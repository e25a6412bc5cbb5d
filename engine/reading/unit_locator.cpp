#include "engine/reading/unit_locator.h"

#include <algorithm>
#include <array>
#include <exception>

#include "engine/rulebook/copy_text.h"

namespace kado {

using Pos = InputBuffer::Pos;

Pos FindStart(const UnitDefinition& unit, InputBuffer& text, Pos from) {
    Pos start = 0;
    if (unit.startPos >= 0) {
        start = unit.startPos - text.position();
    } else if (unit.line) {
        start = from;
    } else if (unit.index > 0) {
        start = text.FieldStart(unit.index, unit.separator, unit.quotation);
    } else if (!unit.startText.empty()) {
        start = text.Find(unit.startText, from, from + unit.maxStartPos);
    } else if (!unit.preText.empty()) {
        Pos end = 0;
        start = text.Find(unit.preText, from, from + unit.maxStartPos, end) < 0 ? -1 : end + 1;
    } else if (unit.length != -1) {
        Pos end = -1;
        if (!unit.endText.empty()) {
            Pos endTextEnd = 0;
            if (text.Find(unit.endText, from, from + unit.maxLength, endTextEnd) >= 0) end = endTextEnd;
        } else if (!unit.postText.empty()) {
            const Pos post = text.Find(unit.postText, from, from + unit.maxLength);
            if (post >= 0) end = post - 1;
        }
        start = (end >= 0 && end - unit.length > from) ? end - unit.length : 0;
    }

    if (start < from) return -1;
    if (unit.maxStartPos != -1 && start > unit.maxStartPos) return -1;
    if (unit.minStartPos != -1) {
        const Pos earliest = unit.minStartPos - text.position();
        if (start < earliest) return FindStart(unit, text, earliest);
    }
    return start;
}

Pos FindEnd(const UnitDefinition& unit, InputBuffer& text, Pos start) {
    if (unit.endPos >= 0) return unit.endPos - text.position();
    if (unit.line) return text.FindLineEnd(start) - 1;
    if (unit.index > 0) return text.FieldEnd(unit.index, unit.separator, unit.quotation);
    if (!unit.endText.empty()) {
        Pos end = 0;
        return text.Find(unit.endText, start, start + unit.maxLength, end) < 0 ? -1 : end;
    }
    if (!unit.postText.empty()) {
        const Pos post = text.Find(unit.postText, start, start + unit.maxLength);
        return post < 0 ? -1 : post - 1;
    }
    if (unit.length != -1) return start + unit.length - 1;
    return unit.maxLength;
}

namespace {

// Identify; with `literalsChecked` the conditions kept as fixed literals, already found in
// place, are not searched for again.
bool identify(const UnitDefinition& unit, InputBuffer& unitText, bool literalsChecked) {
    try {
        if (unitText.length() == 0) return false;
        if (unit.minLength > 0 && unitText.length() < unit.minLength) return false;
        for (const IdentifyCondition& condition : unit.conditions) {
            if (condition.text.empty() || (literalsChecked && condition.fixed)) continue;
            // Past the end of a text without more input to come, only an empty alternative
            // could be found: the search is left out.
            const bool beyondText =
                condition.onlyInText && condition.start >= unitText.length() && !unitText.hasStream();
            const bool atStart = !beyondText && unitText.Find(condition.text, condition.start,
                                                               Pos{condition.end} + 1) == condition.start;
            if (atStart == condition.negated) return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool Identify(const UnitDefinition& unit, InputBuffer& unitText) { return identify(unit, unitText, false); }

namespace {

// False when a fixed literal of `unit` is missing from the text it would have at start..end, so
// that Identify would refuse it: the text need not be cut out. True says nothing, unless
// `checked` is set: then every fixed literal is in place.
bool mayIdentify(const UnitDefinition& unit, const InputBuffer& text, Pos start, Pos end, bool& checked) {
    checked = false;
    const std::u16string_view window = text.text();
    if (start < 0 || start >= static_cast<Pos>(window.size())) return true;
    const Pos unitLength = std::min<Pos>(end - start + 1, static_cast<Pos>(window.size()) - start);
    for (const FixedLiteral& literal : unit.fixedLiterals) {
        const Pos size = static_cast<Pos>(literal.text.size());
        if (literal.start + size > unitLength) return false;
        if (window.substr(static_cast<std::size_t>(start + literal.start), static_cast<std::size_t>(size)) !=
            literal.text)
            return false;
    }
    checked = true;
    return true;
}

// Cuts out the candidate's text at `start` into chosen.text (the storage that failed candidates
// share); consumes it and sets chosen.unit when the candidate is recognised. Returns the end
// found for it.
Pos tryCandidate(const UnitDefinition& unit, InputBuffer& text, Pos start, ChosenUnit& chosen) {
    InputBuffer& unitText = chosen.text;
    const Pos end = FindEnd(unit, text, start);
    // As Peek, but into storage that failed candidates share.
    const Pos count = end - start + 1;
    if (count > 0 && start + count > 0) text.EnsureAvailable(start + count);
    bool literalsChecked = false;
    if (!unit.fixedLiterals.empty() && !mayIdentify(unit, text, start, end, literalsChecked)) return end;
    const Pos first = std::clamp<Pos>(start, 0, text.length());
    const Pos last = std::clamp<Pos>(count > 0 ? start + count : start, first, text.length());
    unitText.assign(text.text().substr(first, last - first));
    if (!unit.replacements.empty()) unitText.SetReplacements(unit.replacements);
    if (identify(unit, unitText, literalsChecked)) {
        if (unit.line) {
            text.ReadLine(start, InputBuffer::kLineLimit);
        } else {
            text.skip(end + 1);
        }
        chosen.unit = &unit;
    }
    return end;
}

// Whether the candidates that start where the text does (StartsAtFront, known since the rule
// book was read) decide the choice alone: every other one is found nowhere, so that the general
// choice would never try it (its start is sought only once, here as there). A filler unit
// sought by a start text beside the line records is the common case.
bool frontDecides(const std::vector<const UnitDefinition*>& candidates, InputBuffer& text) {
    for (const UnitDefinition* unit : candidates) {
        if (unit == nullptr) return false;
        if (!unit->atFront && FindStart(*unit, text, 0) != -1) return false;
    }
    return true;
}

// False when a fixed literal of `unit` is surely not at its place in a unit starting at the
// window's front, whatever the unit's end; true says nothing. Record codes mostly differ in
// their first character, which is compared first.
bool mayStartHere(const UnitDefinition& unit, std::u16string_view window) {
    for (const FixedLiteral& literal : unit.fixedLiterals) {
        const std::size_t at = static_cast<std::size_t>(literal.start);
        const std::size_t size = literal.text.size();
        if (size == 0 || at + size > window.size()) continue;
        if (window[at] != literal.text[0]) return false;
        for (std::size_t i = 1; i < size; ++i)
            if (window[at + i] != literal.text[i]) return false;
    }
    return true;
}

// ChooseUnit when the candidates at the front decide: each is tried there, the later in the
// list first; one whose record code is not there is passed over without its text being cut out.
// When none is recognised the general choice runs, since a line unit may start on a later line.
bool chooseAtFront(const std::vector<const UnitDefinition*>& candidates, InputBuffer& text, ChosenUnit& chosen) {
    if (text.AtEnd(0)) return true;
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        if (!(*it)->atFront || !mayStartHere(**it, text.text())) continue;
        tryCandidate(**it, text, 0, chosen);
        if (chosen) return true;
    }
    return false;
}

// frontDecides by a list's index: the same searches, the units in the same order.
bool frontDecides(const FrontIndex& front, InputBuffer& text) {
    for (const UnitDefinition* unit : front.sought())
        if (FindStart(*unit, text, 0) != -1) return false;
    return true;
}

// chooseAtFront by a list's index, which passes over the units whose record code is surely not
// there without looking at them.
bool chooseAtFront(const FrontIndex& front, InputBuffer& text, ChosenUnit& chosen) {
    if (text.AtEnd(0)) return true;
    for (const UnitDefinition* unit : front.atFront(text.text())) {
        if (!mayStartHere(*unit, text.text())) continue;
        tryCandidate(*unit, text, 0, chosen);
        if (chosen) return true;
    }
    return false;
}

}  // namespace

std::vector<const UnitDefinition*> OrderByStartPos(const std::vector<const UnitDefinition*>& candidates) {
    const bool placedByStart = std::all_of(candidates.begin(), candidates.end(), [](const UnitDefinition* unit) {
        return unit != nullptr && unit->startPos >= 0 && !unit->line && unit->minStartPos == -1 &&
               unit->maxStartPos == -1;
    });
    if (!placedByStart) return {};
    std::vector<const UnitDefinition*> ordered(candidates.rbegin(), candidates.rend());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const UnitDefinition* a, const UnitDefinition* b) { return a->startPos < b->startPos; });
    return ordered;
}

namespace {

void chooseByStartPos(const std::vector<const UnitDefinition*>& ordered, InputBuffer& text, std::size_t& next,
                      ChosenUnit& chosen) {
    const Pos at = text.position();
    while (next < ordered.size() && ordered[next]->startPos < at) ++next;
    for (std::size_t i = next; i < ordered.size(); ++i) {
        const Pos start = ordered[i]->startPos - at;
        if (text.AtEnd(start)) return;
        tryCandidate(*ordered[i], text, start, chosen);
        if (chosen) return;
    }
}

void chooseUnit(const std::vector<const UnitDefinition*>& candidates, InputBuffer& text, bool inOrder,
                const FrontIndex* front, ChosenUnit& chosen) {
    if (!inOrder && !candidates.empty()) {
        if (front && front->usable()) {
            if (frontDecides(*front, text) && chooseAtFront(*front, text, chosen)) return;
        } else if (frontDecides(candidates, text) && chooseAtFront(candidates, text, chosen)) {
            return;
        }
    }
    // Start per candidate; rule books offer few candidates at a time, so no allocation for those.
    std::array<Pos, 32> fewStarts;
    std::vector<Pos> manyStarts;
    Pos* starts = fewStarts.data();
    if (candidates.size() > fewStarts.size()) {
        manyStarts.resize(candidates.size());
        starts = manyStarts.data();
    }
    std::fill_n(starts, candidates.size(), Pos{-1});
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (candidates[i] != nullptr) starts[i] = FindStart(*candidates[i], text, 0);
    }

    if (inOrder) {
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (starts[i] == -1) continue;
            if (text.AtEnd(starts[i])) return;
            tryCandidate(*candidates[i], text, starts[i], chosen);
            if (chosen) return;
        }
        return;
    }

    for (;;) {
        // The earliest start; on a tie the candidate later in the list.
        std::size_t pick = candidates.size();
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (starts[i] != -1 && (pick == candidates.size() || starts[i] <= starts[pick])) pick = i;
        }
        if (pick == candidates.size()) return;
        const UnitDefinition& unit = *candidates[pick];
        const Pos start = starts[pick];
        if (text.AtEnd(start)) return;
        const Pos end = tryCandidate(unit, text, start, chosen);
        if (chosen) return;
        const Pos next = unit.line ? FindStart(unit, text, text.NextLineStart(std::max(start, end)))
                                   : FindStart(unit, text, start + 1);
        // A candidate must move on, or the choice would never end.
        starts[pick] = next > start ? next : -1;
    }
}

}  // namespace

void ChooseByStartPosInto(const std::vector<const UnitDefinition*>& ordered, InputBuffer& text, std::size_t& next,
                          ChosenUnit& chosen) {
    chosen.unit = nullptr;
    chooseByStartPos(ordered, text, next, chosen);
    // Failed candidates leave their text behind: a choice that found nothing gives none.
    if (!chosen) chosen.text.assign(std::u16string_view());
}

const UnitDefinition* ChooseFieldByStartPos(const std::vector<const UnitDefinition*>& ordered, InputBuffer& text,
                                            std::size_t& next, std::u16string& value, ChosenUnit& scratch) {
    const Pos at = text.position();
    while (next < ordered.size() && ordered[next]->startPos < at) ++next;
    for (std::size_t i = next; i < ordered.size(); ++i) {
        const UnitDefinition& unit = *ordered[i];
        const Pos start = unit.startPos - at;
        if (text.AtEnd(start)) return nullptr;
        // Known when the rule book was read; a unit made otherwise takes the general way.
        if (!unit.byLength) {
            scratch.unit = nullptr;
            tryCandidate(unit, text, start, scratch);
            if (!scratch) continue;
            copyText(value, scratch.text.text());
            return &unit;
        }
        // tryCandidate without the cut-out text: the same end, reading and consumption. A fixed
        // end (FindEnd's first case) is worked out here, without the call.
        const Pos end = unit.endPos >= 0 ? unit.endPos - at : FindEnd(unit, text, start);
        const Pos count = end - start + 1;
        if (count > 0 && start + count > 0) text.EnsureAvailable(start + count);
        const Pos first = std::clamp<Pos>(start, 0, text.length());
        const Pos last = std::clamp<Pos>(count > 0 ? start + count : start, first, text.length());
        if (last == first) continue;
        copyText(value, text.text().substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first)));
        text.skip(end + 1);
        return &unit;
    }
    return nullptr;
}

ChosenUnit ChooseByStartPos(const std::vector<const UnitDefinition*>& ordered, InputBuffer& text,
                            std::size_t& next) {
    ChosenUnit chosen;
    ChooseByStartPosInto(ordered, text, next, chosen);
    return chosen;
}

void ChooseUnitInto(const std::vector<const UnitDefinition*>& candidates, InputBuffer& text, bool inOrder,
                    ChosenUnit& chosen, const FrontIndex* front) {
    chosen.unit = nullptr;
    chooseUnit(candidates, text, inOrder, front, chosen);
    if (!chosen) chosen.text.assign(std::u16string_view());
}

ChosenUnit ChooseUnit(const std::vector<const UnitDefinition*>& candidates, InputBuffer& text, bool inOrder) {
    ChosenUnit chosen;
    ChooseUnitInto(candidates, text, inOrder, chosen);
    return chosen;
}

}  // namespace kado
