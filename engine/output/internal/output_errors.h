// The failures the internal file's writer raises, in one place.
#pragma once

#include <string>

namespace kado::internal {

// Message 534 for an output file that cannot be created.
[[noreturn]] void raiseFileNotOpened(const std::string& path, const char* function);
// Message 538 for a write the file did not take.
[[noreturn]] void raiseWriteFailed();

}  // namespace kado::internal

namespace kado::internal {

// Message 522 for a unit read twice into one record whose Multiple is "Fail".
[[noreturn]] void raiseMultipleOccurrences(const std::u16string& unitId);
// The failure of a statement that needs a script host where none was provided.
[[noreturn]] void raiseNoScriptHost(const std::u16string& statement);

}  // namespace kado::internal
