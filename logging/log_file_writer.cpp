/*
 * Each message becomes one padded line in the ANSI code page, appended to the file that init
 * opened. init sets the level, closes the earlier file, clears the directory of old logs and opens
 * the day's file; after that log filters by level and writes. One mutex guards the level, path and
 * file handle. It is not recursive, so close, cleanLogsFromPath and logLocked take no lock
 * themselves, and code that already holds it must call logLocked, not log.
 */
#include "logging/log_file_writer.h"

#include "platform/text/code_page.h"
#include "platform/text/utf.h"

#include <cctype>
#include <system_error>
#include <vector>

namespace lumora::logging {

namespace {

constexpr std::size_t kLevelWidth = 8;
constexpr std::size_t kCallerWidth = 35;

std::string formatTime(const std::tm& when, const char* pattern)
{
    char buf[64];
    // strftime returns 0 when the result does not fit the buffer, which yields an empty string.
    // The two patterns used here need 10 and 19 characters.
    const std::size_t n = std::strftime(buf, sizeof buf, pattern, &when);
    return std::string(buf, n);
}

void padTo(std::string& s, std::size_t width)
{
    if (s.size() < width) s.append(width - s.size(), ' ');
}

// "log*.txt" with the letter case ignored, as the platform the log format comes from matches it.
bool isLogFileName(const std::string& name)
{
    // Seven is the length of "log" plus ".txt", the shortest name that matches. The check also
    // keeps n.size() - 4 below from wrapping around.
    if (name.size() < 7) return false;
    auto lower = [](std::string s) {
        // tolower is undefined for negative values other than EOF, so a byte above 0x7F must go
        // through unsigned char first.
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string n = lower(name);
    return n.compare(0, 3, "log") == 0 && n.compare(n.size() - 4, 4, ".txt") == 0;
}

}  // namespace

std::tm localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::string_view levelName(short level)
{
    switch (level) {
    case 1: return "ERROR";
    case 2: return "WARNING";
    case 3: return "INFO";
    case 4: return "TRACE";
    default: return "";
    }
}

std::string formatLine(const std::tm& when, short level, std::u16string_view className,
                       std::u16string_view functionName, std::u16string_view message)
{
    std::string levelText(levelName(level));
    padTo(levelText, kLevelWidth);
    std::u16string caller(className);
    caller += u"::";
    caller += functionName;
    // The text is converted before it is padded, so the width counts bytes of the code page:
    // "A::b" has 4 and gets 31 blanks. A longer caller is not cut.
    std::string callerText = text::toAnsi(caller);
    padTo(callerText, kCallerWidth);

    std::string line = "[ " + formatTime(when, "%Y-%m-%d %H:%M:%S") + " ] [ " + levelText + " ] [ " + callerText +
                       " ]  " + text::toAnsi(message) + "\n";
    // Text mode: every line feed, the message's own included, is written as CR LF.
    std::string out;
    out.reserve(line.size() + 2);
    for (char c : line) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

LogFileWriter::LogFileWriter(Clock clock) : m_clock(std::move(clock)) {}

LogFileWriter::~LogFileWriter() { close(); }

short LogFileWriter::level() const
{
    std::lock_guard lock(m_mutex);
    return m_level;
}

void LogFileWriter::setLevel(short level)
{
    std::lock_guard lock(m_mutex);
    m_level = level;
}

bool LogFileWriter::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

std::filesystem::path LogFileWriter::fileName() const
{
    std::lock_guard lock(m_mutex);
    return m_fileName;
}

void LogFileWriter::close()
{
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    m_open = false;
}

void LogFileWriter::init(short level, std::u16string_view directory)
{
    std::lock_guard lock(m_mutex);
    m_level = level;
    // A second Init starts over: the earlier file is closed before the clean-up.
    close();
    m_fileName.clear();
    // Without a directory there is nothing to open, and nothing may be cleaned: an empty path
    // would otherwise stand for the current directory.
    if (directory.empty()) return;
    const std::filesystem::path dir(text::toUtf8(directory));
    // The date is taken once per init, so a writer that runs past midnight stays with this file.
    m_fileName = dir / ("log_" + formatTime(m_clock(), "%Y-%m-%d") + ".txt");

    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) std::filesystem::create_directory(dir, ec);
    cleanLogsFromPath(dir);

    // Binary mode keeps the CR LF pairs from formatLine as they are.
    m_file = std::fopen(m_fileName.c_str(), "ab");
    if (!m_file) return;
    m_open = true;
    // This line obeys the level like any other: an init with level 2 or lower leaves the new file
    // empty.
    logLocked(3, u"CLogCom", u"init", u"Initiate logger");
}

void LogFileWriter::cleanLogsFromPath(const std::filesystem::path& directory)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(directory, ec);
    if (ec) return;
    // Paths are gathered first and removed afterwards, so the directory does not change while the
    // iterator walks it.
    std::vector<std::filesystem::path> victims;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (isLogFileName(name)) victims.push_back(entry.path());
    }
    for (const auto& path : victims) {
        std::error_code removeError;
        // Only files: a folder that happens to match is left alone and reported.
        const bool isFolder = std::filesystem::is_directory(std::filesystem::symlink_status(path, removeError));
        if (isFolder || !std::filesystem::remove(path, removeError) || removeError)
            logLocked(1, u"CLogCom", u"cleanLogsFromPath", text::fromUtf8(path.filename().string()));
    }
}

void LogFileWriter::log(short level, std::u16string_view className, std::u16string_view functionName,
                        std::u16string_view message)
{
    std::lock_guard lock(m_mutex);
    logLocked(level, className, functionName, message);
}

void LogFileWriter::logLocked(short level, std::u16string_view className, std::u16string_view functionName,
                              std::u16string_view message)
{
    // The comparison is signed: with m_level 0 a level 0 message passes and an error (1) does not.
    if (level > m_level || m_fileName.empty() || !m_open || !m_file) return;
    const std::string line = formatLine(m_clock(), level, className, functionName, message);
    std::fwrite(line.data(), 1, line.size(), m_file);
    // Flushing after each line lets other readers see it while the file is still open.
    std::fflush(m_file);
}

}  // namespace lumora::logging
