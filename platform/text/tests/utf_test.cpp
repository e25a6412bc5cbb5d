/*
 * Checks the conversions in both directions by exact comparison, malformed input included. Two
 * tables share one row type: the first feeds bytes and expects utf16, the second goes the other
 * way. A round trip then joins both functions, and the last test calls the single-sequence decoder
 * directly to cover input that arrives in pieces.
 */
#include "platform/text/utf.h"

#include <gtest/gtest.h>

namespace lumora::text {
namespace {

struct Utf8Row {
    const char* name;
    std::string bytes;
    std::u16string utf16;
};

TEST(Utf, FromUtf8Table)
{
    // The number of U+FFFD shows where decoding restarts. E2 82 before "z" is a valid prefix and
    // gives one; in E0 80 AF the 80 is below the A0 required after E0, so each byte fails alone
    // and gives three. The last row passes lengths because a plain literal would end at its NUL.
    const Utf8Row rows[] = {
        {"empty", "", u""},
        {"ascii", "ABC 123", u"ABC 123"},
        {"swedish", "\xC3\xA5\xC3\xA4\xC3\xB6\xC3\x85\xC3\x84\xC3\x96", u"åäöÅÄÖ"},
        {"euro", "\xE2\x82\xAC", u"\u20AC"},
        {"supplementary", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"max code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"lone lead at end", "a\xC3", u"a\uFFFD"},
        {"truncated three-byte then ascii", "\xE2\x82z", u"\uFFFDz"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid lead F5", "\xF5", u"\uFFFD"},
        {"latin-1 byte inside text", "G\xF6teborg", u"G\uFFFDteborg"},
        {"embedded nul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fromUtf8(row.bytes), row.utf16);
    }
}

TEST(Utf, ToUtf8Table)
{
    // "\xBD" and "b" are separate literals because a hex escape would take the b as another digit.
    const Utf8Row rows[] = {
        {"swedish", "\xC3\xA5\xC3\xA4\xC3\xB6", u"åäö"},
        {"pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"lone high", "a\xEF\xBF\xBD" "b", std::u16string{u'a', char16_t(0xD800), u'b'}},
        {"lone low", "\xEF\xBF\xBD", std::u16string{char16_t(0xDC00)}},
        {"high at end", "x\xEF\xBF\xBD", std::u16string{u'x', char16_t(0xDBFF)}},
        {"reversed pair", "\xEF\xBF\xBD\xEF\xBF\xBD",
         std::u16string{char16_t(0xDC00), char16_t(0xD800)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(toUtf8(row.utf16), row.bytes);
    }
}

TEST(Utf, RoundTripOfEveryBmpCharacterAndSomeSupplementary)
{
    std::u16string all;
    // Surrogates are left out since they would come back as U+FFFD. The counter is wider than
    // char16_t, which would wrap before reaching 0x10000.
    for (char32_t c = 1; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            all.push_back(static_cast<char16_t>(c));
    // Both ends of the supplementary range, stored as the pairs D800 DC00 and DBFF DFFF.
    appendUtf16(all, 0x10000);
    appendUtf16(all, 0x10FFFF);
    EXPECT_EQ(fromUtf8(toUtf8(all)), all);
}

TEST(Utf, DecodeOneWaitsForMoreBytesWhenNotFinal)
{
    char32_t c = 0;
    // The same two bytes give 0 (wait) or 2 (consumed as one bad unit), depending only on the
    // final flag.
    EXPECT_EQ(decodeUtf8One("\xE2\x82", c, false), 0u);
    EXPECT_EQ(decodeUtf8One("\xE2\x82", c, true), 2u);
    EXPECT_EQ(c, U'\uFFFD');
    EXPECT_EQ(decodeUtf8One("\xE2\x82\xAC", c, false), 3u);
    EXPECT_EQ(c, U'\u20AC');
    // An invalid prefix is reported at once even when more bytes could come.
    EXPECT_EQ(decodeUtf8One("\xE2z", c, false), 1u);
    EXPECT_EQ(c, U'\uFFFD');
}

}  // namespace
}  // namespace lumora::text
