#include "engine/rulebook/sequence.h"

#include <algorithm>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/copy_text.h"
#include "engine/rulebook/same_text.h"

namespace kado {

const std::u16string& Sequence::GetFirstState(const std::u16string& sequenceId) const {
    auto it = firstStates.find(sequenceId);
    if (it == firstStates.end()) {
        throw KadoException::fromText(u"Kunde inte hitta 'first state' för; %ls",
                                      "Sequence::GetFirstState", {sequenceId});
    }
    return it->second;
}

const TransitionList* Sequence::GetTransitions(const std::u16string& sequenceId,
                                               const std::u16string& stateId, bool& mayEnd) const {
    // Set before the lookups, so it holds even when null is returned: a final state has no
    // transitions yet may end. The sequence plays no part in it.
    mayEnd = IsEndState(stateId);
    auto sequence = transitions.find(sequenceId);
    if (sequence == transitions.end()) return nullptr;
    auto state = sequence->second.find(stateId);
    if (state == sequence->second.end() || state->second.empty()) return nullptr;
    return &state->second;
}

bool Sequence::IsEndState(const std::u16string& stateId) const {
    return std::find(endStates.begin(), endStates.end(), stateId) != endStates.end();
}

void Sequence::clear() {
    transitions.clear();
    firstStates.clear();
    endStates.clear();
}

const std::u16string* StateStack::Lookup(const std::u16string& nodeId) {
    for (std::size_t i = m_entries.size(); i-- > 0;) {
        if (sameText(m_entries[i].first, nodeId)) {
            m_entries.resize(i + 1);
            return &m_entries[i].second;
        }
    }
    return nullptr;
}

// The entry of `nodeId` is rewritten where it stands, reusing its storage; a state stored again
// (a sequence that stays in its state) is not copied at all. `stateId` may point into the stack
// (it may come from Lookup): it is copied before anything above is removed.
void StateStack::Store(const std::u16string& nodeId, const std::u16string& stateId) {
    for (std::size_t i = m_entries.size(); i-- > 0;) {
        if (sameText(m_entries[i].first, nodeId)) {
            std::u16string& state = m_entries[i].second;
            if (&state != &stateId && !sameText(state, stateId)) copyText(state, stateId);
            m_entries.resize(i + 1);
            return;
        }
    }
    m_entries.emplace_back(nodeId, stateId);
}

}  // namespace kado
