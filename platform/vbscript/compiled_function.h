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

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/vbscript/ast.h"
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
    // A text this long may have gone into a slot; its room is given back when the call ends.
    void noteText(const Value& v) { m_longTexts = m_longTexts || v.asString().size() > kLongText; }
    void releaseLongTexts();
    bool callBuiltin(Interpreter& in, const Instr& x);
    bool callFunction(Interpreter& in, const Instr& x);
    // run() through the Function's table of earlier results (result_cache.h), shared with the
    // calls from other code.
    bool runThroughTable(Interpreter& in, std::span<const Value* const> args, Value& result);

    const Procedure* m_proc = nullptr;  // null for an expression
    size_t m_paramCount = 0;
    int32_t m_callChain = 0;
    std::vector<int32_t> m_inputs;  // expressions: the procedure slots read
    std::vector<Instr> m_code;
    std::vector<Value> m_slots;       // procedure slots, then literals, then intermediates
    std::vector<int32_t> m_argSlots;  // argument slots of calls, by Instr::argBase
    // A call of another compiled Function and the last arguments and result seen there: the
    // same arguments give the same result (a date's year, a record's fixed code).
    struct CallSite {
        std::shared_ptr<CompiledFunction> code;
        std::vector<Value> lastArgs;
        Value lastResult;
        const Locale* lastLocale = nullptr;  // null: nothing kept
        uint32_t lookups = 0, hits = 0;
        bool remembering = true;  // off once a round of lookups nearly all missed
    };
    std::vector<CallSite> m_callees;  // by Instr::callee
    int32_t m_ownSlots = 0;           // the procedure's slots (result, params, locals)
    bool m_longTexts = false;         // see noteText
    bool m_active = false;            // a call is running (never nested: no recursion)
    uint64_t m_runs = 0;
    uint64_t m_gaveUp = 0;
};

}  // namespace vbs
