// Typed values and file types as typed: exact JSON numbers, ISO dates, decimal marks, and the
// matching of type names.
#include <gtest/gtest.h>

#include "tools/kado/field_values.h"
#include "tools/kado/type_names.h"

namespace kado::cli {
namespace {

// The result is text, not a double: the comma becomes a point and the digits stay, so "-12,00"
// gives "-12.00" with both decimals. A count loses its leading zeros, which JSON does not allow
// ("000012" gives "12"), while "0" keeps its digit. Input that is not one number of its kind gives
// no value, and neither does a date, although it is all digits.
TEST(FieldValues, AmountsAndCountsBecomeExactJsonNumbers) {
    const struct {
        const char* value;
        FieldKind kind;
        const char* json;  // nullptr: stays text
    } rows[] = {
        {"1234,56", FieldKind::Amount, "1234.56"},
        {"-12,00", FieldKind::Amount, "-12.00"},
        {"0,05", FieldKind::Amount, "0.05"},
        // Beyond what a double holds exactly: every digit must reach the reader.
        {"9876543210123456,78", FieldKind::Amount, "9876543210123456.78"},
        {"000012", FieldKind::Count, "12"},
        {"0", FieldKind::Count, "0"},
        {"12,5", FieldKind::Count, nullptr},
        {"", FieldKind::Amount, nullptr},
        {"12 34", FieldKind::Amount, nullptr},
        {"1,2,3", FieldKind::Amount, nullptr},
        {"-", FieldKind::Amount, nullptr},
        {"1234", FieldKind::Text, nullptr},
        {"20041231", FieldKind::Date, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        const auto json = jsonNumber(row.value, row.kind);
        if (row.json) {
            // Has to be fatal, since the next line dereferences the optional.
            ASSERT_TRUE(json.has_value());
            EXPECT_EQ(*json, row.json);
        } else {
            // The streamed *json is evaluated only when the check fails, so an empty optional is
            // not dereferenced.
            EXPECT_FALSE(json.has_value()) << *json;
        }
    }
}

TEST(FieldValues, DatesAndDecimalMarks) {
    EXPECT_EQ(isoDate("20041231"), "2004-12-31");
    EXPECT_EQ(isoDate("2004-12-31"), "2004-12-31");
    EXPECT_EQ(isoDate("041231"), "041231");  // the century is not guessed
    // Either mark is accepted in an amount and replaced by the requested one; other kinds and
    // values that are not numbers pass unchanged.
    EXPECT_EQ(withDecimalMark("1234,56", FieldKind::Amount, '.'), "1234.56");
    EXPECT_EQ(withDecimalMark("-1234.56", FieldKind::Amount, ','), "-1234,56");
    EXPECT_EQ(withDecimalMark("1234,56", FieldKind::Text, '.'), "1234,56");
    EXPECT_EQ(withDecimalMark("ABC", FieldKind::Amount, '.'), "ABC");
}

TEST(TypeNames, MatchedWithoutCaseOrAnsweredWithTheClosest) {
    const std::vector<std::u16string> known = {u"BGMAX", u"LB", u"LBAVVISAD", u"OCR", u"ÅTERBET"};
    const struct {
        const char16_t* typed;
        const char16_t* type;     // empty: none
        const char16_t* closest;  // the first suggestion when none
    } rows[] = {
        {u"BGMAX", u"BGMAX", u""},
        {u"bgmax", u"BGMAX", u""},
        {u"BgMax", u"BGMAX", u""},
        {u"återbet", u"ÅTERBET", u""},
        {u"bgmx", u"", u"BGMAX"},
        {u"lbavisad", u"", u"LBAVVISAD"},
        {u"ocrr", u"", u"OCR"},
    };
    for (const auto& row : rows) {
        // The row number is a pointer distance, which works because row is a reference into the
        // array.
        SCOPED_TRACE(static_cast<int>(&row - rows));
        const TypeMatch match = matchType(row.typed, known);
        EXPECT_EQ(match.type, row.type);
        // Suggestions are compared just for rows without a match: "bgmx" lacks one letter of
        // BGMAX, which must come first.
        if (match.type.empty()) {
            ASSERT_FALSE(match.closest.empty());
            EXPECT_EQ(match.closest.front(), row.closest);
            EXPECT_LE(match.closest.size(), 3u);
        }
    }
}

}  // namespace
}  // namespace kado::cli
