// Files kado makes for itself (a copy of standard input, an internal file on its way to JSON
// Lines or CSV): removed when done, and also when the process is stopped by a signal.
#pragma once

#include <string>

namespace kado::cli {

// Removes every registered file on SIGINT, SIGTERM and SIGHUP, then ends the process as the
// signal would have. Call once, early in main.
void installTemporaryCleanup();

// A file in the temporary folder that lives as long as this object and no longer.
class TemporaryFile {
public:
    // A unique name "kado-<pid>-<n>-<tag>" in the temporary folder; nothing is created yet.
    explicit TemporaryFile(const std::string& tag);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    int m_slot = -1;  // place in the signal handler's table, -1 when it was full
};

// TEMP, else TMPDIR, else /tmp.
std::string temporaryFolder();

}  // namespace kado::cli
