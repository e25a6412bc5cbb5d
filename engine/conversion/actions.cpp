#include "engine/conversion/actions.h"

#include "engine/output/destination_handler.h"
#include "engine/output/read_context.h"

namespace kado {

void ApplyAction(DestinationHandler& destination, ReadContext& context, const Action* action)
{
    if (!action || action->type == ActionType::Nothing)
        return;
    if (action->type == ActionType::Save)
        destination.SaveRecord(action->recordName);

    // First the context's own content, then the rest of the tree with the context itself kept,
    // so the path from the root down to it survives. An empty copy-list entry names the root
    // and so keeps everything outside the context.
    const ReadContext::KeepList keep(action->copyList);
    context.prune(keep);
    destination.root().prune(keep, &context.name());
}

}  // namespace kado
