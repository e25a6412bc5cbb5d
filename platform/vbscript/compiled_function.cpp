#include "platform/vbscript/compiled_function.h"

#include <algorithm>
#include <bit>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/vbscript/compiler.h"
#include "platform/vbscript/errors.h"
#include "platform/vbscript/interpreter.h"
#include "platform/vbscript/purity.h"
#include "platform/vbscript/quick_eval.h"
#include "platform/vbscript/result_cache.h"

namespace vbs {

// ---------------------------------------------------------------------------
// The code
// ---------------------------------------------------------------------------

enum class CompiledFunction::Op : uint8_t {
    Copy,  // dst = a
    Take,  // dst = a, a being an intermediate that is not read again (buffers swapped)
    Len,   // the string functions below: texts and whole numbers here, others the
    Left,  // library's way (def and argument slots)
    Right,
    Mid,
    Char,  // Mid(a, b, 1)
    Trim,
    LTrim,
    RTrim,
    Builtin,      // dst = def(arguments)
    Compare,      // dst = a bop b; flags: 1 a is a literal, 2 b is a literal
    CompareJump,  // to target when a bop b is true (flags 4) or not true (no 4; Null is not true)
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
    ForTest,      // to target when the counter dst is past the limit b (step c)
    ForStep,      // the counter dst steps by c, then the test of the ForTest at target
    Tick,         // a pass of a loop counts towards the time limit
    Call,         // dst = the compiled callee(arguments)
    Return,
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
    uint8_t truths =
        0;  // Compare, CompareJump: bit c + 1 set where ordering c (-1, 0, 1) satisfies bop
};

namespace {

bool isWhole(const Value& v) { return v.type() == VarType::Integer || v.type() == VarType::Long; }

// A loop counter the general loop steps in place (Byte, Integer, Long).
bool isCounter(const Value& v) { return isWhole(v) || v.type() == VarType::Byte; }

std::u16string_view textOf(const Value& v) { return v.asString(); }

// Binary comparison of texts, one character against another without the library.
int compareTexts(std::u16string_view a, std::u16string_view b) {
    if (a.size() == 1 && b.size() == 1) return a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0;
    const int k = a.compare(b);
    return k < 0 ? -1 : k > 0 ? 1 : 0;
}

void setLong(Value& v, int64_t n) { v.setScalar(VarType::Long, static_cast<int32_t>(n)); }

// Longest text a slot keeps its room for between calls.
constexpr size_t kKeptRoom = 4096;

}  // namespace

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
        if (!block(p.body)) return false;
        patch(m_functionExits);
        emit({.op = Op::Return});
        return true;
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
        const int32_t r = expr(e, 0);
        if (r < 0 || m_scriptCalls == 0) return false;
        move(0, r);
        emit({.op = Op::Return});
        return true;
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
        if (!m_expression) return slot;
        return static_cast<size_t>(slot) < m_map.size() ? m_map[static_cast<size_t>(slot)] : -1;
    }

    int32_t pc() const { return static_cast<int32_t>(m_out.m_code.size()); }
    int32_t emit(const Instr& x) {
        m_out.m_code.push_back(x);
        return pc() - 1;
    }
    void patch(std::vector<int32_t>& jumps) {
        for (int32_t j : jumps) m_out.m_code[static_cast<size_t>(j)].target = pc();
        jumps.clear();
    }

    int32_t newSlot(Value v, bool temp) {
        m_out.m_slots.push_back(std::move(v));
        m_temp.push_back(temp);
        return static_cast<int32_t>(m_out.m_slots.size()) - 1;
    }
    int32_t temp() { return newSlot(Value(), true); }
    int32_t constant(const Value& v) {
        if (v.isObject() || v.isArray()) return -1;
        return newSlot(v, false);
    }

    // ---- statements ----

    bool block(const Block& b) {
        for (auto& s : b)
            if (!statement(*s)) return false;
        return true;
    }

    bool statement(const Stmt& s) {
        switch (s.kind) {
            case StmtKind::Assign:
                return assignment(static_cast<const AssignStmt&>(s));
            case StmtKind::Call: {
                const Expr& e = *static_cast<const CallStmt&>(s).call;
                return e.kind == ExprKind::Call && call(static_cast<const CallExpr&>(e)) >= 0;
            }
            case StmtKind::If:
                return ifStatement(static_cast<const IfStmt&>(s));
            case StmtKind::For:
                return forLoop(static_cast<const ForStmt&>(s));
            case StmtKind::Do:
                return doLoop(static_cast<const DoStmt&>(s));
            case StmtKind::While:
                return whileLoop(static_cast<const WhileStmt&>(s));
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
        return n.binding == NameBinding::Local && !m_expression ? n.slot : -1;
    }

    void move(int32_t dst, int32_t src) {
        if (dst == src) return;
        emit({.op = m_temp[static_cast<size_t>(src)] ? Op::Take : Op::Copy, .dst = dst, .a = src});
    }

    bool assignment(const AssignStmt& a) {
        const int32_t target = localSlot(*a.target);
        if (a.isSet || target < 0) return false;
        const int32_t v = expr(*a.value, target);
        if (v < 0) return false;
        move(target, v);
        return true;
    }

    bool ifStatement(const IfStmt& s) {
        std::vector<int32_t> ends;
        for (size_t k = 0; k < s.conditions.size(); ++k) {
            std::vector<int32_t> skips;
            if (!jumpIf(*s.conditions[k], false, skips) || !block(s.blocks[k])) return false;
            if (k + 1 < s.conditions.size() || !s.elseBlock.empty())
                ends.push_back(emit({.op = Op::Jump}));
            patch(skips);
        }
        if (!block(s.elseBlock)) return false;
        patch(ends);
        return true;
    }

    bool forLoop(const ForStmt& s) {
        const int32_t var = localSlot(*s.var);
        const int32_t from = expr(*s.from);
        const int32_t to = from < 0 ? -1 : expr(*s.to);
        const int32_t step = to < 0 ? -1 : s.step ? expr(*s.step) : constant(Value::integer(1));
        if (var < 0 || step < 0) return false;
        // The limit and step are taken once, before the body may change what they were read from.
        const int32_t limit = temp(), by = temp();
        emit({.op = Op::Copy, .dst = limit, .a = to});
        emit({.op = Op::Copy, .dst = by, .a = step});
        emit({.op = Op::ForInit, .dst = var, .a = from, .b = limit, .c = by});
        const int32_t top = emit({.op = Op::ForTest, .dst = var, .b = limit, .c = by});
        m_forExits.emplace_back();
        if (!block(s.body)) return false;
        emit({.op = Op::ForStep, .dst = var, .b = limit, .c = by, .target = top});
        m_out.m_code[static_cast<size_t>(top)].target = pc();
        patch(m_forExits.back());
        m_forExits.pop_back();
        return true;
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
        return true;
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
                m_functionExits.push_back(emit({.op = Op::Jump}));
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
    static bool isPlain(const Expr& x) {
        if (x.kind == ExprKind::Literal) return true;
        if (x.kind != ExprKind::Name) return false;
        auto b = static_cast<const NameExpr&>(x).binding;
        return b == NameBinding::Local || b == NameBinding::Constant;
    }

    // Whether a condition is comparisons joined by And and Or, all of whose operands but those of
    // the first are plain. Comparisons of evaluated operands raise nothing and give Boolean or
    // Null, and such a formula is true exactly when it is with every Null taken as False; so it
    // may be decided by jumps that skip what cannot change the outcome.
    static bool jumpable(const Expr& e, bool& first) {
        if (e.kind != ExprKind::Binary) return false;
        auto& b = static_cast<const BinaryExpr&>(e);
        if (isComparison(b.op)) {
            const bool ok = first || (isPlain(*b.left) && isPlain(*b.right));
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
                return -1;
            }
            case ExprKind::Unary: {
                auto& u = static_cast<const UnaryExpr&>(e);
                const int32_t a = expr(*u.operand);
                if (a < 0 || u.op == UnaryOp::Plus) return a;
                const int32_t d = hint >= 0 ? hint : temp();
                emit({.op = u.op == UnaryOp::Not ? Op::Not : Op::Neg, .dst = d, .a = a});
                return d;
            }
            case ExprKind::Binary:
                return binary(static_cast<const BinaryExpr&>(e), hint);
            case ExprKind::Call:
                return call(static_cast<const CallExpr&>(e), hint);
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
            if (m_expression && !isPureBuiltin(def)) return -1;
            if (static_cast<int>(count) < def.minArgs ||
                (def.maxArgs >= 0 && static_cast<int>(count) > def.maxArgs))
                return -1;
            x.op = stringOp(def, count);
            if (x.op == Op::Mid && count == 3 && isOne(*c.args[2])) x.op = Op::Char;
            x.def = &def;
            x.a = count > 0 ? args[0] : -1;
            x.b = count > 1 ? args[1] : -1;
            x.c = count > 2 ? args[2] : -1;
        } else if (n.binding == NameBinding::Global) {
            const GlobalSymbol& g = m_globals.at(n.slot);
            if (g.kind != SymbolKind::Procedure || !g.proc || g.proc->params.size() != count)
                return -1;
            std::shared_ptr<CompiledFunction> callee = m_resolve(m_in, *g.proc);
            if (!callee) return -1;
            x.op = Op::Call;
            ++m_scriptCalls;
            m_out.m_callChain = std::max(m_out.m_callChain, g.proc->callChain);
            x.callee = static_cast<int32_t>(m_out.m_callees.size());
            m_out.m_callees.push_back({.code = std::move(callee)});
        } else {
            return -1;
        }
        m_out.m_argSlots.insert(m_out.m_argSlots.end(), args.begin(), args.end());
        emit(x);
        return x.dst;
    }

    static constexpr size_t kMostArguments = 8;

    CompiledFunction& m_out;
    const GlobalTable& m_globals;
    Interpreter& m_in;
    Resolver m_resolve;
    std::vector<bool> m_temp;  // by slot: holds an intermediate result
    bool m_expression = false;
    std::vector<int32_t> m_map;  // expression: procedure slot -> input slot, -1 for none
    int m_scriptCalls = 0;
    std::vector<int32_t> m_functionExits;
    // Jumps of Exit Do / Exit For per enclosing loop; {-1} marks a While, which they may not leave.
    std::vector<std::vector<int32_t>> m_doExits, m_forExits;
};

CompiledFunction::CompiledFunction() = default;
CompiledFunction::~CompiledFunction() = default;

std::shared_ptr<CompiledFunction> CompiledFunction::compile(const Procedure& p,
                                                            const GlobalTable& globals,
                                                            Interpreter& in, Resolver resolve) {
    if (p.kind != ProcKind::Function || p.owner) return nullptr;
    auto f = std::make_shared<CompiledFunction>();
    Builder b(*f, globals, in, resolve);
    if (!b.build(p)) return nullptr;
    return f;
}

std::shared_ptr<CompiledFunction> CompiledFunction::compile(const Expr& e,
                                                            const GlobalTable& globals,
                                                            Interpreter& in, Resolver resolve) {
    auto f = std::make_shared<CompiledFunction>();
    Builder b(*f, globals, in, resolve);
    if (!b.build(e)) return nullptr;
    return f;
}

// ---------------------------------------------------------------------------
// Running
// ---------------------------------------------------------------------------

bool CompiledFunction::run(Interpreter& in, std::span<const Value* const> args, Value& result) {
    if (m_active || args.size() != m_paramCount) return false;
    for (const Value* a : args)
        if (a->isObject() || a->isArray()) return false;
    // Where the general path would run out of stack (error 28), it is left to say so.
    if (in.stackLow()) return false;
    in.tick();  // as every call does
    m_active = true;
    struct Done {
        bool& active;
        ~Done() { active = false; }
    } done{m_active};
    for (int32_t i = 0; i < m_ownSlots; ++i) {
        Value& v = m_slots[static_cast<size_t>(i)];
        if (v.mutableString().capacity() > kKeptRoom) v.mutableString() = std::u16string();
        v.setScalar(VarType::Empty, 0);
    }
    for (size_t i = 0; i < args.size(); ++i) m_slots[i + 1] = *args[i];
    bool finished = false;
    try {
        finished = execute(in);
    } catch (ScriptException& e) {
        if (e.fatal) throw;  // the time limit
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    if (!finished) {
        ++m_gaveUp;
        return false;
    }
    ++m_runs;
    if (result.isObject() || result.isArray()) result = Value();
    result.swapPlain(m_slots[0]);
    return true;
}

bool CompiledFunction::callBuiltin(Interpreter& in, const Instr& x) {
    const Value* argv[8];
    const size_t n = static_cast<size_t>(x.argCount);
    for (size_t i = 0; i < n; ++i)
        argv[i] = &m_slots[static_cast<size_t>(m_argSlots[static_cast<size_t>(x.argBase) + i])];
    Value r;
    try {
        if (x.def->direct) {
            r = x.def->direct(in, argv, n);
        } else {
            Value copies[8];
            for (size_t i = 0; i < n; ++i) copies[i] = *argv[i];
            r = x.def->fn(in, std::span<Value>(copies, n));
        }
    } catch (ScriptException& e) {
        if (e.fatal) throw;
        return false;
    }
    if (r.isObject() || r.isArray()) return false;
    m_slots[static_cast<size_t>(x.dst)] = std::move(r);
    return true;
}

namespace {

// Whether two values are the same value of the same subtype (numbers bit for bit).
bool sameValue(const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case VarType::Empty:
        case VarType::Null:
            return true;
        case VarType::String:
            return a.asString() == b.asString();
        case VarType::Double:
        case VarType::Date:
        case VarType::Currency:
            return a.asCurrency() == b.asCurrency();
        case VarType::Single:
            return std::bit_cast<uint32_t>(a.asSingle()) == std::bit_cast<uint32_t>(b.asSingle());
        default:
            return a.asInt() == b.asInt();
    }
}

constexpr uint32_t kMemoRound = 64;  // lookups after which a call site's hits are weighed

}  // namespace

bool CompiledFunction::runThroughTable(Interpreter& in, std::span<const Value* const> args,
                                       Value& result) {
    ResultCache* table = m_proc ? m_proc->results.get() : nullptr;
    if (!table || args.size() > ResultCache::kMostArguments || !table->worthLooking())
        return run(in, args, result);
    if (table->locale != &in.locale()) {
        table->clear();
        table->locale = &in.locale();
    }
    size_t text = 0;
    for (const Value* a : args) {
        if (!ResultCache::keepable(*a)) return run(in, args, result);
        if (a->isString()) text += a->asString().size();
    }
    if (text > 256) return run(in, args, result);
    const size_t hash = ResultCache::hashOf(args);
    const Value* earlier = table->find(args, hash);
    table->counted(earlier != nullptr);
    if (earlier) {
        result = *earlier;
        return true;
    }
    const size_t entry = table->prepare(args, hash);
    if (!run(in, args, result)) return false;
    if (ResultCache::keepable(result) && (!result.isString() || result.asString().size() <= 4096))
        table->keep(entry, result);
    return true;
}

bool CompiledFunction::callFunction(Interpreter& in, const Instr& x) {
    const Value* argv[8];
    const size_t n = static_cast<size_t>(x.argCount);
    for (size_t i = 0; i < n; ++i)
        argv[i] = &m_slots[static_cast<size_t>(m_argSlots[static_cast<size_t>(x.argBase) + i])];
    CallSite& site = m_callees[static_cast<size_t>(x.callee)];
    Value& dst = m_slots[static_cast<size_t>(x.dst)];
    if (site.remembering && site.lastLocale == &in.locale()) {
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) same = sameValue(*argv[i], site.lastArgs[i]);
        ++site.lookups;
        if (same) {
            ++site.hits;
            dst = site.lastResult;
            return true;
        }
        if (site.lookups >= kMemoRound) {
            if (site.hits * 8 < site.lookups) site.remembering = false;
            site.lookups = site.hits = 0;
        }
    }
    // The arguments are kept before the call: the result may go into one of their slots
    // (t = F(t)).
    if (site.remembering) {
        site.lastArgs.resize(n);
        for (size_t i = 0; i < n; ++i) site.lastArgs[i] = *argv[i];
        site.lastLocale = nullptr;
    }
    if (!site.code->runThroughTable(in, std::span<const Value* const>(argv, n), dst)) return false;
    if (site.remembering) {
        site.lastResult = dst;
        site.lastLocale = &in.locale();
    }
    return true;
}

namespace {

// The truth of a condition as the general path takes it: Null and Empty are False, others as
// isTrue says (which raises for texts that are no truth).
bool truthOf(const Value& v, const Locale& loc) {
    if (v.type() == VarType::Boolean) return v.asBool();
    if (v.isNull() || v.isEmpty()) return false;
    return isTrue(v, loc);
}

// compareValues of two slots, or 3 where it raises.
int compareSlots(const Value& l, const Value& r, uint8_t flags, const Locale& loc) {
    if (l.isString() && r.isString()) return compareTexts(textOf(l), textOf(r));
    if (isWhole(l) && isWhole(r)) return l.asInt() < r.asInt() ? -1 : l.asInt() > r.asInt() ? 1 : 0;
    try {
        return compareValues(l, r, loc, (flags & 1) != 0, (flags & 2) != 0);
    } catch (ScriptException&) {
        return 3;
    }
}

std::u16string_view trimmed(std::u16string_view t, bool front, bool back) {
    size_t b = 0, e = t.size();
    if (front)
        while (b < e && t[b] == u' ') ++b;
    if (back)
        while (e > b && t[e - 1] == u' ') --e;
    return t.substr(b, e - b);
}

}  // namespace

bool CompiledFunction::execute(Interpreter& in) {
    const Locale& loc = in.locale();
    Value* s = m_slots.data();
    const Instr* code = m_code.data();
    size_t pc = 0;
    for (;;) {
        const Instr& x = code[pc++];
        switch (x.op) {
            case Op::Copy:
                s[x.dst] = s[x.a];
                break;
            case Op::Take:
                s[x.dst].swapPlain(s[x.a]);
                break;
            case Op::Len:
                if (!s[x.a].isString()) {
                    if (!callBuiltin(in, x)) return false;
                    break;
                }
                setLong(s[x.dst], static_cast<int64_t>(s[x.a].asString().size()));
                break;
            case Op::Left:
            case Op::Right: {
                const Value& t = s[x.a];
                const Value& n = s[x.b];
                if (!t.isString() || !isWhole(n) || n.asInt() < 0) {
                    if (!callBuiltin(in, x)) return false;
                    break;
                }
                const std::u16string_view v = textOf(t);
                const size_t k = std::min(v.size(), static_cast<size_t>(n.asInt()));
                s[x.dst].setText(x.op == Op::Left ? v.substr(0, k) : v.substr(v.size() - k));
                break;
            }
            case Op::Mid: {
                const Value& t = s[x.a];
                const Value& from = s[x.b];
                const Value* len = x.c >= 0 ? &s[x.c] : nullptr;
                if (!t.isString() || !isWhole(from) || from.asInt() < 1 ||
                    (len && (!isWhole(*len) || len->asInt() < 0))) {
                    if (!callBuiltin(in, x)) return false;
                    break;
                }
                const std::u16string_view v = textOf(t);
                const size_t start = static_cast<size_t>(from.asInt());
                if (start > v.size())
                    s[x.dst].setText(u"");
                else
                    s[x.dst].setText(len ? v.substr(start - 1, static_cast<size_t>(len->asInt()))
                                         : v.substr(start - 1));
                break;
            }
            case Op::Char: {
                const Value& t = s[x.a];
                const Value& from = s[x.b];
                if (!t.isString() || !isWhole(from) || from.asInt() < 1) {
                    if (!callBuiltin(in, x)) return false;
                    break;
                }
                const std::u16string_view v = textOf(t);
                const size_t start = static_cast<size_t>(from.asInt());
                Value& d = s[x.dst];
                if (start > v.size())
                    d.setText(u"");
                else if (d.isString() && d.asString().size() == 1)
                    d.mutableString()[0] = v[start - 1];
                else
                    d.setText(v.substr(start - 1, 1));
                break;
            }
            case Op::Trim:
            case Op::LTrim:
            case Op::RTrim: {
                const Value& t = s[x.a];
                if (!t.isString()) {
                    if (!callBuiltin(in, x)) return false;
                    break;
                }
                s[x.dst].setText(trimmed(textOf(t), x.op != Op::RTrim, x.op != Op::LTrim));
                break;
            }
            case Op::Builtin:
                if (!callBuiltin(in, x)) return false;
                break;
            case Op::Compare: {
                const Value& l = s[x.a];
                const Value& r = s[x.b];
                const int c = l.isString() && r.isString() ? compareTexts(textOf(l), textOf(r))
                                                           : compareSlots(l, r, x.flags, loc);
                if (c == 3) return false;
                if (c == 2)
                    s[x.dst].setScalar(VarType::Null, 0);
                else
                    s[x.dst].setScalar(VarType::Boolean, (x.truths >> (c + 1)) & 1 ? -1 : 0);
                break;
            }
            case Op::CompareJump: {
                const Value& l = s[x.a];
                const Value& r = s[x.b];
                int c;
                if ((x.flags & 8) && l.isString() && l.asString().size() == 1) {
                    const int32_t a = l.asString()[0];
                    c = a < x.c ? -1 : a > x.c ? 1 : 0;
                } else {
                    c = l.isString() && r.isString() ? compareTexts(textOf(l), textOf(r))
                                                     : compareSlots(l, r, x.flags, loc);
                }
                if (c == 3) return false;
                if ((c != 2 && ((x.truths >> (c + 1)) & 1) != 0) == ((x.flags & 4) != 0))
                    pc = static_cast<size_t>(x.target);
                break;
            }
            case Op::Concat: {
                const Value& l = s[x.a];
                const Value& r = s[x.b];
                if ((l.isString() || l.isEmpty()) && (r.isString() || r.isEmpty())) {
                    const std::u16string_view lv = l.isString() ? textOf(l) : std::u16string_view();
                    const std::u16string_view rv = r.isString() ? textOf(r) : std::u16string_view();
                    if (lv.size() + rv.size() > kMaxStringLength) return false;
                    Value& d = s[x.dst];
                    d.setText(lv);
                    d.mutableString().append(rv);
                    break;
                }
                try {
                    s[x.dst] = binaryOp(BinaryOp::Concat, l, r, loc);
                } catch (ScriptException&) {
                    return false;
                }
                break;
            }
            case Op::Add:
            case Op::Sub: {
                const Value& l = s[x.a];
                const Value& r = s[x.b];
                if (isWhole(l) && isWhole(r)) {
                    const int64_t v = x.op == Op::Add ? int64_t{l.asInt()} + r.asInt()
                                                      : int64_t{l.asInt()} - r.asInt();
                    const bool integer =
                        l.type() == VarType::Integer && r.type() == VarType::Integer;
                    if (integer && v >= -32768 && v <= 32767) {
                        s[x.dst].setScalar(VarType::Integer, static_cast<int32_t>(v));
                        break;
                    }
                    if (!integer && v >= INT32_MIN && v <= INT32_MAX) {
                        setLong(s[x.dst], v);
                        break;
                    }
                }
                try {
                    s[x.dst] = binaryOp(x.op == Op::Add ? BinaryOp::Add : BinaryOp::Sub, l, r, loc);
                } catch (ScriptException&) {
                    return false;
                }
                break;
            }
            case Op::Logic:
            case Op::Binary: {
                const Value& l = s[x.a];
                const Value& r = s[x.b];
                if (x.op == Op::Logic && l.type() == VarType::Boolean &&
                    r.type() == VarType::Boolean &&
                    (x.bop == BinaryOp::And || x.bop == BinaryOp::Or)) {
                    const bool v = x.bop == BinaryOp::And ? l.asBool() && r.asBool()
                                                          : l.asBool() || r.asBool();
                    s[x.dst].setScalar(VarType::Boolean, v ? -1 : 0);
                    break;
                }
                try {
                    s[x.dst] = binaryOp(x.bop, l, r, loc);
                } catch (ScriptException&) {
                    return false;
                }
                break;
            }
            case Op::Not:
                if (s[x.a].type() == VarType::Boolean) {
                    s[x.dst].setScalar(VarType::Boolean, s[x.a].asBool() ? 0 : -1);
                    break;
                }
                [[fallthrough]];
            case Op::Neg:
                try {
                    s[x.dst] = x.op == Op::Not ? logicalNot(s[x.a], loc) : negate(s[x.a], loc);
                } catch (ScriptException&) {
                    return false;
                }
                break;
            case Op::Jump:
                pc = static_cast<size_t>(x.target);
                break;
            case Op::JumpIfFalse:
            case Op::JumpIfTrue: {
                bool t;
                try {
                    t = truthOf(s[x.a], loc);
                } catch (ScriptException&) {
                    return false;
                }
                if (t == (x.op == Op::JumpIfTrue)) pc = static_cast<size_t>(x.target);
                break;
            }
            case Op::ForInit:
                if (!isWhole(s[x.a]) || !isWhole(s[x.b]) || !isWhole(s[x.c])) return false;
                s[x.dst] = s[x.a];
                break;
            case Op::ForTest: {
                in.tick();
                const Value& var = s[x.dst];
                if (!isCounter(var)) return false;
                const int64_t cur = var.asInt(), limit = s[x.b].asInt();
                if (s[x.c].asInt() < 0 ? cur < limit : cur > limit)
                    pc = static_cast<size_t>(x.target);
                break;
            }
            case Op::ForStep: {
                // Steps and tests at once: on to the body after the ForTest, or where it exits.
                Value& var = s[x.dst];
                if (!isCounter(var)) return false;
                const int64_t next = int64_t{var.asInt()} + s[x.c].asInt();
                if (var.type() == VarType::Integer && next >= -32768 && next <= 32767 &&
                    s[x.c].type() == VarType::Integer && s[x.b].type() == VarType::Integer)
                    var.setIntegral(VarType::Integer, static_cast<int32_t>(next));
                else if (next >= INT32_MIN && next <= INT32_MAX)
                    var.setIntegral(VarType::Long, static_cast<int32_t>(next));
                else
                    return false;
                in.tick();
                const int64_t limit = s[x.b].asInt();
                const bool past = s[x.c].asInt() < 0 ? next < limit : next > limit;
                pc = past ? static_cast<size_t>(code[x.target].target)
                          : static_cast<size_t>(x.target) + 1;
                break;
            }
            case Op::Tick:
                in.tick();
                break;
            case Op::Call:
                if (!callFunction(in, x)) return false;
                break;
            case Op::Return:
                return true;
        }
    }
}

}  // namespace vbs
