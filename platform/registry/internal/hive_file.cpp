/*
 * Maps each registry root to a file and moves whole hives between that file and memory. Readers
 * take no file lock: they read the current bytes and share an immutable parsed Hive from a
 * process-wide cache while those bytes match. A writer takes a lock on a separate file, parses a
 * private copy, lets a callback edit it, then renames a finished temporary file over the hive, so
 * a reader opening the path gets the old file or the new one. It ends by refreshing the cache with
 * the text it wrote.
 */
#include "platform/registry/internal/hive_file.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora::registry::internal {

namespace {

std::atomic<bool> g_crashBeforeRename{false};

std::u16string rootName(Root hive)
{
    return hive == Root::LocalMachine ? u"HKEY_LOCAL_MACHINE" : u"HKEY_CURRENT_USER";
}

std::filesystem::path userConfigDir()
{
    // Only an absolute path counts; a relative or empty setting falls through to the home
    // directory.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        if (const passwd* pw = getpwuid(getuid()))
            home = pw->pw_dir;
    }
    return std::filesystem::path(home ? home : "/tmp") / ".config";
}

bool readFile(const std::filesystem::path& path, std::string& bytes, bool& exists)
{
    std::ifstream in(path, std::ios::binary);
    exists = static_cast<bool>(in);
    bytes.clear();
    if (!in)
        return true;
    std::ostringstream ss;
    ss << in.rdbuf();
    bytes = std::move(ss).str();
    return !in.bad();
}

// Parsed hives keyed by file, reused while the file's bytes are unchanged. Comparing bytes
// rather than times or inode numbers cannot be fooled by a quick rewrite of the same size.
struct CacheEntry {
    std::string bytes;
    std::shared_ptr<const Hive> hive;
};
std::mutex g_cacheMutex;
// The key is the full path, so a changed LUMORA_REGISTRY_DIR gets its own entry.
std::map<std::string, CacheEntry> g_cache;

std::shared_ptr<const Hive> parseCached(Root hive, const std::filesystem::path& path,
                                        std::string bytes)
{
    std::lock_guard lock(g_cacheMutex);
    auto& entry = g_cache[path.string()];
    // A new entry has empty bytes, which would equal those of a missing file; the null check makes
    // that first call parse too.
    if (!entry.hive || entry.bytes != bytes) {
        auto parsed = std::make_shared<Hive>(rootName(hive));
        parsed->parse(bytes);
        entry.bytes = std::move(bytes);
        entry.hive = std::move(parsed);
    }
    return entry.hive;
}

bool writeAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        // A write may take fewer bytes than asked. Of 10000 bytes, if 4096 go out first, the next
        // call starts at offset 4096 with 5904 left.
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Holds an exclusive lock on the hive's lock file for the lifetime of the object.
class HiveLock {
public:
    explicit HiveLock(const std::filesystem::path& lockPath)
    {
        // The lock sits on its own file because the rename gives the hive path a new inode, and a
        // lock on the old one would not stop a writer opening the new one.
        m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0)
            return;
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~HiveLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);  // closing releases the lock
    }
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;
    bool locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Temporary files of writers that died before their rename; only safe to call under the lock.
void removeStaleTemporaries(const std::filesystem::path& file)
{
    const std::string prefix = file.filename().string() + ".tmp-";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            std::filesystem::remove(entry.path(), ec);
    }
}

}  // namespace

std::filesystem::path hiveFile(Root hive)
{
    const bool machine = hive == Root::LocalMachine;
    if (const char* dir = std::getenv("LUMORA_REGISTRY_DIR"); dir && *dir)
        return std::filesystem::path(dir) / (machine ? "machine.reg" : "user.reg");
    if (machine)
        return "/etc/lumora/registry/machine.reg";
    return userConfigDir() / "lumora" / "registry" / "user.reg";
}

// Each call reads the whole file; the cache saves only the parsing. The returned hive is a
// snapshot that later writes leave unchanged.
std::shared_ptr<const Hive> loadHive(Root hive)
{
    const auto path = hiveFile(hive);
    std::string bytes;
    bool exists = false;
    readFile(path, bytes, exists);
    return parseCached(hive, path, std::move(bytes));
}

void crashBeforeRenameForTesting(bool enable)
{
    g_crashBeforeRename = enable;
}

// The callback must not call modifyHive for the same hive: the inner call opens the lock file
// again and would wait for the outer one forever.
bool modifyHive(Root hive, const std::function<bool(Hive&)>& change)
{
    const auto path = hiveFile(hive);
    const auto dir = path.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (::access(dir.c_str(), W_OK) != 0)
        return false;

    // A hive file without any write permission is read-only for everyone, the superuser
    // included, as a key without write access is on Windows.
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && (::access(path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0))
        return false;

    HiveLock lock(path.string() + ".lock");
    if (!lock.locked())
        return false;
    removeStaleTemporaries(path);

    std::string bytes;
    bool present = false;
    // Read after taking the lock, so that changes another writer has just finished are kept.
    if (!readFile(path, bytes, present))
        return false;
    Hive h(rootName(hive));
    h.parse(bytes);
    if (!change(h))
        return false;
    const std::string text = h.serialize();

    static std::atomic<unsigned> counter{0};
    // Process id and counter give names such as user.reg.tmp-4711-0. Being in the hive's own
    // directory keeps the rename within one file system.
    const std::string tmp =
        path.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, text);
    if (ok && exists)
        ok = ::fchmod(fd, st.st_mode & 07777) == 0;
    // The data must reach the disk before the rename, or a power loss could leave the hive's name
    // on incomplete content.
    ok = ok && ::fsync(fd) == 0;
    // close comes first in the expression so that it runs even after an earlier failure.
    ok = (::close(fd) == 0) && ok;
    if (ok && g_crashBeforeRename)
        ::_exit(99);
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    parseCached(hive, path, text);
    return true;
}

}  // namespace lumora::registry::internal
