/*
 * Tests decoding, encoding and the ANSI helpers, mostly by tables of rows whose name is put in the
 * trace so that a failure shows which one it was. Expected values are written out for single
 * cases, while round trips and chunk splits compare the code with itself over many inputs. The
 * last part decodes files from the test data directory. Tests that depend on the ANSI page set the
 * environment variable through a scope object that puts the old value back.
 */
#include "platform/text/code_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace lumora::text {
namespace {

// Both texts are string objects rather than pointers, so a row can hold zero bytes when it is
// built with an explicit length, as the UTF-16 rows are.
struct DecodeRow {
    const char* name;
    int codePage;
    std::string bytes;
    std::u16string expected;
};

// Byte strings per code page with the UTF-16 Windows gives for them.
const DecodeRow kDecodeRows[] = {
    // Windows-1252: Swedish letters, every byte 0x80-0x9F including the five undefined ones.
    {"1252 swedish", 1252, "\xE5\xE4\xF6\xC5\xC4\xD6\xE9\xFC", u"åäöÅÄÖéü"},
    {"1252 0x80-0x8F", 1252,
     "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F",
     u"\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u008D"
     u"\u017D\u008F"},
    {"1252 0x90-0x9F", 1252,
     "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F",
     u"\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u009D"
     u"\u017E\u0178"},
    {"1252 nul and high end", 1252, std::string("a\0\xA0\xFF", 4), std::u16string(u"a\0\u00A0\u00FF", 4)},
    {"1250 swedish where it has them", 1250, "\xE4\xF6\xE5", u"äöĺ"},
    {"1250 0x80-0x9F with undefined", 1250, "\x80\x81\x8A\x83\x98", u"\u20AC\u0081\u0160\u0083\u0098"},
    {"1251 cyrillic", 1251, "\xC0\xE4\x88\x98", u"\u0410\u0434\u20AC\u0098"},
    {"1253 greek and undefined", 1253, "\xC4\xE4\x81\xAA\xD2\xFF", u"\u0394\u03B4\u0081\uFFFD\uFFFD\uFFFD"},
    {"1254 turkish", 1254, "\xD0\xFE\xE5\xE4\xF6", u"\u011E\u015Fåäö"},
    {"1255 hebrew and undefined", 1255, "\xE0\xE4\xD9\x8A", u"\u05D0\u05D4\uFFFD\u008A"},
    {"1256 arabic", 1256, "\x81\xC7\xE4", u"\u067E\u0627\u0646"},
    {"1257 baltic has swedish", 1257, "\xE5\xE4\xF6\xC5\xC4\xD6\xE0\xA1\x81",
     u"åäöÅÄÖ\u0105\uFFFD\u0081"},
    {"1258 accents stay apart", 1258, "a\xEC\xE5\xD2", u"a\u0301å\u0309"},
    {"28592 latin-2", 28592, "\xE4\xF6\xE5\xA1\x80", u"äö\u013A\u0104\u0080"},
    {"28593 latin-3 undefined", 28593, "\xE4\xA5", u"ä\uFFFD"},
    {"28594 latin-4", 28594, "\xE5\xE4\xF6", u"åäö"},
    {"28595 cyrillic", 28595, "\xC0\xE4", u"\u0420\u0444"},
    {"28596 arabic", 28596, "\xC7\xA1", u"\u0627\uFFFD"},
    {"28597 greek", 28597, "\xE4\xA4\xAE", u"\u03B4\u20AC\uFFFD"},
    {"28598 hebrew", 28598, "\xE0", u"\u05D0"},
    {"28599 turkish", 28599, "\xD0\xE5", u"\u011Eå"},
    {"28603 baltic", 28603, "\xE5\xE4\xF6", u"åäö"},
    {"28605 latin-9", 28605, "\xA4\xE5\xBC", u"\u20ACå\u0152"},
    {"65001 swedish", 65001, "\xC3\xA5\xC3\xA4\xC3\xB6", u"åäö"},
    {"65001 byte order mark kept", 65001, "\xEF\xBB\xBFx", u"\uFEFFx"},
    {"65001 invalid sequences", 65001, "a\xE5z\xC3", u"a\uFFFDz\uFFFD"},
    {"65000 swedish", 65000, "Hej +AOUA5AD2- x", u"Hej åäö x"},
    {"65000 plus", 65000, "1 +- 1", u"1 + 1"},
    {"65000 run ended by a direct character", 65000, "+AOU.", u"å."},
    {"65000 run ended by the input", 65000, "+AOUA5AD2", u"åäö"},
    {"65000 high byte", 65000, "a\xE5", u"a\uFFFD"},
    {"1200 swedish", 1200, std::string("\xE5\x00\xE4\x00\xF6\x00", 6), u"åäö"},
    {"1200 odd final byte dropped", 1200, std::string("A\x00" "B", 3), u"A"},
    {"1200 lone surrogate kept", 1200, std::string("\x00\xD8", 2), std::u16string(1, char16_t(0xD800))},
};

TEST(CodePage, DecodeTable)
{
    for (const auto& row : kDecodeRows) {
        SCOPED_TRACE(row.name);
        // The old content must be gone afterwards: decode replaces out, unlike Decoder::decode,
        // which appends.
        std::u16string out = u"old";
        ASSERT_TRUE(decode(row.codePage, row.bytes, out));
        EXPECT_EQ(out, row.expected);
    }
}

TEST(CodePage, UnsupportedCodePages)
{
    // Windows has no ISO-8859 parts 10, 11, 12 and 14 as code pages.
    for (int cp : {0, -1, 437, 850, 1249, 1259, 28590, 28600, 28601, 28602, 28604, 28606, 65002}) {
        SCOPED_TRACE(cp);
        EXPECT_FALSE(isSupportedCodePage(cp));
        // Text put in beforehand shows that a refused call leaves the output alone, here and for
        // encode below.
        std::u16string out = u"untouched";
        EXPECT_FALSE(decode(cp, "abc", out));
        EXPECT_EQ(out, u"untouched");
        std::string bytes = "untouched";
        EXPECT_FALSE(encode(cp, u"abc", bytes));
        EXPECT_EQ(bytes, "untouched");
        EXPECT_FALSE(Decoder(cp).supported());
    }
}

TEST(CodePage, ChunkedDecodingEqualsWholeDecoding)
{
    struct Row {
        const char* name;
        int codePage;
        std::string bytes;
    };
    // The rows put trouble at their ends and in the middle: a broken and an unfinished UTF-8
    // sequence, a UTF-7 run with a surrogate pair (2D3eAA is D83D DE00) and one ended by the
    // input, and a UTF-16 text with an odd last byte.
    const Row rows[] = {
        {"utf-8", 65001, "G\xC3\xB6teborg \xE2\x82\xAC \xF0\x9F\x98\x80 bad\xE2\x82 end\xC3"},
        {"utf-7", 65000, "a +AOUA5AD2- b +- c +2D3eAA- d +AOU"},
        {"utf-16", 1200, std::string("\xE5\x00\x3D\xD8\x00\xDE" "A", 7)},
        {"1252", 1252, "\x80\xE5\x9D"},
    };
    for (const auto& row : rows) {
        std::u16string whole;
        ASSERT_TRUE(decode(row.codePage, row.bytes, whole));
        // Every split into two chunks, and byte by byte.
        for (std::size_t cut = 0; cut <= row.bytes.size(); ++cut) {
            SCOPED_TRACE(std::string(row.name) + " cut at " + std::to_string(cut));
            // A new decoder for each cut, so no state passes between cuts. The first and the last
            // cut make one of the chunks empty, which must change nothing.
            Decoder d(row.codePage);
            std::u16string out;
            d.decode(std::string_view(row.bytes).substr(0, cut), out);
            d.decode(std::string_view(row.bytes).substr(cut), out);
            // Needed for equality, because the whole-string decode finishes too: the UTF-8 row
            // ends in a lone C3 that becomes U+FFFD only here.
            d.finish(out);
            EXPECT_EQ(out, whole);
        }
        SCOPED_TRACE(std::string(row.name) + " byte by byte");
        Decoder d(row.codePage);
        std::u16string out;
        // Single bytes make the held-back part grow over several calls. The four bytes of U+1F600
        // give no output until the last one arrives.
        for (char b : row.bytes)
            d.decode(std::string_view(&b, 1), out);
        d.finish(out);
        EXPECT_EQ(out, whole);
    }
}

TEST(CodePage, DecoderHoldsBackASplitCharacter)
{
    Decoder d(65001);
    std::u16string out;
    d.decode("ab\xC3", out);
    EXPECT_EQ(out, u"ab");
    // The held-back byte is counted but not yet visible in out. The next chunk completes it to C3
    // A5, and the count returns to 0.
    EXPECT_EQ(d.pendingBytes(), 1u);
    d.decode("\xA5", out);
    EXPECT_EQ(out, u"abå");
    EXPECT_EQ(d.pendingBytes(), 0u);
}

TEST(CodePage, EncodeTable)
{
    struct Row {
        const char* name;
        int codePage;
        std::u16string text;
        std::string expected;
        bool usedDefault;
    };
    // Where a letter that is also a hex digit follows an escape, the literal is split, as in
    // "\xF3" "d"; otherwise the compiler would read the d as part of the escape.
    const Row rows[] = {
        {"1252 swedish", 1252, u"åäöÅÄÖ", "\xE5\xE4\xF6\xC5\xC4\xD6", false},
        {"1252 high specials", 1252, u"\u20AC\u0160\u0178\u0081\u009D", "\x80\x8A\x9F\x81\x9D", false},
        {"1252 outside", 1252, u"a\u0100b", "a?b", true},
        {"1252 pair is one character", 1252, u"x\U0001F600y", "x?y", true},
        {"1252 lone surrogate", 1252, std::u16string{u'x', char16_t(0xDC00)}, "x?", true},
        {"1250 polish", 1250, u"\u0141\u00F3d\u017A", "\xA3\xF3" "d\x9F", false},
        {"1250 no aring", 1250, u"å", "?", true},
        {"28605 euro", 28605, u"\u20AC", "\xA4", false},
        {"65001", 65001, u"åä", "\xC3\xA5\xC3\xA4", false},
        {"1200", 1200, u"Aå", std::string("A\x00\xE5\x00", 4), false},
        {"65000", 65000, u"Hej åäö A+B", "Hej +AOUA5AD2- A+-B", false},
        {"65000 euro", 65000, u"x€y", "x+IKw-y", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string out;
        // Starts as the opposite of what is expected, so encode must write the flag in both cases
        // to pass.
        bool usedDefault = !row.usedDefault;
        ASSERT_TRUE(encode(row.codePage, row.text, out, &usedDefault));
        EXPECT_EQ(out, row.expected);
        EXPECT_EQ(usedDefault, row.usedDefault);
    }
}

TEST(CodePage, EverySingleByteCodePageRoundTripsItsDefinedBytes)
{
    // Leaves out UTF-8, UTF-16 and UTF-7, where a byte is not a character of its own.
    for (int cp : {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 28591, 28592, 28593,
                   28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605}) {
        SCOPED_TRACE(cp);
        std::string all;
        for (int b = 0; b < 256; ++b)
            all.push_back(static_cast<char>(b));
        std::u16string text;
        ASSERT_TRUE(decode(cp, all, text));
        // Guards the indexing below and shows that each byte gives exactly one unit.
        ASSERT_EQ(text.size(), 256u);
        for (int b = 0; b < 256; ++b) {
            // Undefined bytes share U+FFFD and have no way back.
            if (text[b] == 0xFFFD)
                continue;
            std::string back;
            ASSERT_TRUE(encode(cp, text.substr(b, 1), back));
            // Holds only while no two defined bytes of a page decode to the same character, since
            // the reverse table keeps just the lowest byte for each.
            EXPECT_EQ(back, std::string(1, static_cast<char>(b))) << "byte " << b;
        }
    }
}

TEST(CodePage, Utf7RoundTripsAnyText)
{
    // Chosen around '+' and '-': "++--" is written "+-+---", and in "å-" the text's own hyphen
    // follows the one that ends the run. The last text is a single run of 9 units, 144 bits, which
    // fill 24 digits with no padding.
    const std::u16string texts[] = {u"", u"+", u"++--", u"a-b", u"å-", u"\U0001F600-x", u"~!@#$%^&*"};
    for (const auto& t : texts) {
        std::string bytes;
        ASSERT_TRUE(encode(65000, t, bytes));
        std::u16string back;
        ASSERT_TRUE(decode(65000, bytes, back));
        EXPECT_EQ(back, t) << bytes;
    }
}

// Sets LUMORA_ANSI_CODEPAGE for one scope.
class AnsiEnvironment {
public:
    // A null value removes the variable, while "" sets it to empty, so both cases can be tested.
    // The variable belongs to the whole process, so code running in another thread would see the
    // change.
    explicit AnsiEnvironment(const char* value)
    {
        if (const char* old = std::getenv("LUMORA_ANSI_CODEPAGE"))
            m_old = old;
        if (value)
            ::setenv("LUMORA_ANSI_CODEPAGE", value, 1);
        else
            ::unsetenv("LUMORA_ANSI_CODEPAGE");
    }
    // Runs also when a failed ASSERT leaves the test early, so later tests see the former value.
    ~AnsiEnvironment()
    {
        if (m_old)
            ::setenv("LUMORA_ANSI_CODEPAGE", m_old->c_str(), 1);
        else
            ::unsetenv("LUMORA_ANSI_CODEPAGE");
    }

private:
    // Empty when the variable was not set before, which the destructor restores by removing it.
    std::optional<std::string> m_old;
};

TEST(CodePage, AnsiCodePageFromTheEnvironment)
{
    struct Row {
        const char* value;
        int expected;
    };
    // The rows that fall back to 1252 are, in order: unset, empty, an unsupported page, no leading
    // digits, trailing text, and a number too large for long.
    const Row rows[] = {
        {nullptr, 1252}, {"", 1252}, {"1250", 1250}, {"65001", 65001},
        {"28602", 1252}, {"cp1250", 1252}, {"1250x", 1252}, {"99999999999999999999", 1252},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value ? row.value : "(unset)");
        // Lives until the end of the iteration. ansiCodePage reads the variable on every call, so
        // each row takes effect at once.
        AnsiEnvironment env(row.value);
        EXPECT_EQ(ansiCodePage(), row.expected);
    }
    {
        AnsiEnvironment env(nullptr);
        EXPECT_EQ(fromAnsi("G\xF6teborg \x80"), u"Göteborg €");
        // U+0100 is not in Windows-1252 and becomes '?', while the euro sign has a byte there.
        EXPECT_EQ(toAnsi(u"Göteborg € \u0100"), "G\xF6teborg \x80 ?");
    }
    {
        // The same helpers now go through UTF-8, where ö takes two bytes.
        AnsiEnvironment env("65001");
        EXPECT_EQ(fromAnsi("G\xC3\xB6teborg"), u"Göteborg");
        EXPECT_EQ(toAnsi(u"Göteborg"), "G\xC3\xB6teborg");
    }
}

TEST(CodePage, AsciiPlusBytes)
{
    struct Row {
        unsigned char in;
        unsigned char out;
    };
    // Covers both source forms of a letter ('[' and 0x8E for 0xC4), letters already in
    // Windows-1252, and the edge at 0x7F, the first unnamed byte that turns into 0xC3.
    const Row rows[] = {
        {'A', 'A'},   {'@', 0xC9},  {'[', 0xC4},  {'\\', 0xD6}, {']', 0xC5},  {'^', 0xDC},
        {'`', 0xE9},  {'{', 0xE4},  {'|', 0xF6},  {'}', 0xE5},  {'~', 0xFC},  {0x81, 0xFC},
        {0x82, 0xE9}, {0x84, 0xE4}, {0x86, 0xE5}, {0x8E, 0xC4}, {0x8F, 0xC5}, {0x90, 0xC9},
        {0x94, 0xF6}, {0x99, 0xD6}, {0x9A, 0xDC}, {0xE5, 0xE5}, {0xC4, 0xC4}, {0x7F, 0xC3},
        {0x80, 0xC3}, {0xA0, 0xC3}, {0xFE, 0xC3}, {0xFF, 0xC3}, {0x00, 0x00},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.in));
        EXPECT_EQ(asciiPlusToWindows1252(row.in), row.out);
    }
}

}  // namespace
}  // namespace lumora::text

namespace lumora::text {
namespace {

std::string readFixture(const std::string& name)
{
    // Binary mode keeps the \r\n of the fixtures as it is on every platform. LUMORA_SOURCE_DIR has
    // to be a string literal defined by the build.
    std::ifstream in(std::string(LUMORA_SOURCE_DIR) + "/platform/text/tests/data/" + name, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    // A file that cannot be opened gives an empty string, not an error, so callers have to notice
    // that themselves.
    return ss.str();
}

TEST(CodePage, EncodingFixtures)
{
    const std::u16string text = u"Räksmörgås ÅÄÖ åäö\r\n";
    // Decoding does not strip a byte order mark, so files that start with one are expected to give
    // U+FEFF before the text.
    const std::u16string bom = u"\uFEFF";
    struct Row {
        const char* file;
        int codePage;
        std::u16string expected;
    };
    const Row rows[] = {
        {"swedish_1252.txt", 1252, text},
        {"swedish_1257.txt", 1257, text},
        {"swedish_28605.txt", 28605, text},
        {"swedish_utf8.txt", 65001, text},
        {"swedish_utf8_bom.txt", 65001, bom + text},
        {"swedish_utf16le_bom.txt", 1200, bom + text},
        {"swedish_utf7.txt", 65000, text},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string bytes = readFixture(row.file);
        // Stops with a clear failure when a fixture is missing, before the texts are compared.
        ASSERT_FALSE(bytes.empty());
        std::u16string out;
        ASSERT_TRUE(decode(row.codePage, bytes, out));
        EXPECT_EQ(out, row.expected);
    }
    std::string ascii = readFixture("swedish_asciiplus.txt");
    // The mapping works on raw bytes and therefore has to run before decoding. A byte '{' (0x7B)
    // becomes 0xE4, which Windows-1252 then decodes to ä.
    for (auto& c : ascii)
        c = static_cast<char>(asciiPlusToWindows1252(static_cast<unsigned char>(c)));
    std::u16string out;
    ASSERT_TRUE(decode(1252, ascii, out));
    EXPECT_EQ(out, u"Räksmörgås ÅÄÖ åäö\r\n");
}

}  // namespace
}  // namespace lumora::text
