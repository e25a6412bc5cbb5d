// The instructions of compiled Functions (compiled_function.h), shared by their translation and
// their running.
#pragma once

#include <cstdint>

#include "platform/vbscript/builtins.h"
#include "platform/vbscript/compiled_function.h"
#include "platform/vbscript/interpreter.h"
#include "platform/vbscript/value.h"

namespace vbs {

enum class CompiledFunction::Op : uint8_t {
    Copy,  // dst = a
    Take,  // dst = a, a being an intermediate that is not read again (buffers swapped)
    Len,   // the string functions below: texts and whole numbers here, others the
    Left,  // library's way (def and argument slots)
    Right,
    Mid,
    Char,      // Mid(a, b, 1)
    CharTest,  // Char, then the CharJump after it on its result at once (that CharJump stays,
               // for jumps to it)
    Trim,
    LTrim,
    RTrim,
    CLng,  // CLng and CDbl: texts of digits alone here, others the library's way
    CDbl,
    Builtin,      // dst = def(arguments)
    Compare,      // dst = a bop b; flags: 1 a is a literal, 2 b is a literal
    CompareJump,  // to target when a bop b is true (flags 4) or not true (no 4; Null is not
                  // true)
    CharJump,     // CompareJump where b is one constant character, kept in c; truths turned
                  // into where it jumps: bit c + 1 set where the ordering c (-1, 0, 1) jumps
                  // (Null as CompareJump)
    Concat,       // dst = a & b
    Add,          // dst = a + b
    Sub,          // dst = a - b
    Logic,        // dst = a bop b (And, Or, Xor, Eqv, Imp)
    Binary,       // dst = a bop b, any other operator
    Not,          // dst = Not a
    Neg,          // dst = -a
    Jump,         // to target
    JumpIfFalse,  // to target when a is not true as a condition
    JumpIfTrue,   // to target when a is true as a condition
    ForInit,      // dst (counter) = a (from), b (limit) and c (step) whole numbers
    ForTest,      // to target when the counter dst is past the limit b (step c); the body follows
    ForStep,      // the counter dst steps by c, then the test of the ForTest at target
    Tick,         // a pass of a loop counts towards the time limit
    Call,         // dst = the compiled callee(arguments)
    Return,
    // Subs (compiled_sub.h):
    Clear,       // slots a .. a + b - 1 Empty (a Sub's slots as it is called)
    GlobalRead,  // the shadow b of a global variable up to date
    Effect,      // node = a kept aside (b: also into the shadow b of a global), line c
    HostGet,     // dst = node (a named item's member), line c
    CallSub,     // the Sub named node(arguments) the general way, line c
    // A ForTest (same fields) whose loop takes one character of text a into a local and, by that
    // character alone, sets locals to literals or leaves: where the counter walks the text by
    // one the loop runs here at once, else the ForTest does. Its table, in the argument slots
    // from argBase: the local, the count K of character intervals, the kind of pass of each
    // character below 128, the intervals' K exclusive upper bounds, the kind of pass of each,
    // the count P of kinds, the P places (from argBase) of their records: leaves (0, 1), the
    // count N of locals set, then N pairs (local, literal). Bit k of truths: kind k leaves; of
    // flags: kind k sets locals.
    CharLoop,
    // A Tick before Do While Len(a) op b And Left(a, 1) op c: a = Mid(a, 2): Loop (the
    // builder's leadingLoop): where a is a text, drops its leading characters while the
    // condition holds (truths: the Len comparison's, flags: the CharJump's) and goes to target;
    // else it ticks and the instructions run the loop.
    StripLeading,
    LogicJump,  // Logic (And, Or), then the JumpIfFalse or JumpIfTrue after it on its result at
                // once where both sides are Boolean (that jump stays, for jumps to it)
    // Compare, then the Logic or LogicJump (And, Or) after it that reads its result, at once
    // where both sides are Boolean (that instruction stays, for jumps to it and for the rest)
    CompareLogic,
    NotJump,  // Not, then the JumpIfFalse or JumpIfTrue after it on its result at once where a
              // is Boolean (that jump stays)
    // Left, Right, Mid, Char or a Trim (that op in truths) whose text nothing but the CLng,
    // CDbl, Compare, CompareLogic or CompareJump right after reads: that one runs here on the
    // text itself where it can (the slot is then not written; that instruction stays)
    TextTaken,
    LenTaken,   // Len whose length only the comparison, Add or Sub right after reads, as TextTaken
    NotLogic,   // Not, then the Logic or LogicJump (And, Or) after it that reads its result, as
                // CompareLogic
    CallLogic,  // Call, then the Logic or LogicJump after it that reads its result, as
                // CompareLogic
    CallNot,    // Call, then the Not, NotLogic or NotJump after it on its result where that is
                // Boolean (that instruction stays)
};

struct CompiledFunction::Instr {
    Op op = Op::Return;
    BinaryOp bop = BinaryOp::Add;
    uint8_t flags = 0;
    int32_t dst = -1, a = -1, b = -1, c = -1;
    int32_t target = -1;
    const BuiltinDef* def = nullptr;
    int32_t argBase = 0, argCount = 0;
    int32_t callee = -1;
    // Compare, CompareJump: bit c + 1 set where the ordering c (-1, 0, 1) satisfies bop.
    uint8_t truths = 0;
    const Expr* node = nullptr;  // Effect, HostGet: the target or member of the statement
    int32_t statement = 0;       // Subs: the Sub's own statement this is of (where the general
                                 // path may take over)
};

namespace internal {

// What the code's slots may hold: no objects, arrays or error values (an omitted argument). The
// code's conditions rely on that (compiled_function_builder.cpp, jumpable).
inline bool takenBySlots(const Value& v) {
    return !v.isObject() && !v.isArray() && v.type() != VarType::Error;
}

// A call of compiled code running, for its extent: the code is never entered twice at once.
struct Running {
    explicit Running(bool& active) : m_active(active) { m_active = true; }
    ~Running() { m_active = false; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    bool& m_active;
};

}  // namespace internal

[[gnu::always_inline]] inline bool CompiledFunction::mayStart(std::span<const Value* const> args) const {
    if (m_active || args.size() != m_paramCount) return false;
    for (const Value* a : args)
        if (!internal::takenBySlots(*a)) return false;
    // Where the general path would run out of stack (error 28), it is left to say so.
    return !Interpreter::stackLow();
}

inline void CompiledFunction::loadArguments(std::span<const Value* const> args) {
    for (int32_t i = 0; i < m_ownSlots; ++i) {
        Value& v = m_slots[static_cast<size_t>(i)];
        if (v.mutableString().capacity() > kLongText) v.mutableString() = std::u16string();
        v.setScalar(VarType::Empty, 0);
    }
    for (size_t i = 0; i < args.size(); ++i) {
        m_slots[i + 1] = *args[i];
        noteText(m_slots[i + 1]);
    }
}

inline size_t CompiledFunction::argumentsOf(const Instr& x, const Value** argv) const {
    const size_t n = static_cast<size_t>(x.argCount);
    for (size_t i = 0; i < n; ++i)
        argv[i] = &m_slots[static_cast<size_t>(m_argSlots[static_cast<size_t>(x.argBase) + i])];
    return n;
}

namespace internal {

// Op::CharLoop: the most kinds of pass such a loop has, and the characters (those below) whose
// kind its table gives directly.
constexpr int32_t kCharLoopKinds = 8;
constexpr int32_t kCharLoopAscii = 128;

// Integer or Long: the whole numbers the code computes with itself.
inline bool isWhole(const Value& v) {
    return v.type() == VarType::Integer || v.type() == VarType::Long;
}

}  // namespace internal

}  // namespace vbs
