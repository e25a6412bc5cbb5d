/*
 * Builds, searches and tears down the layout tree. Each node owns its children through unique_ptr
 * and is pointed back to by them, so a node with children must stay at its address.
 */
#include "engine/rulebook/layout_node.h"

namespace kado {

LayoutNode::~LayoutNode() {
    // Iterative, like XmlNode, so a deep layout cannot exhaust the stack.
    std::vector<std::unique_ptr<LayoutNode>> pending = std::move(children);
    while (!pending.empty()) {
        std::unique_ptr<LayoutNode> node = std::move(pending.back());
        pending.pop_back();
        // Taking the grandchildren out first leaves the node's own destructor nothing to descend
        // into.
        for (auto& grandChild : node->children) pending.push_back(std::move(grandChild));
        node->children.clear();
    }
}

LayoutNode* LayoutNode::appendChild(std::u16string childId, const UnitDefinition* childUnit) {
    auto node = std::make_unique<LayoutNode>();
    node->id = std::move(childId);
    node->unit = childUnit;
    node->parent = this;
    children.push_back(std::move(node));
    return children.back().get();
}

LayoutNode* LayoutNode::childFor(const UnitDefinition* childUnit) const {
    for (const auto& node : children) {
        if (node->unit == childUnit) return node.get();
    }
    return nullptr;
}

}  // namespace kado
