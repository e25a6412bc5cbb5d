// LayoutNode: the layout tree of a rule book, mirroring the element tree of its layout section.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/rulebook/unit_definition.h"

namespace kado {

// One node of the layout tree; owns its children. `unit` points into the RegelBok that made it
// and stays valid until that RegelBok's next Load or Clear.
struct LayoutNode {
    const UnitDefinition* unit = nullptr;               // unit with this ID, null when none has it
    std::u16string id;                                  // the element's ID attribute
    LayoutNode* parent = nullptr;                       // enclosing node, null for the layout root
    std::vector<std::unique_ptr<LayoutNode>> children;  // child nodes in document order

    LayoutNode() = default;
    LayoutNode(const LayoutNode&) = delete;
    LayoutNode& operator=(const LayoutNode&) = delete;
    ~LayoutNode();

    // Appends a child node with `childId` and `childUnit` and returns it.
    LayoutNode* appendChild(std::u16string childId, const UnitDefinition* childUnit);

    // The child node whose unit is `childUnit`; null if none.
    LayoutNode* childFor(const UnitDefinition* childUnit) const;
};

}  // namespace kado
