// Sequences: which unit may follow which, as states and transitions; and the reading state stack.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/rulebook/unit_definition.h"

namespace kado {

struct Action;

// One way out of a state: read unit `nextUnitId`, then go to `nextStateId`.
struct Transition {
    std::u16string sequenceId;                 // sequence it belongs to
    std::u16string stateId;                    // state it leaves
    std::u16string nextUnitId;                 // NextUnit
    std::u16string preActionId;                // PreAction (empty: none)
    std::u16string postActionId;               // PostAction (empty: none)
    std::u16string nextStateId;                // NextState
    const UnitDefinition* nextUnit = nullptr;  // unit of NextUnit; null: never taken
    const Action* preAction = nullptr;         // the action PreAction names, once actions are read
    const Action* postAction = nullptr;        // the action PostAction names, once actions are read
};

// Transitions leaving one state, in document order.
using TransitionList = std::vector<Transition>;

// Every sequence of a rule book (explicit ones and those made for InOrder units).
class Sequence {
public:
    std::map<std::u16string, std::map<std::u16string, TransitionList>>
        transitions;                                       // sequence -> state -> transitions
    std::map<std::u16string, std::u16string> firstStates;  // sequence -> its first state
    std::vector<std::u16string> endStates;                 // states where any sequence may end

    // First state of `sequenceId`; raises 545 "Kunde inte hitta 'first state' för; %ls"
    // ("Sequence::GetFirstState") when the sequence has none.
    const std::u16string& GetFirstState(const std::u16string& sequenceId) const;

    // Transitions of (`sequenceId`, `stateId`), null when the state has none; `mayEnd` is set
    // to whether the state is an end state.
    const TransitionList* GetTransitions(const std::u16string& sequenceId,
                                         const std::u16string& stateId, bool& mayEnd) const;

    // Whether `stateId` is an end state.
    bool IsEndState(const std::u16string& stateId) const;

    // Forgets everything.
    void clear();
};

// The current sequence state of each open layout node while reading: a stack of
// (layout node ID, state ID); deeper nodes sit above their ancestors.
class StateStack {
public:
    // The state stored for `nodeId`, or null; entries above it (deeper nodes) are removed.
    const std::u16string* Lookup(const std::u16string& nodeId);

    // Stores `stateId` for `nodeId`, dropping its old entry and everything above it.
    void Store(const std::u16string& nodeId, const std::u16string& stateId);

    // Empties the stack.
    void clear() { m_entries.clear(); }

    // Number of entries.
    std::size_t size() const { return m_entries.size(); }

private:
    std::vector<std::pair<std::u16string, std::u16string>> m_entries;
};

}  // namespace kado
