// Where kado finds the delivered index file when --index is not given.
#pragma once

#include <string>
#include <vector>

namespace kado::cli {

// The places looked at, in order: beside the program (KadoIndexFile.xml, rulebooks/), the
// installed data folder (../share/lumora/rulebooks/) and the source tree's data/rulebooks/.
std::vector<std::string> indexFileCandidates(const std::string& programFolder);

// The first candidate that exists, or empty.
std::string findIndexFile(const std::string& programFolder);

// The folder of the running program (from /proc/self/exe), or "." when unknown.
std::string programFolder();

}  // namespace kado::cli
