/*
 * Turns a selection formula into an expression tree and tests rows against it. Formula::parse
 * splits the whole text into tokens, and a recursive-descent parser builds the nodes, with "or"
 * binding weakest, then "and", "not" and comparisons. Field names are collected once each in the
 * formula's list, and nodes keep only the index, so matches asks its callback for values by that
 * number. Syntax errors throw ReportError with a character position during parsing; evaluation
 * instead settles nulls and unlike types as a plain true or false.
 */
#include "viewer/platform/reports/formula.h"

#include <cmath>
#include <vector>

#include "viewer/platform/reports/report_error.h"

namespace lumora::reports {

// ---------------------------------------------------------------------------------------------
// Expression tree

enum class NodeKind { Literal, Field, Not, And, Or, Compare };
enum class CompareOp { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual };

// One node of the tree; kind decides which members count. Not uses only left, And, Or and Compare
// use both children, and op matters only for Compare.
class FormulaNode {
public:
    NodeKind kind = NodeKind::Literal;
    Value literal;
    // Index into the formula's field list, handed to the callback; -1 in nodes of other kinds.
    int field = -1;
    CompareOp op = CompareOp::Equal;
    std::unique_ptr<FormulaNode> left;
    std::unique_ptr<FormulaNode> right;

    Value evaluate(const std::function<Value(int)>& fieldValue) const;
};

namespace {

// Only a Bool holding true counts as true. Null, numbers and texts are false, whatever they
// contain.
bool truthOf(const Value& v)
{
    return v.kind() == Value::Kind::Bool && v.boolValue();
}

// Compares a row's value with another; a text compared with a number, a date or an amount is
// read as that type first, so {T.Belopp} > CCur(100) works on amounts stored as text.
std::optional<int> compareForFormula(const Value& a, const Value& b)
{
    // Null has no order against anything, another null included; the caller decides what that
    // means for each operator.
    if (a.isNull() || b.isNull())
        return std::nullopt;
    // Changes only a text that faces a non-text value. It is applied to both sides below, but at
    // most one of them can qualify.
    auto coerce = [](const Value& text, const Value& other) -> Value {
        if (text.kind() != Value::Kind::Text || other.kind() == Value::Kind::Text)
            return text;
        switch (other.kind()) {
        case Value::Kind::Currency:
        // A number on the other side also makes the text be read as an amount; the mixed pair is
        // then levelled further down.
        case Value::Kind::Number:
            return Value::fromStored(text.textValue(), ColumnType::Currency);
        case Value::Kind::Date:
            return Value::fromStored(text.textValue(), ColumnType::Date);
        default:
            return text;
        }
    };
    const Value x = coerce(a, b);
    const Value y = coerce(b, a);
    if ((x.kind() == Value::Kind::Text) != (y.kind() == Value::Kind::Text))
        return std::nullopt;  // a value of another type never equals nor orders against it
    if (x.kind() == Value::Kind::Date && y.kind() == Value::Kind::Date)
        return Value::compare(x, y);
    // Amounts are counted in ten-thousandths, so the number 12.5 becomes 125000 before the
    // comparison. Rounding removes the small errors of binary fractions, and both sides are then
    // compared as the same type.
    if (x.kind() == Value::Kind::Currency && y.kind() == Value::Kind::Number)
        return Value::compare(x, Value::currency(std::llround(y.numberValue() * 10000.0)));
    if (x.kind() == Value::Kind::Number && y.kind() == Value::Kind::Currency)
        return Value::compare(Value::currency(std::llround(x.numberValue() * 10000.0)), y);
    return Value::compare(x, y);
}

}  // namespace

// Works recursively and asks the callback for a field only when its node is reached. "And" and
// "or" stop early, so fields on the right side may never be requested for a row.
Value FormulaNode::evaluate(const std::function<Value(int)>& fieldValue) const
{
    switch (kind) {
    case NodeKind::Literal:
        return literal;
    case NodeKind::Field:
        return fieldValue(field);
    case NodeKind::Not:
        // An operand that is not a Bool counts as false, so "not" applied to a null field gives
        // true.
        return Value::boolean(!truthOf(left->evaluate(fieldValue)));
    case NodeKind::And:
        return Value::boolean(truthOf(left->evaluate(fieldValue)) && truthOf(right->evaluate(fieldValue)));
    case NodeKind::Or:
        return Value::boolean(truthOf(left->evaluate(fieldValue)) || truthOf(right->evaluate(fieldValue)));
    case NodeKind::Compare: {
        const auto c = compareForFormula(left->evaluate(fieldValue), right->evaluate(fieldValue));
        // Without an order, only "<>" holds. For a null field, {T.A} <> 1 is true while {T.A} = 1,
        // < 1 and >= 1 are all false, so not ({T.A} = 1) agrees with <>.
        if (!c)
            return Value::boolean(op == CompareOp::NotEqual);
        switch (op) {
        case CompareOp::Equal: return Value::boolean(*c == 0);
        case CompareOp::NotEqual: return Value::boolean(*c != 0);
        case CompareOp::Less: return Value::boolean(*c < 0);
        case CompareOp::Greater: return Value::boolean(*c > 0);
        case CompareOp::LessEqual: return Value::boolean(*c <= 0);
        case CompareOp::GreaterEqual: return Value::boolean(*c >= 0);
        }
    }
    }
    return Value();
}

// ---------------------------------------------------------------------------------------------
// Lexer and parser

namespace {

enum class TokenKind { End, Field, String, Number, Word, Symbol };

// A default token is an End token with empty text, which tokenize relies on for its last entry.
struct Token {
    TokenKind kind = TokenKind::End;
    QString text;
    int position = 0;  // 1-based character position in the formula
};

// Always throws, and being noreturn it lets parser functions end in a call to it without returning
// a node.
[[noreturn]] void fail(const QString& what, int position)
{
    throw ReportError(QStringLiteral("Felaktig urvalsformel: %1 (tecken %2).").arg(what).arg(position));
}

// Splits the whole text before any parsing, so a bad character late in the formula is reported
// ahead of a grammar error earlier on. The result always ends with an End token.
std::vector<Token> tokenize(const QString& s)
{
    std::vector<Token> tokens;
    int i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        t.position = i + 1;
        if (c == QLatin1Char('{')) {
            const int end = s.indexOf(QLatin1Char('}'), i);
            if (end < 0)
                fail(QStringLiteral("fältnamnet saknar '}'"), i + 1);
            t.kind = TokenKind::Field;
            // The text between the braces is not examined here, so names may hold spaces and
            // symbols; { T.Belopp } gives "T.Belopp".
            t.text = s.mid(i + 1, end - i - 1).trimmed();
            i = end + 1;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quote written twice inside the text is one quote of the value.
            t.kind = TokenKind::String;
            ++i;
            bool closed = false;
            while (i < s.size()) {
                // Only the kind of quote that opened the text can close it. 'a''b' yields a'b, and
                // "a'b" yields the same without doubling.
                if (s[i] == c) {
                    if (i + 1 < s.size() && s[i + 1] == c) {
                        t.text += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                t.text += s[i++];
            }
            if (!closed)
                fail(QStringLiteral("texten saknar avslutande citattecken"), t.position);
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < s.size() && s[i + 1].isDigit())) {
            t.kind = TokenKind::Number;
            // Takes any run of digits and dots, so 1.2.3 becomes one token; converting it to a
            // number is what rejects it.
            while (i < s.size() && (s[i].isDigit() || s[i] == QLatin1Char('.')))
                t.text += s[i++];
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            t.kind = TokenKind::Word;
            while (i < s.size() && (s[i].isLetterOrNumber() || s[i] == QLatin1Char('_')))
                t.text += s[i++];
        } else {
            t.kind = TokenKind::Symbol;
            // Two-character operators are tried first, otherwise "<=" would be split into "<" and
            // "=".
            const QString two = s.mid(i, 2);
            if (two == QLatin1String("<>") || two == QLatin1String("<=") || two == QLatin1String(">=")) {
                t.text = two;
                i += 2;
            } else if (QStringLiteral("=<>(),-").contains(c)) {
                // A minus is always a token of its own; the parser joins it to the number that
                // follows.
                t.text = c;
                ++i;
            } else {
                fail(QStringLiteral("okänt tecken '%1'").arg(c), i + 1);
            }
        }
        tokens.push_back(t);
    }
    Token end;
    // One past the last character: "{T.A} =" has 7 characters, so the missing right side is
    // reported at 8.
    end.position = s.size() + 1;
    tokens.push_back(end);
    return tokens;
}

// Recursive-descent parser with one function for each level of binding. Each leaves m_pos at the
// first token it did not use. With a, b and c standing for fields, "a or b and not c = 1" becomes
// or(a, and(b, not(c = 1))).
class Parser {
public:
    // The field list belongs to the caller and is filled during parsing, so it must outlive the
    // parser.
    Parser(const QString& text, QStringList& fields) : m_tokens(tokenize(text)), m_fields(fields) {}

    std::unique_ptr<FormulaNode> parseAll()
    {
        auto node = parseOr();
        // Rejects leftovers such as the 2 in "{T.A} = 1 2", which the grammar functions would
        // simply leave behind.
        if (peek().kind != TokenKind::End)
            fail(QStringLiteral("oväntat '%1'").arg(peek().text), peek().position);
        return node;
    }

private:
    // The index stays within the tokens because the End token is consumed only by parsePrimary,
    // which then throws.
    const Token& peek() const { return m_tokens[m_pos]; }
    Token next() { return m_tokens[m_pos++]; }
    bool isWord(const char* w) const
    {
        return peek().kind == TokenKind::Word && peek().text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(const char* s) const { return peek().kind == TokenKind::Symbol && peek().text == QLatin1String(s); }
    void expectSymbol(const char* s)
    {
        if (!isSymbol(s))
            fail(QStringLiteral("'%1' väntades").arg(QLatin1String(s)), peek().position);
        ++m_pos;
    }

    static std::unique_ptr<FormulaNode> binary(NodeKind kind, std::unique_ptr<FormulaNode> l, std::unique_ptr<FormulaNode> r)
    {
        auto n = std::make_unique<FormulaNode>();
        n->kind = kind;
        n->left = std::move(l);
        n->right = std::move(r);
        return n;
    }

    // The loop groups from the left: a or b or c becomes or(or(a, b), c). parseAnd does the same
    // one level tighter.
    std::unique_ptr<FormulaNode> parseOr()
    {
        auto node = parseAnd();
        while (isWord("or")) {
            ++m_pos;
            node = binary(NodeKind::Or, std::move(node), parseAnd());
        }
        return node;
    }

    std::unique_ptr<FormulaNode> parseAnd()
    {
        auto node = parseNot();
        while (isWord("and")) {
            ++m_pos;
            node = binary(NodeKind::And, std::move(node), parseNot());
        }
        return node;
    }

    std::unique_ptr<FormulaNode> parseNot()
    {
        // The operand is parsed by this same function, so "not not" works, and it takes in a whole
        // comparison: not {T.A} = 1 negates the result of the comparison.
        if (isWord("not")) {
            ++m_pos;
            auto n = std::make_unique<FormulaNode>();
            n->kind = NodeKind::Not;
            n->left = parseNot();
            return n;
        }
        return parseCompare();
    }

    // Accepts at most one operator, so a second "=" in a chain is left over and rejected by the
    // caller. With no operator the operand is returned as it is, which lets a Bool stand alone.
    std::unique_ptr<FormulaNode> parseCompare()
    {
        auto left = parsePrimary();
        static const struct {
            const char* symbol;
            CompareOp op;
        } kOps[] = {{"=", CompareOp::Equal},     {"<>", CompareOp::NotEqual},     {"<", CompareOp::Less},
                    {">", CompareOp::Greater},   {"<=", CompareOp::LessEqual},    {">=", CompareOp::GreaterEqual}};
        for (const auto& o : kOps) {
            if (isSymbol(o.symbol)) {
                ++m_pos;
                auto n = binary(NodeKind::Compare, std::move(left), parsePrimary());
                n->op = o.op;
                return n;
            }
        }
        return left;
    }

    std::unique_ptr<FormulaNode> literal(Value v)
    {
        auto n = std::make_unique<FormulaNode>();
        // The kind is left at its default, Literal.
        n->literal = std::move(v);
        return n;
    }

    // A number argument of a function: digits with an optional minus and decimals.
    QString numberArgument()
    {
        QString sign;
        if (isSymbol("-")) {
            ++m_pos;
            sign = QStringLiteral("-");
        }
        if (peek().kind == TokenKind::Number)
            return sign + next().text;
        // Quoted text is accepted as well, and a minus in front is simply put before it.
        if (peek().kind == TokenKind::String)
            return sign + next().text;
        fail(QStringLiteral("ett tal väntades"), peek().position);
    }

    // Functions are worked out during parsing and become literals, so evaluating a row costs no
    // conversion. Arguments can only be numbers or quoted texts, not fields or nested calls.
    std::unique_ptr<FormulaNode> parseFunction(const Token& name)
    {
        expectSymbol("(");
        QStringList args;
        if (!isSymbol(")")) {
            args << numberArgument();
            while (isSymbol(",")) {
                ++m_pos;
                args << numberArgument();
            }
        }
        expectSymbol(")");
        const QString f = name.text.toLower();
        if (f == QLatin1String("ccur")) {
            if (args.size() != 1)
                fail(QStringLiteral("CCur tar ett värde"), name.position);
            const auto amount = parseAmount(args[0]);
            if (!amount)
                fail(QStringLiteral("'%1' är inget belopp").arg(args[0]), name.position);
            return literal(Value::currency(*amount));
        }
        if (f == QLatin1String("datetime") || f == QLatin1String("date")) {
            // Date takes three values, DateTime three or six. Only year, month and day are used,
            // so the three time values do not affect the result.
            if (args.size() != 3 && !(f == QLatin1String("datetime") && args.size() == 6))
                fail(QStringLiteral("%1 har fel antal värden").arg(name.text), name.position);
            const QDate d(args[0].toInt(), args[1].toInt(), args[2].toInt());
            // toInt gives 0 for text that is not a whole number, and QDate accepts no year, month
            // or day 0, so this check catches those too.
            if (!d.isValid())
                fail(QStringLiteral("ogiltigt datum"), name.position);
            return literal(Value::date(d));
        }
        fail(QStringLiteral("okänd funktion '%1'").arg(name.text), name.position);
    }

    std::unique_ptr<FormulaNode> parsePrimary()
    {
        // The token is consumed before it is judged, so every failure below takes its position
        // from t, not from peek.
        const Token t = next();
        switch (t.kind) {
        case TokenKind::Field: {
            if (!t.text.contains(QLatin1Char('.')))
                fail(QStringLiteral("fältet '%1' saknar tabellnamn").arg(t.text), t.position);
            auto n = std::make_unique<FormulaNode>();
            n->kind = NodeKind::Field;
            // A repeated name reuses its index: with {T.A}, {T.B} and {T.A} in turn the nodes get
            // 0, 1 and 0. The match is case-sensitive.
            int index = m_fields.indexOf(t.text);
            if (index < 0) {
                m_fields << t.text;
                index = int(m_fields.size()) - 1;
            }
            n->field = index;
            return n;
        }
        case TokenKind::String:
            return literal(Value::text(t.text));
        case TokenKind::Number: {
            bool ok = false;
            const double d = t.text.toDouble(&ok);
            if (!ok)
                fail(QStringLiteral("'%1' är inget tal").arg(t.text), t.position);
            return literal(Value::number(d));
        }
        case TokenKind::Word:
            if (t.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                return literal(Value::boolean(true));
            if (t.text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                return literal(Value::boolean(false));
            // Any word other than true and false is taken as a function name, so a misplaced "and"
            // fails for lack of a parenthesis.
            return parseFunction(t);
        case TokenKind::Symbol:
            if (t.text == QLatin1String("(")) {
                // Parentheses start again at the weakest level, so any expression may stand inside
                // them.
                auto n = parseOr();
                expectSymbol(")");
                return n;
            }
            // Minus is accepted only directly before a number; before a field or a parenthesis it
            // falls through to the failure at the end.
            if (t.text == QLatin1String("-") && peek().kind == TokenKind::Number)
                return literal(Value::number(-next().text.toDouble()));
            break;
        case TokenKind::End:
            fail(QStringLiteral("formeln slutar för tidigt"), t.position);
        }
        fail(QStringLiteral("oväntat '%1'").arg(t.text), t.position);
    }

    std::vector<Token> m_tokens;
    std::size_t m_pos = 0;
    QStringList& m_fields;
};

}  // namespace

Formula::Formula() = default;
// Defined here, where FormulaNode is a complete type, as destroying the tree requires.
Formula::~Formula() = default;
Formula::Formula(Formula&&) noexcept = default;
Formula& Formula::operator=(Formula&&) noexcept = default;

// Blank text gives a formula with no tree and no fields. On a syntax error the exception leaves
// this function and no half-built formula is returned.
Formula Formula::parse(const QString& text)
{
    Formula f;
    f.m_text = text;
    if (text.trimmed().isEmpty())
        return f;
    Parser parser(text, f.m_fields);
    f.m_root = parser.parseAll();
    return f;
}

bool Formula::matches(const std::function<Value(int)>& field) const
{
    // A blank formula selects every row.
    if (!m_root)
        return true;
    const Value v = m_root->evaluate(field);
    // A result that is not a Bool selects nothing, so a formula consisting of just 5 matches no
    // row.
    return v.kind() == Value::Kind::Bool && v.boolValue();
}

}  // namespace lumora::reports
