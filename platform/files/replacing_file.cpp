#include "platform/files/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <random>

namespace lumora::files {

// ---- the list of temporaries a signal removes ----------------------------------------------
// A fixed table, so that the signal handler reads only memory that never moves. A slot is
// claimed (1), filled, then published (2); the handler looks at published slots only.

namespace {

constexpr std::size_t kSlots = 256;
constexpr std::size_t kPathMax = 4096;

struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 published
    bool folder = false;
    char path[kPathMax] = {};
};

std::array<Slot, kSlots>& slots() {
    static std::array<Slot, kSlots> table;
    return table;
}

// Returns the slot or -1 when the table is full or the path too long (then a signal leaves the
// temporary behind, which is all that is lost).
int publish(const std::string& path, bool folder) {
    if (path.size() >= kPathMax) return -1;
    auto& table = slots();
    for (std::size_t i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (!table[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(table[i].path, path.c_str(), path.size() + 1);
        table[i].folder = folder;
        table[i].state.store(2);
        return static_cast<int>(i);
    }
    return -1;
}

void unpublish(int slot) {
    if (slot >= 0) slots()[static_cast<std::size_t>(slot)].state.store(0);
}

// Removes the plain files of a folder and the folder, with system calls only (signal-safe).
void removeFlatFolder(const char* folder) {
    const int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dir < 0) return;
    alignas(8) char buffer[8192];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            struct Entry {
                unsigned long long ino;
                long long off;
                unsigned short reclen;
                unsigned char type;
                char name[1];
            };
            const auto* entry = reinterpret_cast<const Entry*>(buffer + at);
            const char* name = buffer + at + offsetof(Entry, name);
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) ::unlinkat(dir, name, 0);
            at += entry->reclen;
        }
    }
    ::close(dir);
    ::rmdir(folder);
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void removePublished() {
    for (auto& slot : slots()) {
        if (slot.state.load() != 2) continue;
        if (slot.folder)
            removeFlatFolder(slot.path);
        else
            ::unlink(slot.path);
    }
}

void onSignal(int signal) {
    const int savedErrno = errno;
    removePublished();
    errno = savedErrno;
    // The handler was installed with SA_RESETHAND: the signal now ends the process as usual.
    ::raise(signal);
}

// ---- names and checks ----------------------------------------------------------------------

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A hidden name beside the final one; the final name is shortened so that the whole stays within
// the 255 bytes a file name may have.
std::string temporaryName(const std::string& path, unsigned number) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > 200) {
        std::size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // whole letters
        name.resize(cut);
    }
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", number);
    return folder + "." + name + suffix + ".part";
}

unsigned randomNumber() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 engine{std::random_device{}()};
    return static_cast<unsigned>(engine()) ^ (counter.fetch_add(1) * 0x9E3779B9u);
}

}  // namespace

OutputFileError::OutputFileError(Kind kind, std::string path, int error)
    : std::runtime_error([&] {
          switch (kind) {
              case Kind::Symlink: return path + ": is a symbolic link; outputs are not written through links";
              case Kind::Folder: return path + ": is a folder";
              case Kind::NotCreated: return path + ": cannot be created: " + std::strerror(error);
              case Kind::NotWritten: return path + ": cannot be written: " + std::strerror(error);
          }
          return path;
      }()),
      m_kind(kind), m_path(std::move(path)), m_error(error) {}

void checkOutputPath(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;  // nothing there yet (or unreadable: open will say)
    if (S_ISLNK(st.st_mode)) {
        // A link to a device or a pipe (/dev/stdout) is written through: nothing can be destroyed
        // there. A link to a file, a folder or nothing is refused.
        struct stat target {};
        const bool toStream = ::stat(path.c_str(), &target) == 0 &&
                              (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode) || S_ISSOCK(target.st_mode));
        if (!toStream) throw OutputFileError(OutputFileError::Kind::Symlink, path, 0);
        return;
    }
    // A disk is never an output.
    if (S_ISBLK(st.st_mode)) throw OutputFileError(OutputFileError::Kind::NotCreated, path, EINVAL);
    if (S_ISDIR(st.st_mode)) throw OutputFileError(OutputFileError::Kind::Folder, path, EISDIR);
}

// ---- ReplacingFile -------------------------------------------------------------------------

ReplacingFile::ReplacingFile(std::string path) : m_path(std::move(path)) {
    if (m_path.empty()) throw OutputFileError(OutputFileError::Kind::NotCreated, m_path, ENOENT);
    checkOutputPath(m_path);
    struct stat existing {};
    const bool exists = ::stat(m_path.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or a pipe (/dev/null, a FIFO) is written as it is: it cannot be replaced, and
        // renaming a file over it would destroy the device node.
        m_direct = true;
        m_temporary = m_path;
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
        if (m_fd < 0) throw OutputFileError(OutputFileError::Kind::NotCreated, m_path, errno);
        return;
    }
    const bool replaces = exists;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temporary = temporaryName(m_path, randomNumber());
        // Published before it exists, so that no signal can come between creating and listing it.
        m_slot = publish(m_temporary, false);
        m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (m_fd >= 0) break;
        const int error = errno;
        unpublish(m_slot);
        m_slot = -1;
        if (error != EEXIST) throw OutputFileError(OutputFileError::Kind::NotCreated, m_path, error);
    }
    if (m_fd < 0) throw OutputFileError(OutputFileError::Kind::NotCreated, m_path, EEXIST);
    // The replacement keeps the permissions the old file had.
    if (replaces) (void)::fchmod(m_fd, existing.st_mode & 07777);
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::closeFile() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void ReplacingFile::commit() {
    if (m_committed) return;
    if (m_temporary.empty()) throw OutputFileError(OutputFileError::Kind::NotWritten, m_path, EBADF);
    int error = 0;
    if (m_fd >= 0) {
        if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) error = errno;
        if (::close(m_fd) != 0 && error == 0) error = errno;
        m_fd = -1;
    }
    if (error != 0) throw OutputFileError(OutputFileError::Kind::NotWritten, m_path, error);
    if (m_direct) {
        m_committed = true;
        return;
    }
    checkOutputPath(m_path);  // a link put there while the file was written is refused too
    if (::rename(m_temporary.c_str(), m_path.c_str()) != 0)
        throw OutputFileError(OutputFileError::Kind::NotWritten, m_path, errno);
    m_committed = true;
    unpublish(m_slot);
    m_slot = -1;
    // The rename itself survives a power cut only once the folder is synced.
    const int dir = ::open(folderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

void ReplacingFile::discard() {
    closeFile();
    if (!m_committed && !m_direct && !m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    unpublish(m_slot);
    m_slot = -1;
}

// ---- TemporaryFolderMark and the handler ---------------------------------------------------

TemporaryFolderMark::TemporaryFolderMark(const std::string& folder) : m_slot(publish(folder, true)) {}

TemporaryFolderMark::~TemporaryFolderMark() { unpublish(m_slot); }

void removeTemporariesNow() {
    const int savedErrno = errno;
    removePublished();
    errno = savedErrno;
}

void removeTemporariesOnSignals() {
    slots();  // built before any signal can arrive
    for (int signal : kSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;  // e.g. nohup
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace lumora::files
