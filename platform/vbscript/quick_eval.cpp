#include "platform/vbscript/quick_eval.h"

#include <algorithm>

#include "platform/vbscript/internal/frame.h"
#include "platform/vbscript/interpreter.h"

namespace vbs {

namespace {

enum QuickBuiltin : uint8_t { kNone, kLen, kLeft, kRight, kMid, kTrim, kLTrim, kRTrim };

// The library function a call names, when it is one the quick evaluator knows (and the call
// gives it a count of arguments it takes, none omitted).
QuickBuiltin builtinOf(const CallExpr& c) {
    if (c.callee->kind != ExprKind::Name) return kNone;
    auto& n = static_cast<const NameExpr&>(*c.callee);
    if (n.binding != NameBinding::Builtin || !n.builtin) return kNone;
    // Only the standard library's own functions: a host's table may define others by these names.
    if (BuiltinTable::standard().findFunction(n.builtin->name) != n.builtin) return kNone;
    struct Known {
        std::u16string_view name;
        QuickBuiltin id;
    };
    static constexpr Known kKnown[] = {{u"Len", kLen},   {u"Left", kLeft},   {u"Right", kRight}, {u"Mid", kMid},
                                       {u"Trim", kTrim}, {u"LTrim", kLTrim}, {u"RTrim", kRTrim}};
    QuickBuiltin id = kNone;
    for (const Known& k : kKnown)
        if (k.name == n.builtin->name) id = k.id;
    if (id == kNone) return kNone;
    const auto count = static_cast<int>(c.args.size());
    if (count < n.builtin->minArgs || count > n.builtin->maxArgs) return kNone;
    for (auto& a : c.args)
        if (!a) return kNone;
    return id;
}

bool isComparison(BinaryOp op) { return op >= BinaryOp::Eq && op <= BinaryOp::Ge; }

bool shapeOf(const Expr& e) {
    switch (e.kind) {
    case ExprKind::Literal: {
        Scalar s;
        return s.read(static_cast<const LiteralExpr&>(e).value);
    }
    case ExprKind::Name: {
        auto b = static_cast<const NameExpr&>(e).binding;
        return b == NameBinding::Local || b == NameBinding::Constant || b == NameBinding::Global;
    }
    case ExprKind::Call: {
        auto& c = static_cast<const CallExpr&>(e);
        QuickBuiltin id = builtinOf(c);
        if (id == kNone) return false;
        for (auto& a : c.args)
            if (!quickShape(*a)) return false;
        c.quickBuiltin = id;
        return true;
    }
    case ExprKind::Unary: {
        auto& u = static_cast<const UnaryExpr&>(e);
        return u.op == UnaryOp::Not && quickShape(*u.operand);
    }
    case ExprKind::Binary: {
        auto& b = static_cast<const BinaryExpr&>(e);
        bool op = isComparison(b.op) || b.op == BinaryOp::And || b.op == BinaryOp::Or || b.op == BinaryOp::Add ||
                  b.op == BinaryOp::Sub;
        return op && quickShape(*b.left) && quickShape(*b.right);
    }
    default: return false;
    }
}

using Kind = Scalar::Kind;

bool isText(const Scalar& s) { return s.kind == Kind::Text || s.kind == Kind::Empty; }
bool isWhole(const Scalar& s) { return s.kind == Kind::Integer || s.kind == Kind::Long; }

void setNull(Scalar& out) {
    out.kind = Kind::Null;
    out.number = 0;
    out.text = {};
}

void setBoolean(Scalar& out, bool b) {
    out.kind = Kind::Boolean;
    out.number = b ? -1 : 0;
    out.text = {};
}

void setText(Scalar& out, std::u16string_view t) {
    out.kind = Kind::Text;
    out.number = 0;
    out.text = t;
}

std::u16string_view trimmed(std::u16string_view t, bool left, bool right) {
    size_t b = 0, e = t.size();
    if (left)
        while (b < e && t[b] == u' ') ++b;
    if (right)
        while (e > b && t[e - 1] == u' ') --e;
    return t.substr(b, e - b);
}

// The library function on scalars, as builtins_strings.cpp defines it; false where that raises an
// error or converts a number to text.
bool callQuick(QuickBuiltin id, const Scalar* a, size_t n, Scalar& out) {
    const Scalar& s = a[0];
    switch (id) {
    case kLen:
        if (s.kind == Kind::Null) return setNull(out), true;
        if (!isText(s)) return false;
        out = Scalar{Kind::Long, static_cast<int32_t>(s.text.size()), {}};
        return true;
    case kLeft:
    case kRight: {
        if (s.kind == Kind::Null) return setNull(out), true;
        if (!isText(s) || !isWhole(a[1]) || a[1].number < 0) return false;
        size_t k = std::min(s.text.size(), static_cast<size_t>(a[1].number));
        setText(out, id == kLeft ? s.text.substr(0, k) : s.text.substr(s.text.size() - k));
        return true;
    }
    case kMid: {
        // The start and length are checked before a Null text gives Null.
        if (!isWhole(a[1]) || a[1].number <= 0) return false;
        if (n > 2 && (!isWhole(a[2]) || a[2].number < 0)) return false;
        if (s.kind == Kind::Null) return setNull(out), true;
        if (!isText(s)) return false;
        size_t from = static_cast<size_t>(a[1].number);
        if (from > s.text.size()) setText(out, {});
        else setText(out, s.text.substr(from - 1, n > 2 ? static_cast<size_t>(a[2].number) : std::u16string_view::npos));
        return true;
    }
    case kTrim:
    case kLTrim:
    case kRTrim:
        if (s.kind == Kind::Null) return setNull(out), true;
        if (!isText(s)) return false;
        setText(out, trimmed(s.text, id != kRTrim, id != kLTrim));
        return true;
    default: return false;
    }
}

// compareValues for the scalars it treats alike: texts with texts, numbers with numbers
// (Empty is "" beside a text and 0 beside a number). 2 for Null; false for a text against a
// number, which depends on which side is a literal.
bool compareQuick(const Scalar& l, const Scalar& r, int& c) {
    if (l.kind == Kind::Null || r.kind == Kind::Null) {
        c = 2;
        return true;
    }
    if (l.kind == Kind::Text || r.kind == Kind::Text) {
        if (!isText(l) || !isText(r)) return false;
        int x = l.text.compare(r.text);
        c = x < 0 ? -1 : x > 0 ? 1 : 0;
        return true;
    }
    c = l.number < r.number ? -1 : l.number > r.number ? 1 : 0;
    return true;
}

bool compared(BinaryOp op, int c) {
    switch (op) {
    case BinaryOp::Eq: return c == 0;
    case BinaryOp::Ne: return c != 0;
    case BinaryOp::Lt: return c < 0;
    case BinaryOp::Gt: return c > 0;
    case BinaryOp::Le: return c <= 0;
    default: return c >= 0;
    }
}

} // namespace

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

void Scalar::storeInto(Value& v) const {
    switch (kind) {
    case Kind::Empty: v.setScalar(VarType::Empty, 0); return;
    case Kind::Null: v.setScalar(VarType::Null, 0); return;
    case Kind::Boolean: v.setScalar(VarType::Boolean, number != 0 ? -1 : 0); return;
    case Kind::Integer: v.setScalar(VarType::Integer, number); return;
    case Kind::Long: v.setScalar(VarType::Long, number); return;
    case Kind::Text: v.setText(text); return;
    }
}

bool quickShape(const Expr& e) {
    if (e.quickShape < 0) e.quickShape = shapeOf(e) ? 1 : 0;
    return e.quickShape == 1;
}

bool Interpreter::quick(const Expr& e, Frame& f, Scalar& out) {
    // Most operands are literals and local variables: read here rather than through a call.
    auto operand = [&](const Expr& x, Scalar& o) {
        if (x.kind == ExprKind::Literal) return o.read(static_cast<const LiteralExpr&>(x).value);
        if (x.kind == ExprKind::Name && static_cast<const NameExpr&>(x).binding == NameBinding::Local)
            return o.read(*f.slots[static_cast<size_t>(static_cast<const NameExpr&>(x).slot)]);
        return quick(x, f, o);
    };
    switch (e.kind) {
    case ExprKind::Literal: return out.read(static_cast<const LiteralExpr&>(e).value);
    case ExprKind::Name: {
        auto& n = static_cast<const NameExpr&>(e);
        switch (n.binding) {
        case NameBinding::Local: return out.read(*f.slots[static_cast<size_t>(n.slot)]);
        case NameBinding::Constant: return out.read(n.constant);
        case NameBinding::Global: {
            const GlobalSymbol& g = m_globals.at(n.slot);
            if (g.kind != SymbolKind::Variable && g.kind != SymbolKind::Constant) return false;
            return out.read(g.value);
        }
        default: return false;
        }
    }
    case ExprKind::Call: {
        auto& c = static_cast<const CallExpr&>(e);
        Scalar args[3];
        const size_t n = c.args.size();
        for (size_t i = 0; i < n; ++i)
            if (!operand(*c.args[i], args[i])) return false;
        return callQuick(static_cast<QuickBuiltin>(c.quickBuiltin), args, n, out);
    }
    case ExprKind::Unary: {
        Scalar v;
        if (!operand(*static_cast<const UnaryExpr&>(e).operand, v)) return false;
        if (v.kind == Kind::Null) return setNull(out), true;
        if (v.kind != Kind::Boolean) return false;
        setBoolean(out, v.number == 0);
        return true;
    }
    case ExprKind::Binary: {
        auto& b = static_cast<const BinaryExpr&>(e);
        Scalar l, r;
        if (!operand(*b.left, l) || !operand(*b.right, r)) return false;
        if (isComparison(b.op)) {
            int c;
            if (!compareQuick(l, r, c)) return false;
            if (c == 2) setNull(out);
            else setBoolean(out, compared(b.op, c));
            return true;
        }
        if (b.op == BinaryOp::And || b.op == BinaryOp::Or) {
            auto logical = [](const Scalar& s) { return s.kind == Kind::Boolean || s.kind == Kind::Null; };
            if (!logical(l) || !logical(r)) return false;
            const bool ln = l.kind == Kind::Null, rn = r.kind == Kind::Null;
            // Null And False is False, Null Or True is True; otherwise Null stays.
            const bool decided = b.op == BinaryOp::And ? (!ln && l.number == 0) || (!rn && r.number == 0)
                                                       : (!ln && l.number != 0) || (!rn && r.number != 0);
            if (decided) setBoolean(out, b.op == BinaryOp::Or);
            else if (ln || rn) setNull(out);
            else setBoolean(out, b.op == BinaryOp::And);
            return true;
        }
        // + and - of whole numbers: the narrowest of Integer and Long that holds the result.
        if (!isWhole(l) || !isWhole(r)) return false;
        const int64_t x = l.number, y = r.number;
        const int64_t v = b.op == BinaryOp::Add ? x + y : x - y;
        const bool integer = l.kind == Kind::Integer && r.kind == Kind::Integer;
        if (integer && v >= INT16_MIN && v <= INT16_MAX) out = Scalar{Kind::Integer, static_cast<int32_t>(v), {}};
        else if (v >= INT32_MIN && v <= INT32_MAX) out = Scalar{Kind::Long, static_cast<int32_t>(v), {}};
        else return false;
        return true;
    }
    default: return false;
    }
}

} // namespace vbs
