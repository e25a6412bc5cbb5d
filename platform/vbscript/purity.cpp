/*
 * Decides whether a script Function can be treated as pure by walking its syntax tree and refusing
 * at the first node it does not recognise as harmless. Statements lead to expressions, expressions
 * to calls, and a call to another script Function starts the same walk on that callee, so the
 * tree's names must already be bound. The walks share the procedure being examined, the longest
 * call chain found in it and the stack of procedures still open. A chain length of 0 serves as the
 * "not pure" answer throughout.
 */
#include "platform/vbscript/purity.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace vbs {

// No clock, no random numbers, no script code, no objects or arrays made.
bool isPureBuiltin(const BuiltinDef& def) {
    // Names are matched exactly as spelled here; a function left out only makes its callers count
    // as impure.
    static constexpr std::u16string_view kPure[] = {
        u"Len", u"Left", u"Right", u"Mid", u"Trim", u"LTrim", u"RTrim", u"UCase", u"LCase",
        u"InStr", u"InStrRev", u"Replace", u"Space", u"String", u"StrReverse", u"StrComp", u"Asc",
        u"AscW", u"Chr", u"ChrW", u"CStr", u"CLng", u"CInt", u"CDbl", u"CBool", u"CByte", u"CCur",
        u"IsNumeric", u"IsEmpty", u"IsNull", u"Abs", u"Int", u"Fix", u"Sgn", u"Hex", u"Oct",
    };
    return std::find(std::begin(kPure), std::end(kPure), def.name) != std::end(kPure);
}

namespace {

class Analysis {
public:
    explicit Analysis(const GlobalTable& globals) : m_globals(globals) {}

    // The chain length of p, or 0 when it is not pure.
    int32_t procedure(const Procedure& p) {
        if (p.kind != ProcKind::Function || p.owner) return 0;
        // A procedure still open has been reached again, directly or through others. If A calls B
        // and B calls A, the inner A yields 0, which makes B and then the outer A yield 0 too.
        if (std::find(m_open.begin(), m_open.end(), &p) != m_open.end()) return 0; // recursion
        m_open.push_back(&p);
        const Procedure* saved = m_proc;
        // m_proc and m_calls belong to one procedure at a time, so a nested walk must put the
        // caller's values back, on failure as well; hence no return between the push and the pop.
        int32_t savedDepth = m_calls;
        m_proc = &p;
        m_calls = 0;
        bool ok = block(p.body);
        // If A calls B and C, and B calls D, then D is 1, B is 2, C is 1 and A is 1 + 2 = 3.
        int32_t chain = ok ? 1 + m_calls : 0;
        m_proc = saved;
        m_calls = savedDepth;
        m_open.pop_back();
        return chain;
    }

private:
    bool block(const Block& b) {
        for (auto& s : b)
            if (!statement(*s)) return false;
        return true;
    }

    // A local the procedure may assign: its own variables, its result and ByVal parameters.
    bool assignable(const Expr& e) const {
        if (e.kind != ExprKind::Name) return false;
        auto& n = static_cast<const NameExpr&>(e);
        if (n.binding != NameBinding::Local) return false;
        const size_t slot = static_cast<size_t>(n.slot);
        // Parameters occupy slots 1 to params.size(): with two of them, slots 1 and 2 need ByVal,
        // while slot 0 and slots from 3 on are accepted. Assigning a ByRef parameter could change
        // the caller's variable, an effect that reusing an earlier result would not repeat.
        if (slot >= 1 && slot <= m_proc->params.size()) return m_proc->params[slot - 1].byVal;
        return true;
    }

    bool statement(const Stmt& s) {
        switch (s.kind) {
        case StmtKind::Assign: {
            auto& a = static_cast<const AssignStmt&>(s);
            return !a.isSet && assignable(*a.target) && expr(*a.value);
        }
        case StmtKind::Call: {
            const Expr& e = *static_cast<const CallStmt&>(s).call;
            return e.kind == ExprKind::Call && expr(e);
        }
        case StmtKind::If: {
            auto& i = static_cast<const IfStmt&>(s);
            // Every condition and branch must pass, whichever would run, since the answer has to
            // hold for all arguments.
            for (auto& c : i.conditions)
                if (!expr(*c)) return false;
            for (auto& b : i.blocks)
                if (!block(b)) return false;
            return block(i.elseBlock);
        }
        case StmtKind::Select: {
            auto& sel = static_cast<const SelectStmt&>(s);
            if (!expr(*sel.subject)) return false;
            for (auto& clauses : sel.cases)
                for (auto& c : clauses)
                    if ((c.a && !expr(*c.a)) || (c.b && !expr(*c.b))) return false;
            for (auto& b : sel.blocks)
                if (!block(b)) return false;
            return block(sel.elseBlock);
        }
        case StmtKind::For: {
            auto& f = static_cast<const ForStmt&>(s);
            // The loop itself writes its variable, so that must be assignable like the target of
            // an assignment.
            return assignable(*f.var) && expr(*f.from) && expr(*f.to) && (!f.step || expr(*f.step)) && block(f.body);
        }
        case StmtKind::Do: {
            auto& d = static_cast<const DoStmt&>(s);
            return (!d.condition || expr(*d.condition)) && block(d.body);
        }
        case StmtKind::While: {
            auto& w = static_cast<const WhileStmt&>(s);
            return expr(*w.condition) && block(w.body);
        }
        case StmtKind::Exit:
        case StmtKind::Nop: return true;
        default: return false; // Dim of arrays, ReDim, Erase, For Each, On Error, With
        }
    }

    bool expr(const Expr& e) {
        switch (e.kind) {
        case ExprKind::Literal: return true;
        case ExprKind::Name: {
            auto b = static_cast<const NameExpr&>(e).binding;
            // A global variable is refused even when only read, because its value may differ
            // between two calls with equal arguments.
            return b == NameBinding::Local || b == NameBinding::Constant;
        }
        case ExprKind::Unary: return expr(*static_cast<const UnaryExpr&>(e).operand);
        case ExprKind::Binary: {
            auto& b = static_cast<const BinaryExpr&>(e);
            return expr(*b.left) && expr(*b.right);
        }
        case ExprKind::Call: return call(static_cast<const CallExpr&>(e));
        default: return false;
        }
    }

    bool call(const CallExpr& c) {
        if (c.callee->kind != ExprKind::Name) return false;
        // An omitted argument is null and passes here, which suits library functions; script
        // procedures refuse it further down.
        for (auto& a : c.args)
            if (a && !expr(*a)) return false;
        auto& n = static_cast<const NameExpr&>(*c.callee);
        if (n.binding == NameBinding::Builtin) return isPureBuiltin(*n.builtin);
        if (n.binding != NameBinding::Global) return false;
        const GlobalSymbol& g = m_globals.at(n.slot);
        if (g.kind != SymbolKind::Procedure || !g.proc) return false;
        // Omitted arguments of a script procedure are not handled here.
        for (auto& a : c.args)
            if (!a) return false;
        // Arguments passed by reference need no check of their own, as a callee that assigns a
        // ByRef parameter already comes back as 0.
        int32_t chain = procedure(*g.proc);
        if (chain == 0) return false;
        // The maximum, not the sum: calls made one after another do not stack up.
        m_calls = std::max(m_calls, chain);
        return true;
    }

    const GlobalTable& m_globals;
    const Procedure* m_proc = nullptr;
    int32_t m_calls = 0; // longest chain of the procedures it calls
    std::vector<const Procedure*> m_open;
};

} // namespace

Purity analysePurity(const Procedure& p, const GlobalTable& globals) {
    Analysis a(globals);
    int32_t chain = a.procedure(p);
    return {chain > 0, chain > 0 ? chain : 1};
}

} // namespace vbs
