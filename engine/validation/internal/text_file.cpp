/*
 * Loads a file as raw bytes, then applies the text-mode rules in memory.
 */
#include "engine/validation/internal/text_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kado::internal {

bool ReadTextFile(const std::string& path, std::string& content) {
    content.clear();
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;

    // Without a 0x1A, find gives npos and min falls back to the full size.
    const std::size_t end = std::min(raw.find('\x1A'), raw.size());
    content.reserve(end);
    for (std::size_t i = 0; i < end; ++i) {
        // Drops only a CR directly before an LF; a lone CR, or one just before `end`, stays.
        if (raw[i] == '\r' && i + 1 < end && raw[i + 1] == '\n') continue;
        content.push_back(raw[i]);
    }
    return true;
}

}  // namespace kado::internal
