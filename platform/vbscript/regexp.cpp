#include "platform/vbscript/builtins.h"

namespace vbs {

void registerRegExp(BuiltinTable&) {}

} // namespace vbs
