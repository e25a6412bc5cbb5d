/*
 * Resolves a file type to its rule book path through the index.
 */
#include "engine/validation/internal/rule_file.h"

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/index/index_handler.h"

namespace kado::internal {

std::string RuleFileFor(const IndexHandler& index, std::u16string_view fileType) {
    // Thrown before the lookup, so an empty type never reaches GetRuleFile.
    if (fileType.empty())
        throw KadoException(msg::kNoRuleFileForType, "IndexHandler::GetRuleFile()", {fileType});
    return index.GetRuleFile(fileType);
}

}  // namespace kado::internal
