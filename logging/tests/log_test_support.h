#pragma once
// Shared helpers of the logging tests: a scratch folder, a fixed clock, file reading.

#include "logging/log_file_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace logtest {

// 2024-05-17 13:45:09 local time.
inline std::tm fixedTime()
{
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 4;
    t.tm_mday = 17;
    t.tm_hour = 13;
    t.tm_min = 45;
    t.tm_sec = 9;
    return t;
}
inline constexpr char kStamp[] = "[ 2024-05-17 13:45:09 ] ";
inline constexpr char kTodayFile[] = "log_2024-05-17.txt";

// A fresh folder removed at the end.
class ScratchDir {
public:
    ScratchDir()
    {
        char pattern[] = "/tmp/lumora-log-XXXXXX";
        m_dir = mkdtemp(pattern) ? pattern : "/tmp/lumora-log-fallback";
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    const std::filesystem::path& path() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};

inline std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

// Names of the entries of a folder (folders get a trailing '/').
inline std::set<std::string> listDir(const std::filesystem::path& dir)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        names.insert(e.path().filename().string() + (e.is_directory() ? "/" : ""));
    return names;
}

}  // namespace logtest
