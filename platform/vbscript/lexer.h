// Lexer: turns script text into tokens (keywords and names without letter
// case, literals with their values, statement separators).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vbscript/value.h"

namespace vbs {

// Token kinds.
enum class Tok : uint8_t {
    End,        // end of text
    Newline,    // end of a line
    Colon,      // ':' statement separator
    Ident,      // name (or keyword: see Token::kw)
    Number,     // numeric literal (Token::value)
    String,     // string literal (Token::text)
    Date,       // date literal (Token::value)
    LParen, RParen, Comma, Dot,
    Plus, Minus, Star, Slash, Backslash, Caret, Amp,
    Eq, Ne, Lt, Gt, Le, Ge,
};

// Keywords; Kw::None for plain names.
enum class Kw : uint8_t {
    None,
    And, ByRef, ByVal, Call, Case, Class, Const, Default, Dim, Do, Each, Else, ElseIf, Empty,
    End, Eqv, Erase, Error, Exit, Explicit, False, For, Function, Get, GoTo, If, Imp, In, Is,
    Let, Loop, Me, Mod, New, Next, Not, Nothing, Null, On, Option, Or, Preserve, Private,
    Property, Public, ReDim, Resume, Select, Set, Step, Stop, Sub, Then, To, True, Until,
    Wend, While, With, Xor,
};

// One token with its place in the text.
struct Token {
    Tok kind = Tok::End;
    Kw kw = Kw::None;         // keyword of an Ident token
    std::u16string text;      // name as written, or string literal content
    Value value;              // Number and Date literals
    int line = 1;             // 1-based
    int column = 1;           // 1-based
    bool spaceBefore = false; // white space precedes the token
};

// Whether a keyword can never be a variable or procedure name.
bool isReservedKeyword(Kw kw);

// Splits text into tokens ending with Tok::End; throws a compilation ScriptException
// (1032 invalid character, 1033 unterminated string, 1031 invalid number).
std::vector<Token> tokenize(std::u16string_view text);

} // namespace vbs
