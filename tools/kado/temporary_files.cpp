#include "tools/kado/temporary_files.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "platform/files/replacing_file.h"

namespace kado::cli {
namespace {

namespace fs = std::filesystem;

// The handler may only call async-signal-safe functions: it walks a fixed table of C strings.
constexpr int kSlots = 256;
std::atomic<char*> g_paths[kSlots];
std::atomic<long> g_counter{0};

extern "C" void removeTemporariesAndStop(int signal) {
    for (auto& slot : g_paths)
        if (char* path = slot.load()) ::unlink(path);
    // Outputs in the making (beside their final names) go too; the final names keep what they held.
    lumora::files::removeTemporariesNow();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

int claimSlot(const std::string& path) {
    char* copy = ::strdup(path.c_str());
    if (!copy) return -1;
    for (int i = 0; i < kSlots; ++i) {
        char* expected = nullptr;
        if (g_paths[i].compare_exchange_strong(expected, copy)) return i;
    }
    std::free(copy);
    return -1;
}

}  // namespace

void installTemporaryCleanup() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, &removeTemporariesAndStop);
}

std::string temporaryFolder() {
    if (const char* temp = std::getenv("TEMP"); temp && *temp) return temp;
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec);
    return ec ? "/tmp" : folder.string();
}

TemporaryFile::TemporaryFile(const std::string& tag)
    : m_path((fs::path(temporaryFolder()) / ("kado-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(++g_counter) + "-" + tag))
                 .string()),
      m_slot(claimSlot(m_path)) {}

TemporaryFile::~TemporaryFile() {
    std::error_code ec;
    fs::remove(m_path, ec);
    if (m_slot >= 0) std::free(g_paths[m_slot].exchange(nullptr));
}

}  // namespace kado::cli
