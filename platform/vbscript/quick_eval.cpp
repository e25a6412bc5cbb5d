#include "platform/vbscript/quick_eval.h"

#include <algorithm>

#include "platform/vbscript/internal/frame.h"
#include "platform/vbscript/interpreter.h"

namespace vbs {

namespace {

using Kind = Scalar::Kind;

bool isText(const Scalar& s) { return s.kind == Kind::Text || s.kind == Kind::Empty; }
bool isWhole(const Scalar& s) { return s.kind == Kind::Integer || s.kind == Kind::Long; }
bool isComparison(BinaryOp op) { return op >= BinaryOp::Eq && op <= BinaryOp::Ge; }

bool setNull(Scalar& out) {
    out.kind = Kind::Null;
    out.number = 0;
    out.text = {};
    return true;
}

bool setBoolean(Scalar& out, bool b) {
    out.kind = Kind::Boolean;
    out.number = b ? -1 : 0;
    out.text = {};
    return true;
}

bool setText(Scalar& out, std::u16string_view t) {
    out.kind = Kind::Text;
    out.number = 0;
    out.text = t;
    return true;
}

int order(std::u16string_view a, std::u16string_view b) {
    int x = a.compare(b);
    return x < 0 ? -1 : x > 0 ? 1 : 0;
}

bool shapeBelow(const Expr& e, int depth);

// The standard library's function a call names, when the quick evaluator knows it and the call
// gives it a count of arguments it takes, none omitted and each quick.
const BuiltinDef* knownBuiltin(const CallExpr& c, std::u16string_view& name, int depth) {
    if (c.callee->kind != ExprKind::Name) return nullptr;
    auto& n = static_cast<const NameExpr&>(*c.callee);
    if (n.binding != NameBinding::Builtin || !n.builtin) return nullptr;
    // A host's table may define others by these names.
    if (BuiltinTable::standard().findFunction(n.builtin->name) != n.builtin) return nullptr;
    const auto count = static_cast<int>(c.args.size());
    if (count < n.builtin->minArgs || count > n.builtin->maxArgs) return nullptr;
    for (auto& a : c.args)
        if (!a || !shapeBelow(*a, depth)) return nullptr;
    name = n.builtin->name;
    return n.builtin;
}

// Whether the expression joins texts with & anywhere: such a node's result lies in the
// interpreter's one buffer for joined texts, so no two of them may be needed at once.
bool joins(const Expr& e) {
    switch (e.kind) {
    case ExprKind::Binary: {
        auto& b = static_cast<const BinaryExpr&>(e);
        return b.op == BinaryOp::Concat || joins(*b.left) || joins(*b.right);
    }
    case ExprKind::Unary: return joins(*static_cast<const UnaryExpr&>(e).operand);
    case ExprKind::Call:
        for (auto& a : static_cast<const CallExpr&>(e).args)
            if (a && joins(*a)) return true;
        return false;
    default: return false;
    }
}

// At most one of the operands may join texts (each is kept as a view until the node is done).
template <typename... E>
bool oneJoins(const E&... operands) {
    return (0 + ... + (joins(operands) ? 1 : 0)) <= 1;
}

// Longest joined text made here; longer ones go the general way.
constexpr size_t kMostJoined = 4096;

} // namespace

// One function per shape of node, chosen once (choose) and kept on the node. Each evaluates its
// operands through their own functions.
struct QuickNodes {
    static bool operand(Interpreter& in, const Expr& x, Frame& f, Scalar& o) {
        // Most operands are local variables and literals: read here rather than through a call.
        if (x.quick == &local) return o.read(*f.slots[static_cast<size_t>(static_cast<const NameExpr&>(x).slot)]);
        if (x.quick == &literal) return o.read(static_cast<const LiteralExpr&>(x).value);
        return x.quick(in, x, f, o);
    }

    static bool literal(Interpreter&, const Expr& e, Frame&, Scalar& out) {
        return out.read(static_cast<const LiteralExpr&>(e).value);
    }
    static bool local(Interpreter&, const Expr& e, Frame& f, Scalar& out) {
        return out.read(*f.slots[static_cast<size_t>(static_cast<const NameExpr&>(e).slot)]);
    }
    static bool constant(Interpreter&, const Expr& e, Frame&, Scalar& out) {
        return out.read(static_cast<const NameExpr&>(e).constant);
    }
    static bool global(Interpreter& in, const Expr& e, Frame&, Scalar& out) {
        const GlobalSymbol& g = in.m_globals.at(static_cast<const NameExpr&>(e).slot);
        if (g.kind != SymbolKind::Variable && g.kind != SymbolKind::Constant) return false;
        return out.read(g.value);
    }

    // compareValues for the scalars it treats alike: texts with texts, numbers with numbers (Empty
    // is "" beside a text and 0 beside a number), Null with anything. A text against a number
    // depends on which side is a literal: left to the general evaluator.
    template <BinaryOp op>
    static bool compare(Interpreter& in, const Expr& e, Frame& f, Scalar& out) {
        auto& b = static_cast<const BinaryExpr&>(e);
        Scalar l, r;
        if (!operand(in, *b.left, f, l) || !operand(in, *b.right, f, r)) return false;
        if (l.kind == Kind::Null || r.kind == Kind::Null) return setNull(out);
        if (l.kind == Kind::Text || r.kind == Kind::Text) {
            if (!isText(l) || !isText(r)) return false;
            return setBoolean(out, compared(op, order(l.text, r.text)));
        }
        return setBoolean(out, compared(op, l.number < r.number ? -1 : l.number > r.number ? 1 : 0));
    }
    // The same with a literal text on the right (c < "0", v <> "").
    template <BinaryOp op>
    static bool compareToText(Interpreter& in, const Expr& e, Frame& f, Scalar& out) {
        auto& b = static_cast<const BinaryExpr&>(e);
        Scalar l;
        if (!operand(in, *b.left, f, l)) return false;
        if (l.kind == Kind::Null) return setNull(out);
        if (!isText(l)) return false;
        return setBoolean(out, compared(op, order(l.text, static_cast<const LiteralExpr&>(*b.right).value.asString())));
    }

    // A local variable against a literal of one character (c < "0"): a text of one character,
    // the commonest case in character loops, is compared without a view; anything else as above.
    template <BinaryOp op>
    static bool compareCharToChar(Interpreter& in, const Expr& e, Frame& f, Scalar& out) {
        auto& b = static_cast<const BinaryExpr&>(e);
        const Value& v = *f.slots[static_cast<size_t>(static_cast<const NameExpr&>(*b.left).slot)];
        if (v.type() == VarType::String && v.asString().size() == 1) {
            const char16_t c = v.asString()[0];
            const char16_t lit = static_cast<const LiteralExpr&>(*b.right).value.asString()[0];
            return setBoolean(out, compared(op, c < lit ? -1 : c > lit ? 1 : 0));
        }
        return compareToText<op>(in, e, f, out);
    }

    // A comparison of a local variable holding one character with a one-character literal,
    // decided without Scalars; false when the variable holds anything else.
    static bool charTest(const Expr& x, Frame& f, bool& result) {
        auto& b = static_cast<const BinaryExpr&>(x);
        const Value& v = *f.slots[static_cast<size_t>(static_cast<const NameExpr&>(*b.left).slot)];
        if (v.type() != VarType::String || v.asString().size() != 1) return false;
        const char16_t c = v.asString()[0];
        const char16_t lit = static_cast<const LiteralExpr&>(*b.right).value.asString()[0];
        switch (b.op) {
        case BinaryOp::Eq: result = c == lit; break;
        case BinaryOp::Ne: result = c != lit; break;
        case BinaryOp::Lt: result = c < lit; break;
        case BinaryOp::Gt: result = c > lit; break;
        case BinaryOp::Le: result = c <= lit; break;
        default: result = c >= lit; break;
        }
        return true;
    }
    // c < "0" Or c > "9": both sides such comparisons; otherwise as logical below.
    template <bool isAnd>
    static bool logicalOfChars(Interpreter& in, const Expr& e, Frame& f, Scalar& out) {
        auto& b = static_cast<const BinaryExpr&>(e);
        bool l = false, r = false;
        if (charTest(*b.left, f, l) && charTest(*b.right, f, r)) return setBoolean(out, isAnd ? l && r : l || r);
        return logical<isAnd>(in, e, f, out);
    }

    // And and Or of truths; Null And False is False, Null Or True is True, otherwise Null stays.
    template <bool isAnd>
    static bool logical(Interpreter& in, const Expr& e, Frame& f, Scalar& out) {
        auto& b = static_cast<const BinaryExpr&>(e);
        Scalar l, r;
        if (!operand(in, *b.left, f, l) || !operand(in, *b.right, f, r)) return false;
        auto truth = [](const Scalar& s) { return s.kind == Kind::Boolean || s.kind == Kind::Null; };
        if (!truth(l) || !truth(r)) return false;
        const bool ln = l.kind == Kind::Null, rn = r.kind == Kind::Null;
        const bool decided = isAnd ? (!ln && l.number == 0) || (!rn && r.number == 0)
                                   : (!ln && l.number != 0) || (!rn && r.number != 0);
        if (decided) return setBoolean(out, !isAnd);
        if (ln || rn) return setNull(out);
        return setBoolean(out, isAnd);
    }
    static bool negation(Interpreter& in, const Expr& e, Frame& f, Scalar& out) {
        Scalar v;
        if (!operand(in, *static_cast<const UnaryExpr&>(e).operand, f, v)) return false;
        if (v.kind == Kind::Null) return setNull(out);
        if (v.kind != Kind::Boolean) return false;
        return setBoolean(out, v.number == 0);
    }

    // + and - of whole numbers: the narrowest of Integer and Long that holds the result.
    template <BinaryOp op>
    static bool sum(Interpreter& in, const Expr& e, Frame& f, Scalar& out) {
        auto& b = static_cast<const BinaryExpr&>(e);
        Scalar l, r;
        if (!operand(in, *b.left, f, l) || !operand(in, *b.right, f, r)) return false;
        if (!isWhole(l) || !isWhole(r)) return false;
        const int64_t v = op == BinaryOp::Add ? int64_t{l.number} + r.number : int64_t{l.number} - r.number;
        const bool integer = l.kind == Kind::Integer && r.kind == Kind::Integer;
        if (integer && v >= INT16_MIN && v <= INT16_MAX) out.kind = Kind::Integer;
        else if (v >= INT32_MIN && v <= INT32_MAX) out.kind = Kind::Long;
        else return false;
        out.number = static_cast<int32_t>(v);
        out.text = {};
        return true;
    }

    // a & b of texts (Empty and Null taking part as ""; Null & Null is Null), made in the
    // interpreter's buffer for joined texts. The left operand may itself lie in that buffer.
    static bool concat(Interpreter& in, const Expr& e, Frame& f, Scalar& out) {
        auto& b = static_cast<const BinaryExpr&>(e);
        Scalar l, r;
        if (!operand(in, *b.left, f, l) || !operand(in, *b.right, f, r)) return false;
        auto piece = [](const Scalar& s) { return isText(s) || s.kind == Kind::Null; };
        if (!piece(l) || !piece(r)) return false;
        if (l.kind == Kind::Null && r.kind == Kind::Null) return setNull(out);
        if (l.text.size() + r.text.size() > kMostJoined) return false;
        std::u16string& t = in.m_joined;
        if (!l.text.empty() && l.text.data() == t.data()) t.resize(l.text.size());
        else t.assign(l.text.data(), l.text.size());
        t.append(r.text.data(), r.text.size());
        return setText(out, t);
    }

    // The string functions as builtins_strings.cpp defines them; left alone where they raise an
    // error or would turn a number into text.
    static bool len(Interpreter& in, const Expr& e, Frame& f, Scalar& out) {
        Scalar s;
        if (!operand(in, *static_cast<const CallExpr&>(e).args[0], f, s)) return false;
        if (s.kind == Kind::Null) return setNull(out);
        if (!isText(s)) return false;
        out = Scalar{Kind::Long, static_cast<int32_t>(s.text.size()), {}};
        return true;
    }
    template <bool fromLeft>
    static bool side(Interpreter& in, const Expr& e, Frame& f, Scalar& out) {
        auto& c = static_cast<const CallExpr&>(e);
        Scalar s, n;
        if (!operand(in, *c.args[0], f, s) || !operand(in, *c.args[1], f, n)) return false;
        if (s.kind == Kind::Null) return setNull(out);
        if (!isText(s) || !isWhole(n) || n.number < 0) return false;
        size_t k = std::min(s.text.size(), static_cast<size_t>(n.number));
        return setText(out, fromLeft ? s.text.substr(0, k) : s.text.substr(s.text.size() - k));
    }
    static bool mid(Interpreter& in, const Expr& e, Frame& f, Scalar& out) {
        auto& c = static_cast<const CallExpr&>(e);
        Scalar s, start, n;
        const bool counted = c.args.size() > 2;
        if (!operand(in, *c.args[0], f, s) || !operand(in, *c.args[1], f, start)) return false;
        if (counted && !operand(in, *c.args[2], f, n)) return false;
        // The start and length are checked before a Null text gives Null.
        if (!isWhole(start) || start.number <= 0) return false;
        if (counted && (!isWhole(n) || n.number < 0)) return false;
        if (s.kind == Kind::Null) return setNull(out);
        if (!isText(s)) return false;
        size_t from = static_cast<size_t>(start.number);
        if (from > s.text.size()) return setText(out, {});
        return setText(out, s.text.substr(from - 1, counted ? static_cast<size_t>(n.number) : std::u16string_view::npos));
    }
    // Mid(s, i, 1) of local variables: one character, or none past the end.
    static bool midChar(Interpreter& in, const Expr& e, Frame& f, Scalar& out) {
        auto& c = static_cast<const CallExpr&>(e);
        auto slotOf = [&](size_t k) -> const Value& {
            return *f.slots[static_cast<size_t>(static_cast<const NameExpr&>(*c.args[k]).slot)];
        };
        const Value& s = slotOf(0);
        const Value& i = slotOf(1);
        if (s.type() != VarType::String || (i.type() != VarType::Integer && i.type() != VarType::Long) || i.asInt() <= 0)
            return mid(in, e, f, out);
        const std::u16string& t = s.asString();
        const auto from = static_cast<size_t>(i.asInt());
        return setText(out, from > t.size() ? std::u16string_view() : std::u16string_view(t).substr(from - 1, 1));
    }
    template <bool left, bool right>
    static bool trim(Interpreter& in, const Expr& e, Frame& f, Scalar& out) {
        Scalar s;
        if (!operand(in, *static_cast<const CallExpr&>(e).args[0], f, s)) return false;
        if (s.kind == Kind::Null) return setNull(out);
        if (!isText(s)) return false;
        std::u16string_view t = s.text;
        size_t b = 0, end = t.size();
        if (left)
            while (b < end && t[b] == u' ') ++b;
        if (right)
            while (end > b && t[end - 1] == u' ') --end;
        return setText(out, t.substr(b, end - b));
    }

    template <template <BinaryOp> class Pick>
    static QuickFunction byComparison(BinaryOp op) {
        switch (op) {
        case BinaryOp::Eq: return Pick<BinaryOp::Eq>::fn;
        case BinaryOp::Ne: return Pick<BinaryOp::Ne>::fn;
        case BinaryOp::Lt: return Pick<BinaryOp::Lt>::fn;
        case BinaryOp::Gt: return Pick<BinaryOp::Gt>::fn;
        case BinaryOp::Le: return Pick<BinaryOp::Le>::fn;
        default: return Pick<BinaryOp::Ge>::fn;
        }
    }
    template <BinaryOp op>
    struct Compare {
        static constexpr QuickFunction fn = &compare<op>;
    };
    template <BinaryOp op>
    struct CompareToText {
        static constexpr QuickFunction fn = &compareToText<op>;
    };
    template <BinaryOp op>
    struct CompareCharToChar {
        static constexpr QuickFunction fn = &compareCharToChar<op>;
    };

    static bool isLocal(const Expr& x) {
        return x.kind == ExprKind::Name && static_cast<const NameExpr&>(x).binding == NameBinding::Local;
    }
    // local <op> "x"
    static bool charComparison(const Expr& x) {
        if (x.kind != ExprKind::Binary) return false;
        auto& b = static_cast<const BinaryExpr&>(x);
        return isComparison(b.op) && isLocal(*b.left) && b.right->kind == ExprKind::Literal &&
               static_cast<const LiteralExpr&>(*b.right).value.isString() &&
               static_cast<const LiteralExpr&>(*b.right).value.asString().size() == 1;
    }
    // Mid(local, local, 1)
    static bool oneCharacter(const CallExpr& c) {
        if (c.args.size() != 3 || !isLocal(*c.args[0]) || !isLocal(*c.args[1])) return false;
        if (c.args[2]->kind != ExprKind::Literal) return false;
        const Value& n = static_cast<const LiteralExpr&>(*c.args[2]).value;
        return (n.type() == VarType::Integer || n.type() == VarType::Long) && n.asInt() == 1;
    }

    // The function for a node of a shape the quick evaluator takes, else null.
    static QuickFunction choose(const Expr& e, int depth) {
        switch (e.kind) {
        case ExprKind::Literal: {
            Scalar s;
            return s.read(static_cast<const LiteralExpr&>(e).value) ? &literal : nullptr;
        }
        case ExprKind::Name:
            switch (static_cast<const NameExpr&>(e).binding) {
            case NameBinding::Local: return &local;
            case NameBinding::Constant: return &constant;
            case NameBinding::Global: return &global;
            default: return nullptr;
            }
        case ExprKind::Call: {
            std::u16string_view name;
            auto& c = static_cast<const CallExpr&>(e);
            if (!knownBuiltin(c, name, depth)) return nullptr;
            size_t joining = 0;
            for (auto& a : c.args) joining += joins(*a) ? 1 : 0;
            if (joining > 1) return nullptr;
            if (name == u"Len") return &len;
            if (name == u"Left") return &side<true>;
            if (name == u"Right") return &side<false>;
            if (name == u"Mid") return oneCharacter(c) ? &midChar : &mid;
            if (name == u"Trim") return &trim<true, true>;
            if (name == u"LTrim") return &trim<true, false>;
            if (name == u"RTrim") return &trim<false, true>;
            return nullptr;
        }
        case ExprKind::Unary: {
            auto& u = static_cast<const UnaryExpr&>(e);
            return u.op == UnaryOp::Not && shapeBelow(*u.operand, depth) ? &negation : nullptr;
        }
        case ExprKind::Binary: {
            auto& b = static_cast<const BinaryExpr&>(e);
            if (!shapeBelow(*b.left, depth) || !shapeBelow(*b.right, depth)) return nullptr;
            if (b.op == BinaryOp::Concat) return joins(*b.right) ? nullptr : &concat;
            if (!oneJoins(*b.left, *b.right)) return nullptr;
            if (isComparison(b.op)) {
                const bool text = b.right->kind == ExprKind::Literal &&
                                  static_cast<const LiteralExpr&>(*b.right).value.isString();
                if (text && isLocal(*b.left) && static_cast<const LiteralExpr&>(*b.right).value.asString().size() == 1)
                    return byComparison<CompareCharToChar>(b.op);
                return text ? byComparison<CompareToText>(b.op) : byComparison<Compare>(b.op);
            }
            switch (b.op) {
            case BinaryOp::And: return charComparison(*b.left) && charComparison(*b.right) ? &logicalOfChars<true> : &logical<true>;
            case BinaryOp::Or: return charComparison(*b.left) && charComparison(*b.right) ? &logicalOfChars<false> : &logical<false>;
            case BinaryOp::Add: return &sum<BinaryOp::Add>;
            case BinaryOp::Sub: return &sum<BinaryOp::Sub>;
            default: return nullptr;
            }
        }
        default: return nullptr;
        }
    }
};

bool assignCharacter(const Expr& value, Frame& f, Value& slot) {
    if (value.quick != &QuickNodes::midChar) return false;
    auto& c = static_cast<const CallExpr&>(value);
    const Value& s = *f.slots[static_cast<size_t>(static_cast<const NameExpr&>(*c.args[0]).slot)];
    const Value& i = *f.slots[static_cast<size_t>(static_cast<const NameExpr&>(*c.args[1]).slot)];
    if (s.type() != VarType::String || (i.type() != VarType::Integer && i.type() != VarType::Long) || i.asInt() <= 0)
        return false;
    const std::u16string& t = s.asString();
    const auto from = static_cast<size_t>(i.asInt());
    slot.setText(from > t.size() ? std::u16string_view() : std::u16string_view(t).substr(from - 1, 1));
    return true;
}

Value Scalar::toValue() const {
    switch (kind) {
    case Kind::Empty: return Value();
    case Kind::Null: return Value::null();
    case Kind::Boolean: return Value::boolean(number != 0);
    case Kind::Integer: return Value::integer(static_cast<int16_t>(number));
    case Kind::Long: return Value::longValue(number);
    case Kind::Text: return Value::string(std::u16string(text));
    }
    return Value();
}

bool findQuickShape(const Stmt& s) {
    {
        bool quick = false;
        if (s.kind == StmtKind::Assign) {
            auto& a = static_cast<const AssignStmt&>(s);
            const auto binding = a.target->kind == ExprKind::Name ? static_cast<const NameExpr&>(*a.target).binding
                                                                  : NameBinding::Unbound;
            quick = !a.isSet && (binding == NameBinding::Local || binding == NameBinding::Global) && quickShape(*a.value);
            // x = x & y adds to x where it is (Interpreter::appendInPlace), cheaper than a new text.
            if (quick && a.value->kind == ExprKind::Binary) {
                auto& b = static_cast<const BinaryExpr&>(*a.value);
                if (b.op == BinaryOp::Concat && b.left->kind == ExprKind::Name &&
                    static_cast<const NameExpr&>(*b.left).binding == binding &&
                    static_cast<const NameExpr&>(*b.left).slot == static_cast<const NameExpr&>(*a.target).slot)
                    quick = false;
            }
        } else if (s.kind == StmtKind::If) {
            quick = true;
            for (auto& c : static_cast<const IfStmt&>(s).conditions)
                if (!quickShape(*c)) quick = false;
        }
        s.quickShape = quick ? 1 : 0;
    }
    return s.quickShape == 1;
}

namespace {
// Deepest expression the quick evaluator takes: its functions call each other once per level,
// with none of the general evaluator's checks of the stack, and a long chain of operators
// (a + b + c ...) nests without limit.
constexpr int kMostDepth = 48;

// The shape of an operand depth levels below the node asked about; past kMostDepth the answer
// is no, and is not kept for the operand (which may be quick when asked about itself).
// Levels of a quick expression whose operands are quick.
uint8_t depthOf(const Expr& e) {
    int below = 0;
    auto operand = [&](const Expr& x) { below = std::max(below, int{x.quickDepth}); };
    if (e.kind == ExprKind::Binary) {
        operand(*static_cast<const BinaryExpr&>(e).left);
        operand(*static_cast<const BinaryExpr&>(e).right);
    } else if (e.kind == ExprKind::Unary) {
        operand(*static_cast<const UnaryExpr&>(e).operand);
    } else if (e.kind == ExprKind::Call) {
        for (auto& a : static_cast<const CallExpr&>(e).args) operand(*a);
    }
    return static_cast<uint8_t>(below + 1);
}

// Works out and keeps the shape of e, asked about depth levels below a node.
void findShape(const Expr& e, int depth) {
    e.quick = QuickNodes::choose(e, depth);
    e.quickShape = e.quick ? 1 : 0;
    e.quickDepth = e.quick ? depthOf(e) : 0;
}

// Whether an operand depth levels below the node asked about is quick and leaves the whole within
// kMostDepth levels. Past kMostDepth the operand is not looked into (nor its answer kept).
bool shapeBelow(const Expr& e, int depth) {
    if (e.quickShape < 0) {
        if (depth >= kMostDepth) return false;
        findShape(e, depth + 1);
    }
    return e.quickShape == 1 && depth + e.quickDepth <= kMostDepth;
}
} // namespace

bool findQuickShape(const Expr& e) {
    findShape(e, 0);
    return e.quickShape == 1;
}

} // namespace vbs
