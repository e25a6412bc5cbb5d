// A private registry folder for one test, set through LUMORA_REGISTRY_DIR.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <unistd.h>

namespace lumora::registry::testing {

// Must outlive every registry call of the test, since the destructor deletes the folder and puts
// the old variable back.
class TempRegistry {
public:
    TempRegistry()
    {
        if (const char* old = std::getenv("LUMORA_REGISTRY_DIR"))
            m_old = old;
        // mkdtemp writes the unique name over the six X characters, so it needs a modifiable
        // string.
        std::string pattern = (std::filesystem::temp_directory_path() / "lumora-reg-XXXXXX").string();
        m_dir = ::mkdtemp(pattern.data());
        ::setenv("LUMORA_REGISTRY_DIR", m_dir.c_str(), 1);
    }
    ~TempRegistry()
    {
        std::error_code ec;
        // A folder without owner write permission could not be emptied. The error code keeps these
        // calls from throwing out of the destructor.
        std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_dir, ec);
        if (m_old)
            ::setenv("LUMORA_REGISTRY_DIR", m_old->c_str(), 1);
        else
            ::unsetenv("LUMORA_REGISTRY_DIR");
    }
    const std::filesystem::path& dir() const { return m_dir; }

    static std::string read(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void write(const std::filesystem::path& p, const std::string& bytes)
    {
        // The temporary stream closes at the end of the statement, so the bytes can be read once
        // write returns.
        std::ofstream(p, std::ios::binary) << bytes;
    }

private:
    std::filesystem::path m_dir;
    // Empty when the variable was not set, which differs from set to an empty string.
    std::optional<std::string> m_old;
};

}  // namespace lumora::registry::testing
