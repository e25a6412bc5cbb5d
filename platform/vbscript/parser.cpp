/*
 * Turns script text into a syntax tree by recursive descent over a complete token list, with one
 * method per statement form and a ladder of precedence levels for expressions. parse() tokenizes
 * the text and runs either program() or expressionOnly(); both open the global scope first,
 * because name, constant and declaration handling work through the current scope pointer.
 * Statement methods append nodes to the Block they are handed, while declarations, constants,
 * scopes, procedures and classes go into the shared ParsedUnit. The first error throws a
 * ScriptException marked as a compile error, so there is no recovery and counters or scopes need
 * no unwinding on failure.
 */
#include "platform/vbscript/parser.h"

#include <limits>

#include "platform/vbscript/errors.h"
#include "platform/vbscript/lexer.h"
#include "platform/vbscript/locale.h"

namespace vbs {

namespace {

// Statements and expressions draw on this same budget through m_depth. For "x = ((1))" at top
// level the statement counts 1, the value expression 2 and the two parentheses 3 and 4. A depth of
// 200 still passes; the next level fails.
constexpr int kMaxNesting = 200; // deeper expressions or blocks are refused (keeps the C++ stack safe)
// Kept apart from kMaxNesting because a chain is parsed by a loop, not by recursion, yet still
// yields a left-leaning tree one level deeper per operator, which code walking the tree has to
// descend.
constexpr int kMaxChain = 2000;  // operators chained in one expression, with those around it
// Stands for "no trailing argument list" in postfix(); the largest size_t cannot be the index of a
// token.
constexpr size_t kNoIndex = std::numeric_limits<size_t>::max();

// Holds the state of one parse: the tokens with a cursor, the current scope, and counters for the
// constructs that are open. An instance serves a single program() or expressionOnly() call, since
// nothing resets the cursor or the output.
class Parser {
public:
    // Takes over the tokens but only refers to out, which must outlive the parser and already hold
    // a Unit, as both entry points dereference it.
    Parser(std::vector<Token> tokens, ParsedUnit& out) : m_t(std::move(tokens)), m_out(out) {}

    // The scope pushed here becomes scopes.front(), which constantValue() relies on as the global
    // scope. Procedures and classes found on the way go to their own lists in the unit; the
    // remaining statements go to unit.body in source order.
    void program() {
        pushScope(nullptr, nullptr);
        Unit& unit = *m_out.unit;
        for (;;) {
            skipSeparators();
            if (at(Tok::End)) break;
            statementAtTop(unit.body);
        }
    }

    // Accepts exactly one expression, with line ends or colons tolerated around it. Anything left
    // over is an error, so "a b" is refused instead of being cut down to "a".
    void expressionOnly() {
        pushScope(nullptr, nullptr);
        skipSeparators();
        m_out.unit->expression = expression();
        skipSeparators();
        if (!at(Tok::End)) fail(kErrExpectedEos);
    }

private:
    // ---- tokens ----
    const Token& cur() const { return m_t[m_pos]; }
    // Looks ahead without moving and clamps to the last token, so looking past the end gives that
    // token again. The list must not be empty, or size() - 1 would wrap around.
    const Token& peekTok(size_t n = 1) const { return m_t[std::min(m_pos + n, m_t.size() - 1)]; }
    bool at(Tok k) const { return cur().kind == k; }
    // Keywords arrive as identifier tokens carrying a kw value, so both parts are tested. This
    // lets the same token serve as a plain name where the grammar allows one, such as after a dot.
    bool atKw(Kw k) const { return cur().kind == Tok::Ident && cur().kw == k; }
    bool peekKw(size_t n, Kw k) const { return peekTok(n).kind == Tok::Ident && peekTok(n).kw == k; }
    // Stays on the last token instead of running off the list, so cur() remains valid. Loops that
    // advance must therefore test for Tok::End themselves, or they would spin on that token.
    void next() {
        if (m_pos + 1 < m_t.size()) ++m_pos;
    }
    // The accept functions consume a token only on a match, which makes them fit for optional
    // syntax. The expect functions below turn a mismatch into an error while the cursor still
    // stands on the token found instead.
    bool accept(Tok k) {
        if (!at(k)) return false;
        next();
        return true;
    }
    bool acceptKw(Kw k) {
        if (!atKw(k)) return false;
        next();
        return true;
    }
    void expect(Tok k, int32_t err) {
        if (!accept(k)) fail(err);
    }
    void expectKw(Kw k, int32_t err) {
        if (!acceptKw(k)) fail(err);
    }
    // Counts Else as an end whether or not a single-line If is open, which is looser than
    // endStatement(). assignmentOrCall() therefore checks m_singleLineIf itself when it stops at
    // an Else.
    bool atStatementEnd() const { return at(Tok::Newline) || at(Tok::Colon) || at(Tok::End) || atKw(Kw::Else); }

    // Reports the position of the current token, so call it before consuming the token to be
    // blamed. It never returns, which is why callers need no return or break after it.
    [[noreturn]] void fail(int32_t err) const {
        ScriptException e;
        e.hresult = static_cast<int32_t>(kErrorBase + static_cast<uint32_t>(err));
        e.description = errorText(err);
        e.line = cur().line;
        e.column = cur().column;
        e.compile = true;
        throw e;
    }

    // Blank lines and repeated colons are dropped here, so empty statements never reach
    // statement().
    void skipSeparators() {
        while (at(Tok::Newline) || at(Tok::Colon)) next();
    }

    // The statement must end here (line end, ':' or end of text).
    void endStatement() {
        // The separator is checked but left in place. blockUntil() and program() skip it later,
        // while singleLineBlock() needs to see the colon to know that another statement follows on
        // the line.
        if (at(Tok::Newline) || at(Tok::Colon) || at(Tok::End)) return;
        // In "If a Then b Else c" the statement b ends directly at Else without a separator.
        // Outside a single-line If the same Else is an error.
        if (m_singleLineIf && atKw(Kw::Else)) return;
        fail(kErrExpectedEos);
    }

    // Refuses only the keywords that isReservedKeyword() reports; other keywords may serve as
    // names. The spelling is returned as written, so callers must apply foldCase() before
    // comparing or looking it up.
    std::u16string identifier() {
        if (!at(Tok::Ident) || isReservedKeyword(cur().kw)) fail(kErrExpectedIdent);
        std::u16string s = cur().text;
        next();
        return s;
    }

    // ---- scopes ----
    ScopeNames& pushScope(Procedure* proc, ClassDef* cls) {
        // Scopes are allocated one by one, so their addresses hold while the vector grows; m_scope
        // and the references kept by procedure() and classDef() depend on that. There is no
        // matching pop: a caller that opens an inner scope saves the old m_scope and puts it back.
        m_out.scopes.push_back(std::make_unique<ScopeNames>());
        ScopeNames* s = m_out.scopes.back().get();
        s->proc = proc;
        s->cls = cls;
        m_scope = s;
        return *s;
    }

    // Creates a name reference and lists it in the current scope. The list holds a raw pointer
    // while the returned unique_ptr owns the node, so dropping a node also means dropping its
    // entry, as assignmentOrCall() does before it parses an argument list again.
    std::unique_ptr<NameExpr> makeName(std::u16string name, int line) {
        auto n = std::make_unique<NameExpr>();
        n->name = std::move(name);
        n->line = line;
        m_scope->names.push_back(n.get());
        return n;
    }

    // Gives a procedure's variable or parameter its slot number. Names are compared folded, so
    // "Total" and "TOTAL" share one slot, and a name already present gets its existing slot back.
    // The scope must belong to a procedure, because proc is dereferenced unchecked.
    int32_t declareLocal(const std::u16string& name) {
        Procedure* proc = m_scope->proc;
        auto folded = foldCase(name);
        auto it = m_scope->locals.find(folded);
        if (it != m_scope->locals.end()) return it->second;
        int32_t slot = proc->slotCount++;
        proc->localNames.push_back(name);
        m_scope->locals.emplace(folded, slot);
        return slot;
    }

    // ---- statements ----

    void statementAtTop(Block& block) {
        // Option, Class, Function and Sub are recognised only here. Inside a nested block the same
        // keywords reach statementInner(), which refuses them, so definitions cannot sit within an
        // If or a loop.
        if (atKw(Kw::Option)) {
            next();
            expectKw(Kw::Explicit, kErrExpectedIdent);
            m_out.unit->optionExplicit = true;
            endStatement();
            return;
        }
        if (atKw(Kw::Class)) {
            classDef();
            return;
        }
        bool isPublic = true;
        bool hadScope = false;
        if (atKw(Kw::Public) || atKw(Kw::Private)) {
            isPublic = atKw(Kw::Public);
            hadScope = true;
            // Public and Private can introduce a procedure, a constant or variables, and only the
            // following tokens tell which. For variables, as in "Private x, y", the cursor goes
            // back to the scope word so that statementInner() handles the line from its start.
            size_t save = m_pos;
            next();
            bool isDefault = acceptKw(Kw::Default);
            if (atKw(Kw::Function) || atKw(Kw::Sub)) {
                procedure(nullptr, isPublic, isDefault);
                return;
            }
            // Default has meaning only in front of a procedure, so "Public Default x" fails here
            // before the cursor is reset.
            if (isDefault) fail(kErrExpectedFunction);
            if (atKw(Kw::Const)) {
                constStatement();
                return;
            }
            m_pos = save;
        }
        (void)hadScope;
        if (atKw(Kw::Function) || atKw(Kw::Sub)) {
            procedure(nullptr, true, false);
            return;
        }
        statement(block);
    }

    // A statement in a block; returns false at a block terminator (not consumed).
    void statement(Block& block) {
        // Nested blocks come back through this method, so the counter follows the recursion of the
        // parser. It is lowered again only on success, because a failure abandons the whole parse.
        if (++m_depth > kMaxNesting) fail(kErrOutOfStack);
        int line = cur().line;
        size_t before = block.size();
        statementInner(block);
        // One source statement may append several nodes, or none, as a plain Dim does. Nodes
        // without a line of their own get the line the statement began on; Dim and ReDim nodes
        // keep the line of their own entry.
        for (size_t i = before; i < block.size(); ++i) {
            if (block[i]->line == 0) block[i]->line = line;
        }
        --m_depth;
    }

    // Dispatches on the leading keyword. Whatever is not a statement keyword but starts with an
    // identifier or a dot is taken as an assignment or a call, and the tokens after the target
    // decide between the two.
    void statementInner(Block& block) {
        const Token& t = cur();
        if (t.kind == Tok::Ident) {
            switch (t.kw) {
            case Kw::Dim: next(); dimList(block); endStatement(); return;
            case Kw::Public:
            case Kw::Private:
                // Visibility applies to variables outside procedures only; within a procedure
                // these words are refused and Dim has to be used.
                if (m_scope->proc) fail(kErrExpectedStatement);
                next();
                dimList(block);
                endStatement();
                return;
            case Kw::Const: constStatement(); return;
            case Kw::ReDim: redim(block); return;
            case Kw::Erase: {
                next();
                auto s = std::make_unique<EraseStmt>();
                s->name = makeName(identifier(), cur().line);
                block.push_back(std::move(s));
                endStatement();
                return;
            }
            case Kw::If: ifStatement(block); return;
            case Kw::Select: selectStatement(block); return;
            case Kw::For: forStatement(block); return;
            case Kw::Do: doStatement(block); return;
            case Kw::While: whileStatement(block); return;
            case Kw::Exit: exitStatement(block); return;
            case Kw::On: onError(block); return;
            case Kw::With: withStatement(block); return;
            case Kw::Set: {
                next();
                assignment(block, true);
                return;
            }
            case Kw::Let:
                next();
                assignment(block, false);
                return;
            case Kw::Call: {
                next();
                auto s = std::make_unique<CallStmt>();
                size_t parenIndex = kNoIndex;
                size_t namesAt = 0;
                // The Call form takes its arguments from the parenthesised list that postfix()
                // reads, so several arguments are allowed here. They are not wrapped as in "Foo
                // (x)", so "Call Foo(x)" keeps x itself as the argument.
                s->call = postfix(parenIndex, namesAt);
                if (s->call->kind == ExprKind::Call) static_cast<CallExpr&>(*s->call).parens = false;
                block.push_back(std::move(s));
                endStatement();
                return;
            }
            // Stop is accepted and produces no node, so it has no effect when the script runs.
            case Kw::Stop: next(); endStatement(); return;
            case Kw::Function:
            case Kw::Sub:
            case Kw::Class:
            case Kw::Option:
                fail(kErrExpectedStatement);
            // A block terminator gets this far only when the enclosing block does not stop at it,
            // for example Loop with no block open, or Next directly inside a With.
            case Kw::Else:
            case Kw::ElseIf:
            case Kw::End:
            case Kw::Loop:
            case Kw::Next:
            case Kw::Wend:
            case Kw::Case: fail(kErrExpectedStatement);
            default: break;
            }
        }
        if (at(Tok::Ident) || at(Tok::Dot)) {
            assignmentOrCall(block);
            return;
        }
        fail(kErrExpectedStatement);
    }

    // Handles the Set and Let forms, where an equals sign must follow. The target is read with
    // postfix() and not expression(), since the latter would take "a = 1" as a comparison and
    // leave nothing to assign.
    void assignment(Block& block, bool isSet) {
        auto s = std::make_unique<AssignStmt>();
        s->isSet = isSet;
        size_t parenIndex = kNoIndex, namesAt = 0;
        s->target = postfix(parenIndex, namesAt);
        expect(Tok::Eq, kErrExpectedEqual);
        s->value = expression();
        block.push_back(std::move(s));
        endStatement();
    }

    // Tells apart three forms that begin alike: "x = 1", a call that ends after its target, and a
    // call with unparenthesised arguments. Only the first equals sign assigns, so "a = b = c"
    // stores the result of comparing b with c in a.
    void assignmentOrCall(Block& block) {
        size_t parenIndex = kNoIndex, namesAt = 0;
        ExprPtr target = postfix(parenIndex, namesAt);
        if (at(Tok::Eq)) {
            next();
            auto s = std::make_unique<AssignStmt>();
            s->target = std::move(target);
            s->value = expression();
            block.push_back(std::move(s));
            endStatement();
            return;
        }
        auto s = std::make_unique<CallStmt>();
        // An Else ends the call only within a single-line If. Elsewhere it falls through to the
        // argument parsing below.
        if (atStatementEnd() && !(atKw(Kw::Else) && !m_singleLineIf)) {
            if (target->kind == ExprKind::Call) {
                auto& call = static_cast<CallExpr&>(*target);
                // "Foo (a, b)" as a statement is refused: parentheses around several arguments
                // need the Call form or a use of the result. The list can only be judged now,
                // because "Foo(a, b) = 1" is a valid start of an assignment.
                if (call.parens && call.args.size() > 1) fail(kErrParensOnSub);
                if (call.parens && call.args.size() == 1 && call.args[0]) {
                    // "Foo (x)": the parentheses belong to the argument, which is passed by value
                    auto wrap = std::make_unique<UnaryExpr>();
                    // The unary plus is the tree's mark for a parenthesised expression, the same
                    // one primary() produces, so the argument is no longer a bare name that could
                    // be written back to.
                    wrap->op = UnaryOp::Plus;
                    wrap->line = call.args[0]->line;
                    wrap->operand = std::move(call.args[0]);
                    call.args[0] = std::move(wrap);
                }
                call.parens = false;
            }
            s->call = std::move(target);
            block.push_back(std::move(s));
            endStatement();
            return;
        }
        // A call without parentheses: "Foo a, b" or "Foo (a) + 1, b".
        auto call = std::make_unique<CallExpr>();
        call->line = target->line;
        call->parens = false;
        // postfix() took the parentheses for the whole argument list, but more tokens follow. In
        // "Foo (a) + 1, b" the list "(a)" is only the start of the first argument, so the callee
        // is kept, the rest is thrown away, and parsing resumes at the opening parenthesis.
        if (parenIndex != kNoIndex) {
            auto& trailing = static_cast<CallExpr&>(*target);
            call->callee = std::move(trailing.callee);
            target.reset();
            // Removes the names recorded inside the discarded list, whose nodes have just been
            // destroyed. In "Foo (a) + 1, b" the scope gained Foo and then a; cutting back to
            // namesAt keeps Foo, and a is recorded afresh on the second pass.
            m_scope->names.resize(namesAt);
            m_pos = parenIndex;
        } else {
            call->callee = std::move(target);
        }
        argumentList(call->args);
        s->call = std::move(call);
        block.push_back(std::move(s));
        endStatement();
    }

    // Reads the arguments of a call written without parentheses. A null entry marks an omitted
    // argument, so "Foo , b" gives null followed by b and positions are preserved.
    void argumentList(std::vector<ExprPtr>& args) {
        for (;;) {
            if (at(Tok::Comma)) {
                args.push_back(nullptr);
                next();
                continue;
            }
            args.push_back(expression());
            if (!accept(Tok::Comma)) break;
            if (atStatementEnd()) args.push_back(nullptr);
        }
    }

    // Declares each name at parse time. A plain variable needs nothing at run time and yields no
    // node; an array yields a DimStmt carrying its bounds. "Dim a()" is marked as an array with no
    // bounds at all.
    void dimList(Block& block) {
        do {
            int line = cur().line;
            std::u16string name = identifier();
            auto s = std::make_unique<DimStmt>();
            s->line = line;
            if (accept(Tok::LParen)) {
                s->isArray = true;
                if (!at(Tok::RParen)) {
                    do {
                        s->bounds.push_back(expression());
                    } while (accept(Tok::Comma));
                }
                expect(Tok::RParen, kErrExpectedRParen);
            }
            declareVariable(name, line);
            if (s->isArray) {
                s->name = makeName(name, line);
                block.push_back(std::move(s));
            }
        } while (accept(Tok::Comma));
    }

    // Inside a procedure the variable gets a slot, and a clash with a constant of that procedure
    // is an error. Outside one the name is only added to the global list, with no check for
    // duplicates.
    void declareVariable(const std::u16string& name, int line) {
        (void)line;
        if (m_scope->proc) {
            if (m_scope->consts.count(foldCase(name))) fail(kErrNameRedefined);
            declareLocal(name);
        } else {
            m_out.globalVars.push_back(name);
        }
    }

    // Constants are folded while parsing and leave no node in the block. Each is stored before the
    // next is read, so "Const A = 2, B = A * 3" finds A and stores 6 for B.
    void constStatement() {
        next(); // Const
        do {
            std::u16string name = identifier();
            expect(Tok::Eq, kErrExpectedEqual);
            ExprPtr e = expression();
            Value v;
            // Variables, calls and member accesses cannot be folded, and a folding step that
            // raises a script error also ends up here, so all of these are reported as a missing
            // literal.
            if (!constantValue(*e, v)) fail(kErrExpectedLiteral);
            auto folded = foldCase(name);
            if (m_scope->proc) {
                if (m_scope->locals.count(folded)) fail(kErrNameRedefined);
                m_scope->consts[folded] = v;
            } else {
                m_out.globalConsts[folded] = v;
                // The second copy is needed because constantValue() searches the scopes and not
                // globalConsts.
                m_scope->consts[folded] = v;
            }
        } while (accept(Tok::Comma));
        endStatement();
    }

    // Folds a constant expression (literals, other constants, arithmetic on them).
    bool constantValue(const Expr& e, Value& out) {
        switch (e.kind) {
        case ExprKind::Literal: out = static_cast<const LiteralExpr&>(e).value; return true;
        case ExprKind::Name: {
            auto folded = foldCase(static_cast<const NameExpr&>(e).name);
            // The current scope comes before the global one, so a procedure's constant hides a
            // global constant of the same name; built-in constants are tried last. Only constants
            // already parsed can be found, so one cannot refer to a later one.
            for (ScopeNames* s : {m_scope, m_out.scopes.front().get()}) {
                auto it = s->consts.find(folded);
                if (it != s->consts.end()) {
                    out = it->second;
                    return true;
                }
            }
            if (const Value* c = BuiltinTable::standard().findConstant(folded)) {
                out = *c;
                return true;
            }
            return false;
        }
        case ExprKind::Unary: {
            auto& u = static_cast<const UnaryExpr&>(e);
            Value v;
            if (!constantValue(*u.operand, v)) return false;
            try {
                // Folding happens before the script runs, so it uses the default locale and not
                // one chosen by the script. Unary plus, which also stands for parentheses, passes
                // the value through unchanged.
                if (u.op == UnaryOp::Neg) out = negate(v, defaultLocale());
                else if (u.op == UnaryOp::Not) out = logicalNot(v, defaultLocale());
                else out = v;
            } catch (const ScriptException&) {
                return false;
            }
            return true;
        }
        case ExprKind::Binary: {
            auto& b = static_cast<const BinaryExpr&>(e);
            Value l, r;
            if (!constantValue(*b.left, l) || !constantValue(*b.right, r)) return false;
            try {
                out = binaryOp(b.op, l, r, defaultLocale());
            } catch (const ScriptException&) {
                return false;
            }
            return true;
        }
        default: return false;
        }
    }

    // Preserve is read once and applies to every array in the list. The names are recorded as
    // uses, not declared here, and each array must have at least one bound.
    void redim(Block& block) {
        next();
        bool preserve = acceptKw(Kw::Preserve);
        do {
            auto s = std::make_unique<ReDimStmt>();
            s->line = cur().line;
            s->preserve = preserve;
            std::u16string name = identifier();
            s->name = makeName(name, s->line);
            expect(Tok::LParen, kErrExpectedLParen);
            do {
                s->bounds.push_back(expression());
            } while (accept(Tok::Comma));
            expect(Tok::RParen, kErrExpectedRParen);
            block.push_back(std::move(s));
        } while (accept(Tok::Comma));
        endStatement();
    }

    // Statements until one of the terminator keywords starts a statement.
    void blockUntil(Block& block, std::initializer_list<Kw> terminators) {
        for (;;) {
            skipSeparators();
            // Running out of text is not an error at this point. The caller then misses its
            // closing keyword and reports the one that fits its block.
            if (at(Tok::End)) return;
            if (at(Tok::Ident)) {
                // The terminator is left for the caller, which decides what it means. Loops also
                // list the closing words of other blocks, so a Loop inside an open For stops the
                // body and is reported as a missing Next.
                for (Kw k : terminators) {
                    if (cur().kw == k) return;
                }
            }
            statement(block);
        }
    }

    void expectEnd(Kw what, int32_t err) {
        expectKw(Kw::End, err);
        expectKw(what, err);
    }

    // conditions[i] belongs to blocks[i], with each ElseIf adding one of each; elseBlock stands
    // apart. What follows Then selects the form: a line end or the end of the text means the block
    // form, anything else the single-line form.
    void ifStatement(Block& block) {
        next();
        auto s = std::make_unique<IfStmt>();
        s->conditions.push_back(expression());
        expectKw(Kw::Then, kErrExpectedThen);
        if (!at(Tok::Newline) && !at(Tok::End)) {
            // Single-line form: If c Then a : b Else c : d
            if (at(Tok::Colon)) next();
            // The old value is restored, not simply cleared, because single-line Ifs nest. In "If
            // a Then If b Then c Else d Else e" the inner If takes the first Else, and the flag,
            // still set for the outer If, lets the inner statement end at the second.
            bool saved = m_singleLineIf;
            m_singleLineIf = true;
            s->blocks.emplace_back();
            singleLineBlock(s->blocks.back());
            if (acceptKw(Kw::Else)) singleLineBlock(s->elseBlock);
            m_singleLineIf = saved;
            // an "End If" on the same line is tolerated
            if (atKw(Kw::End) && peekKw(1, Kw::If)) {
                next();
                next();
            }
            block.push_back(std::move(s));
            endStatement();
            return;
        }
        s->blocks.emplace_back();
        blockUntil(s->blocks.back(), {Kw::Else, Kw::ElseIf, Kw::End});
        for (;;) {
            if (acceptKw(Kw::ElseIf)) {
                s->conditions.push_back(expression());
                expectKw(Kw::Then, kErrExpectedThen);
                s->blocks.emplace_back();
                blockUntil(s->blocks.back(), {Kw::Else, Kw::ElseIf, Kw::End});
                continue;
            }
            if (acceptKw(Kw::Else)) {
                // Only End stops this block, so an ElseIf or a second Else after Else reaches
                // statementInner() and fails.
                blockUntil(s->elseBlock, {Kw::End});
            }
            break;
        }
        // The block ran out before any End: the End is what is missing; an End of another
        // block here lacks its If.
        if (!atKw(Kw::End)) fail(kErrExpectedEnd);
        if (!peekKw(1, Kw::If)) fail(kErrExpectedIf);
        next();
        next();
        block.push_back(std::move(s));
        endStatement();
    }

    // Reads colon-separated statements up to the line end, an Else or an "End If", none of which
    // it consumes. The block may be empty, as in "If a Then Else b". A statement not followed by a
    // colon closes the list.
    void singleLineBlock(Block& block) {
        for (;;) {
            if (at(Tok::Newline) || at(Tok::End) || atKw(Kw::Else)) return;
            if (atKw(Kw::End) && peekKw(1, Kw::If)) return;
            statement(block);
            if (!accept(Tok::Colon)) return;
        }
    }

    // cases[i] holds the clauses guarding blocks[i], and the blocks keep source order. No
    // separator is demanded after the clause list, so a statement may follow on the same line as
    // its Case.
    void selectStatement(Block& block) {
        next();
        expectKw(Kw::Case, kErrExpectedCase);
        auto s = std::make_unique<SelectStmt>();
        s->subject = expression();
        endStatement();
        skipSeparators();
        while (acceptKw(Kw::Case)) {
            if (acceptKw(Kw::Else)) {
                s->hasElse = true;
                blockUntil(s->elseBlock, {Kw::End, Kw::Case});
                // Case Else has to come last. The block stops at a further Case just so that it
                // can be refused here.
                if (atKw(Kw::Case)) fail(kErrExpectedEnd);
                break;
            }
            std::vector<CaseClause> clauses;
            do {
                CaseClause c;
                if (acceptKw(Kw::Is)) {
                    c.kind = CaseClause::Is;
                    switch (cur().kind) {
                    case Tok::Eq: c.op = BinaryOp::Eq; break;
                    case Tok::Ne: c.op = BinaryOp::Ne; break;
                    case Tok::Lt: c.op = BinaryOp::Lt; break;
                    case Tok::Gt: c.op = BinaryOp::Gt; break;
                    case Tok::Le: c.op = BinaryOp::Le; break;
                    case Tok::Ge: c.op = BinaryOp::Ge; break;
                    default: fail(kErrSyntax);
                    }
                    next();
                    // Starts above the comparison level, so in "Case Is > a & b" the operand is
                    // the concatenation and no second comparison is absorbed into it.
                    c.a = concatenation();
                } else {
                    c.a = expression();
                    // To is no operator, so it ends the first expression by itself. "Case 1 To 5,
                    // 9" gives a range from 1 to 5 and then a separate clause for 9.
                    if (acceptKw(Kw::To)) {
                        c.kind = CaseClause::Range;
                        c.b = expression();
                    }
                }
                clauses.push_back(std::move(c));
            } while (accept(Tok::Comma));
            s->cases.push_back(std::move(clauses));
            s->blocks.emplace_back();
            blockUntil(s->blocks.back(), {Kw::Case, Kw::End});
        }
        skipSeparators();
        if (!atKw(Kw::End) || !peekKw(1, Kw::Select)) fail(kErrExpectedSelect);
        next();
        next();
        block.push_back(std::move(s));
        endStatement();
    }

    // Covers both For Each and the counting For, told apart by the word after For. Both raise
    // m_forDepth around the body only, which is what makes Exit For legal there.
    void forStatement(Block& block) {
        next();
        int line = cur().line;
        if (acceptKw(Kw::Each)) {
            auto s = std::make_unique<ForEachStmt>();
            s->var = makeName(identifier(), line);
            expectKw(Kw::In, kErrExpectedIn);
            s->collection = expression();
            endStatement();
            ++m_forDepth;
            blockUntil(s->body, {Kw::Next, Kw::End, Kw::Loop, Kw::Wend});
            --m_forDepth;
            expectKw(Kw::Next, kErrExpectedNext);
            // A name after Next is skipped without being compared with the loop variable or
            // recorded as a use.
            if (at(Tok::Ident) && !isReservedKeyword(cur().kw)) next();
            block.push_back(std::move(s));
            endStatement();
            return;
        }
        auto s = std::make_unique<ForStmt>();
        if (!at(Tok::Ident) || isReservedKeyword(cur().kw)) fail(kErrInvalidForVar);
        s->var = makeName(identifier(), line);
        expect(Tok::Eq, kErrExpectedEqual);
        s->from = expression();
        expectKw(Kw::To, kErrExpectedTo);
        s->to = expression();
        // Without Step the field is left unset, so whoever runs the loop has to supply the
        // increment.
        if (acceptKw(Kw::Step)) s->step = expression();
        endStatement();
        ++m_forDepth;
        blockUntil(s->body, {Kw::Next, Kw::End, Kw::Loop, Kw::Wend});
        --m_forDepth;
        expectKw(Kw::Next, kErrExpectedNext);
        if (at(Tok::Ident) && !isReservedKeyword(cur().kw)) next();
        block.push_back(std::move(s));
        if (at(Tok::Comma)) fail(kErrExpectedEos);
        endStatement();
    }

    // The condition may stand at Do or at Loop, but not at both. With neither, it stays null and
    // the loop ends only through an exit or an error.
    void doStatement(Block& block) {
        next();
        auto s = std::make_unique<DoStmt>();
        if (atKw(Kw::While) || atKw(Kw::Until)) {
            s->until = atKw(Kw::Until);
            next();
            s->condition = expression();
        }
        endStatement();
        ++m_doDepth;
        blockUntil(s->body, {Kw::Loop, Kw::End, Kw::Next, Kw::Wend});
        --m_doDepth;
        expectKw(Kw::Loop, kErrExpectedLoop);
        if (atKw(Kw::While) || atKw(Kw::Until)) {
            if (s->condition) fail(kErrExpectedEos);
            s->until = atKw(Kw::Until);
            next();
            s->condition = expression();
            // A condition after Loop is tested once the body has run, so the body executes at
            // least once.
            s->testFirst = false;
        }
        block.push_back(std::move(s));
        endStatement();
    }

    // Does not touch m_doDepth, so Exit Do is refused in a While block unless a Do loop surrounds
    // it.
    void whileStatement(Block& block) {
        next();
        auto s = std::make_unique<WhileStmt>();
        s->condition = expression();
        endStatement();
        blockUntil(s->body, {Kw::Wend, Kw::End, Kw::Loop, Kw::Next});
        expectKw(Kw::Wend, kErrExpectedWend);
        block.push_back(std::move(s));
        endStatement();
    }

    // Checks at parse time that the construct being left exists. Loops are checked by counter, so
    // Exit For is also accepted from a Do nested in a For; procedures are checked by kind, so Exit
    // Sub inside a Function fails.
    void exitStatement(Block& block) {
        next();
        auto s = std::make_unique<ExitStmt>();
        Procedure* proc = m_scope->proc;
        if (acceptKw(Kw::Do)) {
            if (m_doDepth == 0) fail(kErrInvalidExit);
            s->what = ExitKind::Do;
        } else if (acceptKw(Kw::For)) {
            if (m_forDepth == 0) fail(kErrInvalidExit);
            s->what = ExitKind::For;
        } else if (acceptKw(Kw::Function)) {
            if (!proc || proc->kind != ProcKind::Function) fail(kErrInvalidExit);
            s->what = ExitKind::Function;
        } else if (acceptKw(Kw::Sub)) {
            if (!proc || proc->kind != ProcKind::Sub) fail(kErrInvalidExit);
            s->what = ExitKind::Sub;
        } else if (acceptKw(Kw::Property)) {
            if (!proc || (proc->kind != ProcKind::PropertyGet && proc->kind != ProcKind::PropertyLet &&
                          proc->kind != ProcKind::PropertySet))
                fail(kErrInvalidExit);
            s->what = ExitKind::Property;
        } else {
            fail(kErrInvalidExit);
        }
        block.push_back(std::move(s));
        endStatement();
    }

    void onError(Block& block) {
        next();
        expectKw(Kw::Error, kErrSyntax);
        auto s = std::make_unique<OnErrorStmt>();
        if (acceptKw(Kw::Resume)) {
            expectKw(Kw::Next, kErrExpectedNext);
            s->resumeNext = true;
        } else if (acceptKw(Kw::GoTo)) {
            // Only zero is accepted after GoTo, since it switches error handling off and does not
            // name a line. The comparison is by value, not by spelling.
            if (!at(Tok::Number) || toDouble(cur().value, defaultLocale()) != 0) fail(kErrSyntax);
            next();
            s->resumeNext = false;
        } else {
            fail(kErrSyntax);
        }
        block.push_back(std::move(s));
        endStatement();
    }

    // Members written with a leading dot in the body become MemberExpr nodes without an object,
    // built in primary(). The nodes themselves carry no link to this statement.
    void withStatement(Block& block) {
        next();
        auto s = std::make_unique<WithStmt>();
        s->object = expression();
        endStatement();
        blockUntil(s->body, {Kw::End});
        expectKw(Kw::End, kErrExpectedEnd);
        expectKw(Kw::With, kErrExpectedWith);
        block.push_back(std::move(s));
        endStatement();
    }

    // ---- procedures and classes ----

    void procedure(ClassDef* cls, bool isPublic, bool isDefault) {
        if (m_scope->proc) fail(kErrExpectedStatement);
        auto proc = std::make_unique<Procedure>();
        proc->isPublic = isPublic;
        proc->isDefault = isDefault;
        proc->owner = cls;
        proc->line = cur().line;
        Kw endKw;
        if (acceptKw(Kw::Function)) {
            proc->kind = ProcKind::Function;
            endKw = Kw::Function;
        } else if (acceptKw(Kw::Sub)) {
            proc->kind = ProcKind::Sub;
            endKw = Kw::Sub;
        } else {
            expectKw(Kw::Property, kErrExpectedProperty);
            endKw = Kw::Property;
            if (acceptKw(Kw::Get)) proc->kind = ProcKind::PropertyGet;
            else if (acceptKw(Kw::Let)) proc->kind = ProcKind::PropertyLet;
            else if (acceptKw(Kw::Set)) proc->kind = ProcKind::PropertySet;
            else fail(kErrExpectedLetSetGet);
        }
        proc->name = identifier();
        // The procedure's own name is entered ahead of its parameters and variables, so that order
        // in localNames must be kept.
        proc->localNames.push_back(proc->name);
        ScopeNames* outer = m_scope;
        // Opened before the parameters are read, because declareLocal() gives them slots in the
        // current scope. Parameters thus get the first slots, in order, ahead of variables
        // declared in the body.
        ScopeNames& scope = pushScope(proc.get(), cls);
        if (accept(Tok::LParen)) {
            if (!at(Tok::RParen)) {
                do {
                    Param p;
                    if (acceptKw(Kw::ByVal)) p.byVal = true;
                    else acceptKw(Kw::ByRef);
                    p.name = identifier();
                    if (accept(Tok::LParen)) {
                        expect(Tok::RParen, kErrExpectedRParen);
                        p.isArray = true;
                    }
                    // declareLocal() would quietly return the existing slot for a repeated name,
                    // so duplicates have to be caught before calling it.
                    if (scope.locals.count(foldCase(p.name))) fail(kErrNameRedefined);
                    declareLocal(p.name);
                    proc->params.push_back(std::move(p));
                } while (accept(Tok::Comma));
            }
            expect(Tok::RParen, kErrExpectedRParen);
        }
        // The comparison is folded, so any capitalisation of these two names counts. It applies to
        // class members only; a global procedure of the same name may take parameters.
        if (cls && (foldCase(proc->name) == u"class_initialize" || foldCase(proc->name) == u"class_terminate") &&
            !proc->params.empty())
            fail(kErrInitNoArgs);
        endStatement();
        int savedDo = m_doDepth, savedFor = m_forDepth;
        // Loop counts start afresh for the body, so Exit Do and Exit For are accepted only within
        // loops of this procedure.
        m_doDepth = m_forDepth = 0;
        blockUntil(proc->body, {Kw::End});
        m_doDepth = savedDo;
        m_forDepth = savedFor;
        expectKw(Kw::End, kErrExpectedEnd);
        // The closing word must match the opening one: a Function ended by "End Sub" is reported
        // as a missing Function.
        if (!acceptKw(endKw)) {
            fail(endKw == Kw::Function ? kErrExpectedFunction : endKw == Kw::Sub ? kErrExpectedSub : kErrExpectedProperty);
        }
        endStatement();
        m_scope = outer;
        if (cls) {
            cls->procedures.push_back(std::move(proc));
        } else {
            m_out.procedureNames.push_back(proc->name);
            m_out.unit->procedures.push_back(std::move(proc));
        }
    }

    // Collects fields and procedures until End Class. Executable statements are refused in
    // between, so code can live only in procedures.
    void classDef() {
        next();
        auto cls = std::make_unique<ClassDef>();
        cls->name = identifier();
        endStatement();
        ScopeNames* outer = m_scope;
        // Field bounds are evaluated in a scope of their own.
        ScopeNames& fieldScope = pushScope(nullptr, cls.get());
        (void)fieldScope;
        for (;;) {
            skipSeparators();
            if (at(Tok::End) && cur().kind == Tok::End) fail(kErrExpectedEnd);
            if (atKw(Kw::End)) {
                next();
                expectKw(Kw::Class, kErrExpectedClass);
                endStatement();
                break;
            }
            bool isPublic = true, isDefault = false, hadScope = false;
            // Members are public unless marked Private. The scope word can also stand in for Dim,
            // so "Private x" declares a field just as "Dim x" does.
            if (atKw(Kw::Public) || atKw(Kw::Private)) {
                isPublic = atKw(Kw::Public);
                hadScope = true;
                next();
                if (acceptKw(Kw::Default)) {
                    if (!isPublic) fail(1057);
                    isDefault = true;
                }
            }
            if (atKw(Kw::Function) || atKw(Kw::Sub) || atKw(Kw::Property)) {
                m_scope = outer;
                procedure(cls.get(), isPublic, isDefault);
                // procedure() leaves the scope that was current when it was called, which is the
                // outer one. Later field bounds need the class's own scope again.
                m_scope = &fieldScope;
                continue;
            }
            if (isDefault) fail(1057);
            if (atKw(Kw::Const)) {
                constStatement();
                continue;
            }
            if (atKw(Kw::Dim) || hadScope) {
                if (atKw(Kw::Dim)) next();
                do {
                    FieldDef f;
                    f.isPublic = isPublic;
                    f.name = identifier();
                    if (accept(Tok::LParen)) {
                        f.isArray = true;
                        if (!at(Tok::RParen)) {
                            do {
                                f.bounds.push_back(expression());
                            } while (accept(Tok::Comma));
                        }
                        expect(Tok::RParen, kErrExpectedRParen);
                    }
                    cls->fields.push_back(std::move(f));
                } while (accept(Tok::Comma));
                endStatement();
                continue;
            }
            fail(kErrExpectedStatement);
        }
        m_scope = outer;
        m_out.classNames.push_back(cls->name);
        m_out.unit->classes.push_back(std::move(cls));
    }

    // ---- expressions ----

    ExprPtr expression() {
        if (++m_depth > kMaxNesting) fail(kErrOutOfStack);
        ExprPtr e = binaryLevel(0);
        --m_depth;
        return e;
    }

    // Gives the binding level of a binary operator and sets op; a higher level binds tighter. The
    // result -1 matches no level, so any other token ends the chains of all levels and is left for
    // the caller.
    static int levelOf(Tok k, Kw kw, BinaryOp& op) {
        if (k == Tok::Ident) {
            switch (kw) {
            case Kw::Imp: op = BinaryOp::Imp; return 0;
            case Kw::Eqv: op = BinaryOp::Eqv; return 1;
            case Kw::Xor: op = BinaryOp::Xor; return 2;
            case Kw::Or: op = BinaryOp::Or; return 3;
            case Kw::And: op = BinaryOp::And; return 4;
            case Kw::Is: op = BinaryOp::Is; return 6;
            case Kw::Mod: op = BinaryOp::Mod; return 9;
            default: return -1;
            }
        }
        switch (k) {
        case Tok::Eq: op = BinaryOp::Eq; return 6;
        case Tok::Ne: op = BinaryOp::Ne; return 6;
        case Tok::Lt: op = BinaryOp::Lt; return 6;
        case Tok::Gt: op = BinaryOp::Gt; return 6;
        case Tok::Le: op = BinaryOp::Le; return 6;
        case Tok::Ge: op = BinaryOp::Ge; return 6;
        case Tok::Amp: op = BinaryOp::Concat; return 7;
        case Tok::Plus: op = BinaryOp::Add; return 8;
        case Tok::Minus: op = BinaryOp::Sub; return 8;
        case Tok::Backslash: op = BinaryOp::IntDiv; return 10;
        case Tok::Star: op = BinaryOp::Mul; return 11;
        case Tok::Slash: op = BinaryOp::Div; return 11;
        default: return -1;
        }
    }

    // Levels: 0 Imp, 1 Eqv, 2 Xor, 3 Or, 4 And, 5 Not, 6 comparison, 7 &, 8 + -, 9 Mod, 10 \, 11 * /, 12 unary -, 13 ^.
    ExprPtr binaryLevel(int level) {
        // Not sits between And and the comparisons, so "Not a = b" negates the comparison while
        // "Not a And b" negates a alone.
        if (level == 5) {
            if (atKw(Kw::Not)) {
                int line = cur().line;
                next();
                // A run such as "Not Not Not a" recurses without passing through expression(), so
                // it must be counted here.
                if (++m_depth > kMaxNesting) fail(kErrOutOfStack);
                auto u = std::make_unique<UnaryExpr>();
                u->op = UnaryOp::Not;
                u->line = line;
                u->operand = binaryLevel(5);
                --m_depth;
                return u;
            }
            return binaryLevel(6);
        }
        if (level == 12) return unary();
        // Operands come from the next tighter level. In "1 + 2 * 3" level 8 reads 1, sees the
        // plus, and asks level 9 for the right side, which descends to level 11 and returns 2 * 3,
        // giving 7.
        ExprPtr left = binaryLevel(level + 1);
        // Each operator of a chain (a + b + c ...) deepens the tree on the left by one; the
        // chains open around an operand count too, so no expression is deeper than the bound.
        int chained = 0;
        for (;;) {
            BinaryOp op = BinaryOp::Add;
            int l = levelOf(cur().kind, cur().kw, op);
            if (l != level) {
                // Gives back only the operators of this chain; those of the chains around it stay
                // counted until they end too.
                m_chain -= chained;
                return left;
            }
            if (++m_chain > kMaxChain) fail(kErrOutOfStack);
            ++chained;
            int line = cur().line;
            next();
            auto b = std::make_unique<BinaryExpr>();
            b->op = op;
            b->line = line;
            // Making the tree so far the left operand gives left association: "a - b - c" becomes
            // (a - b) - c.
            b->left = std::move(left);
            b->right = binaryLevel(level + 1);
            left = std::move(b);
        }
    }

    ExprPtr concatenation() { return binaryLevel(7); }

    // The sign binds more loosely than the power operator, so "-2 ^ 2" is -(2 ^ 2), or -4.
    ExprPtr unary() {
        if (at(Tok::Minus) || at(Tok::Plus)) {
            bool neg = at(Tok::Minus);
            int line = cur().line;
            next();
            // Repeated signs recurse directly, so they are counted here like repeated Not.
            if (++m_depth > kMaxNesting) fail(kErrOutOfStack);
            ExprPtr operand = unary();
            --m_depth;
            // Negating a numeric literal on the spot makes "-5" a plain literal. A text literal
            // such as "5" keeps its unary node, so the conversion is left until the script runs.
            if (neg && operand->kind == ExprKind::Literal) {
                auto& lit = static_cast<LiteralExpr&>(*operand);
                if (lit.value.isNumeric()) {
                    lit.value = negate(lit.value, defaultLocale());
                    return operand;
                }
            }
            auto u = std::make_unique<UnaryExpr>();
            u->op = neg ? UnaryOp::Neg : UnaryOp::Plus;
            u->line = line;
            u->operand = std::move(operand);
            return u;
        }
        return power();
    }

    ExprPtr power() {
        size_t parenIndex = kNoIndex, namesAt = 0;
        ExprPtr left = postfix(parenIndex, namesAt);
        // The loop makes powers group from the left: "2 ^ 3 ^ 2" is (2 ^ 3) ^ 2, or 64.
        while (at(Tok::Caret)) {
            int line = cur().line;
            next();
            auto b = std::make_unique<BinaryExpr>();
            b->op = BinaryOp::Pow;
            b->line = line;
            b->left = std::move(left);
            // A sign is allowed directly after the operator and covers only the next operand, so
            // "2 ^ -1" is 0.5 and "2 ^ -1 ^ 2" is (2 ^ -1) ^ 2.
            if (at(Tok::Minus) || at(Tok::Plus)) {
                bool neg = at(Tok::Minus);
                next();
                auto u = std::make_unique<UnaryExpr>();
                u->op = neg ? UnaryOp::Neg : UnaryOp::Plus;
                u->line = line;
                size_t pi = kNoIndex, na = 0;
                u->operand = postfix(pi, na);
                b->right = std::move(u);
            } else {
                size_t pi = kNoIndex, na = 0;
                b->right = postfix(pi, na);
            }
            left = std::move(b);
        }
        return left;
    }

    // Primary with member accesses and argument lists. parenIndex receives the token index of
    // the '(' of a trailing argument list, namesAt the name count before it.
    ExprPtr postfix(size_t& parenIndex, size_t& namesAt) {
        ExprPtr e = primary();
        parenIndex = kNoIndex;
        for (;;) {
            // A dot after a space does not continue the expression. Within a With, "Foo .Bar"
            // therefore calls Foo with the member .Bar as its argument, while "Foo.Bar" is a
            // member of Foo.
            if (at(Tok::Dot) && !cur().spaceBefore) {
                int line = cur().line;
                next();
                if (!at(Tok::Ident)) fail(kErrExpectedIdent);
                auto m = std::make_unique<MemberExpr>();
                m->line = line;
                m->object = std::move(e);
                // The token's text is taken without the reserved-word check, so members may be
                // named like keywords, as in "x.Next".
                m->name = cur().text;
                next();
                e = std::move(m);
                // A member access after the list means that the list no longer ends the
                // expression, so "Foo(a).Bar 1" must not be rewound to the parenthesis.
                parenIndex = kNoIndex;
                continue;
            }
            if (at(Tok::LParen)) {
                bool callable = e->kind == ExprKind::Name || e->kind == ExprKind::Member || e->kind == ExprKind::Call ||
                                e->kind == ExprKind::Me || e->kind == ExprKind::WithObject;
                // Literals and parenthesised values cannot be called; the parenthesis is left for
                // the caller to accept or refuse.
                if (!callable) return e;
                size_t index = m_pos;
                // Counted after the callee but before the arguments, so cutting the list back to
                // this size drops the argument names and keeps the callee's.
                size_t names = m_scope->names.size();
                int line = cur().line;
                next();
                auto c = std::make_unique<CallExpr>();
                c->line = line;
                c->callee = std::move(e);
                if (!at(Tok::RParen)) {
                    for (;;) {
                        // A comma where an argument should begin marks an omitted one: "f(a,,b)"
                        // gives a, null, b.
                        if (at(Tok::Comma)) {
                            c->args.push_back(nullptr);
                            next();
                            continue;
                        }
                        if (at(Tok::RParen)) {
                            c->args.push_back(nullptr);
                            break;
                        }
                        c->args.push_back(expression());
                        if (!accept(Tok::Comma)) break;
                        if (at(Tok::RParen)) c->args.push_back(nullptr);
                    }
                }
                expect(Tok::RParen, kErrExpectedRParen);
                e = std::move(c);
                parenIndex = index;
                namesAt = names;
                continue;
            }
            return e;
        }
    }

    ExprPtr primary() {
        const Token& t = cur();
        int line = t.line;
        // The value is taken before the cursor moves on, and the node keeps the line of the
        // literal itself.
        auto literal = [&](Value v) {
            auto l = std::make_unique<LiteralExpr>();
            l->value = std::move(v);
            l->line = line;
            next();
            return l;
        };
        switch (t.kind) {
        case Tok::Number:
        case Tok::Date: return literal(t.value);
        case Tok::String: return literal(Value::string(t.text));
        case Tok::LParen: {
            next();
            ExprPtr e = expression();
            expect(Tok::RParen, kErrExpectedRParen);
            // Parentheses make a by-value argument and hide literal-ness of nothing else.
            auto u = std::make_unique<UnaryExpr>();
            u->op = UnaryOp::Plus;
            u->line = line;
            // A literal has no storage to write back to, so its parentheses can be dropped. This
            // also lets "-(5)" be folded in unary() like "-5".
            if (e->kind == ExprKind::Literal) return e;
            u->operand = std::move(e);
            return u;
        }
        // A leading dot refers to the object of the surrounding With, which the node shows by
        // having no object of its own.
        case Tok::Dot: {
            next();
            if (!at(Tok::Ident)) fail(kErrExpectedIdent);
            auto m = std::make_unique<MemberExpr>();
            m->line = line;
            m->name = cur().text;
            next();
            return m;
        }
        case Tok::Ident:
            switch (t.kw) {
            case Kw::True: return literal(Value::boolean(true));
            case Kw::False: return literal(Value::boolean(false));
            case Kw::Null: return literal(Value::null());
            case Kw::Empty: return literal(Value());
            case Kw::Nothing: return literal(Value::nothing());
            case Kw::Me: {
                // Me needs a scope tied to a class: a procedure of the class, or the scope in
                // which its field bounds are parsed.
                if (!m_scope->cls) fail(kErrInvalidMe);
                next();
                auto e = std::make_unique<Expr>(ExprKind::Me);
                e->line = line;
                return e;
            }
            case Kw::New: {
                next();
                auto n = std::make_unique<NewExpr>();
                n->line = line;
                // Only the class name is stored. It is not looked up here, so a class may be used
                // before its definition in the text.
                n->className = identifier();
                return n;
            }
            default:
                // An operator or statement keyword in operand position means that the operand is
                // missing, as in "a + Then".
                if (isReservedKeyword(t.kw)) fail(kErrExpectedExpr);
                {
                    auto n = makeName(t.text, line);
                    next();
                    return n;
                }
            }
        default: fail(kErrExpectedExpr);
        }
    }

    std::vector<Token> m_t;
    size_t m_pos = 0;
    ParsedUnit& m_out;
    ScopeNames* m_scope = nullptr;
    int m_depth = 0;
    // Goes up and down with the chains in progress. In "a + b * (c - d)" it reaches 3 at the
    // minus, since the plus and the star are still waiting for their right sides, and is back at 0
    // at the end.
    int m_chain = 0; // operators of the open expression chains
    int m_doDepth = 0;
    int m_forDepth = 0;
    bool m_singleLineIf = false;
};

} // namespace

// On success the caller owns the whole result. On an error the exception leaves this function and
// the partly filled unit is destroyed with it. The parser refers to *out only while this call
// runs.
std::unique_ptr<ParsedUnit> parse(std::u16string_view text, ParseMode mode) {
    auto out = std::make_unique<ParsedUnit>();
    out->unit = std::make_unique<Unit>();
    Parser parser(tokenize(text), *out);
    if (mode == ParseMode::Expression) parser.expressionOnly();
    else parser.program();
    return out;
}

} // namespace vbs
