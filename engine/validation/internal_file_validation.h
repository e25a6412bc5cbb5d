// ValidateInternalFile: the field checks run again over an existing internal file.
#pragma once

#include <string>

#include "engine/output/record_scripts.h"

namespace kado {

// Re-validates the internal file `inFile` into the marked copy `outFile`: file part by file
// part with the rule book the index file names for the part's FileType, record by record
// (only one record is held at a time). Parts without records are left out. True when no
// validation script rejected a field. Every failure is a KadoException; the copy is then
// complete and well-formed as far as it got. `outFile` may not be `inFile` itself (529).
// The script host comes from `scripts`; the thread must be able to create its objects.
bool ValidateInternalFile(const std::string& inFile, const std::string& outFile,
                          const std::string& indexFile, const RecordScriptsFactory& scripts);

// The same with the engine's script handler (scriptHandlerFactory).
bool ValidateInternalFile(const std::string& inFile, const std::string& outFile,
                          const std::string& indexFile);

}  // namespace kado
