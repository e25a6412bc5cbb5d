/*
 * Finds the index file by trying a fixed list of places relative to a given folder, which
 * programFolder can supply. File system errors are taken as "not here" through error codes instead
 * of being thrown.
 */
#include "tools/kado/index_location.h"

#include <filesystem>

namespace kado::cli {

namespace fs = std::filesystem;

std::vector<std::string> indexFileCandidates(const std::string& folder) {
    const fs::path here(folder);
    std::vector<std::string> out = {
        (here / "KadoIndexFile.xml").string(),
        (here / "rulebooks" / "KadoIndexFile.xml").string(),
        (here / ".." / "share" / "lumora" / "rulebooks" / "KadoIndexFile.xml").string(),
    };
#ifdef KADO_SOURCE_RULEBOOKS
    // This place is known only when the build defines the macro, and it comes last, so files near
    // the program win over it.
    out.push_back((fs::path(KADO_SOURCE_RULEBOOKS) / "KadoIndexFile.xml").string());
#endif
    return out;
}

std::string findIndexFile(const std::string& folder) {
    for (const auto& candidate : indexFileCandidates(folder)) {
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec)) continue;
        const fs::path full = fs::weakly_canonical(candidate, ec);
        // The full path is only a nicety: when it cannot be worked out, the candidate that was
        // found is returned as it stands.
        return ec ? candidate : full.string();
    }
    return {};
}

std::string programFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return ".";
    return exe.parent_path().string();
}

}  // namespace kado::cli
