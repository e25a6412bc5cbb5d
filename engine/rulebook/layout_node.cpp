#include "engine/rulebook/layout_node.h"

namespace kado {
LayoutNode::~LayoutNode() = default;
LayoutNode* LayoutNode::appendChild(std::u16string, const UnitDefinition*) { return nullptr; }
LayoutNode* LayoutNode::childFor(const UnitDefinition*) const { return nullptr; }
}
