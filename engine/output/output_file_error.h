// The engine's numbered messages for an output that could not be started or put in place.
#pragma once

#include "platform/files/replacing_file.h"

namespace kado {

// 565 for a symbolic link at the output path, 534 for a path that cannot take a new file, 538
// for bytes or a rename the file system refused.
[[noreturn]] void raiseOutputFileError(const lumora::files::OutputFileError& error, const char* function);

}  // namespace kado
