/*
 * Pins down which spellings of numbers, dates and booleans are accepted and what they turn into.
 * Each test walks a table of texts and compares the parser's optional result with the expected
 * one, where no value means that the text is not of that type. Numbers and booleans also take the
 * decimal symbol of the schema, while dates are returned as text in one normal form.
 */
#include "platform/database/internal/text_values.h"

#include <gtest/gtest.h>

namespace lumora::db::internal {
namespace {

TEST(TextValues, Numbers)
{
    struct Row {
        const char* name;
        std::u16string text;
        char16_t decimal;
        std::optional<double> expected;
    };
    // The schema's symbol does not rule out the other mark. In "1.234.567,89" the repeated points
    // group digits and the comma is the decimal mark, even though the schema says point. In
    // "1,2,3.4.5" both marks repeat, so neither can be the decimal one and there is no value.
    // Blanks may group digits but not stand before a mark, as in "12 ,5".
    const Row rows[] = {
        {"integer", u"1234", u'.', 1234},
        {"decimal point", u"1234.50", u'.', 1234.5},
        {"swedish decimal comma", u"1234,50", u'.', 1234.5},
        {"swedish thousands blanks", u"1 234 567,89", u'.', 1234567.89},
        {"no-break space thousands", u"1\u00A0234,5", u'.', 1234.5},
        {"points group, comma decimal", u"1.234.567,89", u'.', 1234567.89},
        {"commas group, point decimal", u"1,234,567.89", u'.', 1234567.89},
        {"repeated point groups", u"1.234.567", u'.', 1234567},
        {"comma schema reads point too", u"12.5", u',', 12.5},
        {"comma schema", u"12,5", u',', 12.5},
        {"negative", u"-1 234,50", u'.', -1234.5},
        {"plus and blanks", u"  +7  ", u'.', 7},
        {"leading decimal", u",5", u'.', 0.5},
        {"trailing decimal", u"12.", u'.', 12},
        {"zero-padded amount", u"000012,00", u'.', 12},
        {"empty", u"", u'.', std::nullopt},
        {"blank", u"   ", u'.', std::nullopt},
        {"letters", u"12a", u'.', std::nullopt},
        {"only sign", u"-", u'.', std::nullopt},
        {"two decimal marks", u"1,2,3.4.5", u'.', std::nullopt},
        {"blank not between digits", u"12 ,5", u'.', std::nullopt},
        {"trailing minus", u"12-", u'.', std::nullopt},
        {"exponent", u"1e5", u'.', std::nullopt},
        {"currency word", u"12 kr", u'.', std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto n = parseNumber(row.text, row.decimal);
        // Has to be an ASSERT: past this point both sides hold a value or neither does, so testing
        // n alone is enough before both are dereferenced. A mismatch ends the whole test,
        // including the rows after it.
        ASSERT_EQ(n.has_value(), row.expected.has_value());
        if (n) {
            // Allows for the last few bits of rounding, which an exact comparison of decimal
            // fractions would not.
            EXPECT_DOUBLE_EQ(*n, *row.expected);
        }
    }
}

TEST(TextValues, Dates)
{
    struct Row {
        const char* name;
        std::u16string text;
        std::optional<std::string> expected;
    };
    // Two-digit years fall in either century: 24 gives 2024 and 99 gives 1999. A date alone stays
    // without a time, while a time without seconds gets ":00". A time alone is put on 1899-12-30,
    // day zero of OLE Automation dates. Parts are checked against the calendar, so 29 February
    // passes in 2024 but not in 2023.
    const Row rows[] = {
        {"iso", u"2024-03-05", "2024-03-05"},
        {"iso short parts", u"2024-3-5", "2024-03-05"},
        {"slashes", u"2024/03/05", "2024-03-05"},
        {"compact", u"20240305", "2024-03-05"},
        {"six digits", u"240305", "2024-03-05"},
        {"six digits last century", u"991231", "1999-12-31"},
        {"day first with points", u"05.03.2024", "2024-03-05"},
        {"with time", u"2024-03-05 13:45:10", "2024-03-05 13:45:10"},
        {"with time and fraction", u"2024-03-05 13:45:10.123456", "2024-03-05 13:45:10.123456"},
        {"with minutes only", u"2024-03-05 08:05", "2024-03-05 08:05:00"},
        {"T separator", u"2024-03-05T08:05:00", "2024-03-05 08:05:00"},
        {"time alone", u"13:45", "1899-12-30 13:45:00"},
        {"leap day", u"2024-02-29", "2024-02-29"},
        {"no leap day", u"2023-02-29", std::nullopt},
        {"month 13", u"2024-13-01", std::nullopt},
        {"day 32", u"20240132", std::nullopt},
        {"hour 24", u"2024-03-05 24:00", std::nullopt},
        {"text", u"igår", std::nullopt},
        {"trailing junk", u"2024-03-05x", std::nullopt},
        {"mixed separators", u"2024-03/05", std::nullopt},
        {"empty", u"", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parseDateTime(row.text), row.expected);
    }
}

TEST(TextValues, Booleans)
{
    struct Row {
        std::u16string text;
        std::optional<bool> expected;
    };
    // Words count in English and Swedish and in either case. Numbers work too: zero is false, also
    // when written "0,0", and both 1 and -1 are true. Empty text is no value, not false.
    const Row rows[] = {
        {u"True", true}, {u"false", false}, {u"YES", true}, {u"no", false}, {u"Ja", true},
        {u"nej", false}, {u"-1", true},     {u"0", false},  {u"1", true},   {u"0,0", false},
        {u"maybe", std::nullopt},           {u"", std::nullopt},
    };
    for (const auto& row : rows) {
        // The texts double as row names; narrowing them unit by unit works because they are all
        // ASCII.
        SCOPED_TRACE(std::string(row.text.begin(), row.text.end()));
        EXPECT_EQ(parseBoolean(row.text, u'.'), row.expected);
    }
}

}  // namespace
}  // namespace lumora::db::internal
