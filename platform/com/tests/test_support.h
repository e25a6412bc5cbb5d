#pragma once
// Support for tests that need a registry of their own or run another program.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace comtest {

// A private registry folder, set through LUMORA_REGISTRY_DIR for this process and its children.
class TempRegistry {
public:
    TempRegistry()
    {
        char pattern[] = "/tmp/lumora-com-XXXXXX";
        m_dir = mkdtemp(pattern) ? pattern : "/tmp/lumora-com-fallback";
        if (const char* old = std::getenv("LUMORA_REGISTRY_DIR")) m_old = old;
        ::setenv("LUMORA_REGISTRY_DIR", m_dir.c_str(), 1);
    }
    ~TempRegistry()
    {
        if (m_old)
            ::setenv("LUMORA_REGISTRY_DIR", m_old->c_str(), 1);
        else
            ::unsetenv("LUMORA_REGISTRY_DIR");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;
    // The folder.
    const std::filesystem::path& dir() const { return m_dir; }

private:
    std::filesystem::path m_dir;
    std::optional<std::string> m_old;
};

// Single-quotes a shell word.
inline std::string shellQuote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command; returns its exit status and standard output.
inline int run(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace comtest
