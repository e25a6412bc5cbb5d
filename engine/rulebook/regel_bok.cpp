#include "engine/rulebook/regel_bok.h"

namespace kado {
std::unique_ptr<LayoutNode> RegelBok::Load(const std::string&) { return std::make_unique<LayoutNode>(); }
void RegelBok::Clear() {}
const UnitDefinition* RegelBok::unit(const std::u16string&) const { return nullptr; }
const Action* RegelBok::action(const std::u16string&) const { return nullptr; }
const UnitFormat* RegelBok::format(const std::u16string&) const { return nullptr; }
const UnitValidation* RegelBok::validation(const std::u16string&) const { return nullptr; }
const std::vector<const UnitDefinition*>& RegelBok::GetCandidates(const LayoutNode&, bool& mayEnd, bool& inOrder) { mayEnd = true; inOrder = false; return m_candidates; }
}
