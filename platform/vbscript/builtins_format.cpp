#include "platform/vbscript/builtins.h"

namespace vbs {

void registerFormatBuiltins(BuiltinTable&) {}

} // namespace vbs
