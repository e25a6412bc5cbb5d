/*
 * Splits a connection string into key and value pairs, looks keys up, and quotes values so that
 * they can be written back. The parser walks the text once with a single index, reading a key up
 * to '=', then a quoted or plain value up to ';'. The quoting function mirrors the parser's rules,
 * so a change to what the parser trims or treats as special has to be made in both.
 */
#include "platform/database/connection_string.h"

#include "platform/text/char_class.h"

namespace lumora::db {

namespace {

// Shared by trimming and quoting: a blank the parser would strip from a plain value is also one
// that makes the value need quotes.
bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Returns a view into the argument, without copying, so the text behind it must stay alive and
// unchanged.
std::u16string_view trim(std::u16string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

}  // namespace

bool parseConnectionString(std::u16string_view text, ConnectionProperties& out,
                           std::size_t* errorAt)
{
    out.clear();
    std::size_t i = 0;
    const std::size_t n = text.size();
    // Empties the output too, so a failed parse never leaves the pairs read before the error.
    auto fail = [&](std::size_t at) {
        if (errorAt)
            *errorAt = at;
        out.clear();
        return false;
    };
    while (i < n) {
        // Key: up to a single '='; "==" is a literal '='.
        std::u16string key;
        while (i < n) {
            if (text[i] == u'=') {
                // In "a==b=c" the first two signs add one '=' to the key and the next single one
                // ends it: key "a=b", value "c".
                if (i + 1 < n && text[i + 1] == u'=') {
                    key.push_back(u'=');
                    i += 2;
                    continue;
                }
                break;
            }
            if (text[i] == u';') {
                if (!trim(key).empty())
                    return fail(i);  // a key without '='
                // Also drops blanks collected before the ';', which would otherwise run into the
                // next key.
                key.clear();         // an empty entry ";;"
                ++i;
                continue;
            }
            key.push_back(text[i++]);
        }
        const std::u16string_view trimmedKey = trim(key);
        // The text ended while a key was being read. Trailing blanks after the last ';' are
        // accepted, anything else is a key without a value.
        if (i >= n) {
            if (!trimmedKey.empty())
                return fail(i);  // a key without '='
            break;
        }
        ++i;  // '='
        while (i < n && isBlank(text[i]))
            ++i;
        std::u16string value;
        if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
            const char16_t quote = text[i];
            // Remembers the opening quote, since an unclosed value is reported there and not at
            // the end of the text: position 2 for a="b.
            const std::size_t open = i++;
            bool closed = false;
            while (i < n) {
                if (text[i] == quote) {
                    // Only the quote character that opened the value is special; the other kind
                    // and ';' are taken as they are.
                    if (i + 1 < n && text[i + 1] == quote) {
                        value.push_back(quote);
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value.push_back(text[i++]);
            }
            if (!closed)
                return fail(open);
            while (i < n && isBlank(text[i]))
                ++i;
            if (i < n && text[i] != u';')
                return fail(i);
        } else {
            // A quote is special only as the first character after the blanks, so a=b"c yields the
            // value b"c.
            const std::size_t start = i;
            while (i < n && text[i] != u';')
                ++i;
            value = std::u16string(trim(text.substr(start, i - start)));
        }
        if (i < n)
            ++i;  // ';'
        // An entry such as "=x" is refused after its value has been read, so the position reported
        // lies behind the entry.
        if (trimmedKey.empty())
            return fail(i);
        out.emplace_back(std::u16string(trimmedKey), std::move(value));
    }
    return true;
}

const std::u16string* findProperty(const ConnectionProperties& props, std::u16string_view key)
{
    // The loop does not stop at the first match, so for "a=1;A=2" the result is 2. The pointer is
    // valid only while props is unchanged.
    const std::u16string* found = nullptr;
    for (const auto& [k, v] : props)
        if (text::compareNoCase(k, key) == 0)
            found = &v;
    return found;
}

std::u16string quoteConnectionValue(std::u16string_view value)
{
    const bool hasDouble = value.find(u'"') != std::u16string_view::npos;
    const bool hasSingle = value.find(u'\'') != std::u16string_view::npos;
    // An empty value needs no quotes, and the empty check also guards front() and back(), which
    // require at least one character.
    const bool needs = hasDouble || hasSingle || value.find(u';') != std::u16string_view::npos ||
                       (!value.empty() && (isBlank(value.front()) || isBlank(value.back()) ||
                                           value.front() == u'='));  // "k==v" would be a key
    if (!needs)
        return std::u16string(value);
    if (!hasDouble)
        return u"\"" + std::u16string(value) + u"\"";
    if (!hasSingle)
        return u"'" + std::u16string(value) + u"'";
    // Both kinds of quote occur, so double quotes enclose the value and only they are doubled:
    // a"b'c becomes "a""b'c".
    std::u16string out = u"\"";
    for (char16_t c : value) {
        if (c == u'"')
            out.push_back(u'"');
        out.push_back(c);
    }
    out.push_back(u'"');
    return out;
}

}  // namespace lumora::db
