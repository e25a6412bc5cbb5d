/*
 * Scans script text once from left to right and returns a token list that ends with Tok::End.
 * Lexer::run picks the kind of token from the character at m_pos and hands literals to number,
 * radixNumber, string or dateLiteral, which move m_pos past what they read and fill in the token.
 * m_line and m_lineStart are updated together at line ends, so that tokens and errors carry a line
 * and column. Blanks and comments give no token. The first error ends the scan with a thrown
 * ScriptException, so no partial list comes back.
 */
#include "platform/vbscript/lexer.h"

#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "platform/vbscript/builtins.h"
#include "platform/vbscript/errors.h"
#include "platform/vbscript/locale.h"

namespace vbs {

namespace {

// Keys must be in the lower case that foldCase gives, because run folds a name before it looks it
// up here. The table is built on the first call and shared by later ones.
const std::unordered_map<std::u16string, Kw>& keywordTable() {
    static const std::unordered_map<std::u16string, Kw> table = {
        {u"and", Kw::And},         {u"byref", Kw::ByRef},       {u"byval", Kw::ByVal},
        {u"call", Kw::Call},       {u"case", Kw::Case},         {u"class", Kw::Class},
        {u"const", Kw::Const},     {u"default", Kw::Default},   {u"dim", Kw::Dim},
        {u"do", Kw::Do},           {u"each", Kw::Each},         {u"else", Kw::Else},
        {u"elseif", Kw::ElseIf},   {u"empty", Kw::Empty},       {u"end", Kw::End},
        {u"eqv", Kw::Eqv},         {u"erase", Kw::Erase},       {u"error", Kw::Error},
        {u"exit", Kw::Exit},       {u"explicit", Kw::Explicit}, {u"false", Kw::False},
        {u"for", Kw::For},         {u"function", Kw::Function}, {u"get", Kw::Get},
        {u"goto", Kw::GoTo},       {u"if", Kw::If},             {u"imp", Kw::Imp},
        {u"in", Kw::In},           {u"is", Kw::Is},             {u"let", Kw::Let},
        {u"loop", Kw::Loop},       {u"me", Kw::Me},             {u"mod", Kw::Mod},
        {u"new", Kw::New},         {u"next", Kw::Next},         {u"not", Kw::Not},
        {u"nothing", Kw::Nothing}, {u"null", Kw::Null},         {u"on", Kw::On},
        {u"option", Kw::Option},   {u"or", Kw::Or},             {u"preserve", Kw::Preserve},
        {u"private", Kw::Private}, {u"property", Kw::Property}, {u"public", Kw::Public},
        {u"redim", Kw::ReDim},     {u"resume", Kw::Resume},     {u"select", Kw::Select},
        {u"set", Kw::Set},         {u"step", Kw::Step},         {u"stop", Kw::Stop},
        {u"sub", Kw::Sub},         {u"then", Kw::Then},         {u"to", Kw::To},
        {u"true", Kw::True},       {u"until", Kw::Until},       {u"wend", Kw::Wend},
        {u"while", Kw::While},     {u"with", Kw::With},         {u"xor", Kw::Xor},
    };
    return table;
}

// Accepts ASCII letters and the range from 0xC0 up to, but not including, 0x2000, minus the
// multiplication and division signs (0xD7, 0xF7). Underscore and digits are left out, so neither
// can begin a plain name.
bool isIdentStart(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c < 0x2000);
}
bool isIdentPart(char16_t c) { return isIdentStart(c) || (c >= u'0' && c <= u'9') || c == u'_'; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Throws with compile set, which marks the error as found in the text and not while running.
// Callers pass the start of the token, so the reported column is where the bad literal begins, not
// where reading stopped.
[[noreturn]] void lexError(int32_t number, int line, int column) {
    ScriptException e;
    e.hresult = static_cast<int32_t>(kErrorBase + static_cast<uint32_t>(number));
    e.description = errorText(number);
    e.line = line;
    e.column = column;
    e.compile = true;
    throw e;
}

// Good for one run, since m_pos is not set back. It keeps a view of the text, which must outlive
// it, but tokens own copies of their text and do not depend on the view afterwards.
class Lexer {
public:
    explicit Lexer(std::u16string_view text) : m_text(text) {}

    std::vector<Token> run() {
        std::vector<Token> out;
        bool space = false;
        while (m_pos < m_text.size()) {
            char16_t c = m_text[m_pos];
            // Besides space and tab, a no-break space, a byte order mark and the Ctrl-Z
            // end-of-file character count as blanks, wherever they stand.
            if (c == u' ' || c == u'\t' || c == 0xA0 || c == 0xFEFF || c == 0x1A) {
                ++m_pos;
                space = true;
                continue;
            }
            if (c == u'\r' || c == u'\n') {
                // Pushed before m_pos moves, so the token's column is the one just after the
                // line's last character. A CR LF pair then counts as one line end; without the
                // check for it, line numbers would grow by two.
                push(out, Tok::Newline, space);
                if (c == u'\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'\n') ++m_pos;
                ++m_pos;
                ++m_line;
                m_lineStart = m_pos;
                space = false;
                continue;
            }
            if (c == u'\'') {
                // Stops in front of the line break, so the next pass still emits the Newline that
                // ends the statement before the comment.
                skipToLineEnd();
                continue;
            }
            // A name takes in its trailing underscores, so in "foo_" this test is not reached and
            // the line is not continued; "foo _" is.
            if (c == u'_' && lineContinues()) {
                space = true;
                continue;
            }
            Token t;
            // The place is taken before anything is consumed, because the branches below move
            // m_pos.
            t.line = m_line;
            t.column = static_cast<int>(m_pos - m_lineStart) + 1;
            t.spaceBefore = space;
            space = false;
            if (isIdentStart(c)) {
                size_t start = m_pos;
                while (m_pos < m_text.size() && isIdentPart(m_text[m_pos])) ++m_pos;
                t.kind = Tok::Ident;
                t.text = std::u16string(m_text.substr(start, m_pos - start));
                if (t.text.size() > 255) lexError(1030, t.line, t.column);
                // Only the lookup is folded; t.text keeps the spelling of the script. "END" gives
                // Kw::End with the text "END".
                auto it = keywordTable().find(foldCase(t.text));
                if (it != keywordTable().end()) {
                    if (it->second == Kw::None) {
                    }
                    t.kw = it->second;
                }
                // Rem starts a comment like the apostrophe
                if (t.kw == Kw::None && t.text.size() == 3 && foldCase(t.text) == u"rem") {
                    // The token built for the word is dropped. Since the whole name is compared,
                    // "remark" stays an ordinary name.
                    skipToLineEnd();
                    continue;
                }
                out.push_back(std::move(t));
                continue;
            }
            if (c == u'[') {
                // [name with spaces] identifiers
                size_t end = m_text.find(u']', m_pos);
                if (end == std::u16string_view::npos || m_text.substr(m_pos, end - m_pos).find(u'\n') != std::u16string_view::npos)
                    lexError(1032, t.line, t.column);
                // kw stays Kw::None whatever is between the brackets, so [end] is a plain name and
                // not the keyword. The brackets are not part of the text.
                t.kind = Tok::Ident;
                t.text = std::u16string(m_text.substr(m_pos + 1, end - m_pos - 1));
                m_pos = end + 1;
                out.push_back(std::move(t));
                continue;
            }
            // A point before a digit starts a number unless it directly follows an operand: "= .5"
            // and "x .5" give the number 0.5, while "x.5" gives a Dot and then 5.
            if (isDigit(c) || (c == u'.' && m_pos + 1 < m_text.size() && isDigit(m_text[m_pos + 1]) &&
                               (out.empty() || !endsOperand(out.back()) || space || t.spaceBefore))) {
                number(t);
                out.push_back(std::move(t));
                continue;
            }
            // An ampersand directly before H, O or a digit starts a literal, so this must come
            // before the switch that makes it an Amp: "&10" is octal 8, "& 10" is Amp and then 10.
            if (c == u'&' && m_pos + 1 < m_text.size() &&
                (m_text[m_pos + 1] == u'H' || m_text[m_pos + 1] == u'h' || m_text[m_pos + 1] == u'O' ||
                 m_text[m_pos + 1] == u'o' || isDigit(m_text[m_pos + 1]))) {
                radixNumber(t);
                out.push_back(std::move(t));
                continue;
            }
            if (c == u'"') {
                string(t);
                out.push_back(std::move(t));
                continue;
            }
            if (c == u'#') {
                dateLiteral(t);
                out.push_back(std::move(t));
                continue;
            }
            // Consumed ahead of the switch so that peek sees the second character of a
            // two-character operator.
            ++m_pos;
            switch (c) {
            case u'(': t.kind = Tok::LParen; break;
            case u')': t.kind = Tok::RParen; break;
            case u',': t.kind = Tok::Comma; break;
            case u'.': t.kind = Tok::Dot; break;
            case u':': t.kind = Tok::Colon; break;
            case u'+': t.kind = Tok::Plus; break;
            case u'-': t.kind = Tok::Minus; break;
            case u'*': t.kind = Tok::Star; break;
            case u'/': t.kind = Tok::Slash; break;
            case u'\\': t.kind = Tok::Backslash; break;
            case u'^': t.kind = Tok::Caret; break;
            case u'&': t.kind = Tok::Amp; break;
            case u'=': t.kind = Tok::Eq; break;
            // Both "<>" and "><" become Tok::Ne.
            case u'<':
                if (peek(u'>')) t.kind = Tok::Ne;
                else if (peek(u'=')) t.kind = Tok::Le;
                else t.kind = Tok::Lt;
                break;
            case u'>':
                if (peek(u'=')) t.kind = Tok::Ge;
                else if (peek(u'<')) t.kind = Tok::Ne;
                else t.kind = Tok::Gt;
                break;
            // Also reached by an underscore that continues no line and by a closing bracket
            // without an opening one.
            default: lexError(1032, t.line, t.column);
            }
            out.push_back(std::move(t));
        }
        Token end;
        end.kind = Tok::End;
        end.line = m_line;
        end.column = static_cast<int>(m_pos - m_lineStart) + 1;
        out.push_back(std::move(end));
        return out;
    }

private:
    // Tells whether a point right after this token should be a Dot and not the start of a
    // fraction.
    static bool endsOperand(const Token& t) {
        return t.kind == Tok::Ident || t.kind == Tok::RParen || t.kind == Tok::Number || t.kind == Tok::String;
    }

    void push(std::vector<Token>& out, Tok kind, bool space) {
        Token t;
        t.kind = kind;
        t.line = m_line;
        t.column = static_cast<int>(m_pos - m_lineStart) + 1;
        t.spaceBefore = space;
        out.push_back(std::move(t));
    }

    // Consumes the character when it matches, so a second call looks at the one after it. On a
    // mismatch nothing moves and another character can be tried.
    bool peek(char16_t c) {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    void skipToLineEnd() {
        while (m_pos < m_text.size() && m_text[m_pos] != u'\r' && m_text[m_pos] != u'\n') ++m_pos;
    }

    // '_' followed by blanks and a line end joins the next line to this one.
    bool lineContinues() {
        // Works on a copy of the position: when the answer is false, m_pos is still on the
        // underscore and run goes on to report it.
        size_t p = m_pos + 1;
        while (p < m_text.size() && (m_text[p] == u' ' || m_text[p] == u'\t')) ++p;
        if (p < m_text.size() && m_text[p] != u'\r' && m_text[p] != u'\n') return false;
        // An underscore with nothing but blanks up to the end of the text is accepted and joins
        // nothing.
        if (p >= m_text.size()) {
            m_pos = p;
            return true;
        }
        // No Newline token is made here, which is what joins the lines. The line count still goes
        // up, so later tokens report their real line.
        if (m_text[p] == u'\r' && p + 1 < m_text.size() && m_text[p + 1] == u'\n') ++p;
        m_pos = p + 1;
        ++m_line;
        m_lineStart = m_pos;
        return true;
    }

    // Reads digits, an optional fraction and an optional exponent. A sign in front is a token of
    // its own, so "-5" is Minus and then 5.
    void number(Token& t) {
        size_t start = m_pos;
        bool real = false;
        while (m_pos < m_text.size() && isDigit(m_text[m_pos])) ++m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == u'.') {
            real = true;
            ++m_pos;
            while (m_pos < m_text.size() && isDigit(m_text[m_pos])) ++m_pos;
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == u'e' || m_text[m_pos] == u'E')) {
            // Looks ahead past a sign for at least one digit: "1e-3" is taken whole, while "1e"
            // and "1e+" give error 1031.
            size_t p = m_pos + 1;
            if (p < m_text.size() && (m_text[p] == u'+' || m_text[p] == u'-')) ++p;
            if (p < m_text.size() && isDigit(m_text[p])) {
                real = true;
                m_pos = p;
                while (m_pos < m_text.size() && isDigit(m_text[m_pos])) ++m_pos;
            } else {
                lexError(1031, t.line, t.column);
            }
        }
        std::string ascii;
        // The range holds just digits, a point, an exponent letter and a sign, so narrowing to
        // char loses nothing.
        for (size_t i = start; i < m_pos; ++i) ascii.push_back(static_cast<char>(m_text[i]));
        double d = std::strtod(ascii.c_str(), nullptr);
        // A value too large for a double comes back from strtod as infinity: "1e400" ends here.
        if (!std::isfinite(d)) lexError(1031, t.line, t.column);
        if (m_pos < m_text.size() && isIdentStart(m_text[m_pos])) lexError(1002, t.line, t.column);
        t.kind = Tok::Number;
        // The smallest type that holds a whole number is used: 32767 is an Integer, 32768 a Long,
        // 2147483648 a Double. A point or exponent makes it a Double whatever its size, so "1.0"
        // and "1e2" are Doubles.
        if (!real && d <= 32767) t.value = Value::integer(static_cast<int16_t>(d));
        else if (!real && d <= 2147483647.0) t.value = Value::longValue(static_cast<int32_t>(d));
        else t.value = Value::dbl(d);
    }

    // Base 8 is the default, used for "&O17" and "&17" alike (both 15); H switches to 16.
    void radixNumber(Token& t) {
        ++m_pos; // '&'
        int base = 8;
        if (m_text[m_pos] == u'H' || m_text[m_pos] == u'h') {
            base = 16;
            ++m_pos;
        } else if (m_text[m_pos] == u'O' || m_text[m_pos] == u'o') {
            ++m_pos;
        }
        uint64_t v = 0;
        size_t digits = 0;
        while (m_pos < m_text.size()) {
            char16_t c = m_text[m_pos];
            int d;
            if (isDigit(c)) d = c - u'0';
            else if (base == 16 && c >= u'a' && c <= u'f') d = c - u'a' + 10;
            else if (base == 16 && c >= u'A' && c <= u'F') d = c - u'A' + 10;
            else break;
            // Catches 8 and 9 in an octal literal, which isDigit let through.
            if (d >= base) lexError(1031, t.line, t.column);
            v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
            // Checked after each digit, so v is at most 0xFFFFFFFF before the next multiplication
            // and cannot overflow 64 bits.
            if (v > 0xFFFFFFFFull) lexError(1031, t.line, t.column);
            ++digits;
            ++m_pos;
        }
        if (digits == 0) lexError(1031, t.line, t.column);
        bool forceLong = false;
        if (m_pos < m_text.size() && m_text[m_pos] == u'&') {
            forceLong = true;
            ++m_pos;
        }
        t.kind = Tok::Number;
        // The digits give a bit pattern, so the top bit becomes the sign: "&HFFFF" is the Integer
        // -1. A trailing ampersand asks for a Long, and "&HFFFF&" is 65535. Above 0xFFFF the value
        // is a Long anyway, with "&HFFFFFFFF" as -1.
        if (!forceLong && v <= 0xFFFF) t.value = Value::integer(static_cast<int16_t>(static_cast<uint16_t>(v)));
        else t.value = Value::longValue(static_cast<int32_t>(static_cast<uint32_t>(v)));
    }

    void string(Token& t) {
        ++m_pos;
        std::u16string s;
        for (;;) {
            if (m_pos >= m_text.size() || m_text[m_pos] == u'\r' || m_text[m_pos] == u'\n')
                lexError(1033, t.line, t.column);
            char16_t c = m_text[m_pos++];
            if (c == u'"') {
                // Two quotes in a row stand for one in the content and do not end the literal:
                // "a""b" holds a, one quote, b.
                if (m_pos < m_text.size() && m_text[m_pos] == u'"') {
                    s.push_back(u'"');
                    ++m_pos;
                    continue;
                }
                break;
            }
            s.push_back(c);
        }
        t.kind = Tok::String;
        t.text = std::move(s);
    }

    void dateLiteral(Token& t) {
        size_t end = m_pos + 1;
        while (end < m_text.size() && m_text[end] != u'#' && m_text[end] != u'\r' && m_text[end] != u'\n') ++end;
        // The closing # must be on the same line; the search above stops at a line break.
        if (end >= m_text.size() || m_text[end] != u'#') lexError(1032, t.line, t.column);
        double serial;
        // Date literals are written in the US form whatever the locale.
        if (!parseDate(m_text.substr(m_pos + 1, end - m_pos - 1), *findLocale(1033), serial))
            lexError(1031, t.line, t.column);
        t.kind = Tok::Date;
        t.value = Value::date(serial);
        m_pos = end + 1;
    }

    std::u16string_view m_text;
    size_t m_pos = 0;
    // Index of the first character of the current line; columns are m_pos minus this, plus 1.
    size_t m_lineStart = 0;
    int m_line = 1;
};

} // namespace

// The words listed are tagged as keywords by the lexer but may still serve as names. A keyword
// added to Kw is reserved by default until it is listed here.
bool isReservedKeyword(Kw kw) {
    switch (kw) {
    case Kw::None:
    case Kw::Default:
    case Kw::Error:
    case Kw::Explicit:
    case Kw::Get:
    case Kw::Let:
    case Kw::Preserve:
    case Kw::Property:
    case Kw::Step:
    case Kw::Resume:
    case Kw::Stop:
    case Kw::GoTo: return false;
    default: return true;
    }
}

std::vector<Token> tokenize(std::u16string_view text) { return Lexer(text).run(); }

} // namespace vbs
