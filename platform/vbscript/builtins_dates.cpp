#include "platform/vbscript/builtins.h"

namespace vbs {

void registerDateBuiltins(BuiltinTable&) {}

} // namespace vbs
