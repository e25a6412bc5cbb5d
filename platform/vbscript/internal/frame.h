// One activation of the interpreter: global code or a procedure.
#pragma once

#include <vector>

#include "platform/vbscript/ast.h"
#include "platform/vbscript/value.h"

namespace vbs {

class ClassInstance;

// Its slots, error mode and With objects.
struct Frame {
    const Procedure* proc = nullptr;
    ClassInstance* me = nullptr;
    std::vector<Value> storage;   // the procedure's own slots
    std::vector<Value*> slots;    // slot -> storage, or the caller's variable for ByRef parameters
    bool resumeNext = false;      // On Error Resume Next in force
    bool explicitNames = false;   // Option Explicit: undeclared names are errors
    std::vector<Value> withStack; // objects of enclosing With blocks

    // Whether v is one of the frame's own slots.
    bool owns(const Value* v) const {
        return !storage.empty() && v >= storage.data() && v < storage.data() + storage.size();
    }
};

} // namespace vbs
