// Value forms of rule-book attributes.
#include "engine/rulebook/attribute_values.h"

#include <climits>

#include "engine/messages/kado_exception.h"

namespace kado {

namespace {
constexpr std::u16string_view::size_type npos = std::u16string_view::npos;

// Besides the space this takes the range from tab to carriage return, so line feed, vertical tab
// and form feed count as blank too; a no-break space does not.
bool isBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
}  // namespace

// Takes blanks, one sign and digits in turn and ignores the rest: " 12abc" gives 12, while "+-5"
// gives 0 because the second sign is not a digit.
int readDecimal(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // Held at INT_MAX + 1 so that a long run of digits cannot overflow and "-9999999999" still
        // ends as exactly INT_MIN once negated; a positive value loses the extra one below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

// The subtraction is done in long long because readDecimal may return INT_MIN. "5" gives 4; "0",
// an empty value and text without a number all give -1.
int readPosition(std::u16string_view text) {
    const long long value = static_cast<long long>(readDecimal(text)) - 1;
    return value < 0 ? -1 : static_cast<int>(value);
}

std::u16string expandEscapes(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash before any other character, or at the very end, is copied as it stands. The
        // backslash itself has no escape: two backslashes and an "n" give one backslash and a line
        // feed.
        if (text[i] == u'\\' && i + 1 < text.size() &&
            (text[i + 1] == u'n' || text[i + 1] == u't')) {
            out += text[i + 1] == u'n' ? u'\n' : u'\t';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::u16string> splitList(std::u16string_view text, char16_t separator) {
    std::vector<std::u16string> pieces;
    std::size_t from = 0;
    // The test on the size is what drops the piece after a trailing separator: "a;;b;" gives "a",
    // "" and "b", a lone ";" gives one empty piece, and an empty text gives none.
    while (from < text.size()) {
        const std::size_t at = text.find(separator, from);
        if (at == npos) {
            pieces.emplace_back(text.substr(from));
            break;
        }
        pieces.emplace_back(text.substr(from, at - from));
        from = at + 1;
    }
    return pieces;
}

// ---------------------------------------------------------------------------------------------
// IdentifyString
// ---------------------------------------------------------------------------------------------

namespace {

// True when the pattern, split at "||" from the left as the search splits it, has an empty
// alternative (which matches anywhere, even past the end of a text).
bool hasEmptyAlternative(std::u16string_view pattern) {
    // Each round cuts off everything up to and including the first "||": "A||" leaves nothing and
    // so is true, while "A|||B" leaves "|B", which has no further "||", and is false.
    for (;;) {
        if (pattern.empty()) return true;
        const std::size_t bar = pattern.find(u"||");
        if (bar == npos) return false;
        if (bar == 0) return true;
        pattern = pattern.substr(bar + 2);
    }
}

}  // namespace

// Each round takes one condition off the front of `rest`. In "1-2=AB;5=X;" the first gives start
// 0, end 1 and text "AB"; the second, read from "5=X;", gives start and end 4 and text "X".
std::vector<IdentifyCondition> parseIdentifyString(std::u16string_view value) {
    auto malformed = [&] {
        return KadoException(msg::kWrongAttributeValue, "UnitDefinition::SetIdentifyString()",
                             {u"IdentifyString"});
    };
    std::vector<IdentifyCondition> conditions;
    std::u16string_view rest = value;
    // Every round drops at least "=", one character and the separator, so the loop ends.
    while (rest.find_first_not_of(u" \t\r\n;") != npos) {
        const std::size_t dash = rest.find(u'-');
        const std::size_t equals = rest.find(u'=');
        const std::size_t bang = rest.find(u'!');
        if (equals == npos) throw malformed();
        // Only a "!" directly before the first "=" negates. The operator then begins at the "!",
        // which keeps it out of the numbers.
        const bool negated = bang != npos && bang + 1 == equals;
        const std::size_t op = negated ? bang : equals;

        // The first "-" of the whole remaining text counts, even one after the operator: a
        // single-position condition followed by a range is read the odd way rule books expect.
        long long start = 0;
        long long end = 0;
        if (dash == npos) {
            start = end = readDecimal(rest.substr(0, op));
        } else {
            start = readDecimal(rest.substr(0, dash));
            end = readDecimal(dash < op ? rest.substr(dash + 1, op - dash - 1)
                                        : rest.substr(dash + 1));
        }
        // Must come before the span is computed: that length is unsigned, and an end below the
        // start could wrap round to a huge number.
        if (start < 1 || end < start) throw malformed();

        // T runs to the first ";" at or after its expected length, so it may hold ";" itself.
        const std::size_t span = static_cast<std::size_t>(end - start + 1);
        const std::size_t textStart = equals + 1;
        const std::size_t semicolon =
            textStart + span <= rest.size() ? rest.find(u';', textStart + span) : npos;
        IdentifyCondition condition;
        condition.negated = negated;
        condition.start = static_cast<int>(start - 1);
        condition.end = static_cast<int>(end - 1);
        condition.text =
            std::u16string(semicolon == npos ? rest.substr(textStart)
                                             : rest.substr(textStart, semicolon - textStart));
        condition.onlyInText = !hasEmptyAlternative(condition.text);
        conditions.push_back(std::move(condition));

        // The next condition begins after "=", the expected length and one separator.
        const std::size_t next = textStart + span + 1;
        rest = next < rest.size() ? rest.substr(next) : std::u16string_view();
    }
    return conditions;
}

// ---------------------------------------------------------------------------------------------
// Replace
// ---------------------------------------------------------------------------------------------

std::vector<Replacement> parseReplace(std::u16string_view value) {
    auto malformed = [&] {
        return KadoException(msg::kWrongAttributeValue, "UnitDefinition::SetReplace()",
                             {u"Replace"});
    };
    std::vector<Replacement> pairs;
    std::u16string_view rest = value;
    while (!rest.empty()) {
        const std::size_t equals = rest.find(u'=');
        if (equals == npos) {
            if (rest.find_first_not_of(u';') == npos) break;  // trailing separators only
            throw malformed();
        }
        // An empty "from" would match everywhere.
        if (equals == 0) throw malformed();
        // Searched only from behind the "=", so further "=" signs belong to the new text: "a=b=c"
        // replaces "a" by "b=c", and "c=" replaces "c" by nothing.
        const std::size_t semicolon = rest.find(u';', equals + 1);
        Replacement pair;
        // Escapes are expanded in the new text alone; a backslash sequence in `from` stays as its
        // two characters.
        pair.from = std::u16string(rest.substr(0, equals));
        pair.to =
            expandEscapes(semicolon == npos ? rest.substr(equals + 1)
                                            : rest.substr(equals + 1, semicolon - equals - 1));
        pairs.push_back(std::move(pair));
        rest = semicolon == npos ? std::u16string_view() : rest.substr(semicolon + 1);
    }
    return pairs;
}

std::string DirectoryOf(const std::string& path) {
    // The separator is kept, so a file name can be appended directly: "rules/a.xml" gives
    // "rules/".
    const std::size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

}  // namespace kado
