// A pure script Function (purity.h) translated into a linear code over slots of Values: the
// procedure's own slots, its literals and one slot per intermediate result, with direct jumps
// for If, loops and Exit. A call runs the code without frames, argument vectors or tree walks;
// the slots and their text buffers stay with the function for the next call.
//
// Such a Function changes nothing outside its own slots, so the code may give up at any point
// it does not take (an error, an unexpected subtype, a call that raises): the caller then runs
// the same call the general way from the start, which gives the same result or the same error.
// Everything subtle (number to text, Double arithmetic, mixed comparisons) is left to the
// value functions the general path uses as well.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/vbscript/ast.h"
#include "platform/vbscript/compiled_sub.h"
#include "platform/vbscript/errors.h"
#include "platform/vbscript/value.h"

namespace vbs {

class Interpreter;
class GlobalTable;
struct Locale;

class CompiledFunction {
public:
    CompiledFunction();
    ~CompiledFunction();
    CompiledFunction(const CompiledFunction&) = delete;
    CompiledFunction& operator=(const CompiledFunction&) = delete;

    // Finds the code of a script Function called from a compiled one (null: it has none).
    using Resolver = std::shared_ptr<CompiledFunction> (*)(Interpreter& in, const Procedure& p);

    // The code of pure p, or null where p uses something the code does not take.
    static std::shared_ptr<CompiledFunction> compile(const Procedure& p, const GlobalTable& globals,
                                                     Interpreter& in, Resolver resolve);

    // The code of a Sub outside classes (compiled_sub.h), or null.
    static std::shared_ptr<CompiledFunction> compileSub(const Procedure& p,
                                                        const GlobalTable& globals, Interpreter& in,
                                                        Resolver resolve);
    // Runs a Sub's call up to its end or to where the general path is to take over; its effects
    // are made by then. Throws the errors of its effects and host reads as the general path does.
    void runSub(Interpreter& in, std::span<const Value* const> args, SubRun& out);
    // A slot as the code left it (the Sub's own slots, for the general path taking over).
    const Value& slot(int32_t i) const { return m_slots[static_cast<size_t>(i)]; }

    // The code of an expression of other code that is pure (as a pure Function's body would be)
    // and calls a script Function, run as a Function of the local variables it reads (inputs());
    // null where it is not such an expression.
    static std::shared_ptr<CompiledFunction> compile(const Expr& e, const GlobalTable& globals,
                                                     Interpreter& in, Resolver resolve);
    // The procedure slots an expression's code takes as its arguments, in order.
    const std::vector<int32_t>& inputs() const { return m_inputs; }
    // The longest chain of procedure calls an expression's code makes (purity.h's chain).
    int32_t callChain() const { return m_callChain; }

    // Runs a call with these arguments and puts its result into result; false when the code
    // gave up (always for objects, arrays and error values among them), with result untouched.
    bool run(Interpreter& in, std::span<const Value* const> args, Value& result);

    // Whether calls should still come here: code that gives up on most calls only costs time.
    bool worthRunning() const { return m_gaveUp < kTrialCalls || m_gaveUp * 4 < m_runs; }

    uint64_t runs() const { return m_runs; }      // calls finished by the code
    uint64_t gaveUp() const { return m_gaveUp; }  // calls left to the general path

    enum class Op : uint8_t;
    struct Instr;

private:
    static constexpr uint64_t kTrialCalls = 64;
    static constexpr size_t kLongText = 4096;  // longest text whose room a slot keeps between calls
    class Builder;

    bool execute(Interpreter& in);
    // Empties the code's own slots (keeping the room of short texts) and copies the arguments in
    // (internal/compiled_code.h, inline: every call runs it).
    void loadArguments(std::span<const Value* const> args);
    // Whether a call with these arguments may start here, as run and runSub ask first
    // (internal/compiled_code.h, inline).
    bool mayStart(std::span<const Value* const> args) const;
    // The slots holding the arguments of call x, into argv (room for 8); their count
    // (internal/compiled_code.h).
    size_t argumentsOf(const Instr& x, const Value** argv) const;
    // Runs f, a call out of the code (the host, the general path); an error it raises is kept
    // for runSub with line where it has none, and gives false.
    template <class F>
    bool keepingErrors(int line, F&& f);
    // Subs (compiled_sub.cpp).
    bool hostGet(Interpreter& in, const Instr& x);
    void keepEffect(const Instr& x);
    bool readGlobal(const Instr& x);
    bool callSub(Interpreter& in, const Instr& x);
    // Makes the effects kept aside, in their order; an error is kept for runSub (false).
    bool flush(Interpreter& in) { return m_effectCount == 0 || flushKept(in); }
    bool flushKept(Interpreter& in);
    // A text this long may have gone into a slot; its room is given back when the call ends.
    void noteText(const Value& v) { m_longTexts = m_longTexts || v.asString().size() > kLongText; }
    void releaseLongTexts();
    bool callBuiltin(Interpreter& in, const Instr& x);
    // The call of a library function taking its arguments as values of its own (m_builtinArgs).
    Value callBuiltinFn(Interpreter& in, const Instr& x, size_t n);
    bool callFunction(Interpreter& in, const Instr& x);
    // run() through the Function's table of earlier results (result_cache.h), shared with the
    // calls from other code; entry: where the result is kept there, or ResultCache::kNoEntry.
    bool runThroughTable(Interpreter& in, std::span<const Value* const> args, Value& result,
                         size_t& entry);

    const Procedure* m_proc = nullptr;  // null for an expression
    size_t m_paramCount = 0;
    int32_t m_callChain = 0;
    std::vector<int32_t> m_inputs;  // expressions: the procedure slots read
    std::vector<Instr> m_code;
    std::vector<Value> m_slots;       // procedure slots, then literals, then intermediates
    std::vector<int32_t> m_argSlots;  // argument slots of calls, by Instr::argBase
    // A call of another compiled Function and where the callee's table keeps the result of its
    // last call: the same arguments give the same result (a date's year, a record's fixed code).
    struct CallSite {
        std::shared_ptr<CompiledFunction> code;
        size_t entry = SIZE_MAX;  // ResultCache::kNoEntry: none
        uint32_t lookups = 0, hits = 0;
        bool remembering = true;  // off once a round of lookups nearly all missed
    };
    std::vector<CallSite> m_callees;  // by Instr::callee
    std::array<Value, 8> m_builtinArgs;  // the arguments of callBuiltinFn
    int32_t m_ownSlots = 0;           // the procedure's slots (result, params, locals)
    bool m_longTexts = false;         // see noteText
    bool m_active = false;            // a call is running (never nested: no recursion)
    uint64_t m_runs = 0;
    uint64_t m_gaveUp = 0;

    // Subs: global variables read or set, each through a slot of its own taken up again after
    // anything outside ran (epoch); the effects kept aside; how the run ended.
    struct Shadow {
        int32_t global = -1;
        int32_t slot = -1;
        uint64_t epoch = 0;
    };
    struct Effect {
        const Expr* target = nullptr;
        Value value;
        int line = 0;
    };
    const GlobalTable* m_globalTable = nullptr;
    std::vector<Shadow> m_shadows;
    std::vector<Effect> m_effects;
    size_t m_effectCount = 0;
    uint64_t m_epoch = 0;
    int32_t m_statement = 0;
    size_t m_puts = 0;      // member assignments among the effects kept
    bool m_raised = false;  // m_error is to be thrown
    bool m_outOfMemory = false;
    ScriptException m_error;
    bool m_pending = false;  // a host read gave a value the code does not take (m_pendingValue)
    Value m_pendingValue;
    int32_t m_pendingSlot = -1;
    const Expr* m_replayNode = nullptr;  // the current statement's first read, and its value
    Value m_replayValue;
    int32_t m_replaySlot = -1;  // where the value is while the code runs, -1: in m_replayValue
};

template <class F>
bool CompiledFunction::keepingErrors(int line, F&& f) {
    try {
        f();
        return true;
    } catch (ScriptException& e) {
        if (e.line == 0) e.line = line;
        m_error = std::move(e);
        m_raised = true;
    } catch (const std::bad_alloc&) {
        m_outOfMemory = true;
    }
    return false;
}

}  // namespace vbs
