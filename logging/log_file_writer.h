#pragma once
// LogFileWriter: the one log file and level that every LogCom object of a process shares.

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace lumora::logging {

// Local time source; tests replace it to pin dates.
using Clock = std::function<std::tm()>;

// The current local time.
std::tm localNow();

// The level name written for a message level ("" for 0 and unknown levels).
std::string_view levelName(short level);

// One log line in the ANSI code page, CR LF at the end:
// "[ date time ] [ LEVEL    ] [ Class::Function<padded to 35> ]  message".
std::string formatLine(const std::tm& when, short level, std::u16string_view className,
                       std::u16string_view functionName, std::u16string_view message);

// The log file and level. Every call is safe from any thread.
class LogFileWriter {
public:
    // A writer with level 0 and no file; clock gives the local time.
    explicit LogFileWriter(Clock clock = localNow);
    ~LogFileWriter();
    LogFileWriter(const LogFileWriter&) = delete;
    LogFileWriter& operator=(const LogFileWriter&) = delete;

    // The highest message level written.
    short level() const;
    // Sets the level.
    void setLevel(short level);
    // Sets the level, creates the directory (one level) when missing, deletes its log*.txt
    // files and opens "log_YYYY-MM-DD.txt" in it for appending. An empty directory opens
    // nothing. A file already open is closed first.
    void init(short level, std::u16string_view directory);
    // Writes one line when level <= the writer's level and a file is open.
    void log(short level, std::u16string_view className, std::u16string_view functionName,
             std::u16string_view message);
    // True when Init opened a file.
    bool isOpen() const;
    // The open log file's path (empty before a successful Init).
    std::filesystem::path fileName() const;

private:
    void logLocked(short level, std::u16string_view className, std::u16string_view functionName,
                   std::u16string_view message);
    void cleanLogsFromPath(const std::filesystem::path& directory);
    void close();

    mutable std::mutex m_mutex;
    Clock m_clock;
    short m_level = 0;
    std::filesystem::path m_fileName;
    std::FILE* m_file = nullptr;
    bool m_open = false;
};

}  // namespace lumora::logging
