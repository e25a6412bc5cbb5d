// Which script Functions give a result that depends on their arguments alone, so that a call
// with arguments seen before may take the earlier result (see result_cache.h).
#pragma once

#include <cstdint>

#include "platform/vbscript/ast.h"
#include "platform/vbscript/compiler.h"

namespace vbs {

struct Purity {
    bool pure = false;
    // Procedures deep the longest chain of calls it makes is, itself counted (for error 28).
    int32_t chain = 1;
};

// A Function outside classes is pure when it reads and assigns only its own locals and ByVal
// parameters (its ByRef parameters only read), uses literals and constants, calls only library
// functions that depend on nothing but their arguments and the locale, and script Functions that
// are pure themselves (no recursion), and has no On Error, With, arrays or objects. globals
// says what its callees' names stand for now.
// Library functions that only compute from their arguments (and the locale).
bool isPureBuiltin(const BuiltinDef& def);

Purity analysePurity(const Procedure& p, const GlobalTable& globals);

} // namespace vbs
