#include "engine/rulebook/sequence.h"

namespace kado {
const std::u16string& Sequence::GetFirstState(const std::u16string& s) const { return s; }
const TransitionList* Sequence::GetTransitions(const std::u16string&, const std::u16string&, bool& mayEnd) const { mayEnd = false; return nullptr; }
bool Sequence::IsEndState(const std::u16string&) const { return false; }
void Sequence::clear() {}
const std::u16string* StateStack::Lookup(const std::u16string&) { return nullptr; }
void StateStack::Store(const std::u16string&, const std::u16string&) {}
}
