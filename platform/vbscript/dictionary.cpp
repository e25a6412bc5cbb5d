#include "platform/vbscript/builtins.h"

namespace vbs {

void registerDictionary(BuiltinTable&) {}

} // namespace vbs
