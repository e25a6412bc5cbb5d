// Actions on the read tree: save the record read so far, or drop it, keeping the copy list.
#pragma once

#include <string>
#include <vector>

#include "engine/rulebook/rule_entries.h"

namespace kado {

class DestinationHandler;
class ReadContext;

// Applies an action to the read context whose content is being read; null does nothing.
// Save writes every leaf of the read tree as one record; Save and Drop then prune the tree
// down to the path to `context` and the units named in the copy list.
void ApplyAction(DestinationHandler& destination, ReadContext& context, const Action* action);

}  // namespace kado
