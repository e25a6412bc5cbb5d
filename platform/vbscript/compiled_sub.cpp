// Running compiled Subs (compiled_sub.h): effects kept aside and made in order.
#include "platform/vbscript/compiled_sub.h"

#include <new>
#include <stdexcept>

#include "platform/vbscript/compiled_function.h"
#include "platform/vbscript/internal/compiled_code.h"
#include "platform/vbscript/interpreter.h"

namespace vbs {

using internal::takenBySlots;

void CompiledFunction::runSub(Interpreter& in, std::span<const Value* const> args, SubRun& out) {
    out.end = SubRun::End::Declined;
    out.pending = false;
    if (!mayStart(args)) return;
    in.tick();  // as every call does
    const internal::Running running(m_active);
    loadArguments(args);
    m_effectCount = 0;
    ++m_epoch;  // every global is read afresh
    m_statement = 0;
    m_raised = m_outOfMemory = m_pending = false;
    m_replayNode = nullptr;
    bool finished = false;
    try {
        finished = execute(in);
    } catch (ScriptException& e) {
        if (e.fatal) {
            // The time limit: what the statements before did stays done.
            flush(in);
            releaseLongTexts();
            throw;
        }
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    if (!finished && m_replayNode && m_replaySlot >= 0)
        m_replayValue = m_slots[static_cast<size_t>(m_replaySlot)];
    if (!m_raised && !m_outOfMemory) flush(in);
    // Where the general path takes over, it takes the locals from the slots: their texts stay
    // until the next call.
    if (finished || m_raised || m_outOfMemory) releaseLongTexts();
    if (m_outOfMemory) throw std::bad_alloc();
    if (m_raised) {
        m_raised = false;
        throw m_error;
    }
    if (finished) {
        ++m_runs;
        out.end = SubRun::End::Finished;
        return;
    }
    out.taken = std::make_unique<SubRun::Taken>();
    ++m_gaveUp;
    out.end = SubRun::End::Resume;
    out.statement = m_pending ? m_statement + 1 : m_statement;
    out.pending = m_pending;
    out.replayNode = m_replayNode;
    if (m_replayNode) {
        out.taken->replayValue = std::move(m_replayValue);
        m_replayValue = Value();
        m_replayNode = nullptr;
    }
    if (m_pending) {
        out.taken->pendingValue = std::move(m_pendingValue);
        out.pendingSlot = m_pendingSlot;
        m_pendingValue = Value();
    }
}

bool CompiledFunction::flushKept(Interpreter& in) {
    const size_t n = m_effectCount;
    m_effectCount = 0;
    m_puts = 0;
    for (size_t i = 0; i < n; ++i) {
        Effect& e = m_effects[i];
        if (!keepingErrors(e.line, [&] { in.compiledAssign(*e.target, std::move(e.value)); })) return false;
    }
    return true;
}

void CompiledFunction::keepEffect(const Instr& x) {
    if (m_effectCount == m_effects.size()) m_effects.emplace_back();
    Effect& e = m_effects[m_effectCount];
    e.target = x.node;
    e.value = m_slots[static_cast<size_t>(x.a)];
    e.line = x.c;
    ++m_effectCount;
    if (x.b < 0) {
        ++m_puts;
        return;
    }
    Shadow& sh = m_shadows[static_cast<size_t>(x.b)];
    m_slots[static_cast<size_t>(sh.slot)] = m_slots[static_cast<size_t>(x.a)];
    sh.epoch = m_epoch;
}

bool CompiledFunction::readGlobal(const Instr& x) {
    Shadow& sh = m_shadows[static_cast<size_t>(x.b)];
    if (sh.epoch == m_epoch) return true;
    // A member assignment kept aside could change the variable (a host calling back).
    if (m_puts > 0) return false;
    const GlobalSymbol& g = m_globalTable->at(sh.global);
    if (g.kind != SymbolKind::Variable || !takenBySlots(g.value)) return false;
    m_slots[static_cast<size_t>(sh.slot)] = g.value;
    noteText(m_slots[static_cast<size_t>(sh.slot)]);
    sh.epoch = m_epoch;
    return true;
}

bool CompiledFunction::callSub(Interpreter& in, const Instr& x) {
    const Value* argv[8];
    const size_t n = argumentsOf(x, argv);
    if (!in.isSubNow(static_cast<const NameExpr&>(*x.node))) return false;
    if (!flush(in)) return false;
    ++m_epoch;  // the callee may have set any global
    return keepingErrors(x.c, [&] {
        in.compiledCallSub(static_cast<const NameExpr&>(*x.node), std::span<const Value* const>(argv, n));
    });
}

bool CompiledFunction::hostGet(Interpreter& in, const Instr& x) {
    if (!flush(in)) return false;
    ++m_epoch;  // the host may have changed any global
    Value& v = m_slots[static_cast<size_t>(x.dst)];
    if (!keepingErrors(x.c, [&] { in.compiledGetInto(static_cast<const MemberExpr&>(*x.node), v); })) return false;
    if (x.flags & 1) {
        // Read first in its statement: the general path takes it over from here.
        m_replayNode = x.node;
        m_replaySlot = -1;
        if (!takenBySlots(v)) {
            m_replayValue = std::move(v);
            v = Value();
            return false;
        }
        m_replaySlot = x.dst;  // a slot of its own, only read for the rest of the statement
    }
    if (!takenBySlots(v)) {
        m_pending = true;
        m_pendingValue = std::move(v);
        v = Value();
        m_pendingSlot = x.dst;
        return false;
    }
    noteText(v);
    return true;
}

}  // namespace vbs
