// The rule book of a file type, through the index file.
#pragma once

#include <string>
#include <string_view>

namespace kado {
class IndexHandler;
}

namespace kado::internal {

// The rule book path the index names for `fileType` (551 when none). An empty type never
// matches: files without a FileType, the index file itself among them, are no rule books.
std::string RuleFileFor(const IndexHandler& index, std::u16string_view fileType);

}  // namespace kado::internal
