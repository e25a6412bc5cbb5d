// Translation of pure Functions and conditions into compiled code (compiled_function.h).
#include <algorithm>
#include <utility>

#include "platform/vbscript/compiled_function.h"
#include "platform/vbscript/compiler.h"
#include "platform/vbscript/internal/compiled_code.h"
#include "platform/vbscript/interpreter.h"
#include "platform/vbscript/purity.h"
#include "platform/vbscript/quick_eval.h"

namespace vbs {

using internal::isWhole;

// ---------------------------------------------------------------------------
// Translation
// ---------------------------------------------------------------------------

class CompiledFunction::Builder {
public:
    Builder(CompiledFunction& out, const GlobalTable& globals, Interpreter& in, Resolver resolve)
        : m_out(out), m_globals(globals), m_in(in), m_resolve(resolve) {}

    bool build(const Procedure& p) {
        m_out.m_proc = &p;
        m_out.m_paramCount = p.params.size();
        m_out.m_ownSlots = p.slotCount;
        m_out.m_slots.resize(static_cast<size_t>(p.slotCount));
        m_temp.assign(static_cast<size_t>(p.slotCount), false);
        m_literal.assign(m_temp.size(), false);
        if (!block(p.body)) return false;
        patch(m_functionExits);
        emit({.op = Op::Return});
        return true;
    }

    // A Sub as code whose effects outside its slots (compiled_sub.h) are kept aside: each of its
    // own statements is a point the general path may take over at.
    bool buildSub(const Procedure& p) {
        m_sub = true;
        m_out.m_proc = &p;
        m_out.m_paramCount = p.params.size();
        m_out.m_ownSlots = p.slotCount;
        m_out.m_slots.resize(static_cast<size_t>(p.slotCount));
        m_temp.assign(static_cast<size_t>(p.slotCount), false);
        m_literal.assign(m_temp.size(), false);
        m_procs.push_back({&p, 0});
        m_subExits.emplace_back();
        for (size_t k = 0; k < p.body.size(); ++k) {
            m_statementIndex = static_cast<int32_t>(k);
            m_statementStart = pc();
            m_statementLine = p.body[k]->line;
            m_effect = false;
            m_top = true;
            if (!statement(*p.body[k]) || m_failed) return false;
        }
        patch(m_subExits.back());
        emit({.op = Op::Return});
        return !m_failed;
    }

    // An expression of other code as a Function of the local variables it reads (in the order
    // of inputs), its value the result; only where it calls a script Function.
    bool build(const Expr& e) {
        m_expression = true;
        m_map.clear();
        if (!collectLocals(e)) return false;
        m_out.m_paramCount = m_out.m_inputs.size();
        m_out.m_ownSlots = static_cast<int32_t>(m_out.m_inputs.size()) + 1;
        m_out.m_slots.resize(static_cast<size_t>(m_out.m_ownSlots));
        m_temp.assign(m_out.m_slots.size(), false);
        m_literal.assign(m_temp.size(), false);
        const int32_t r = expr(e, 0);
        if (r < 0 || m_scriptCalls == 0) return false;
        move(0, r);
        emit({.op = Op::Return});
        return true;
    }

    // New code made by translate (one of the build functions above) and fused; null where the
    // translation fails. A Sub's code reads and sets globals through the table.
    template <class F>
    static std::shared_ptr<CompiledFunction> made(const GlobalTable& globals, Interpreter& in,
                                                  Resolver resolve, bool sub, F&& translate) {
        auto f = std::make_shared<CompiledFunction>();
        if (sub) f->m_globalTable = &globals;
        Builder b(*f, globals, in, resolve);
        if (!translate(b)) return nullptr;
        b.fuse();
        return f;
    }

    // A character taken and compared at once (the digit loop), And or Or of a condition and its
    // jump, a comparison, Not or call and the And or Or of it, Not and its jump, a call and the
    // Not of it: one dispatch less each.
    void fuse() {
        std::vector<Instr>& code = m_out.m_code;
        auto andOr = [](const Instr& x) { return x.bop == BinaryOp::And || x.bop == BinaryOp::Or; };
        for (size_t i = 0; i + 1 < code.size(); ++i) {
            const Instr& y = code[i + 1];
            if (code[i].op == Op::Char && y.op == Op::CharJump && y.a == code[i].dst)
                code[i].op = Op::CharTest;
            const bool jump = y.op == Op::JumpIfFalse || y.op == Op::JumpIfTrue;
            if (code[i].op == Op::Logic && jump && y.a == code[i].dst && andOr(code[i]))
                code[i].op = Op::LogicJump;
            if (code[i].op == Op::Not && jump && y.a == code[i].dst) code[i].op = Op::NotJump;
        }
        // After the pass above: the Logic read may have become a LogicJump.
        for (size_t i = 0; i + 1 < code.size(); ++i) {
            const Instr& y = code[i + 1];
            const bool logic = (y.op == Op::Logic || y.op == Op::LogicJump) && andOr(y);
            const bool reads = y.a == code[i].dst || y.b == code[i].dst;
            if (code[i].op == Op::Compare && logic && reads) code[i].op = Op::CompareLogic;
            if (code[i].op == Op::Not && logic && reads) code[i].op = Op::NotLogic;
        }
        // After the passes above: the Logic or Not read may have become a fused one.
        for (size_t i = 0; i + 1 < code.size(); ++i) {
            const Instr& y = code[i + 1];
            if (code[i].op != Op::Call) continue;
            const bool logic = (y.op == Op::Logic || y.op == Op::LogicJump) && andOr(y);
            const bool negation = y.op == Op::Not || y.op == Op::NotLogic || y.op == Op::NotJump;
            if (logic && (y.a == code[i].dst || y.b == code[i].dst)) code[i].op = Op::CallLogic;
            if (negation && y.a == code[i].dst) code[i].op = Op::CallNot;
        }
        takeTextsAtOnce();
    }

    // A text cut or trimmed into an intermediate read by nothing but the CLng, CDbl or
    // comparison right after it goes there without its copy (Op::TextTaken); a length read by
    // nothing but the comparison, Add or Sub after it likewise (Op::LenTaken).
    void takeTextsAtOnce() {
        std::vector<Instr>& code = m_out.m_code;
        std::vector<int32_t> uses(m_out.m_slots.size(), 0);
        auto use = [&](int32_t slot) {
            if (slot >= 0 && static_cast<size_t>(slot) < uses.size())
                ++uses[static_cast<size_t>(slot)];
        };
        for (const Instr& x : code) {
            use(x.dst);
            use(x.a);
            // Not slots: a count of slots, a shadow's index, a character, a line.
            if (x.op != Op::Clear && x.op != Op::GlobalRead && x.op != Op::Effect) use(x.b);
            if (x.op != Op::CharJump && x.op != Op::StripLeading && x.op != Op::Effect &&
                x.op != Op::HostGet && x.op != Op::CallSub)
                use(x.c);
        }
        for (const int32_t slot : m_out.m_argSlots) use(slot);
        for (size_t i = 0; i + 1 < code.size(); ++i) {
            Instr& x = code[i];
            const Instr& y = code[i + 1];
            const bool text = x.op == Op::Left || x.op == Op::Right || x.op == Op::Mid ||
                              x.op == Op::Char || x.op == Op::Trim || x.op == Op::LTrim ||
                              x.op == Op::RTrim;
            if ((!text && x.op != Op::Len) || x.dst < 0 || !m_temp[static_cast<size_t>(x.dst)])
                continue;
            const int32_t t = x.dst;
            // Its own write, the reader's operand, and a built-in's argument slot for the
            // library's way.
            int32_t expected = 0;
            if (text && (y.op == Op::CLng || y.op == Op::CDbl) && y.a == t && y.argCount == 1)
                expected = 3;
            const bool compare =
                y.op == Op::Compare || y.op == Op::CompareLogic || y.op == Op::CompareJump;
            const bool sum = !text && (y.op == Op::Add || y.op == Op::Sub);
            if ((compare || sum) && (y.a == t) != (y.b == t)) expected = 2;
            if (expected > 0 && uses[static_cast<size_t>(t)] == expected) {
                x.truths = static_cast<uint8_t>(x.op);
                x.op = text ? Op::TextTaken : Op::LenTaken;
            }
        }
    }

private:
    // Gives each local variable e reads a slot after the result's.
    bool collectLocals(const Expr& e) {
        switch (e.kind) {
            case ExprKind::Literal:
                return true;
            case ExprKind::Name: {
                auto& n = static_cast<const NameExpr&>(e);
                if (n.binding != NameBinding::Local) return n.binding == NameBinding::Constant;
                const size_t slot = static_cast<size_t>(n.slot);
                if (m_map.size() <= slot) m_map.resize(slot + 1, -1);
                if (m_map[slot] < 0) {
                    m_out.m_inputs.push_back(n.slot);
                    m_map[slot] = static_cast<int32_t>(m_out.m_inputs.size());
                }
                return true;
            }
            case ExprKind::Unary:
                return collectLocals(*static_cast<const UnaryExpr&>(e).operand);
            case ExprKind::Binary: {
                auto& b = static_cast<const BinaryExpr&>(e);
                return collectLocals(*b.left) && collectLocals(*b.right);
            }
            case ExprKind::Call: {
                auto& c = static_cast<const CallExpr&>(e);
                for (auto& a : c.args)
                    if (!a || !collectLocals(*a)) return false;
                return c.callee->kind == ExprKind::Name;
            }
            default:
                return false;
        }
    }

    // The slot of a procedure slot: itself in a Function, its input's in an expression.
    int32_t mapped(int32_t slot) const {
        if (m_sub || !m_procs.empty()) return subSlot(slot);
        if (!m_expression) return slot;
        return static_cast<size_t>(slot) < m_map.size() ? m_map[static_cast<size_t>(slot)] : -1;
    }

    int32_t pc() const { return static_cast<int32_t>(m_out.m_code.size()); }
    int32_t emit(const Instr& x) {
        // In a Sub, nothing may give up between an effect and the end of its statement: the
        // general path takes over at a statement's start only.
        if (m_sub && m_effect && !cannotGiveUp(x.op)) m_failed = true;
        m_out.m_code.push_back(x);
        m_out.m_code.back().statement = m_statementIndex;
        return pc() - 1;
    }
    void patch(std::vector<int32_t>& jumps) {
        for (int32_t j : jumps) m_out.m_code[static_cast<size_t>(j)].target = pc();
        jumps.clear();
    }

    int32_t newSlot(Value v, bool temp, bool literal = false) {
        m_out.m_slots.push_back(std::move(v));
        m_temp.push_back(temp);
        m_literal.push_back(literal);
        return static_cast<int32_t>(m_out.m_slots.size()) - 1;
    }
    int32_t temp() { return newSlot(Value(), true); }
    int32_t constant(const Value& v) {
        if (v.isObject() || v.isArray()) return -1;
        return newSlot(v, false, true);
    }

    // ---- statements ----

    bool block(const Block& b) {
        const bool top = m_top;
        m_top = false;
        for (auto& s : b)
            if (!statement(*s)) return false;
        m_top = top;
        return true;
    }

    bool statement(const Stmt& s) {
        switch (s.kind) {
            case StmtKind::Assign:
                return assignment(static_cast<const AssignStmt&>(s));
            case StmtKind::Call: {
                const Expr& e = *static_cast<const CallStmt&>(s).call;
                static const std::vector<ExprPtr> kNone;
                if (m_sub && e.kind == ExprKind::Name && isSubName(static_cast<const NameExpr&>(e)))
                    return subStatement(static_cast<const NameExpr&>(e), kNone, s.line);
                if (m_sub && e.kind == ExprKind::Call) {
                    auto& c = static_cast<const CallExpr&>(e);
                    if (c.callee->kind == ExprKind::Name &&
                        isSubName(static_cast<const NameExpr&>(*c.callee)))
                        return subStatement(static_cast<const NameExpr&>(*c.callee), c.args,
                                            s.line);
                }
                return e.kind == ExprKind::Call && call(static_cast<const CallExpr&>(e)) >= 0;
            }
            case StmtKind::If:
                return ifStatement(static_cast<const IfStmt&>(s));
            case StmtKind::For:
                return loopWithoutEffects([&] { return forLoop(static_cast<const ForStmt&>(s)); });
            case StmtKind::Do:
                return loopWithoutEffects([&] { return doLoop(static_cast<const DoStmt&>(s)); });
            case StmtKind::While:
                return loopWithoutEffects(
                    [&] { return whileLoop(static_cast<const WhileStmt&>(s)); });
            case StmtKind::Exit:
                return exit(static_cast<const ExitStmt&>(s));
            case StmtKind::Nop:
                return true;
            default:
                return false;
        }
    }

    int32_t localSlot(const Expr& e) const {
        if (e.kind != ExprKind::Name) return -1;
        auto& n = static_cast<const NameExpr&>(e);
        if (inFunction()) {
            // A ByRef parameter set would be the caller's variable: left to a call.
            const auto& params = m_procs.back().proc->params;
            const bool byRef = n.slot >= 1 && static_cast<size_t>(n.slot) <= params.size() &&
                               !params[static_cast<size_t>(n.slot) - 1].byVal;
            return n.binding == NameBinding::Local && !byRef ? subSlot(n.slot) : -1;
        }
        if (m_sub)
            return n.binding == NameBinding::Local && !isParameter(n.slot) ? subSlot(n.slot) : -1;
        return n.binding == NameBinding::Local && !m_expression ? n.slot : -1;
    }

    void move(int32_t dst, int32_t src) {
        if (dst == src) return;
        emit({.op = m_temp[static_cast<size_t>(src)] ? Op::Take : Op::Copy, .dst = dst, .a = src});
    }

    bool assignment(const AssignStmt& a) {
        if (m_sub && !a.isSet) {
            if (a.target->kind == ExprKind::Member) return hostPut(a);
            if (globalShadow(*a.target) >= 0) return globalWrite(a);
            if (a.value->kind == ExprKind::Member) return hostGet(a);
        }
        const int32_t target = localSlot(*a.target);
        if (a.isSet || target < 0) return false;
        const int32_t v = expr(*a.value, target);
        if (v < 0) return false;
        move(target, v);
        return true;
    }

    bool ifStatement(const IfStmt& s) {
        std::vector<int32_t> ends;
        // Effects of one branch do not precede the conditions and blocks of the others.
        const bool before = m_effect;
        bool after = before;
        for (size_t k = 0; k < s.conditions.size(); ++k) {
            std::vector<int32_t> skips;
            m_effect = before;
            if (!jumpIf(*s.conditions[k], false, skips) || !block(s.blocks[k])) return false;
            after = after || m_effect;
            m_effect = false;
            if (k + 1 < s.conditions.size() || !s.elseBlock.empty())
                ends.push_back(emit({.op = Op::Jump}));
            patch(skips);
        }
        m_effect = before;
        if (!block(s.elseBlock)) return false;
        m_effect = after || m_effect;
        patch(ends);
        return true;
    }

    bool forLoop(const ForStmt& s) {
        const int32_t var = localSlot(*s.var);
        const int32_t from = expr(*s.from);
        const int32_t to = from < 0 ? -1 : expr(*s.to);
        const int32_t step = to < 0 ? -1 : s.step ? expr(*s.step) : constant(Value::integer(1));
        if (var < 0 || step < 0) return false;
        // The limit and step are taken once, before the body may change what they were read from
        // (an intermediate or a literal no code writes again stands as it is).
        auto fixed = [&](int32_t slot) {
            if (m_temp[static_cast<size_t>(slot)] || m_literal[static_cast<size_t>(slot)])
                return slot;
            const int32_t t = temp();
            emit({.op = Op::Copy, .dst = t, .a = slot});
            return t;
        };
        const int32_t limit = fixed(to);
        const int32_t by = fixed(step);
        emit({.op = Op::ForInit, .dst = var, .a = from, .b = limit, .c = by});
        const int32_t top = emit({.op = Op::ForTest, .dst = var, .b = limit, .c = by});
        m_forExits.emplace_back();
        if (!block(s.body)) return false;
        const int32_t next =
            emit({.op = Op::ForStep, .dst = var, .b = limit, .c = by, .target = top});
        m_out.m_code[static_cast<size_t>(top)].target = pc();
        patch(m_forExits.back());
        m_forExits.pop_back();
        charLoop(top, next, var);
        return true;
    }

    // ---- a loop over the characters of a text, run at once ----

    // What one pass of such a loop does: the locals it sets to literals (the last literal of
    // each, by local) and whether it leaves the loop (Exit For).
    struct Pass {
        bool exits = false;
        std::vector<std::pair<int32_t, int32_t>> sets;  // (local, literal slot)
        bool operator==(const Pass&) const = default;
    };
    static constexpr size_t kMostCharClasses = 32;  // intervals of characters a loop tells apart

    // Runs the body between the loop's Char at top + 1 and its ForStep at step on the character
    // ch; false where the body does something else than jump on the character and set literals.
    bool passOf(int32_t top, int32_t step, int32_t ch, Pass& out) const {
        const std::vector<Instr>& code = m_out.m_code;
        int32_t at = top + 2;
        for (int32_t n = top; n <= step; ++n) {
            if (at == step) break;
            if (at == step + 1) {
                out.exits = true;
                break;
            }
            if (at <= top + 1 || at > step) return false;
            const Instr& x = code[static_cast<size_t>(at++)];
            if (x.op == Op::CharJump) {
                const int c = ch < x.c ? -1 : ch > x.c ? 1 : 0;
                if ((x.truths >> (c + 1)) & 1) at = x.target;
            } else if (x.op == Op::Jump) {
                at = x.target;
            } else {
                auto same = [&](const auto& set) { return set.first == x.dst; };
                const auto it = std::find_if(out.sets.begin(), out.sets.end(), same);
                if (it != out.sets.end())
                    it->second = x.a;
                else
                    out.sets.emplace_back(x.dst, x.a);
            }
        }
        if (at != step && !out.exits) return false;
        std::sort(out.sets.begin(), out.sets.end());
        return true;
    }

    // For i = ... : c = Mid(s, i, 1) followed only by comparisons of c with one character and
    // literals set into locals: a pass depends on the character alone, so the loop becomes a
    // table of character intervals and what a pass does on each (Op::CharLoop at the ForTest,
    // which runs the instructions where it cannot run the loop itself).
    void charLoop(int32_t top, int32_t step, int32_t var) {
        std::vector<Instr>& code = m_out.m_code;
        const Instr& take = code[static_cast<size_t>(top) + 1];
        if (top + 1 >= step || take.op != Op::Char || take.b != var) return;
        const int32_t text = take.a, ch = take.dst;
        if (text == ch || text == var || ch == var || m_literal[static_cast<size_t>(ch)]) return;
        std::vector<int32_t> cuts{0, 0x10000};
        for (int32_t k = top + 2; k < step; ++k) {
            const Instr& x = code[static_cast<size_t>(k)];
            if (x.op == Op::CharJump) {
                if (x.a != ch) return;
                cuts.push_back(x.c);
                cuts.push_back(x.c + 1);
            } else if (x.op == Op::Copy) {
                const auto dst = static_cast<size_t>(x.dst);
                if (!m_literal[static_cast<size_t>(x.a)] || m_literal[dst] || m_temp[dst] ||
                    x.dst == var || x.dst == text || x.dst == ch)
                    return;
            } else if (x.op != Op::Jump) {
                return;
            }
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        std::vector<Pass> passes;
        std::vector<int32_t> bounds, kinds;
        for (size_t k = 0; k + 1 < cuts.size(); ++k) {
            Pass p;
            if (!passOf(top, step, cuts[k], p)) return;
            const auto kind =
                static_cast<int32_t>(std::find(passes.begin(), passes.end(), p) - passes.begin());
            if (static_cast<size_t>(kind) == passes.size()) passes.push_back(std::move(p));
            if (!kinds.empty() && kinds.back() == kind) {
                bounds.back() = cuts[k + 1];
            } else {
                bounds.push_back(cuts[k + 1]);
                kinds.push_back(kind);
            }
        }
        if (passes.size() > static_cast<size_t>(internal::kCharLoopKinds) ||
            bounds.size() > kMostCharClasses)
            return;
        // The table (compiled_code.h, Op::CharLoop) goes with the argument slots.
        std::vector<int32_t> t{ch, static_cast<int32_t>(bounds.size())};
        for (int32_t c = 0, j = 0; c < internal::kCharLoopAscii; ++c) {
            while (c >= bounds[static_cast<size_t>(j)]) ++j;
            t.push_back(kinds[static_cast<size_t>(j)]);
        }
        t.insert(t.end(), bounds.begin(), bounds.end());
        t.insert(t.end(), kinds.begin(), kinds.end());
        t.push_back(static_cast<int32_t>(passes.size()));
        const size_t offsets = t.size();
        t.resize(t.size() + passes.size());
        for (size_t k = 0; k < passes.size(); ++k) {
            t[offsets + k] = static_cast<int32_t>(t.size());
            t.push_back(passes[k].exits ? 1 : 0);
            t.push_back(static_cast<int32_t>(passes[k].sets.size()));
            for (const auto& [local, literal] : passes[k].sets) {
                t.push_back(local);
                t.push_back(literal);
            }
        }
        Instr& x = code[static_cast<size_t>(top)];
        x.op = Op::CharLoop;
        x.a = text;
        x.truths = x.flags = 0;
        for (size_t k = 0; k < passes.size(); ++k) {
            if (passes[k].exits) x.truths = static_cast<uint8_t>(x.truths | (1u << k));
            if (!passes[k].sets.empty()) x.flags = static_cast<uint8_t>(x.flags | (1u << k));
        }
        x.argBase = static_cast<int32_t>(m_out.m_argSlots.size());
        x.argCount = static_cast<int32_t>(t.size());
        m_out.m_argSlots.insert(m_out.m_argSlots.end(), t.begin(), t.end());
    }

    bool doLoop(const DoStmt& s) {
        const int32_t top = emit({.op = Op::Tick});
        std::vector<int32_t> exits;
        if (s.testFirst && s.condition && !jumpIf(*s.condition, s.until, exits)) return false;
        m_doExits.emplace_back();
        if (!block(s.body)) return false;
        if (!s.testFirst && s.condition) {
            std::vector<int32_t> again;
            if (!jumpIf(*s.condition, !s.until, again)) return false;
            for (int32_t j : again) m_out.m_code[static_cast<size_t>(j)].target = top;
        } else {
            emit({.op = Op::Jump, .target = top});
        }
        patch(exits);
        patch(m_doExits.back());
        m_doExits.pop_back();
        leadingLoop(top);
        return true;
    }

    // Do While Len(t) > n And Left(t, 1) = "0": t = Mid(t, 2): Loop, as the code it becomes
    // from top on (the Tick): Len, CompareJump, Char (Left), CharJump, Mid, Jump. The Tick becomes
    // a StripLeading, which drops the characters at once where t is a text.
    void leadingLoop(int32_t top) {
        const std::vector<Instr>& code = m_out.m_code;
        if (pc() != top + 7) return;
        const Instr* x = &code[static_cast<size_t>(top)];
        const Instr &len = x[1], &test = x[2], &left = x[3], &first = x[4], &cut = x[5];
        const int32_t t = len.a, exit = pc();
        auto literal = [&](int32_t slot, int32_t least) {
            const auto k = static_cast<size_t>(slot);
            const Value& v = m_out.m_slots[k];
            return slot >= 0 && m_literal[k] && isWhole(v) && v.asInt() >= least;
        };
        if (len.op != Op::Len || m_temp[static_cast<size_t>(t)] ||
            m_literal[static_cast<size_t>(t)])
            return;
        if (test.op != Op::CompareJump || test.a != len.dst || !literal(test.b, INT32_MIN) ||
            (test.flags & 4) != 0 || test.target != exit)
            return;
        if (left.op != Op::Char || left.a != t || !literal(left.b, 1) ||
            m_out.m_slots[static_cast<size_t>(left.b)].asInt() != 1)
            return;
        if (first.op != Op::CharJump || first.a != left.dst || first.target != exit) return;
        if (cut.op != Op::Mid || cut.a != t || cut.dst != t || cut.c >= 0 || !literal(cut.b, 2) ||
            m_out.m_slots[static_cast<size_t>(cut.b)].asInt() != 2)
            return;
        if (x[6].op != Op::Jump || x[6].target != top) return;
        m_out.m_code[static_cast<size_t>(top)] = {.op = Op::StripLeading,
                                                  .flags = first.truths,
                                                  .a = t,
                                                  .b = test.b,
                                                  .c = first.c,
                                                  .target = exit,
                                                  .truths = test.truths,
                                                  .statement = x->statement};
    }

    bool whileLoop(const WhileStmt& s) {
        const int32_t top = pc();
        std::vector<int32_t> exits;
        if (!jumpIf(*s.condition, false, exits)) return false;
        emit({.op = Op::Tick});
        // An Exit Do or Exit For inside While ... Wend leaves whatever loop encloses the While;
        // not taken here.
        m_doExits.push_back({-1});
        m_forExits.push_back({-1});
        const bool ok = block(s.body);
        m_doExits.pop_back();
        m_forExits.pop_back();
        if (!ok) return false;
        emit({.op = Op::Jump, .target = top});
        patch(exits);
        return true;
    }

    bool exit(const ExitStmt& s) {
        std::vector<std::vector<int32_t>>* loops = nullptr;
        switch (s.what) {
            case ExitKind::Function:
                if (inFunction()) {
                    m_subExits.back().push_back(emit({.op = Op::Jump}));
                    return true;
                }
                if (m_sub) return false;
                m_functionExits.push_back(emit({.op = Op::Jump}));
                return true;
            case ExitKind::Sub:
                if (!m_sub) return false;
                m_subExits.back().push_back(emit({.op = Op::Jump}));
                return true;
            case ExitKind::Do:
                loops = &m_doExits;
                break;
            case ExitKind::For:
                loops = &m_forExits;
                break;
            default:
                return false;
        }
        if (loops->empty() || (!loops->back().empty() && loops->back().front() < 0)) return false;
        loops->back().push_back(emit({.op = Op::Jump}));
        return true;
    }

    // ---- conditions ----

    static uint8_t truthsOf(BinaryOp op) {
        uint8_t t = 0;
        for (int c = -1; c <= 1; ++c)
            if (compared(op, c)) t = static_cast<uint8_t>(t | (1 << (c + 1)));
        return t;
    }

    static bool isComparison(BinaryOp op) { return op >= BinaryOp::Eq && op <= BinaryOp::Ge; }
    // What an operand that raises nothing may be at run time.
    enum class Sort { Any, NoText, Number };

    static const Value* literalOf(const Expr& x) {
        if (x.kind == ExprKind::Literal) return &static_cast<const LiteralExpr&>(x).value;
        if (x.kind == ExprKind::Name &&
            static_cast<const NameExpr&>(x).binding == NameBinding::Constant)
            return &static_cast<const NameExpr&>(x).constant;
        return nullptr;
    }
    static bool isLiteralCount(const Expr& x, int32_t least) {
        const Value* v = literalOf(x);
        return v && isWhole(*v) && v->asInt() >= least;
    }

    // Whether evaluating x can raise nothing, given what the code's slots may hold (no objects,
    // arrays or error values): a local, a literal or constant, or Len, Left, Right, Mid or Trim
    // of such with literal counts; and then what it may give (Number: a number literal, which
    // reads a text beside it as a number and may raise so).
    static bool safeOperand(const Expr& x, Sort& sort) {
        if (const Value* v = literalOf(x)) {
            if (v->isObject() || v->isArray()) return false;
            sort = v->isNumeric() ? Sort::Number : v->isString() ? Sort::Any : Sort::NoText;
            return true;
        }
        if (x.kind == ExprKind::Name) {
            sort = Sort::Any;
            return static_cast<const NameExpr&>(x).binding == NameBinding::Local;
        }
        if (x.kind != ExprKind::Call) return false;
        auto& c = static_cast<const CallExpr&>(x);
        if (c.callee->kind != ExprKind::Name) return false;
        auto& n = static_cast<const NameExpr&>(*c.callee);
        if (n.binding != NameBinding::Builtin || c.args.empty() || !c.args[0]) return false;
        for (auto& a : c.args)
            if (!a) return false;
        Sort inner;
        if (!safeOperand(*c.args[0], inner) || inner == Sort::Number) return false;
        const std::u16string_view name = n.builtin->name;
        const size_t count = c.args.size();
        sort = Sort::Any;
        if (name == u"Len" && count == 1) {
            sort = Sort::NoText;
            return true;
        }
        if ((name == u"Trim" || name == u"LTrim" || name == u"RTrim") && count == 1) return true;
        if ((name == u"Left" || name == u"Right") && count == 2)
            return isLiteralCount(*c.args[1], 0);
        if (name == u"Mid" && (count == 2 || count == 3))
            return isLiteralCount(*c.args[1], 1) && (count == 2 || isLiteralCount(*c.args[2], 0));
        return false;
    }

    // A comparison that raises nothing: safe operands, and no number literal beside what may be
    // a text.
    static bool isSafeComparison(const BinaryExpr& b) {
        Sort l, r;
        if (!safeOperand(*b.left, l) || !safeOperand(*b.right, r)) return false;
        if (l == Sort::Number && r == Sort::Any) return false;
        if (r == Sort::Number && l == Sort::Any) return false;
        return true;
    }

    // Whether a condition is comparisons joined by And and Or, all of whose operands but those of
    // the first raise nothing (isSafeComparison). Comparisons give Boolean or Null, and such a
    // formula is true exactly when it is with every Null taken as False; so it may be decided by
    // jumps that skip what cannot change the outcome.
    static bool jumpable(const Expr& e, bool& first) {
        if (e.kind != ExprKind::Binary) return false;
        auto& b = static_cast<const BinaryExpr&>(e);
        if (isComparison(b.op)) {
            const bool ok = first || isSafeComparison(b);
            first = false;
            return ok;
        }
        if (b.op != BinaryOp::And && b.op != BinaryOp::Or) return false;
        return jumpable(*b.left, first) && jumpable(*b.right, first);
    }

    // Jumps added to jumps go where the condition is true (sense) or not true (!sense).
    bool jumpIf(const Expr& e, bool sense, std::vector<int32_t>& jumps) {
        bool first = true;
        if (jumpable(e, first)) return branch(e, sense, jumps);
        const int32_t c = expr(e);
        if (c < 0) return false;
        jumps.push_back(emit({.op = sense ? Op::JumpIfTrue : Op::JumpIfFalse, .a = c}));
        return true;
    }

    bool branch(const Expr& e, bool sense, std::vector<int32_t>& jumps) {
        auto& b = static_cast<const BinaryExpr&>(e);
        if (isComparison(b.op)) {
            const int32_t l = expr(*b.left);
            const int32_t r = l < 0 ? -1 : expr(*b.right);
            if (r < 0) return false;
            const uint8_t flags = static_cast<uint8_t>(
                (isLiteral(*b.left) ? 1 : 0) | (isLiteral(*b.right) ? 2 : 0) | (sense ? 4 : 0));
            Instr x{.op = Op::CompareJump,
                    .bop = b.op,
                    .flags = flags,
                    .a = l,
                    .b = r,
                    .truths = truthsOf(b.op)};
            // Against one constant character (c < "0"): the character is kept in the instruction.
            const Value& right = m_out.m_slots[static_cast<size_t>(r)];
            if (!m_temp[static_cast<size_t>(r)] && r >= m_out.m_ownSlots && right.isString() &&
                right.asString().size() == 1) {
                x.flags |= 8;
                x.c = right.asString()[0];
                x.op = Op::CharJump;
                if (!sense) x.truths = static_cast<uint8_t>(~x.truths & 7);
            }
            jumps.push_back(emit(x));
            return true;
        }
        // And: not true when either side is not; Or: true when either side is.
        const bool conjunction = b.op == BinaryOp::And;
        if (conjunction != sense)
            return branch(*b.left, sense, jumps) && branch(*b.right, sense, jumps);
        std::vector<int32_t> decided;
        if (!branch(*b.left, !sense, decided) || !branch(*b.right, sense, jumps)) return false;
        patch(decided);
        return true;
    }

    // ---- expressions: each gives the slot its value is in, or -1 where it is not taken ----

    // hint: a slot the result may go straight into (the target of an assignment), or -1.
    int32_t expr(const Expr& e, int32_t hint = -1) {
        switch (e.kind) {
            case ExprKind::Literal:
                return constant(static_cast<const LiteralExpr&>(e).value);
            case ExprKind::Name: {
                auto& n = static_cast<const NameExpr&>(e);
                if (n.binding == NameBinding::Local) return mapped(n.slot);
                if (n.binding == NameBinding::Constant) return constant(n.constant);
                if (m_sub) return globalRead(n);
                return -1;
            }
            case ExprKind::Unary: {
                auto& u = static_cast<const UnaryExpr&>(e);
                // Parentheses: the value itself, straight into the hint as well.
                if (u.op == UnaryOp::Plus) return expr(*u.operand, hint);
                const int32_t a = expr(*u.operand);
                if (a < 0) return a;
                const int32_t d = hint >= 0 ? hint : temp();
                emit({.op = u.op == UnaryOp::Not ? Op::Not : Op::Neg, .dst = d, .a = a});
                return d;
            }
            case ExprKind::Binary:
                return binary(static_cast<const BinaryExpr&>(e), hint);
            case ExprKind::Call:
                return call(static_cast<const CallExpr&>(e), hint);
            case ExprKind::Member:
                return m_sub ? firstRead(e) : -1;
            default:
                return -1;
        }
    }

    static bool isLiteral(const Expr& x) {
        return x.kind == ExprKind::Literal ||
               (x.kind == ExprKind::Name &&
                static_cast<const NameExpr&>(x).binding == NameBinding::Constant);
    }

    int32_t binary(const BinaryExpr& b, int32_t hint) {
        if (b.op == BinaryOp::Is) return -1;
        const int32_t l = expr(*b.left);
        const int32_t r = l < 0 ? -1 : expr(*b.right);
        if (r < 0) return -1;
        // A text joined in place would be overwritten by its left side before it is read.
        if (b.op == BinaryOp::Concat && hint == r && r != l) hint = -1;
        Instr x{.bop = b.op, .dst = hint >= 0 ? hint : temp(), .a = l, .b = r};
        switch (b.op) {
            case BinaryOp::Eq:
            case BinaryOp::Ne:
            case BinaryOp::Lt:
            case BinaryOp::Gt:
            case BinaryOp::Le:
            case BinaryOp::Ge:
                x.op = Op::Compare;
                x.truths = truthsOf(b.op);
                x.flags = static_cast<uint8_t>((isLiteral(*b.left) ? 1 : 0) |
                                               (isLiteral(*b.right) ? 2 : 0));
                break;
            case BinaryOp::Concat:
                x.op = Op::Concat;
                break;
            case BinaryOp::Add:
                x.op = Op::Add;
                break;
            case BinaryOp::Sub:
                x.op = Op::Sub;
                break;
            case BinaryOp::And:
            case BinaryOp::Or:
            case BinaryOp::Xor:
            case BinaryOp::Eqv:
            case BinaryOp::Imp:
                x.op = Op::Logic;
                break;
            default:
                x.op = Op::Binary;
                break;
        }
        emit(x);
        return x.dst;
    }

    static bool isOne(const Expr& e) {
        if (e.kind != ExprKind::Literal) return false;
        const Value& v = static_cast<const LiteralExpr&>(e).value;
        return isWhole(v) && v.asInt() == 1;
    }

    static Op stringOp(const BuiltinDef& def, size_t n) {
        const std::u16string_view name = def.name;
        if (name == u"Len" && n == 1) return Op::Len;
        if (name == u"Left" && n == 2) return Op::Left;
        if (name == u"Right" && n == 2) return Op::Right;
        if (name == u"Mid") return Op::Mid;
        if (name == u"Trim" && n == 1) return Op::Trim;
        if (name == u"LTrim" && n == 1) return Op::LTrim;
        if (name == u"RTrim" && n == 1) return Op::RTrim;
        if (name == u"CLng" && n == 1) return Op::CLng;
        if (name == u"CDbl" && n == 1) return Op::CDbl;
        return Op::Builtin;
    }

    int32_t call(const CallExpr& c, int32_t hint = -1) {
        if (c.callee->kind != ExprKind::Name || c.args.size() > kMostArguments) return -1;
        auto& n = static_cast<const NameExpr&>(*c.callee);
        std::vector<int32_t> args;
        for (auto& a : c.args) {
            const int32_t s = a ? expr(*a) : -1;
            if (s < 0) return -1;  // omitted arguments are left to the general path
            args.push_back(s);
        }
        Instr x{.dst = hint >= 0 ? hint : temp(),
                .argBase = static_cast<int32_t>(m_out.m_argSlots.size()),
                .argCount = static_cast<int32_t>(args.size())};
        const size_t count = args.size();
        if (n.binding == NameBinding::Builtin) {
            const BuiltinDef& def = *n.builtin;
            // A Function's built-ins are pure already (purity.h); an expression's are checked here.
            if ((m_expression || m_sub) && !isPureBuiltin(def)) return -1;
            if (static_cast<int>(count) < def.minArgs ||
                (def.maxArgs >= 0 && static_cast<int>(count) > def.maxArgs))
                return -1;
            x.op = stringOp(def, count);
            if (x.op == Op::Mid && count == 3 && isOne(*c.args[2])) x.op = Op::Char;
            // Left(t, 1) is the character at 1, its count the position (the library's Left
            // where it is no text).
            if (x.op == Op::Left && isOne(*c.args[1])) x.op = Op::Char;
            x.def = &def;
            x.a = count > 0 ? args[0] : -1;
            x.b = count > 1 ? args[1] : -1;
            x.c = count > 2 ? args[2] : -1;
        } else if (n.binding == NameBinding::Global) {
            const GlobalSymbol& g = m_globals.at(n.slot);
            if (g.kind != SymbolKind::Procedure || !g.proc || g.proc->params.size() != count ||
                g.proc->kind != ProcKind::Function)
                return -1;
            std::shared_ptr<CompiledFunction> callee = m_resolve(m_in, *g.proc);
            if (!callee) return -1;
            m_out.m_callChain = std::max(m_out.m_callChain, inlineDepth() + g.proc->callChain);
            if (inlinable(*g.proc, *callee)) {
                const Mark m = mark();
                const int32_t r = inlineCall(*g.proc, *callee, args, x.dst);
                if (r >= 0) return r;
                rollback(m);
            }
            x.op = Op::Call;
            ++m_scriptCalls;
            x.callee = static_cast<int32_t>(m_out.m_callees.size());
            m_out.m_callees.emplace_back().code = std::move(callee);
        } else {
            return -1;
        }
        m_out.m_argSlots.insert(m_out.m_argSlots.end(), args.begin(), args.end());
        emit(x);
        return x.dst;
    }

    // ---- Subs (compiled_sub.h) ----

    struct Inlined {
        const Procedure* proc;
        int32_t base;           // its slot 0
        bool function = false;  // a Function's body in place of its call
        // By slot: a parameter the body never sets read where its argument is, or -1.
        std::vector<int32_t> alias = {};
    };
    static constexpr size_t kMostInlined = 8;
    static constexpr size_t kMostInlinedCode = 12;  // instructions of a Function put in place

    bool inFunction() const { return !m_procs.empty() && m_procs.back().function; }

    // The body of p translated in place as frame: its exits go to its end, and the loops around
    // the call are not its own.
    bool inlinedBody(const Procedure& p, Inlined frame) {
        m_procs.push_back(std::move(frame));
        m_subExits.emplace_back();
        auto doExits = std::move(m_doExits);
        auto forExits = std::move(m_forExits);
        m_doExits.clear();
        m_forExits.clear();
        const bool ok = block(p.body);
        m_doExits = std::move(doExits);
        m_forExits = std::move(forExits);
        patch(m_subExits.back());
        m_subExits.pop_back();
        m_procs.pop_back();
        return ok;
    }

    // A Function whose code is short and calls nothing, with no loop but a character loop
    // (Op::CharLoop): its body in place costs less than a call and its table of results. Not
    // in Subs: their calls mostly repeat the last arguments, which the call's memo answers.
    bool inlinable(const Procedure& p, const CompiledFunction& code) const {
        if (m_sub || m_expression || &p == m_out.m_proc || m_procs.size() >= kMostInlined ||
            code.m_code.size() > kMostInlinedCode || !code.m_callees.empty())
            return false;
        for (const Inlined& f : m_procs)
            if (f.proc == &p) return false;
        for (size_t i = 0; i < code.m_code.size(); ++i) {
            const Instr& x = code.m_code[i];
            if (x.op == Op::ForTest || x.op == Op::StripLeading || x.op == Op::CallSub ||
                (x.op == Op::Jump && x.target <= static_cast<int32_t>(i)))
                return false;
        }
        return true;
    }

    // A call of a Function as its body in slots of its own, cleared as a call's are, the
    // arguments copied in (parameters set are ByVal ones); the result moved out at the end.
    int32_t inlineCall(const Procedure& p, const CompiledFunction& code,
                       const std::vector<int32_t>& args, int32_t dst) {
        const int32_t base = static_cast<int32_t>(m_out.m_slots.size());
        for (int32_t i = 0; i < p.slotCount; ++i) newSlot(Value(), false);
        emit({.op = Op::Tick});  // as every call does
        emit({.op = Op::Clear, .a = base, .b = p.slotCount});
        // A parameter the code never writes is read from its argument itself where that is no
        // intermediate (which a move out of the body might take).
        std::vector<int32_t> alias(args.size() + 1, -1);
        for (size_t i = 0; i < args.size(); ++i) {
            const auto slot = static_cast<int32_t>(i) + 1;
            const bool written = std::any_of(code.m_code.begin(), code.m_code.end(),
                                             [&](const Instr& x) { return x.dst == slot; });
            if (!written && !m_temp[static_cast<size_t>(args[i])])
                alias[i + 1] = args[i];
            else
                emit({.op = Op::Copy, .dst = base + slot, .a = args[i]});
        }
        const bool ok = inlinedBody(p, {&p, base, true, std::move(alias)});
        if (!ok) return -1;
        emit({.op = Op::Take, .dst = dst, .a = base});
        return dst;
    }

    int32_t inlineDepth() const { return m_sub ? static_cast<int32_t>(m_procs.size()) - 1 : 0; }
    int32_t subSlot(int32_t slot) const {
        const Inlined& f = m_procs.back();
        return static_cast<size_t>(slot) < f.alias.size() && f.alias[static_cast<size_t>(slot)] >= 0
                   ? f.alias[static_cast<size_t>(slot)]
                   : f.base + slot;
    }
    // Parameters are only read (so ByRef ones need no caller's variable), the name slot not at all.
    bool isParameter(int32_t slot) const {
        return slot == 0 || static_cast<size_t>(slot) <= m_procs.back().proc->params.size();
    }
    static bool cannotGiveUp(Op op) {
        switch (op) {
            case Op::Copy:
            case Op::Take:
            case Op::Jump:
            case Op::Effect:
            case Op::Clear:
            case Op::Tick:
            case Op::Return:
            case Op::CallSub:
                return true;
            default:
                return false;
        }
    }
    // A loop's later passes follow its effects: a loop may have none.
    template <class F>
    bool loopWithoutEffects(F&& build) {
        const bool before = m_effect;
        ++m_loops;
        const bool ok = build();
        --m_loops;
        return ok && !(m_sub && m_effect && !before);
    }

    bool isSubName(const NameExpr& n) const {
        if (n.binding != NameBinding::Global) return false;
        const GlobalSymbol& g = m_globals.at(n.slot);
        return g.kind == SymbolKind::Procedure && g.proc && g.proc->kind == ProcKind::Sub;
    }
    // The named item a member expression without arguments is of, or null.
    const GlobalSymbol* namedItemOf(const Expr& e) const {
        if (e.kind != ExprKind::Member) return nullptr;
        auto& m = static_cast<const MemberExpr&>(e);
        if (!m.object || m.object->kind != ExprKind::Name) return nullptr;
        auto& n = static_cast<const NameExpr&>(*m.object);
        if (n.binding != NameBinding::Global) return nullptr;
        const GlobalSymbol& g = m_globals.at(n.slot);
        return g.kind == SymbolKind::NamedItem ? &g : nullptr;
    }

    // What the translation has made so far, to go back to.
    struct Mark {
        size_t code, slots, argSlots, callees, shadows;
        int32_t chain;
        bool effect, failed, top;
    };
    Mark mark() const {
        return {m_out.m_code.size(),
                m_out.m_slots.size(),
                m_out.m_argSlots.size(),
                m_out.m_callees.size(),
                m_out.m_shadows.size(),
                m_out.m_callChain,
                m_effect,
                m_failed,
                m_top};
    }
    void rollback(const Mark& m) {
        m_out.m_code.resize(m.code);
        m_out.m_slots.resize(m.slots);
        m_temp.resize(m.slots);
        m_literal.resize(m.slots);
        m_out.m_argSlots.resize(m.argSlots);
        m_out.m_callees.resize(m.callees);
        m_out.m_shadows.resize(m.shadows);
        m_out.m_callChain = m.chain;
        m_effect = m.effect;
        m_failed = m.failed;
        m_top = m.top;
    }

    // A call of another Sub as a statement: in place where its body allows, else a call of it
    // the general way, which is then an effect.
    bool subStatement(const NameExpr& n, const std::vector<ExprPtr>& args, int line) {
        const Mark m = mark();
        if (subCall(n, args, line)) return true;
        rollback(m);
        return callSub(n, args, line);
    }

    bool callSub(const NameExpr& n, const std::vector<ExprPtr>& args, int line) {
        const Procedure& p = *m_globals.at(n.slot).proc;
        if (inlineDepth() != 0 || p.owner || p.params.size() != args.size() ||
            args.size() > kMostArguments)
            return false;
        std::vector<int32_t> values;
        for (size_t i = 0; i < args.size(); ++i) {
            const Expr* a = args[i].get();
            // A variable would go by reference: the callee could set it.
            if (!a || (a->kind == ExprKind::Name && !p.params[i].byVal)) return false;
            const int32_t v = expr(*a);
            if (v < 0) return false;
            values.push_back(v);
        }
        Instr x{.op = Op::CallSub,
                .c = line,
                .argBase = static_cast<int32_t>(m_out.m_argSlots.size()),
                .argCount = static_cast<int32_t>(values.size()),
                .node = &n};
        m_out.m_argSlots.insert(m_out.m_argSlots.end(), values.begin(), values.end());
        emit(x);
        m_effect = true;
        return true;
    }

    // A call of another Sub: its body in place, in slots of its own.
    bool subCall(const NameExpr& n, const std::vector<ExprPtr>& args, int line) {
        (void)line;
        if (!isSubName(n)) return false;
        const Procedure& p = *m_globals.at(n.slot).proc;
        if (p.owner || p.params.size() != args.size() || m_procs.size() >= kMostInlined)
            return false;
        for (const Inlined& f : m_procs)
            if (f.proc == &p) return false;
        std::vector<int32_t> values;
        for (size_t i = 0; i < args.size(); ++i) {
            const Expr* a = args[i].get();
            if (!a) return false;
            // A global given by reference would be the parameter itself.
            if (!p.params[i].byVal && a->kind == ExprKind::Name) {
                const NameBinding b = static_cast<const NameExpr&>(*a).binding;
                if (b != NameBinding::Local && b != NameBinding::Constant) return false;
            }
            const int32_t v = expr(*a);
            if (v < 0) return false;
            values.push_back(v);
        }
        const int32_t base = static_cast<int32_t>(m_out.m_slots.size());
        for (int32_t i = 0; i < p.slotCount; ++i) newSlot(Value(), false);
        emit({.op = Op::Tick});
        emit({.op = Op::Clear, .a = base, .b = p.slotCount});
        for (size_t i = 0; i < values.size(); ++i)
            emit({.op = Op::Copy, .dst = base + 1 + static_cast<int32_t>(i), .a = values[i]});
        const bool ok = inlinedBody(p, {&p, base});
        m_out.m_callChain = std::max(m_out.m_callChain, inlineDepth() + 1);
        return ok;
    }

    // NamedItem.Member = value: kept aside until the code ends or reads outside.
    bool hostPut(const AssignStmt& a) {
        if (!namedItemOf(*a.target)) return false;
        const int32_t v = expr(*a.value);
        if (v < 0) return false;
        emit({.op = Op::Effect, .a = v, .b = -1, .c = a.line, .node = a.target.get()});
        m_effect = true;
        return true;
    }

    // local = NamedItem.Member, as a statement of the Sub's own.
    bool hostGet(const AssignStmt& a) {
        const int32_t target = localSlot(*a.target);
        if (!m_top || inlineDepth() != 0 || target < 0 || !namedItemOf(*a.value)) return false;
        emit({.op = Op::HostGet, .dst = target, .c = a.line, .node = a.value.get()});
        m_effect = true;
        return true;
    }

    // A named item's member read first in a statement of the Sub's own (If FIELDS.FieldValue =
    // "GENAST"): nothing is evaluated before it, so where the code gives up later in the
    // statement the general path runs the statement with the value read (SubRun::replay).
    int32_t firstRead(const Expr& e) {
        // Not in a loop, whose condition may read it again.
        if (!m_top || m_loops > 0 || inlineDepth() != 0 || pc() != m_statementStart ||
            !namedItemOf(e))
            return -1;
        const int32_t d = temp();
        emit({.op = Op::HostGet, .flags = 1, .dst = d, .c = m_statementLine, .node = &e});
        return d;
    }

    // The shadow of a global variable, or -1 where e is none.
    int32_t globalShadow(const Expr& e) {
        if (e.kind != ExprKind::Name) return -1;
        auto& n = static_cast<const NameExpr&>(e);
        if (n.binding != NameBinding::Global || m_globals.at(n.slot).kind != SymbolKind::Variable)
            return -1;
        for (size_t i = 0; i < m_out.m_shadows.size(); ++i)
            if (m_out.m_shadows[i].global == n.slot) return static_cast<int32_t>(i);
        m_out.m_shadows.push_back({.global = n.slot, .slot = newSlot(Value(), false)});
        return static_cast<int32_t>(m_out.m_shadows.size()) - 1;
    }

    int32_t globalRead(const NameExpr& n) {
        const int32_t sh = globalShadow(n);
        if (sh < 0) return -1;
        emit({.op = Op::GlobalRead, .b = sh});
        return m_out.m_shadows[static_cast<size_t>(sh)].slot;
    }

    bool globalWrite(const AssignStmt& a) {
        const int32_t sh = globalShadow(*a.target);
        const int32_t v = expr(*a.value);
        if (v < 0) return false;
        emit({.op = Op::Effect, .a = v, .b = sh, .c = a.line, .node = a.target.get()});
        m_effect = true;
        return true;
    }

    bool m_sub = false;
    bool m_effect = false;          // an effect since the start of the Sub's statement
    bool m_failed = false;          // something gives up after an effect
    bool m_top = false;             // at a statement of the Sub's own
    int32_t m_statementIndex = 0;   // the Sub's own statement being translated
    int32_t m_statementStart = -1;  // its first instruction
    int m_loops = 0;                // loops being translated
    int m_statementLine = 0;
    std::vector<Inlined> m_procs;
    std::vector<std::vector<int32_t>> m_subExits;

    static constexpr size_t kMostArguments = 8;

    CompiledFunction& m_out;
    const GlobalTable& m_globals;
    Interpreter& m_in;
    Resolver m_resolve;
    std::vector<bool> m_temp;     // by slot: holds an intermediate result
    std::vector<bool> m_literal;  // by slot: holds a literal or constant, never written
    bool m_expression = false;
    std::vector<int32_t> m_map;  // expression: procedure slot -> input slot, -1 for none
    int m_scriptCalls = 0;
    std::vector<int32_t> m_functionExits;
    // Jumps of Exit Do / Exit For per enclosing loop; {-1} marks a While, which they may not leave.
    std::vector<std::vector<int32_t>> m_doExits, m_forExits;
};

std::shared_ptr<CompiledFunction> CompiledFunction::compile(const Procedure& p,
                                                            const GlobalTable& globals,
                                                            Interpreter& in, Resolver resolve) {
    if (p.kind != ProcKind::Function || p.owner) return nullptr;
    return Builder::made(globals, in, resolve, false, [&](Builder& b) { return b.build(p); });
}

std::shared_ptr<CompiledFunction> CompiledFunction::compileSub(const Procedure& p,
                                                               const GlobalTable& globals,
                                                               Interpreter& in, Resolver resolve) {
    if (p.kind != ProcKind::Sub || p.owner) return nullptr;
    return Builder::made(globals, in, resolve, true, [&](Builder& b) { return b.buildSub(p); });
}

std::shared_ptr<CompiledFunction> CompiledFunction::compile(const Expr& e,
                                                            const GlobalTable& globals,
                                                            Interpreter& in, Resolver resolve) {
    return Builder::made(globals, in, resolve, false, [&](Builder& b) { return b.build(e); });
}

}  // namespace vbs
