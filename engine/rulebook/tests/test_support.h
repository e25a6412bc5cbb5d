// Helpers shared by the rule book tests: fixture paths, scratch folders, text conversion.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/text/utf.h"

namespace kado::testing {

// Folder of the rule book fixtures.
inline std::filesystem::path dataDir() {
    return std::filesystem::path(LUMORA_SOURCE_DIR) / "engine/rulebook/tests/data";
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string utf8(std::u16string_view text) { return lumora::text::toUtf8(text); }
inline std::u16string u16(std::string_view text) { return lumora::text::fromUtf8(text); }

// A fresh folder under the temporary folder, removed with the object.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag) {
        m_path = std::filesystem::temp_directory_path() /
                 ("rulebook-" + tag + "-" + std::to_string(::getpid()) + "-" +
                  std::to_string(s_counter++));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    static inline int s_counter = 0;
    std::filesystem::path m_path;
};

}  // namespace kado::testing
