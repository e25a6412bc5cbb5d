// Reading a whole file in text mode into memory, for the structure check.
#pragma once

#include <string>

namespace kado::internal {

// Reads the file at `path` (UTF-8) as Windows text mode does: CR LF becomes LF and a byte 0x1A
// ends the input. False when the file cannot be opened or read.
bool ReadTextFile(const std::string& path, std::string& content);

}  // namespace kado::internal
