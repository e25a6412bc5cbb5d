/*
 * Converts imported text to numbers, dates and yes/no values without using the locale or throwing;
 * text that does not fit gives an empty optional, and the caller decides what to do with it. The
 * three public parsers trim blanks at the ends first. The date parser picks a layout from the
 * number of leading digits and then walks one position through the text with the small readers
 * above it, each of which moves that position past what it took. The boolean parser falls back on
 * the number parser when no word matches.
 */
#include "platform/database/internal/text_values.h"

#include "platform/text/char_class.h"

#include <charconv>

namespace lumora::db::internal {

namespace {

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == 0x00A0 || c == 0x202F;  // incl. no-break spaces
}

std::u16string_view trim(std::u16string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads exactly n digits at pos.
bool digits(std::u16string_view s, std::size_t& pos, std::size_t n, int& value)
{
    if (pos + n > s.size())
        return false;
    // On failure pos stays where it was, but value may already hold some of the digits, so it
    // counts only after a true return.
    value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!isAsciiDigit(s[pos + i]))
            return false;
        value = value * 10 + (s[pos + i] - u'0');
    }
    pos += n;
    return true;
}

// Reads one or two digits at pos.
bool shortNumber(std::u16string_view s, std::size_t& pos, int& value)
{
    if (pos >= s.size() || !isAsciiDigit(s[pos]))
        return false;
    value = s[pos++] - u'0';
    if (pos < s.size() && isAsciiDigit(s[pos]))
        value = value * 10 + (s[pos++] - u'0');
    return true;
}

bool validDate(int y, int m, int d)
{
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1)
        return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The century rule matters here: 1900 is no leap year and ends February at 28, while 2000 is
    // one and gives 28 + 1 = 29.
    return d <= kDays[m - 1] + ((m == 2 && leap) ? 1 : 0);
}

// hh:mm[:ss[.fraction]] from pos to the end; the fraction's digits go to `fraction`.
bool parseTime(std::u16string_view s, std::size_t pos, int& h, int& mi, int& sec, std::string& fraction)
{
    sec = 0;
    fraction.clear();
    if (!shortNumber(s, pos, h) || pos >= s.size() || s[pos] != u':')
        return false;
    ++pos;
    // Only the hour may have a single digit: "9:05" is accepted, "9:5" is not.
    if (!digits(s, pos, 2, mi))
        return false;
    if (pos < s.size() && s[pos] == u':') {
        ++pos;
        if (!digits(s, pos, 2, sec))
            return false;
        if (pos < s.size() && (s[pos] == u'.' || s[pos] == u',')) {
            ++pos;
            // A decimal mark must have something after it, so "10:15:30." is refused rather than
            // read as a whole second.
            if (pos >= s.size())
                return false;
            while (pos < s.size() && isAsciiDigit(s[pos]))
                fraction += static_cast<char>(s[pos++]);
        }
    }
    // Requiring pos to be at the end is what rejects trailing text such as "10:15 pm", and also a
    // letter directly after the decimal mark. The output parameters may have been changed even
    // when the result is false.
    return pos == s.size() && h <= 23 && mi <= 59 && sec <= 59;
}

// A non-negative number with at least `width` digits, zeros in front.
void appendNumber(std::string& out, int value, int width)
{
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    // With value 7 and width 2 the buffer holds one digit, so one zero goes in front and the
    // result is "07"; longer numbers are never cut.
    for (auto n = end - buffer; n < width; ++n)
        out += '0';
    out.append(buffer, end);
}

}  // namespace

std::optional<double> parseNumber(std::u16string_view text, char16_t decimalSymbol)
{
    std::u16string_view s = trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == u'-' || s.front() == u'+')) {
        negative = s.front() == u'-';
        // The second trim lets blanks stand between sign and digits, so "- 5" is -5. A second sign
        // is refused by the loop below.
        s = trim(s.substr(1));
    }
    const char16_t other = decimalSymbol == u',' ? u'.' : u',';
    std::size_t countSymbol = 0, countOther = 0, lastSymbol = 0, lastOther = 0, digitCount = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (isAsciiDigit(c)) {
            ++digitCount;
        } else if (c == decimalSymbol) {
            ++countSymbol;
            lastSymbol = i;
        } else if (c == other) {
            ++countOther;
            lastOther = i;
        } else if (isBlank(c)) {
            // A blank groups thousands: it must stand between two digits.
            if (i == 0 || i + 1 >= s.size() || !isAsciiDigit(s[i - 1]) || !isAsciiDigit(s[i + 1]))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (digitCount == 0)
        return std::nullopt;
    // Which mark, if any, is the decimal one: a single mark of one kind with none of the other
    // is decimal (so "12,50" reads as 12.5 whatever the schema says); with both kinds present
    // the last one is decimal and the other groups thousands; one kind repeated groups thousands.
    std::size_t decimalAt = std::u16string_view::npos;
    if (countSymbol == 1 && countOther == 0) {
        decimalAt = lastSymbol;
    } else if (countOther == 1 && countSymbol == 0) {
        decimalAt = lastOther;
    } else if (countSymbol > 0 && countOther > 0) {
        // In "1.234,50" the comma at 5 lies after the point at 1, so it is the decimal mark and
        // the text reads as 1234.5. The last mark must also be the only one of its kind: "1,2.3,4"
        // is refused.
        if (lastSymbol > lastOther && countSymbol == 1)
            decimalAt = lastSymbol;
        else if (lastOther > lastSymbol && countOther == 1)
            decimalAt = lastOther;
        else
            return std::nullopt;
    }
    // Rebuilds the number in the form from_chars expects: no plus sign, no grouping marks, and a
    // point as the decimal mark. With decimalAt still npos every mark is dropped, so "1.234.567"
    // becomes 1234567.
    std::string plain;
    if (negative)
        plain.push_back('-');
    bool anyDigit = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (isAsciiDigit(s[i])) {
            plain.push_back(static_cast<char>(s[i]));
            anyDigit = true;
        } else if (i == decimalAt) {
            if (!anyDigit)
                plain.push_back('0');  // ",5" is 0.5
            plain.push_back('.');
        }
    }
    if (plain.back() == '.')
        plain.pop_back();  // "12." is 12
    double value = 0;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // A number too large for a double ends here as well, since from_chars then reports an error
    // code.
    if (ec != std::errc() || end != plain.data() + plain.size())
        return std::nullopt;
    return value;
}

std::optional<std::string> parseDateTime(std::u16string_view text)
{
    const std::u16string_view s = trim(text);
    int y = 0, m = 0, d = 0, h = 0, mi = 0, sec = 0;
    std::string fraction;  // digits after the seconds, kept as written
    bool hasDate = false, hasTime = false;
    std::size_t pos = 0;

    // Finishes a date that ended at `at`: nothing more is fine, otherwise a blank or T and a
    // complete time must follow. A date with a bad time is therefore refused whole, not shortened
    // to its date.
    auto timeAfter = [&](std::size_t at) {
        if (at == s.size())
            return true;
        if (s[at] != u' ' && s[at] != u'T')
            return false;
        while (at < s.size() && (s[at] == u' ' || s[at] == u'T'))
            ++at;
        hasTime = parseTime(s, at, h, mi, sec, fraction);
        return hasTime;
    };

    std::size_t run = 0;
    // The length of the leading digit run selects the layout, and the runs tested below exclude
    // each other, so a text is tried against one layout only.
    while (run < s.size() && isAsciiDigit(s[run]))
        ++run;
    if (run == 4 && run < s.size() && (s[run] == u'-' || s[run] == u'/' || s[run] == u'.')) {
        const char16_t sep = s[run];
        pos = 0;
        // The result can be ignored because the run has already shown that four digits stand here.
        digits(s, pos, 4, y);
        ++pos;
        // Both separators must be the same, so "2024-03/05" is refused.
        if (!shortNumber(s, pos, m) || pos >= s.size() || s[pos] != sep)
            return std::nullopt;
        ++pos;
        if (!shortNumber(s, pos, d) || !timeAfter(pos))
            return std::nullopt;
        hasDate = true;
    } else if (run == 8) {
        pos = 0;
        digits(s, pos, 4, y);
        digits(s, pos, 2, m);
        digits(s, pos, 2, d);
        if (!timeAfter(pos))
            return std::nullopt;
        hasDate = true;
    } else if (run == 6 && (run == s.size() || s[run] == u' ')) {
        // Unlike the eight-digit form, this one takes a time only after a blank, not directly
        // after T. Years 00 to 29 become 2000 to 2029 and 30 to 99 become 1930 to 1999.
        pos = 0;
        digits(s, pos, 2, y);
        digits(s, pos, 2, m);
        digits(s, pos, 2, d);
        y += y < 30 ? 2000 : 1900;  // the usual two-digit year window
        if (!timeAfter(pos))
            return std::nullopt;
        hasDate = true;
    } else if ((run == 1 || run == 2) && run < s.size() && s[run] == u'.') {
        pos = 0;
        shortNumber(s, pos, d);
        ++pos;
        if (!shortNumber(s, pos, m) || pos >= s.size() || s[pos] != u'.')
            return std::nullopt;
        ++pos;
        // The year needs all four digits in this layout: "5.3.2024" is a date, "5.3.24" is not.
        if (!digits(s, pos, 4, y) || !timeAfter(pos))
            return std::nullopt;
        hasDate = true;
    } else if ((run == 1 || run == 2) && run < s.size() && s[run] == u':') {
        // Parsing restarts at 0 because the digits counted in run are the hour itself; "9:05"
        // comes out as "1899-12-30 09:05:00".
        hasTime = parseTime(s, 0, h, mi, sec, fraction);
        if (!hasTime)
            return std::nullopt;
        y = 1899, m = 12, d = 30;
        hasDate = true;
    }
    if (!hasDate || !validDate(y, m, d))
        return std::nullopt;
    // Written digit by digit: formatting through printf cost more than the parsing.
    std::string out;
    // Room for the 19 characters of date and time, the point and the fraction.
    out.reserve(20 + fraction.size());
    appendNumber(out, y, 4);
    out += '-';
    appendNumber(out, m, 2);
    out += '-';
    appendNumber(out, d, 2);
    if (hasTime) {
        out += ' ';
        appendNumber(out, h, 2);
        out += ':';
        appendNumber(out, mi, 2);
        out += ':';
        appendNumber(out, sec, 2);
    }
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    return out;
}

std::optional<bool> parseBoolean(std::u16string_view text, char16_t decimalSymbol)
{
    const std::u16string word = text::toUpper(trim(text));
    for (std::u16string_view yes : {u"TRUE", u"YES", u"JA", u"ON", u"SANT"})
        if (word == yes)
            return true;
    for (std::u16string_view no : {u"FALSE", u"NO", u"NEJ", u"OFF", u"FALSKT"})
        if (word == no)
            return false;
    // Words go first, as parseNumber refuses letters. It does its own trimming, so the untrimmed
    // text can be passed; "-1" is true and "0,0" is false.
    if (const auto n = parseNumber(text, decimalSymbol))
        return *n != 0;
    return std::nullopt;
}

}  // namespace lumora::db::internal
