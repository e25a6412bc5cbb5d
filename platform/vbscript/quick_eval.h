// Evaluation of the commonest expressions without making Values: comparisons, And, Or, Not,
// whole-number + and -, & of texts, and Len, Left, Right, Mid and Trim of texts. Texts are read
// where they are kept (a variable, a literal) and cut as views; joined texts are made in one
// buffer of the interpreter; numbers and truths stay plain.
//
// Anything outside that, and anything that would raise an error, is left to the general
// evaluator, which then evaluates the expression afresh. These expressions change nothing and run
// no script code, so evaluating one again gives the same result and the same error.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/vbscript/ast.h"
#include "platform/vbscript/value.h"

namespace vbs {

struct Frame;

// Whether an ordering result (-1, 0, 1) satisfies a comparison operator.
inline bool compared(BinaryOp op, int c) {
    switch (op) {
    case BinaryOp::Eq: return c == 0;
    case BinaryOp::Ne: return c != 0;
    case BinaryOp::Lt: return c < 0;
    case BinaryOp::Gt: return c > 0;
    case BinaryOp::Le: return c <= 0;
    default: return c >= 0;
    }
}

// A value of the quick evaluator.
struct Scalar {
    enum class Kind : uint8_t { Empty, Null, Boolean, Integer, Long, Text };
    Kind kind = Kind::Empty;
    int32_t number = 0;      // Boolean (-1/0), Integer, Long; 0 for Empty
    std::u16string_view text; // Text; empty for Empty

    // The scalar of a value; false for subtypes the quick evaluator leaves alone.
    bool read(const Value& v) {
        switch (v.type()) {
        case VarType::String: kind = Kind::Text; number = 0; text = v.asString(); return true;
        case VarType::Empty: kind = Kind::Empty; break;
        case VarType::Null: kind = Kind::Null; break;
        case VarType::Boolean: kind = Kind::Boolean; break;
        case VarType::Integer: kind = Kind::Integer; break;
        case VarType::Long: kind = Kind::Long; break;
        default: return false;
        }
        number = v.asInt();
        text = {};
        return true;
    }
    Value toValue() const;
    // Puts the scalar into a variable that holds no object or array (text may lie inside it).
    void storeInto(Value& v) const {
        if (kind == Kind::Text) v.setText(text);
        else v.setScalar(kind == Kind::Empty ? VarType::Empty
                         : kind == Kind::Null ? VarType::Null
                         : kind == Kind::Boolean ? VarType::Boolean
                         : kind == Kind::Integer ? VarType::Integer
                                                 : VarType::Long,
                         number);
    }
};

// Puts Mid(s, i, 1) of local variables straight into slot when value is such a call and s is a
// text and i a whole number of at least 1; false (slot untouched) otherwise.
bool assignCharacter(const Expr& value, Frame& f, Value& slot);

// Work out the shapes below the first time a node is asked about.
bool findQuickShape(const Expr& e);
bool findQuickShape(const Stmt& s);

// Whether e has a shape the quick evaluator takes; worked out once and kept on e.
inline bool quickShape(const Expr& e) { return e.quickShape < 0 ? findQuickShape(e) : e.quickShape == 1; }
// Whether s is an assignment (not Set) of such an expression to a local or global variable, or an
// If whose conditions all are such expressions; kept on s.
inline bool quickShape(const Stmt& s) { return s.quickShape < 0 ? findQuickShape(s) : s.quickShape == 1; }

} // namespace vbs
