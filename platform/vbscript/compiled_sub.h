// A script Sub outside classes run as compiled code (compiled_function.h), with what it does
// outside its own slots kept aside: global variables it sets (read back from a shadow slot),
// members of named items it assigns (RESULT.BoolVal = 0), in their order. They are made
// when the code ends, before it reads a host object's member, and before the general path
// takes over.
//
// The code may give up only where the Sub's current statement (one of its own, not of a Sub it
// calls) has done nothing outside yet: the translation refuses code that could give up after
// an effect within a statement. The general path then runs the Sub on from the start of that
// statement, in a frame holding the code's local values, which gives what the general path
// alone would. A host read (v = FIELDS.FieldValue, a statement of the Sub's own, or the first thing
// a statement of its own evaluates) is made once: its errors are thrown as the general path throws
// them, and a value the code does not take (an object) is left to the general path to assign.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/vbscript/value.h"

namespace vbs {

struct Expr;

// How a compiled Sub's run ended.
struct SubRun {
    enum class End : uint8_t {
        Finished,  // the call is done
        Resume,    // the general path goes on at statement (after assigning pending)
        Declined,  // nothing done: the general path runs the whole call
    };
    // Resume: the values the general path takes. Made only where a run resumes: nearly every
    // run finishes, and a run per field check should not make and destroy them.
    struct Taken {
        Value pendingValue;  // see pending
        Value replayValue;   // see replayNode
    };

    End end = End::Declined;
    int32_t statement = 0;  // Resume: the index of the Sub's statement to go on at
    bool pending = false;   // Resume: assign taken->pendingValue to the local pendingSlot first,
    int32_t pendingSlot = -1;  // as statement - 1 would have
    // Resume: the member read first in that statement, already read, and its value
    // (taken->replayValue), which the general path takes instead of reading it again.
    const Expr* replayNode = nullptr;
    std::unique_ptr<Taken> taken;  // Resume: made by the run
};

}  // namespace vbs
