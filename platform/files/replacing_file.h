// An output file that is written under a temporary name beside its final path and renamed into
// place only when the writer says it is complete: a failure, a crash or a signal leaves the final
// path as it was before (an older file stays whole, a missing one stays missing).
#pragma once

#include <stdexcept>
#include <string>

namespace lumora::files {

// Why an output could not be started or put in place.
class OutputFileError : public std::runtime_error {
public:
    enum class Kind {
        Symlink,     // the final path is a symbolic link to a file, a folder or nothing
        Folder,      // the final path is a folder
        NotCreated,  // the folder does not exist or cannot take a new file
        NotWritten,  // writing, syncing or renaming failed
    };
    OutputFileError(Kind kind, std::string path, int error);

    Kind kind() const { return m_kind; }
    const std::string& path() const { return m_path; }  // the final path
    int error() const { return m_error; }                 // errno, 0 when none applies

private:
    Kind m_kind;
    std::string m_path;
    int m_error;
};

// Refuses an output path the way ReplacingFile does, without creating anything: throws
// OutputFileError (Symlink or Folder).
void checkOutputPath(const std::string& path);

// One output in the making. The temporary file is created at once (mode as a new file would
// get, or the mode of the file it will replace) and removed again unless commit() succeeds.
// A path that is a device or a pipe (/dev/null, a FIFO) is written directly instead: it cannot be
// replaced, and temporaryPath() is the path itself.
class ReplacingFile {
public:
    // Creates the temporary file beside `path`; throws OutputFileError.
    explicit ReplacingFile(std::string path);
    // Removes the temporary file unless it was committed.
    ~ReplacingFile();

    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The final path and the temporary one the bytes go to.
    const std::string& path() const { return m_path; }
    const std::string& temporaryPath() const { return m_temporary; }
    // The open descriptor of the temporary file, -1 after closeFile() or commit().
    int fd() const { return m_fd; }
    // Closes the descriptor, for writers that open the temporary path themselves (SQLite).
    void closeFile();
    // Syncs the temporary file and renames it over the final path; throws OutputFileError
    // (NotWritten, or Symlink when a link was put at the path meanwhile). Safe to call once.
    void commit();
    // Removes the temporary file now; the final path is left untouched.
    void discard();
    bool committed() const { return m_committed; }

private:
    std::string m_path;
    std::string m_temporary;
    int m_fd = -1;
    int m_slot = -1;          // entry in the list of temporaries removed on a signal
    bool m_committed = false;
    bool m_direct = false;    // a device or pipe written in place
};

// A temporary folder (created by the caller) that is removed, with the plain files in it, when
// the process is ended by one of the signals of removeTemporariesOnSignals(). Unregisters itself
// when destroyed; removing the folder stays the caller's work.
class TemporaryFolderMark {
public:
    explicit TemporaryFolderMark(const std::string& folder);
    ~TemporaryFolderMark();
    TemporaryFolderMark(const TemporaryFolderMark&) = delete;
    TemporaryFolderMark& operator=(const TemporaryFolderMark&) = delete;

private:
    int m_slot = -1;
};

// For programs (not libraries): on SIGINT, SIGTERM, SIGHUP and SIGQUIT every temporary file of
// an unfinished ReplacingFile, and every marked folder, is removed before the process ends with
// the signal's usual outcome. Call once, early in main().
void removeTemporariesOnSignals();

// The removal removeTemporariesOnSignals() does, for a program's own signal handler: only system
// calls, safe to call there.
void removeTemporariesNow();

}  // namespace lumora::files
