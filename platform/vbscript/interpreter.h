// The interpreter: runs compiled units against one global namespace, and is
// the Context the library sees. The script host wraps it in the host API.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/vbscript/ast.h"
#include "platform/vbscript/builtins.h"
#include "platform/vbscript/compiler.h"
#include "platform/vbscript/errors.h"
#include "platform/vbscript/locale.h"
#include "platform/vbscript/object.h"
#include "platform/vbscript/value.h"

namespace vbs {

class ClassInstance;
class CompiledFunction;
class ErrObject;
struct Frame;
struct SubRun;
struct Scalar;

class Interpreter;
struct PreparedKept;

// A statement text made ready for running many times (Interpreter::executeStatement(prepared)):
// what running the text finds by the text is kept here, and for a call of a Sub whose arguments
// are literals, the Sub and those arguments too; for an assignment of a Function's result
// (FIELDS.FieldValue = F(FIELDS.FieldValue, False)), the Function and its arguments' room; for
// any other value given a named item's member, the statement alone. It is checked against the
// interpreter that runs it, its declarations and its cached texts at every run, and prepared
// again where one of them changed.
class PreparedStatement {
public:
    explicit PreparedStatement(std::u16string text);
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;

    // The statement's text.
    const std::u16string& text() const { return m_text; }

private:
    friend class Interpreter;
    // Most arguments of a call run this way.
    static constexpr size_t kMostArguments = 8;

    std::u16string m_text;
    const Interpreter* m_owner = nullptr;  // the interpreter m_unit is of; null: not prepared
    uint64_t m_declarations = 0;           // its declaration generation then
    uint64_t m_units = 0;                  // its generation of cached texts then
    const Unit* m_unit = nullptr;          // the text's cached unit
    // How the text runs: as its unit, or its one statement m_call calling m_sub (a Call),
    // assigning what m_sub gives (an Assign) or assigning any value to a named item's member.
    enum class Shape : uint8_t { Text, SubCall, FunctionResult, Let };
    Shape m_shape = Shape::Text;
    const Stmt* m_call = nullptr;          // that statement, else null
    const Procedure* m_sub = nullptr;      // that Sub or Function
    bool m_bare = false;                   // called by its name alone (no argument list)
    uint8_t m_argumentCount = 0;           // the arguments it is called with
    // Per argument: the literal, or null for a member read.
    const Value* m_arguments[kMostArguments] = {};
    const Expr* m_argumentExprs[kMostArguments] = {};
    // For an assignment, the Function's arguments and result of the last run, with their room.
    std::unique_ptr<PreparedKept> m_kept;
};

// Runs scripts; all state of one script namespace.
class Interpreter : public Context {
public:
    // Deepest procedure nesting before error 28.
    static constexpr int kMaxCallDepth = 400;
    // Most texts kept compiled for executeStatement/eval.
    static constexpr size_t kMaxCachedTexts = 20000;
    // Places of the table of recently run texts.
    static constexpr size_t kRecentTexts = 64;

    Interpreter();
    ~Interpreter() override;
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // Makes an object known under name at global scope (addMembers: its members are global too).
    void addNamedItem(std::u16string_view name, ObjectRef object, bool addMembers);
    // Compiles and runs code at global scope (declarations stay). Throws ScriptException.
    void addCode(std::u16string_view code);
    // Runs statements at global scope, compiled once per distinct text. Throws ScriptException.
    void executeStatement(std::u16string_view text);
    // The same for a prepared text: as executeStatement(statement.text()), without finding the
    // text again while the declarations stay as they are.
    void executeStatement(PreparedStatement& statement);
    // Evaluates an expression, compiled once per distinct text. Throws ScriptException.
    Value eval(std::u16string_view text);
    // Forgets all code, variables, named items and cached texts; locale back to the default.
    void reset();
    // Limit for one top-level call; <= 0 for none.
    void setTimeout(std::chrono::milliseconds limit) { m_timeout = limit; }

    // The Err object's state, as scripts see it.
    ErrObject& err() { return *m_err; }

    // ---- Context ----
    const Locale& locale() const override { return *m_locale; }
    bool setLocale(uint32_t lcid) override;
    uint32_t& randomSeed() override { return m_seed; }
    float& lastRandom() override { return m_lastRandom; }
    ObjectRef createObject(std::u16string_view className) override;

    // ---- used by the runtime's objects ----
    // Calls a class member (method, property get/let/set or field) on an instance.
    Value invokeClassMember(ClassInstance& self, int32_t member, InvokeKind kind, std::span<Value> args);
    // Runs Class_Terminate of an instance being destroyed.
    void runTerminate(ClassInstance& self);
    // False once the interpreter is gone (objects handed to the host may outlive it).
    std::shared_ptr<bool> aliveFlag() const override { return m_alive; }
    // Runs code at global scope from a script (ExecuteGlobal).
    void executeGlobal(std::u16string_view code);
    // Runs code in the scope of the running procedure (Execute).
    void executeLocal(std::u16string_view code);
    // Evaluates an expression from a script in the running procedure's scope (Eval).
    Value evalFromScript(std::u16string_view code);
    // True when the script's global code declares name (a variable, constant, procedure, class
    // or named item), which then stands for it instead of a library function of that name.
    bool declares(std::u16string_view name);
    // Changes whenever a global name may have come to stand for something else (code loaded, a
    // variable made by assigning to it, a named item added, a reset), so that an answer of
    // declares() can be kept until then.
    uint64_t declarationGeneration() const { return m_declarationGeneration; }
    // True when name is a Sub or Function of the script's global code.
    bool isGlobalProcedure(std::u16string_view name);
    // Calls that Sub or Function with the arguments by value (GetRef's objects); 5 when it is none.
    Value callGlobalProcedure(std::u16string_view name, std::span<Value> args);
    // New object of a script or library class by name (New); throws 506 when unknown.
    ObjectRef newObject(std::u16string_view className);

    // ---- used by compiled Functions (compiled_function.h) ----
    // The compiled code of a pure Function, or null.
    std::shared_ptr<CompiledFunction> compiledCode(const Procedure& p);
    // The same without taking a reference where the code is up to date (a call's hot path).
    CompiledFunction* currentCode(const Procedure& p) {
        return p.compiledGeneration == m_codeGeneration ? p.compiled.get() : compiledCode(p).get();
    }
    // compiledCode as the compiler's resolver of callees.
    static std::shared_ptr<CompiledFunction> codeOfCallee(Interpreter& in, const Procedure& callee);
    // A call or loop pass of compiled code, counted towards the time limit.
    void tick() { checkTime(); }
    // Whether the stack is as deep as the general path lets script code go (error 28 there), at
    // the frame of the function this is inlined into.
    static bool stackLow() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < stackFloor(); }
    // Whether pure Functions run as compiled code (on by default; off to compare with the
    // general path).
    void setCompiledFunctions(bool on) { m_compiledFunctions = on; }
    // Calls from interpreted code into compiled code: finished there, or left to the general path.
    struct CompiledCalls {
        uint64_t finished = 0;
        uint64_t gaveUp = 0;
    };
    const CompiledCalls& compiledCalls() const { return m_compiledCalls; }

    // ---- used by compiled Subs (compiled_sub.h) ----
    // A named item's member read as the general path reads it.
    Value compiledGet(const MemberExpr& m);
    // The same read into out (which holds no object or array), reusing its text buffer where
    // the object can; out is untouched when the read raises. Inline: every host read of compiled
    // code and of a prepared assignment's arguments comes here.
    void compiledGetInto(const MemberExpr& m, Value& out) {
        Object* item = namedItemOf(m);
        if (!item) [[unlikely]] {
            out = evalMember(m, *m_frame);
            return;
        }
        const int32_t id = memberIdOf(m, *item);
        const bool reusable = !out.isObject() && !out.isArray();
        if (!reusable || !item->getInto(*this, id, out)) out = item->invoke(*this, id, InvokeKind::Get, {});
    }
    // An assignment of a value to a global variable or a named item's member, as the general
    // path makes it.
    void compiledAssign(const Expr& target, Value value) { assign(target, std::move(value), false, *m_frame); }
    // Whether a name still stands for a Sub.
    bool isSubNow(const NameExpr& n) const {
        const GlobalSymbol& g = m_globals.at(n.slot);
        return g.kind == SymbolKind::Procedure && g.proc && g.proc->kind == ProcKind::Sub;
    }
    // A call of that Sub as a statement, with these arguments by value.
    void compiledCallSub(const NameExpr& n, std::span<const Value* const> args) {
        callSubWith(*m_globals.at(n.slot).proc, args);
    }

private:
    friend struct PreparedKept;
    // The lowest stack address the interpreter's recursion may reach on this thread: the end of
    // the thread's stack plus room for whatever the deepest script statement calls.
    static uintptr_t findStackFloor();
    // findStackFloor, found once per thread. The variable is constant-initialised, so reading it
    // is a plain thread-local load, without the hook a dynamically initialised one is read through.
    static uintptr_t stackFloor() {
        static constexpr uintptr_t kUnknown = UINTPTR_MAX;
        thread_local uintptr_t floor = kUnknown;
        if (floor == kUnknown) [[unlikely]]
            floor = findStackFloor();
        return floor;
    }

    enum class Flow : uint8_t { Normal, ExitDo, ExitFor, ExitProc };

    struct CallArgs;

    const Unit& cached(std::u16string_view text, ParseMode mode);
    // Prepares a statement (again) and gives the unit to run for it this time.
    const Unit& prepare(PreparedStatement& s);
    // Runs the Sub call a statement was prepared as, the way runUnit would run its unit.
    void runPreparedCall(const PreparedStatement& s, const Unit& unit);
    // Runs the assignment of any other value to a named item's member, the same way.
    void runPreparedLet(const PreparedStatement& s, const Unit& unit);
    // Runs the assignment of a Function's result a statement was prepared as, the same way.
    void runPreparedAssign(PreparedStatement& s, const Unit& unit);
    // callProcedure for a Sub at global scope with arguments by value that the call leaves alone.
    void callSubWith(const Procedure& p, std::span<const Value* const> args);
    // callSubWith's body, inline where a prepared statement calls the Sub.
    [[gnu::always_inline]] void callSubInline(const Procedure& p, std::span<const Value* const> args);
    const Unit& keep(std::unique_ptr<Unit>& unit);
    void load(const Unit& unit);
    void runUnit(const Unit& unit);
    // Runs a statement that calls a Sub by its name alone (a field check) the way execBlock
    // would, without its dispatch; false where s is no such statement, with nothing done.
    bool callSub(const Stmt& s, Frame& f);
    // Runs f as a call from the host: the time limit and the depth start at the outermost one,
    // and the C++ failures that can escape the runtime become script errors.
    template <class F>
    auto fromHost(F&& f) -> decltype(f());
    void beginTopLevel() {
        if (m_topLevel == 0) {
            // The clock is read at the call's first deadline check, not here: most top-level
            // calls (a field statement) end long before one.
            m_hasDeadline = m_timeout.count() > 0;
            m_deadlineSet = false;
            m_depth = 0;
        }
    }
    // Called per loop pass and call: the clock is read only every 1,024th time.
    void checkTime() {
        if ((++m_ticks & 0x3FF) == 0) checkDeadline();
    }
    void checkDeadline() override;

    Flow execBlock(const Block& block, Frame& f);
    Flow execQuickBlock(const Block& block, Frame& f);
    void recover(ScriptException& e, const Stmt& s, Frame& f);
    // Runs a statement of a quick shape (quick_eval.h) without the general path; false where its
    // values do not allow that, with nothing done.
    bool quickStatement(const Stmt& s, Frame& f, Flow& flow);
    Flow exec(const Stmt& s, Frame& f);
    Flow execFor(const ForStmt& s, Frame& f);
    Flow execForEach(const ForEachStmt& s, Frame& f);
    Flow execSelect(const SelectStmt& s, Frame& f);
    void execDim(const NameExpr& name, const std::vector<ExprPtr>& bounds, bool preserve, bool redim, Frame& f);

    Value eval(const Expr& e, Frame& f);
    Value evalName(const NameExpr& n, Frame& f);
    Value evalMember(const MemberExpr& m, Frame& f);
    // The object of NAME.member when NAME is a named item holding one (read without a copy of
    // its reference), else null.
    Object* namedItemOf(const MemberExpr& m) {
        if (!m.object || m.object->kind != ExprKind::Name) return nullptr;
        auto& n = static_cast<const NameExpr&>(*m.object);
        if (n.binding != NameBinding::Global) return nullptr;
        const GlobalSymbol& g = m_globals.at(n.slot);
        if (g.kind != SymbolKind::NamedItem || g.value.type() != VarType::Object) return nullptr;
        return g.value.asObject().get();
    }
    Value evalCall(const CallExpr& c, Frame& f);
    Value evalBinary(const BinaryExpr& b, Frame& f);
    // compareValues of a comparison's operands (2 when one is Null).
    int compareOperands(const BinaryExpr& b, Frame& f);
    void evalOperands(const BinaryExpr& b, Frame& f, bool byDefault, Value& leftCopy, Value& rightCopy,
                      const Value*& lp, const Value*& rp);
    // Evaluates e without Values where its shape and values allow (quick_eval.h); false: not done.
    bool quick(const Expr& e, Frame& f, Scalar& out) { return e.quick(*this, e, f, out); }
    friend struct QuickNodes;
    // The variable an assignment to target sets directly (a local, a global variable), else null.
    Value* plainTarget(const Expr& target, Frame& f);
    // The truth of a condition (If, Do, While).
    bool condition(const Expr& e, Frame& f);
    int truth(const Expr& e, Frame& f, std::optional<Value>& other);
    // Runs x = x & y by adding to x in place where that gives the same; false when it does not apply.
    bool appendInPlace(const AssignStmt& a, Frame& f);
    // True when evaluating e runs no script code (literals, constants and locals that are no
    // objects, and direct built-ins of them).
    bool runsNoScript(const Expr& e, Frame& f);
    // The value of a literal, constant or local variable where it is kept; others evaluated into scratch.
    const Value& evalRef(const Expr& e, Frame& f, Value& scratch);
    Value callValue(const Value& target, std::span<Value> args, const std::u16string& name);
    Value callBuiltin(const BuiltinDef& def, const CallExpr* c, Frame& f);
    Value callProcedure(const Procedure& p, CallArgs& args, ClassInstance* me);
    // callProcedure, giving what recall makes of a result kept from an earlier call with the
    // same arguments instead of a copy of it.
    template <class Recall>
    Value callOrRecall(const Procedure& p, CallArgs& args, ClassInstance* me, Recall&& recall);
    Value runProcedure(const Procedure& p, CallArgs& args, ClassInstance* me);
    void bindArguments(const Procedure& p, CallArgs& args, Frame& fr);
    // A Sub's call through its compiled code (compiled_sub.h), the general path taking over
    // where the code leaves it.
    Value runCompiledSub(const Procedure& p, CallArgs& args, CompiledFunction& code);
    Value resumeProcedure(const Procedure& p, CallArgs& args, const CompiledFunction& code, SubRun& run);
    Flow execBlockFrom(const Block& block, size_t first, Frame& f);
    // A call of a pure Function: its compiled code where that finishes it, else the general way.
    Value runPure(const Procedure& p, CallArgs& args, CompiledFunction* code);
    // The table of earlier results of p when its result depends on its arguments alone, else null.
    ResultCache* resultsOf(const Procedure& p);
    // resultsOf where the code or the locale changed since p's purity or table was last seen to.
    ResultCache* refreshResults(const Procedure& p);
    Value invokeMember(const MemberExpr& m, Object& obj, InvokeKind kind, std::span<Value> args) {
        return obj.invoke(*this, memberIdOf(m, obj), kind, args);
    }
    // The member id of m on obj, kept at m for the next time (438 when obj has no such member).
    int32_t memberIdOf(const MemberExpr& m, Object& obj) {
        // m keeps an object only when it was looked up on that object alone (no scope), and
        // keeps it alive: the id holds without asking the object for its scope.
        if (m.cacheObject.get() == &obj) return m.cacheId;
        const void* scope = obj.idScope();
        if (scope && m.cacheScope == scope) return m.cacheId;
        return lookUpMemberId(m, obj, scope);
    }
    // memberIdOf where m keeps no id for obj.
    int32_t lookUpMemberId(const MemberExpr& m, Object& obj, const void* scope);
    Value withObject(Frame& f);

    void evalArgs(const CallExpr* c, Frame& f, CallArgs& out, bool byRef);
    Value* variableRef(const Expr& e, Frame& f, bool create);
    void assign(const Expr& target, Value value, bool isSet, Frame& f);
    void store(Value& slot, Value value, bool isSet);
    Value letValue(Value value);
    Object* objectOf(const Value& v);

    [[noreturn]] void typeMismatch(const std::u16string& name);

    GlobalTable m_globals;
    const BuiltinTable& m_builtins;
    std::vector<std::unique_ptr<Unit>> m_units;                                   // AddCode and Execute texts
    // Looked up by view, so a cached text costs no copy of its key.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>{}(text); }
    };
    using TextCache = std::unordered_map<std::u16string, std::unique_ptr<Unit>, TextHash, std::equal_to<>>;
    TextCache m_statementCache;  // executeStatement
    TextCache m_evalCache;       // eval
    // Texts last found in the caches above (statements, expressions), by a cheap place of the text.
    struct RecentText {
        const std::u16string* key = nullptr; // the cache's own key
        const Unit* unit = nullptr;
    };
    RecentText m_recent[2][kRecentTexts] = {};
    // Changes whenever cached units are freed (prepared statements hold them); unique in the process.
    uint64_t m_unitGeneration;
    void forgetRecentTexts() {
        for (auto& table : m_recent)
            for (auto& r : table) r = RecentText{};
    }
    std::vector<ObjectRef> m_globalMembers;                                       // named items added with members
    std::shared_ptr<ErrObject> m_err;
    const Locale* m_locale;
    uint32_t m_seed = 0x50000;
    float m_lastRandom = 0;
    int m_depth = 0;
    uint32_t m_ticks = 0;
    bool m_destroying = false;
    std::chrono::milliseconds m_timeout{10000};
    std::chrono::steady_clock::time_point m_deadline{};
    bool m_hasDeadline = false;
    bool m_compiledFunctions = true;
    CompiledCalls m_compiledCalls;
    bool m_deadlineSet = false; // m_deadline holds this top-level call's limit
    int m_topLevel = 0;
    uint64_t m_codeGeneration = 1; // changes whenever loaded code may change what a name stands for
    uint64_t m_declarationGeneration = 1; // see declarationGeneration()
    Frame* m_frame = nullptr; // the innermost running procedure or global code
    // The global code's frame of prepared statements, kept from one to the next (it holds nothing
    // between them), and whether one is using it.
    std::unique_ptr<Frame> m_statementFrame;
    bool m_statementFrameBusy = false;
    std::u16string m_joined;  // texts joined by the quick evaluator (quick_eval.h)
    // A member the compiled code of a Sub read, which the general path taking over reads next.
    struct Replay {
        const Expr* node = nullptr;
        Value value;
    };
    Replay m_replay;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The Err object.
class ErrObject : public Object {
public:
    std::u16string typeName() const override { return u"Object"; }
    int32_t memberId(std::u16string_view name) override;
    Value invoke(Context& ctx, int32_t id, InvokeKind kind, std::span<Value> args) override;
    const void* idScope() const override { return &kErrScope; }
    static constexpr int kErrScope = 0;

    // Records an error (On Error Resume Next caught it).
    void set(const ScriptException& e);
    void clear();
    int32_t number() const; // as Err.Number reports it

    int32_t hresult = 0;
    std::u16string source, description, helpFile;
    int32_t helpContext = 0;
};

// An instance of a script class.
class ClassInstance : public Object {
public:
    ClassInstance(Interpreter& interp, const ClassDef& cls);
    ~ClassInstance() override;
    std::u16string typeName() const override { return *m_alive ? m_class.name : u"Object"; }
    int32_t memberId(std::u16string_view name) override;
    Value invoke(Context& ctx, int32_t id, InvokeKind kind, std::span<Value> args) override;
    const void* idScope() const override { return &m_class; }

    const ClassDef& classDef() const { return m_class; }
    std::vector<Value>& fields() { return m_fields; }

private:
    Interpreter* m_interp;
    std::shared_ptr<bool> m_alive; // the interpreter (and so the class's code) still exists
    const ClassDef& m_class;
    std::vector<Value> m_fields;
};

} // namespace vbs
