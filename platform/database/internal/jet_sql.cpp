/*
 * Parses one CREATE TABLE, DROP TABLE or text-import INSERT statement into the matching
 * alternative of Statement. Lexer cuts the text into tokens on demand, and Parser walks them with
 * a single token of lookahead in m_token. Its helpers for words, symbols and names move on when
 * they match and stay put when they do not. The token where parsing stopped, or m_detail when a
 * more exact reason was noted, then becomes the error text. Nothing is executed here.
 */
#include "platform/database/internal/jet_sql.h"

#include "platform/text/char_class.h"

namespace lumora::db::internal {

namespace {

// ---------------------------------------------------------------------------------------------
// Tokens

enum class TokenKind { Word, Name, String, Number, Symbol, End, Bad };

// A default token is End, which is what next returns once the input is used up.
struct Token {
    TokenKind kind = TokenKind::End;
    std::u16string text; // word as written, name or string without quotes, the symbol
};

class Lexer {
public:
    explicit Lexer(std::u16string_view sql) : m_sql(sql) {}

    // Returns the next token and moves past it. The first character after any white space decides
    // the kind. At the end of the input it returns End however often it is called.
    Token next()
    {
        while (m_pos < m_sql.size() && text::isSpace(m_sql[m_pos]))
            ++m_pos;
        Token t;
        if (m_pos >= m_sql.size())
            return t;
        const char16_t c = m_sql[m_pos];
        if (c == u'[' || c == u'`') {
            // A name in brackets ("]]" is one "]") or back quotes ("``" is one "`").
            const char16_t close = c == u'[' ? u']' : u'`';
            ++m_pos;
            t.kind = TokenKind::Name;
            while (true) {
                // An unclosed name becomes Bad, a kind no parser rule accepts, so the statement is
                // refused and detail can say why.
                if (m_pos >= m_sql.size()) {
                    t.kind = TokenKind::Bad;
                    return t;
                }
                const char16_t d = m_sql[m_pos++];
                if (d == close) {
                    if (m_pos < m_sql.size() && m_sql[m_pos] == close) {
                        t.text.push_back(close);
                        ++m_pos;
                        continue;
                    }
                    return t;
                }
                t.text.push_back(d);
            }
        }
        // Both quote characters delimit text, and the closing one must be the same as the opening
        // one, so "it's" needs no doubling. A backslash is an ordinary character, so a folder
        // written as "data\" closes normally.
        if (c == u'"' || c == u'\'') {
            ++m_pos;
            t.kind = TokenKind::String;
            while (true) {
                if (m_pos >= m_sql.size()) {
                    t.kind = TokenKind::Bad;
                    return t;
                }
                const char16_t d = m_sql[m_pos++];
                if (d == c) {
                    // Because a doubled quote stands for one, two texts in a row need something
                    // between them: "a" "b" is two tokens, but "a""b" is the single text a"b.
                    if (m_pos < m_sql.size() && m_sql[m_pos] == c) {
                        t.text.push_back(c);
                        ++m_pos;
                        continue;
                    }
                    return t;
                }
                t.text.push_back(d);
            }
        }
        // Only whole unsigned numbers are formed: 1.5 comes out as the number 1, the symbol . and
        // the number 5.
        if (text::isDigit(c)) {
            t.kind = TokenKind::Number;
            while (m_pos < m_sql.size() && text::isDigit(m_sql[m_pos]))
                t.text.push_back(m_sql[m_pos++]);
            return t;
        }
        if (text::isAlpha(c) || c == u'_') {
            t.kind = TokenKind::Word;
            while (m_pos < m_sql.size() && (text::isAlnum(m_sql[m_pos]) || m_sql[m_pos] == u'_'))
                t.text.push_back(m_sql[m_pos++]);
            return t;
        }
        // Every other character becomes a symbol of its own, so the lexer always moves forward,
        // and an unexpected character is left for the parser to refuse.
        t.kind = TokenKind::Symbol;
        t.text.assign(1, c);
        ++m_pos;
        return t;
    }

private:
    std::u16string_view m_sql;
    std::size_t m_pos = 0;
};

// ---------------------------------------------------------------------------------------------
// Parser

class Parser {
public:
    // Loads the first token, since every check looks at m_token.
    explicit Parser(std::u16string_view sql) : m_lexer(sql) { advance(); }

    // The first word picks the rule. Each result is built in a local and moved to out only when
    // the whole statement has parsed, so out is untouched on failure.
    bool parse(Statement& out, std::u16string& error)
    {
        if (isWord(u"CREATE")) {
            advance();
            CreateTable create;
            if (!parseCreate(create)) {
                error = u"Syntax error in CREATE TABLE statement" + detail();
                return false;
            }
            out = std::move(create);
        } else if (isWord(u"DROP")) {
            advance();
            DropTable drop;
            // The chain stops at the first mismatch, which leaves m_token on the culprit: DROP
            // TABLE a b reports near 'b'.
            if (!expectWord(u"TABLE") || !name(drop.table) || !atEnd()) {
                error = u"Syntax error in DROP TABLE statement" + detail();
                return false;
            }
            out = std::move(drop);
        } else if (isWord(u"INSERT")) {
            advance();
            TextImport import;
            if (!parseImport(import)) {
                error = u"Syntax error in INSERT INTO statement" + detail() +
                        u" Only INSERT INTO [table] SELECT * FROM [file] IN \"folder\" "
                        u"\"Text;...\" is supported.";
                return false;
            }
            out = std::move(import);
        } else {
            error = u"Statement not supported; expected CREATE TABLE, DROP TABLE or INSERT INTO";
            return false;
        }
        return true;
    }

private:
    void advance() { m_token = m_lexer.next(); }

    // Matches plain words only, so a bracketed [DROP] is a name and is not taken for the keyword.
    bool isWord(std::u16string_view word) const
    {
        return m_token.kind == TokenKind::Word && text::compareNoCase(m_token.text, word) == 0;
    }

    bool isSymbol(char16_t c) const
    {
        return m_token.kind == TokenKind::Symbol && m_token.text.size() == 1 && m_token.text[0] == c;
    }

    bool expectWord(std::u16string_view word)
    {
        if (!isWord(word))
            return false;
        advance();
        return true;
    }

    bool expectSymbol(char16_t c)
    {
        if (!isSymbol(c))
            return false;
        advance();
        return true;
    }

    // A table, column or file name: bracketed, or a plain word. Control characters are refused.
    bool name(std::u16string& out)
    {
        // Keywords are not reserved here: a plain word such as Table is accepted where a name is
        // expected. Words cannot hold blanks or dots, so names with those need brackets.
        if (m_token.kind != TokenKind::Name && m_token.kind != TokenKind::Word)
            return false;
        // An empty name can only come from [] or a pair of back quotes, as a word has at least one
        // character.
        if (m_token.text.empty()) {
            m_detail = u"empty name";
            return false;
        }
        for (char16_t c : m_token.text)
            if (c < 0x20) {
                m_detail = u"control character in a name";
                return false;
            }
        out = m_token.text;
        advance();
        return true;
    }

    // Accepts one semicolon at most; a second one, or any text after the first, makes the
    // statement invalid.
    bool atEnd()
    {
        if (isSymbol(u';'))
            advance();
        return m_token.kind == TokenKind::End;
    }

    // Must be called while m_token is still where parsing stopped. A noted reason comes before the
    // token checks because it says more than the token does.
    std::u16string detail() const
    {
        if (!m_detail.empty())
            return u": " + m_detail + u".";
        if (m_token.kind == TokenKind::Bad)
            return u": a quoted name or text is not closed.";
        if (m_token.kind == TokenKind::End)
            return u": unexpected end.";
        return u" near '" + m_token.text + u"'.";
    }

    bool parseCreate(CreateTable& create)
    {
        if (!expectWord(u"TABLE") || !name(create.table) || !expectSymbol(u'('))
            return false;
        // The body runs before a comma is looked for, so at least one column is required and a
        // comma before the closing bracket fails on the missing name.
        do {
            ColumnDef col;
            if (!name(col.name))
                return false;
            // A bracketed type is refused, because only a plain word can name one.
            if (m_token.kind != TokenKind::Word) {
                m_detail = u"missing type of column '" + col.name + u"'";
                return false;
            }
            const auto kind = kindFromTypeName(m_token.text);
            if (!kind) {
                m_detail = u"unknown type '" + m_token.text + u"'";
                return false;
            }
            col.kind = *kind;
            advance();
            if (isSymbol(u'(')) {
                advance();
                // Six digits allow at most 999999, which fits an int, so the conversion below
                // cannot go out of range.
                if (m_token.kind != TokenKind::Number || m_token.text.size() > 6)
                    return false;
                // The size is stored for any type, but sqliteDeclaration uses it for Text alone.
                col.size = std::stoi(std::string(m_token.text.begin(), m_token.text.end()));
                advance();
                if (isSymbol(u',')) {  // precision and scale: accepted, not kept
                    advance();
                    // No limit on the digits is needed, as this number is never converted.
                    if (m_token.kind != TokenKind::Number)
                        return false;
                    advance();
                }
                if (!expectSymbol(u')'))
                    return false;
            }
            // NULL and NOT NULL are accepted for their syntax only; ColumnDef has no place for
            // them, so the constraint is not passed on.
            if (isWord(u"NOT")) {
                advance();
                if (!expectWord(u"NULL"))
                    return false;
            } else if (isWord(u"NULL")) {
                advance();
            }
            // SQLite also ignores ASCII case in column names, so Id and ID would clash there;
            // finding it here gives a message that names the column.
            for (const auto& other : create.columns)
                if (text::compareNoCase(other.name, col.name) == 0) {
                    m_detail = u"column '" + col.name + u"' is defined twice";
                    return false;
                }
            create.columns.push_back(std::move(col));
        } while (expectSymbol(u','));
        return expectSymbol(u')') && atEnd();
    }

    bool parseImport(TextImport& import)
    {
        // A file name with an extension has to be bracketed: data.csv without brackets is read as
        // data, a dot and csv, and the dot is not the expected IN.
        if (!expectWord(u"INTO") || !name(import.table) || !expectWord(u"SELECT") ||
            !expectSymbol(u'*') || !expectWord(u"FROM") || !name(import.file) || !expectWord(u"IN"))
            return false;
        if (m_token.kind != TokenKind::String)
            return false;
        import.folder = m_token.text;
        advance();
        // The properties may be quoted or bracketed. Leaving them out gets past this step but
        // fails the next check, because an empty text does not begin with Text.
        if (m_token.kind == TokenKind::String || m_token.kind == TokenKind::Name) {
            import.properties = m_token.text;
            advance();
        }
        const std::u16string& p = import.properties;
        // The word must end after four characters: "Text" and "text;HDR=No" pass, while "Textual"
        // fails because its fifth character is not a semicolon.
        if (p.size() < 4 || text::compareNoCase(std::u16string_view(p).substr(0, 4), u"Text") != 0 ||
            (p.size() > 4 && p[4] != u';')) {
            m_detail = u"only text files can be imported (\"Text;...\")";
            return false;
        }
        return atEnd();
    }

    Lexer m_lexer;
    Token m_token;
    std::u16string m_detail;
};

}  // namespace

// A new parser for each call means no position or error detail carries over from an earlier
// statement.
bool parseStatement(std::u16string_view sql, Statement& out, std::u16string& error)
{
    Parser parser(sql);
    return parser.parse(out, error);
}

}  // namespace lumora::db::internal
