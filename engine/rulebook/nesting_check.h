// Refuses a rule book whose units would read themselves inside themselves without end.
#pragma once

#include "engine/rulebook/layout_node.h"
#include "engine/rulebook/sequence.h"

namespace kado {

// Follows what each layout node reads (the NextUnit of its sequence, else its children), as the
// conversion resolves it, and raises 540 naming the unit when a unit can be reached again from
// inside itself: such a rule book would recurse until the stack runs out.
void CheckNesting(const LayoutNode& layoutRoot, const Sequence& sequences);

}  // namespace kado
