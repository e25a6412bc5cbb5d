/*
 * Checks the character class and case functions in two ways: against the C library's own answers
 * for all characters of Windows-1252, and against fixed rows and strings that also reach beyond
 * that page. The first test gets its characters by decoding all 256 byte values, so it relies on
 * the code page decoder as well.
 */
#include "platform/text/char_class.h"

#include "platform/text/code_page.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <wctype.h>

namespace lumora::text {
namespace {

TEST(CharClass, AgreesWithCWideClassificationForWindows1252Text)
{
    // A locale object passed to each call leaves the process's locale untouched.
    const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!loc)
        GTEST_SKIP() << "no C.UTF-8 locale";
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    std::u16string text;
    ASSERT_TRUE(decode(1252, all, text));
    for (char16_t c : text) {
        SCOPED_TRACE(static_cast<int>(c));
        const wint_t w = c;
        // The C functions return any nonzero value for true, hence the comparison before matching
        // it with a bool.
        EXPECT_EQ(isUpper(c), iswupper_l(w, loc) != 0);
        EXPECT_EQ(isLower(c), iswlower_l(w, loc) != 0);
        EXPECT_EQ(isDigit(c), iswdigit_l(w, loc) != 0);
        EXPECT_EQ(isSpace(c), iswspace_l(w, loc) != 0);
        EXPECT_EQ(isAlpha(c), iswalpha_l(w, loc) != 0);
        EXPECT_EQ(isAlnum(c), iswalnum_l(w, loc) != 0);
        EXPECT_EQ(isPunct(c), iswpunct_l(w, loc) != 0);
    }
    freelocale(loc);
}

TEST(CharClass, NamedCharacters)
{
    struct Row {
        const char* name;
        char16_t c;
        bool upper, lower, digit, space, alpha, punct;
    };
    // Some rows look odd but follow C: the no-break space is punctuation, not space, and the
    // Arabic-Indic digit is a letter, not a digit.
    const Row rows[] = {
        {"A", u'A', true, false, false, false, true, false},
        {"a ring", u'å', false, true, false, false, true, false},
        {"A diaeresis", u'Ä', true, false, false, false, true, false},
        {"sharp s", u'ß', false, true, false, false, true, false},
        {"y diaeresis", u'ÿ', false, true, false, false, true, false},
        {"digit 7", u'7', false, false, true, false, false, false},
        {"superscript two", u'²', false, false, false, false, false, true},
        {"tab", u'\t', false, false, false, true, false, false},
        {"no-break space", u'\u00A0', false, false, false, false, false, true},
        {"euro", u'€', false, false, false, false, false, true},
        {"multiplication", u'×', false, false, false, false, false, true},
        {"C1 control", u'\u0081', false, false, false, false, false, false},
        {"greek capital", u'\u0394', true, false, false, false, true, false},
        {"cyrillic small", u'\u0434', false, true, false, false, true, false},
        {"ideographic space", u'\u3000', false, false, false, true, false, false},
        {"arabic-indic digit", u'\u0661', false, false, false, false, true, false},
        {"lone surrogate", char16_t(0xD800), false, false, false, false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(isUpper(row.c), row.upper);
        EXPECT_EQ(isLower(row.c), row.lower);
        EXPECT_EQ(isDigit(row.c), row.digit);
        EXPECT_EQ(isSpace(row.c), row.space);
        EXPECT_EQ(isAlpha(row.c), row.alpha);
        // Has no column of its own, since it must equal letter or digit.
        EXPECT_EQ(isAlnum(row.c), row.alpha || row.digit);
        EXPECT_EQ(isPunct(row.c), row.punct);
    }
}

TEST(CharClass, CaseMapping)
{
    // A fixed distance of 0x20 fails for ÿ: 0xFF - 0x20 is 0xDF, the sharp s, while its capital is
    // U+0178.
    EXPECT_EQ(toUpper(u"göteborg åäö ÿ š"), u"GÖTEBORG ÅÄÖ Ÿ Š");
    EXPECT_EQ(toLower(u"GÖTEBORG ÅÄÖ Ÿ Š"), u"göteborg åäö ÿ š");
    // The usual capital form is two letters, which one unit cannot hold.
    EXPECT_EQ(toUpper(u'ß'), u'ß');
    EXPECT_EQ(compareNoCase(u"Språk", u"SPRÅK"), 0);
    // Without folding, 'a' (0x61) against 'A' (0x41) would already give a positive result.
    EXPECT_LT(compareNoCase(u"abc", u"ABD"), 0);
    EXPECT_GT(compareNoCase(u"abcd", u"ABC"), 0);
}

}  // namespace
}  // namespace lumora::text
