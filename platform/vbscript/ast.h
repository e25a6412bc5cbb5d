// Syntax tree of a compiled script. The parser builds it, the compiler pass
// binds every name to its storage, the interpreter walks it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vbscript/builtins.h"
#include "platform/vbscript/value.h"

namespace vbs {

struct ClassDef;
struct Procedure;
class ResultCache;
class CompiledFunction;
class Interpreter;
struct Frame;
struct Scalar;
struct Expr;

// Evaluates one node without Values (quick_eval.h); false where it leaves the node to the
// general evaluator.
using QuickFunction = bool (*)(Interpreter& in, const Expr& e, Frame& f, Scalar& out);

// ---------------------------------------------------------------------------
// Expressions
// ---------------------------------------------------------------------------

enum class ExprKind : uint8_t {
    Literal, Name, Member, Call, Unary, Binary, New, Me, WithObject,
};

struct Expr {
    explicit Expr(ExprKind k) : kind(k) {}
    virtual ~Expr() = default;
    ExprKind kind;
    // Whether the expression may be evaluated without Values (quick_eval.h): -1 not yet known,
    // 0 no, 1 yes; and then the function that does it for this node's shape.
    mutable int8_t quickShape = -1;
    mutable uint8_t quickDepth = 0; // levels of the quick expression, itself included
    mutable QuickFunction quick = nullptr;
    int line = 0;
    // A condition inside a procedure compiled as code of its own (compiled_function.h), for the
    // code generation it was made in; null when it is no pure expression calling a Function.
    mutable uint64_t compiledGeneration = 0;
    mutable std::shared_ptr<CompiledFunction> compiled;
};
using ExprPtr = std::unique_ptr<Expr>;

struct LiteralExpr : Expr {
    LiteralExpr() : Expr(ExprKind::Literal) {}
    Value value;
    bool sourceLiteral = true; // written as a literal (affects string/number comparison)
};

// Where a name lives, decided by the compiler pass.
enum class NameBinding : uint8_t {
    Unbound,   // not yet resolved
    Local,     // frame slot
    Global,    // global symbol (variable, constant, procedure, class, named item)
    Field,     // member of Me (class code)
    Builtin,   // library function
    Constant,  // compile-time constant (value in constant)
    Dynamic,   // inside a procedure: a global if one exists at run time, else local slot
    Err,       // the Err object
};

struct NameExpr : Expr {
    NameExpr() : Expr(ExprKind::Name) {}
    std::u16string name;                // as written
    NameBinding binding = NameBinding::Unbound;
    int32_t slot = -1;                  // Local/Dynamic: frame slot; Global: symbol index; Field: member index
    int32_t globalSlot = -1;            // Dynamic: the global symbol to try first
    const BuiltinDef* builtin = nullptr;
    Value constant;
};

struct MemberExpr : Expr {
    MemberExpr() : Expr(ExprKind::Member) {}
    ExprPtr object;                    // null: member of the innermost With
    std::u16string name;
    // Call-site cache of the member id.
    mutable ObjectRef cacheObject;     // object the id was looked up on (kept alive)
    mutable const void* cacheScope = nullptr;
    mutable int32_t cacheId = kUnknownMember;
};

// One argument of a call: byRef when the expression is a plain variable or array element.
struct CallExpr : Expr {
    CallExpr() : Expr(ExprKind::Call) {}
    ExprPtr callee;                    // Name or Member (or any expression for default member calls)
    std::vector<ExprPtr> args;         // null entries are omitted arguments
    bool parens = true;                // written with parentheses
    // Whether evaluating the arguments can change no variable of the running procedure (so
    // a built-in may borrow them): -1 not yet known, 0 no, 1 yes.
    mutable int8_t argumentsInert = -1;
    // Whether every argument is given and is a literal, a constant or a local variable: -1 not
    // yet known, 0 no, 1 yes.
    mutable int8_t argumentsPlain = -1;
};

enum class UnaryOp : uint8_t { Neg, Not, Plus };

struct UnaryExpr : Expr {
    UnaryExpr() : Expr(ExprKind::Unary) {}
    UnaryOp op = UnaryOp::Neg;
    ExprPtr operand;
};

struct BinaryExpr : Expr {
    BinaryExpr() : Expr(ExprKind::Binary) {}
    BinaryOp op = BinaryOp::Add;
    ExprPtr left, right;
};

struct NewExpr : Expr {
    NewExpr() : Expr(ExprKind::New) {}
    std::u16string className;
    bool regExp = false;               // New RegExp (a library class)
};

// ---------------------------------------------------------------------------
// Statements
// ---------------------------------------------------------------------------

enum class StmtKind : uint8_t {
    Assign, Call, Dim, ReDim, Erase, If, Select, For, ForEach, Do, While, Exit, OnError,
    With, Nop,
};

struct Stmt {
    explicit Stmt(StmtKind k) : kind(k) {}
    virtual ~Stmt() = default;
    StmtKind kind;
    // Whether the statement is an assignment of a quick expression to a plain variable or an If
    // of quick conditions (quick_eval.h): -1 not yet known, 0 no, 1 yes.
    mutable int8_t quickShape = -1;
    int line = 0;
};
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

struct AssignStmt : Stmt {
    AssignStmt() : Stmt(StmtKind::Assign) {}
    ExprPtr target; // Name, Member or Call (indexed / property with arguments)
    ExprPtr value;
    bool isSet = false;
};

struct CallStmt : Stmt {
    CallStmt() : Stmt(StmtKind::Call) {}
    ExprPtr call; // Call, Name or Member
};

// Dim/Private/Public of one variable with array bounds.
struct DimStmt : Stmt {
    DimStmt() : Stmt(StmtKind::Dim) {}
    std::unique_ptr<NameExpr> name;
    std::vector<ExprPtr> bounds; // upper bounds; empty list with isArray: dynamic array "Dim a()"
    bool isArray = false;
};

struct ReDimStmt : Stmt {
    ReDimStmt() : Stmt(StmtKind::ReDim) {}
    bool preserve = false;
    std::unique_ptr<NameExpr> name;
    std::vector<ExprPtr> bounds;
};

struct EraseStmt : Stmt {
    EraseStmt() : Stmt(StmtKind::Erase) {}
    std::unique_ptr<NameExpr> name;
};

struct IfStmt : Stmt {
    IfStmt() : Stmt(StmtKind::If) {}
    std::vector<ExprPtr> conditions; // If and ElseIf conditions
    std::vector<Block> blocks;       // one per condition
    Block elseBlock;
};

struct CaseClause {
    enum Kind : uint8_t { Value, Range, Is } kind = Value;
    BinaryOp op = BinaryOp::Eq; // for Is
    ExprPtr a, b;
};

struct SelectStmt : Stmt {
    SelectStmt() : Stmt(StmtKind::Select) {}
    ExprPtr subject;
    std::vector<std::vector<CaseClause>> cases;
    std::vector<Block> blocks;
    bool hasElse = false;
    Block elseBlock;
};

struct ForStmt : Stmt {
    ForStmt() : Stmt(StmtKind::For) {}
    std::unique_ptr<NameExpr> var;
    ExprPtr from, to, step;
    Block body;
    // Whether every statement of the body is quick (quick_eval.h): -1 not yet known, 0 no, 1 yes.
    mutable int8_t quickBody = -1;
};

struct ForEachStmt : Stmt {
    ForEachStmt() : Stmt(StmtKind::ForEach) {}
    std::unique_ptr<NameExpr> var;
    ExprPtr collection;
    Block body;
};

struct DoStmt : Stmt {
    DoStmt() : Stmt(StmtKind::Do) {}
    ExprPtr condition;     // null: endless (Exit Do)
    bool until = false;    // Until: loop while the condition is false
    bool testFirst = true; // Do While c ... Loop vs Do ... Loop While c
    Block body;
};

struct WhileStmt : Stmt {
    WhileStmt() : Stmt(StmtKind::While) {}
    ExprPtr condition;
    Block body;
};

enum class ExitKind : uint8_t { Do, For, Function, Sub, Property };

struct ExitStmt : Stmt {
    ExitStmt() : Stmt(StmtKind::Exit) {}
    ExitKind what = ExitKind::Do;
};

struct OnErrorStmt : Stmt {
    OnErrorStmt() : Stmt(StmtKind::OnError) {}
    bool resumeNext = true;
};

struct WithStmt : Stmt {
    WithStmt() : Stmt(StmtKind::With) {}
    ExprPtr object;
    Block body;
};

struct NopStmt : Stmt {
    NopStmt() : Stmt(StmtKind::Nop) {}
};

// ---------------------------------------------------------------------------
// Procedures, classes, units
// ---------------------------------------------------------------------------

enum class ProcKind : uint8_t { Sub, Function, PropertyGet, PropertyLet, PropertySet };

struct Param {
    std::u16string name;
    bool byVal = false;
    bool isArray = false; // written as "name()"
};

struct Procedure {
    std::u16string name;
    ProcKind kind = ProcKind::Sub;
    bool isPublic = true;
    bool isDefault = false;
    std::vector<Param> params;   // slots 1..n (slot 0 holds the function result)
    Block body;
    int32_t slotCount = 1;       // result + params + locals
    std::vector<std::u16string> localNames; // for diagnostics, index = slot
    ClassDef* owner = nullptr;   // class of a method
    bool optionExplicit = false; // its script said Option Explicit
    int line = 0;
    // Set by the interpreter on the first call after code was loaded: whether the result depends
    // on the arguments alone (purity.h), and then the results of earlier calls.
    mutable uint64_t purityGeneration = 0;
    mutable bool pure = false;
    mutable int32_t callChain = 1;
    mutable std::shared_ptr<ResultCache> results;
    // Its compiled code (compiled_function.h) when it is pure and the code takes all it uses.
    mutable uint64_t compiledGeneration = 0;
    mutable std::shared_ptr<CompiledFunction> compiled;
    // Slots of finished calls, emptied and kept for the next call (several for recursion):
    // entries below spareFrameCount hold them, their pointers already aimed at their values.
    struct SpareFrame {
        std::vector<Value> storage;
        std::vector<Value*> slots;
    };
    mutable std::vector<SpareFrame> spareFrames;
    mutable size_t spareFrameCount = 0;
};

// A class member that is a variable.
struct FieldDef {
    std::u16string name;
    bool isPublic = true;
    std::vector<ExprPtr> bounds; // Dim a(3) inside a class
    bool isArray = false;
};

// A class: fields, methods and properties (Get and Let/Set share one member id).
struct ClassDef {
    std::u16string name;
    std::vector<FieldDef> fields;
    std::vector<std::unique_ptr<Procedure>> procedures;
    // Member table: name (folded) -> member index; a member is a field or a procedure group.
    struct Member {
        std::u16string name;
        bool isPublic = true;
        int32_t field = -1;           // index into fields
        Procedure* method = nullptr;  // Sub/Function
        Procedure* get = nullptr;
        Procedure* let = nullptr;
        Procedure* set = nullptr;
    };
    std::vector<Member> members;
    int32_t defaultMember = -1;
    Procedure* initialize = nullptr;
    Procedure* terminate = nullptr;

    // Member index by name or -1.
    int32_t findMember(std::u16string_view name) const;
};

// One compiled text: its global statements and the declarations it brought.
struct Unit {
    Block body;                                       // global statements in order
    ExprPtr expression;                               // the expression of an Eval text
    std::vector<std::unique_ptr<Procedure>> procedures;
    std::vector<std::unique_ptr<ClassDef>> classes;
    std::vector<std::pair<int32_t, Procedure*>> procBindings; // global symbol -> procedure
    std::vector<std::pair<int32_t, ClassDef*>> classBindings;
    std::vector<std::pair<int32_t, Value>> constBindings;
    std::vector<int32_t> declaredGlobals;             // Dim/Public/Private at script level
    bool optionExplicit = false;
    int32_t tempSlots = 0;                            // frame slots the global code needs
};

} // namespace vbs
