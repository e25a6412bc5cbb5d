// Hive files on disk: where they are, reading with a cache, locked atomic replacement.
#pragma once

#include "platform/registry/internal/hive.h"
#include "platform/registry/registry.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace lumora::registry::internal {

// The file of a hive (ClassesRoot gives the user hive).
std::filesystem::path hiveFile(Root hive);

// The hive as it is on disk now (an empty hive when the file does not exist).
std::shared_ptr<const Hive> loadHive(Root hive);

// Locks the hive against other writers, reads it, applies change and, when change returns
// true, replaces the file atomically. False when the hive cannot be written or change declined.
bool modifyHive(Root hive, const std::function<bool(Hive&)>& change);

// For tests: make the next write end the process after the temporary file is complete and
// before it replaces the hive, as a crash there would.
void crashBeforeRenameForTesting(bool enable);

}  // namespace lumora::registry::internal
