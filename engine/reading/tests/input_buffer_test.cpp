// InputBuffer: decoding, text mode, the window, lines, separated fields and replacements.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "engine/messages/kado_exception.h"
#include "engine/reading/code_page.h"
#include "engine/reading/input_buffer.h"

namespace kado {
namespace {

using Pos = InputBuffer::Pos;

// An InputBuffer attached to an in-memory stream that it outlives.
struct StreamBuffer {
    StreamBuffer(const std::string& bytes, std::u16string_view encoding) : in(bytes) {
        buffer.attach(in, encoding);
    }
    // Members are destroyed in reverse order of declaration, so with the stream first the buffer
    // goes before the stream it was attached to. Swapping the two would leave the buffer holding a
    // dead stream during its own destruction.
    std::istringstream in;
    InputBuffer buffer;
};

// Everything the buffer can still read, consumed.
std::u16string readAll(InputBuffer& buffer) {
    // Asks for about 10^12 units, far more than a test supplies, so the call reads on until the
    // stream ends. The shift is done on a Pos because 1 << 40 does not fit an int.
    buffer.EnsureAvailable(Pos{1} << 40);
    return buffer.str();
}

std::string fixture(const std::string& name) {
    // Binary mode matters: on a platform with text mode the library itself would turn CR LF into
    // LF before the buffer saw the bytes. A file that cannot be opened gives an empty string,
    // which callers have to check for.
    std::ifstream in(std::string(LUMORA_SOURCE_DIR) + "/engine/reading/tests/data/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string utf16le(std::u16string_view text) {
    std::string bytes;
    for (const char16_t c : text) {
        // Low byte first, the order in which TextModeReader::readUnits puts a unit together:
        // U+20AC becomes 0xAC 0x20.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Decoding
// ---------------------------------------------------------------------------------------------

TEST(InputBufferDecodingTest, EncodingFixtures) {
    const std::u16string swedish = u"Räksmörgås åäö ÅÄÖ\nrad 2\n";
    const struct {
        const char* file;
        std::u16string_view encoding;
        std::u16string expected;
    } rows[] = {
        {"windows1252.txt", u"ISO-8859-1", swedish},
        {"windows1252.txt", u"WINDOWS-1252", swedish},
        {"utf8.txt", u"UTF-8", swedish},
        {"utf8_bom.txt", u"UTF-8", swedish},
        {"utf16le_bom.txt", u"UTF-16", swedish},
        {"utf16le_bom.txt", u"UNICODE", swedish},
        {"utf16le.txt", u"UTF-16", swedish},
        {"utf7.txt", u"UTF-7", swedish},
        {"iso8859_15.txt", u"ISO-8859-15", swedish + u"€\n"},
        {"iso8859_2.txt", u"ISO8859-2", u"aäö? äö Łódź\n"},
        {"asciiplus.txt", u"ASCII+", u"Räksmörgås äöå ÅÖÄ\nrad 2\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string bytes = fixture(row.file);
        // A missing fixture reads as an empty string; stopping here reports that, and not a
        // decoding mismatch.
        ASSERT_FALSE(bytes.empty());
        StreamBuffer input(bytes, row.encoding);
        EXPECT_EQ(readAll(input.buffer), row.expected);
    }
}

// "AUTO": a text that is valid UTF-8 with letters beyond ASCII reads as UTF-8, anything else as
// Windows-1252; letters outside Latin-1 no longer shift the fields after them.
TEST(InputBufferDecodingTest, AutoReadsUtf8WhenTheTextIsUtf8) {
    // 700 is more than one 500-byte chunk, so the first chunk is pure ASCII and the choice of
    // encoding has to stay open beyond it.
    const std::string padding(700, 'x');  // the first letter beyond ASCII comes in a later chunk
    const struct {
        const char* name;
        // A \x escape swallows the hex digits after it, so a literal has to be split before a
        // letter such as d: "\xB3" "d" is two bytes, while "\xB3d" would be one escape that is too
        // large.
        std::string bytes;
        std::u16string text;
        // The code page expected after the whole input is read. Pure ASCII is valid in both
        // encodings and is reported as Windows-1252.
        int codePage;
    } rows[] = {
        {"UTF-8 beyond Latin-1", "26\xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x82\xAC;SE", u"26Łódź €;SE", kCodePageUtf8},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF\xC3\xA5\xC3\xA4\xC3\xB6", u"åäö", kCodePageUtf8},
        {"Latin-1 letters", "\xE5\xE4\xF6 \xC5\xC4\xD6", u"åäö ÅÄÖ", kCodePageWindows1252},
        {"Windows-1252 euro", "12 \x80", u"12 €", kCodePageWindows1252},
        {"UTF-8 form followed by a Latin-1 letter", "\xC3\xA5\xE5x", u"Ã¥åx", kCodePageWindows1252},
        {"ASCII only", "abc", u"abc", kCodePageWindows1252},
        {"decided in a later chunk", padding + "\xC3\xA5", std::u16string(700, u'x') + u"å", kCodePageUtf8},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        StreamBuffer input(row.bytes, u"AUTO");
        EXPECT_EQ(readAll(input.buffer), row.text);
        // Checked after readAll, since in the last row the bytes that decide come after 700 ASCII
        // letters.
        EXPECT_EQ(input.buffer.codePage(), row.codePage);
    }
    // 0xC3 announces a two-byte character whose second byte may still come. Rejecting it would
    // misjudge a text whose chunk ends inside a character.
    EXPECT_TRUE(LooksLikeUtf8("a\xC3"));           // cut off by the end of the bytes
    // Two bytes that would spell U+0000, which UTF-8 writes as one byte.
    EXPECT_FALSE(LooksLikeUtf8("\xC0\x80"));       // overlong
    // These three bytes would spell U+D800, half of a surrogate pair, which UTF-8 does not allow.
    EXPECT_FALSE(LooksLikeUtf8("\xED\xA0\x80"));  // surrogate
}

TEST(InputBufferDecodingTest, AsciiPlusTable) {
    // The nth byte here belongs to the nth character of the expected text, so both strings must be
    // changed together. Several bytes share a letter: [, 0x8E and 0xC4 are all expected as Ä. The
    // literal is split before AZaz09 because A would be taken as another hex digit of \xFE.
    const std::string bytes = "@[\\]^`{|}~\x81\x82\x84\x86\x8E\x8F\x90\x94\x99\x9A"
                              "\xC4\xC5\xC9\xD6\xDC\xE4\xE5\xE9\xF6\xFC\x7F\x80\xA0\xFE" "AZaz09";
    StreamBuffer input(bytes, u"ASCII+");
    EXPECT_EQ(readAll(input.buffer), u"ÉÄÖÅÜéäöåüüéäåÄÅÉöÖÜÄÅÉÖÜäåéöüÃÃÃÃAZaz09");
}

TEST(InputBufferDecodingTest, AsciiPlusFFIsMarkedAndLosesNothing) {
    // A 0xFF inside the first 500-byte chunk reads as the unknown-byte mark; the text after it
    // in that chunk and the next chunk are all kept.
    const std::string bytes = std::string(10, 'a') + "\xFF" + std::string(489, 'c') + std::string(600, 'b');
    StreamBuffer input(bytes, u"ASCII+");
    // 10 + 1 + 489 bytes fill the first chunk exactly and the 600 b's follow it, so all 1100 bytes
    // must come back as 1100 units.
    EXPECT_EQ(readAll(input.buffer),
              std::u16string(10, u'a') + u"\u00C3" + std::u16string(489, u'c') + std::u16string(600, u'b'));
}

// The rules apply to whole units. U+201A is stored as 0x1A 0x20 and U+1A00 as 0x00 0x1A, yet
// neither unit equals 0x001A, so the text goes on. A CR is dropped when the next unit is LF: in a
// CR LF b CR c the first CR goes and the second stays. The reversed mark is dropped too, but the
// units after it are still read low byte first.
TEST(InputBufferDecodingTest, Utf16) {
    const struct {
        const char* name;
        // The row with a zero unit passes a length of 3 to the string constructor, because a plain
        // literal would end at the zero. In the surrogate row the pair takes units 499 and 500.
        std::string bytes;
        std::u16string expected;
    } rows[] = {
        {"byte-order mark dropped", utf16le(u"\uFEFFab"), u"ab"},
        {"reversed mark dropped", utf16le(u"\uFFFEab"), u"ab"},
        {"mark inside the text kept", utf16le(u"a\uFEFFb"), u"a\uFEFFb"},
        {"CR LF reads as LF", utf16le(u"a\r\nb\rc"), u"a\nb\rc"},
        {"U+001A ends the input", utf16le(u"ab\u001Acd"), u"ab"},
        {"0x1A bytes inside characters do not", utf16le(u"\u201A\u041A\u1A00"), u"\u201A\u041A\u1A00"},
        {"zero units become spaces", utf16le(std::u16string(u"a\0b", 3)), u"a b"},
        {"odd final byte dropped", utf16le(u"ab") + "x", u"ab"},
        {"surrogate pair across chunks", utf16le(std::u16string(499, u'x') + u"\U0001F600"),
         std::u16string(499, u'x') + u"\U0001F600"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        StreamBuffer input(row.bytes, u"UTF-16");
        EXPECT_EQ(readAll(input.buffer), row.expected);
    }
}

// In CR CR LF the first CR is followed by another CR and stays, while the second is followed by LF
// and goes. A CR as the last byte has nothing after it and stays. In the read block row, 8191
// letters and the CR fill the 8192 bytes of TextModeReader::m_raw, so the LF is not there yet:
// have(2) moves the CR to the front and reads on before the pair is judged.
TEST(InputBufferDecodingTest, TextModeAndZeroBytes) {
    const struct {
        const char* name;
        std::string bytes;
        std::u16string expected;
    } rows[] = {
        {"CR LF reads as LF", "a\r\nb\r\n", u"a\nb\n"},
        {"lone CR stays", "a\rb\r", u"a\rb\r"},
        {"CR CR LF", "a\r\r\nb", u"a\r\nb"},
        {"0x1A ends the input", "ab\x1A" "cd\r\n", u"ab"},
        {"0x1A after a lone CR", "a\rb\x1A" "c\r\n", u"a\rb"},
        {"zero bytes become spaces", std::string("a\0b\0", 4), u"a b "},
        {"CR LF across a read block", std::string(8191, 'x') + "\r\ny", std::u16string(8191, u'x') + u"\ny"},
        {"Windows-1252 signs", "\x80\x8A\x9F", u"€ŠŸ"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The name ISO-8859-1 is read as Windows-1252: 0x80 gives €, where the standard ISO-8859-1
        // has a control code.
        StreamBuffer input(row.bytes, u"ISO-8859-1");
        EXPECT_EQ(readAll(input.buffer), row.expected);
    }
}

TEST(InputBufferDecodingTest, Utf8CharacterCutByAChunkEnd) {
    // "ä" takes bytes 499 and 500: the first chunk ends between them.
    const std::string bytes = std::string(499, 'a') + "\xC3\xA4" + "z";
    StreamBuffer input(bytes, u"UTF-8");
    // The lead byte 0xC3 has to wait for 0xA4 from the next chunk; decoded alone it could not give
    // ä.
    EXPECT_EQ(readAll(input.buffer), std::u16string(499, u'a') + u"äz");
}

TEST(InputBufferDecodingTest, UnsupportedCodePageFailsWith540) {
    std::istringstream in("abc");
    InputBuffer buffer;
    for (std::u16string_view name : {u"ISO-8859-12", u"latin1"}) {
        try {
            buffer.attach(in, name);
            // Records a failure without leaving the test, so the second name is tried even when
            // the first is wrongly accepted.
            ADD_FAILURE() << "no exception";
        } catch (const KadoException& e) {
            EXPECT_EQ(e.code(), 540);
        }
    }
}

TEST(InputBufferDecodingTest, EmptyInput) {
    StreamBuffer input("", u"ISO-8859-1");
    EXPECT_EQ(input.buffer.length(), 0);
    EXPECT_TRUE(input.buffer.AtEnd(0));
    EXPECT_EQ(input.buffer.FindLineEnd(0), 0);
    // With no text the last possible start is 0 - 1 = -1, before the first start to examine, so
    // findLiteral has nothing to compare and gives -1 once no more input comes.
    EXPECT_EQ(input.buffer.Find(u"x", 0, 100), -1);
    input.buffer.ReadLine(0, 10000);
    EXPECT_EQ(input.buffer.position(), 0);
}

// ---------------------------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------------------------

TEST(InputBufferWindowTest, FillsInChunksAsNeeded) {
    StreamBuffer input(std::string(100000, 'x'), u"ISO-8859-1");
    EXPECT_EQ(input.buffer.length(), 1000);  // attach keeps 1000 ready
    EXPECT_FALSE(input.buffer.AtEnd(1500));
    // Index 1500 exists only if 1501 units are there, and the window is filled to just that, not
    // to the end of a chunk.
    EXPECT_EQ(input.buffer.length(), 1501);
    EXPECT_TRUE(input.buffer.AtEnd(100000));
    EXPECT_EQ(input.buffer.length(), 100000);
    // The text has no CR LF, so bytes taken from the stream and units in the window agree here.
    EXPECT_EQ(input.buffer.streamPosition(), 100000);
}

TEST(InputBufferWindowTest, PeekTakeAndSkip) {
    InputBuffer buffer(u"0123456789");
    EXPECT_EQ(buffer.Peek(2, 3).str(), u"234");
    EXPECT_EQ(buffer.Peek(8, 5).str(), u"89");   // cut to the text
    // The range covers -2 to 1, and only 0 and 1 exist: the part before the front is lost, the
    // length is not made up at the back.
    EXPECT_EQ(buffer.Peek(-2, 4).str(), u"01");  // cut at the front
    EXPECT_EQ(buffer.Peek(20, 3).str(), u"");
    EXPECT_EQ(buffer.position(), 0);
    EXPECT_EQ(buffer.Take(0, 3).str(), u"012");
    EXPECT_EQ(buffer.position(), 3);
    EXPECT_EQ(buffer.str(), u"3456789");
    EXPECT_EQ(buffer.Take(2, 2).str(), u"56");  // from inside: removed, counted as consumed
    EXPECT_EQ(buffer.str(), u"34789");
    // position() counts consumed units and is not the offset of the window's front: 3 + 2 gives 5
    // although the characters 3 and 4 are still unread.
    EXPECT_EQ(buffer.position(), 5);
    buffer.skip(2);
    EXPECT_EQ(buffer.str(), u"789");
    buffer.skip(100);
    EXPECT_EQ(buffer.str(), u"");
    // skip(100) counts just the three units that were left: 5 + 2 + 3 = 10.
    EXPECT_EQ(buffer.position(), 10);
}

TEST(InputBufferWindowTest, ConsumingKeepsTheWindowSmall) {
    // 2 MB of 80-character lines: the window never holds much more than the search reach.
    std::string bytes;
    for (int i = 0; i < 25000; ++i) bytes += std::string(79, static_cast<char>('a' + i % 26)) + "\r\n";
    StreamBuffer input(bytes, u"ISO-8859-1");
    Pos lines = 0;
    Pos largest = 0;
    while (!input.buffer.AtEnd(0)) {
        const Pos e = input.buffer.FindLineEnd(0);
        // Fatal, because a wrong line end would put the rest of the loop out of step and repeat
        // the failure for thousands of lines.
        ASSERT_EQ(e, 79);
        // The letter changes from line to line, so a line that is lost or read twice shows at
        // once.
        ASSERT_EQ(input.buffer.at(0), static_cast<char16_t>('a' + lines % 26));
        input.buffer.ReadLine(0, 10000);
        largest = std::max(largest, input.buffer.length());
        ++lines;
    }
    EXPECT_EQ(lines, 25000);
    // Positions count units after text mode: a line of 81 bytes is 79 letters and one LF, 80
    // units.
    EXPECT_EQ(input.buffer.position(), 25000 * 80);
    EXPECT_LT(largest, 12000);
}

// ---------------------------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------------------------

TEST(InputBufferLinesTest, TerminatorKinds) {
    // Text given directly to the constructor keeps its CR LF, unlike text read from a stream. In
    // the last row the CR LF at index 5 wins over the LF at index 2, so the first line is ab LF cd
    // and the next starts at 7.
    const struct {
        const char* name;
        std::u16string text;
        std::u16string terminator;
        Pos nextLine;
    } rows[] = {
        {"CR LF", u"ab\r\ncd\r\n", u"\r\n", 4},
        {"LF", u"ab\ncd\n", u"\n", 3},
        {"CR", u"ab\rcd\r", u"\r", 3},
        {"CR LF found before an earlier LF", u"ab\ncd\r\n", u"\r\n", 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        InputBuffer buffer(row.text);
        const Pos end = buffer.FindLineEnd(0);
        EXPECT_EQ(buffer.lineTerminator(), row.terminator);
        // FindLineEnd gives the index of the terminator's first unit, so adding the terminator's
        // size must lead to the next line: 2 + 2 = 4 for CR LF.
        EXPECT_EQ(end + static_cast<Pos>(row.terminator.size()), row.nextLine);
        EXPECT_EQ(buffer.NextLineStart(0), row.nextLine);
        buffer.ReadLine(0, 10000);
        EXPECT_EQ(buffer.position(), row.nextLine);
        EXPECT_EQ(buffer.text(), std::u16string_view(row.text).substr(row.nextLine));
    }
}

TEST(InputBufferLinesTest, TextModeFileUsesLineFeeds) {
    StreamBuffer input("first\r\nsecond\r\nlast", u"ISO-8859-1");
    EXPECT_EQ(input.buffer.FindLineEnd(0), 5);
    EXPECT_EQ(input.buffer.lineTerminator(), u"\n");
    input.buffer.ReadLine(0, 10000);
    // Counted from the front of the window, which now starts at the second line.
    EXPECT_EQ(input.buffer.FindLineEnd(0), 6);
    input.buffer.ReadLine(0, 10000);
    EXPECT_EQ(input.buffer.str(), u"last");
    EXPECT_EQ(input.buffer.FindLineEnd(0), 4);  // no terminator: the end of the text
    input.buffer.ReadLine(0, 10000);
    EXPECT_TRUE(input.buffer.AtEnd(0));
    // 17 units from 19 bytes: the two CRs dropped in text mode are not counted.
    EXPECT_EQ(input.buffer.position(), 17);
}

TEST(InputBufferLinesTest, LinesConsumedCountsEveryLineEnd) {
    // Line ends are counted several units at a time: lines of every length up to a few
    // blocks put them at every place of a block and of the tail.
    for (const std::u16string terminator : {u"\n", u"\r\n", u"\r"}) {
        SCOPED_TRACE(testing::Message() << "terminator of " << terminator.size() << " unit(s)");
        std::u16string text;
        for (std::size_t length = 0; length <= 20; ++length) text += std::u16string(length, u'x') + terminator;
        InputBuffer buffer(text);
        for (std::int64_t line = 1; line <= 21; ++line) {
            buffer.ReadLine(0, 10000);
            // Reading the count after each line settles it line by line, so the stretches counted
            // run from a bare terminator to 20 letters and a terminator.
            ASSERT_EQ(buffer.linesConsumed(), line);
        }
        EXPECT_TRUE(buffer.AtEnd(0));
    }
}

TEST(InputBufferLinesTest, LongStretchesOfLineEndsAreCountedWhole) {
    // Counted in lanes that are summed now and then: nothing but line ends, far more than a
    // lane could hold, and a stretch that ends off a block.
    for (const std::size_t count : {std::size_t{600000}, std::size_t{600013}}) {
        SCOPED_TRACE(count);
        InputBuffer buffer(std::u16string(count, u'\n') + u"x");
        // Even spread over eight 16-bit lanes, 600000 line ends make 75000 for a lane, more than
        // the 65535 it can hold. 600013 leaves 5 units after the last full block of eight.
        buffer.skip(static_cast<InputBuffer::Pos>(count));
        EXPECT_EQ(buffer.linesConsumed(), static_cast<std::int64_t>(count));
    }
}

TEST(InputBufferLinesTest, LineEndsCountedLaterStillCountAsWhenConsumed) {
    // Consumed text is counted only when it is dropped or the count is read: each row consumes
    // in one of the ways that would lose or miscount text left uncounted.
    struct Row {
        const char* name;
        std::u16string text;
        void (*consume)(InputBuffer&);
        std::int64_t lines;
    };
    const Row rows[] = {
        // Consumed while the terminator was unknown (LF counted), then CR found to end lines.
        {"skip before a CR terminator is known", u"ab\rcd\ref\r",
         [](InputBuffer& b) {
             b.skip(3);
             // Finds that CR ends the lines. The ab CR already skipped was consumed under the LF
             // rule and has no LF, so it must stay at 0 and not be counted again under the new
             // rule.
             b.FindLineEnd(0);
         },
         0},
        {"then a CR line read", u"ab\rcd\ref\r",
         [](InputBuffer& b) {
             b.skip(3);
             // Consumes cd CR under the CR rule and adds 1; the CR skipped before still adds
             // nothing.
             b.ReadLine(0, 10000);
         },
         1},
        {"cut out of the middle, then the front read", u"x\ny\nz\n",
         [](InputBuffer& b) {
             // Removes y and its LF from behind the unread x, so this line end has to be counted
             // although the text before it is not yet consumed. ReadLine then adds the LF after x.
             b.Take(2, 2);
             b.ReadLine(0, 10000);
         },
         2},
        {"skipped, then the rest released", u"a\nb\nc\n",
         [](InputBuffer& b) {
             b.skip(2);
             // Releasing counts the two lines still in the window as consumed: 1 + 2 = 3.
             b.release();
         },
         3},
        {"skipped, then replacements applied", u"a\nb\nc\n",
         [](InputBuffer& b) {
             b.skip(2);
             // Replacing rewrites the window, so the LF skipped before must neither be lost nor
             // counted twice; the line then read as B adds the second.
             b.SetReplacements({{u"b", u"B"}});
             b.ReadLine(0, 10000);
         },
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InputBuffer buffer(row.text);
        row.consume(buffer);
        // The count is read once, after the last step; reading it between the steps would settle
        // it early and hide the cases these rows are for.
        EXPECT_EQ(buffer.linesConsumed(), row.lines);
    }
}

TEST(InputBufferLinesTest, LinesConsumedAcrossCompactionOfAStream) {
    std::string bytes;
    for (int line = 0; line < 5000; ++line) bytes += "line " + std::to_string(line) + "\n";
    StreamBuffer input(bytes, u"ISO-8859-1");
    for (std::int64_t line = 1; line <= 5000; ++line) {
        input.buffer.ReadLine(0, 10000);
        // The count is read rarely, so that long stretches are consumed and dropped from the
        // window between two readings.
        if (line % 997 == 0 || line == 5000) {
            ASSERT_EQ(input.buffer.linesConsumed(), line);
        }
    }
}

TEST(InputBufferLinesTest, LineLongerThanTheReach) {
    StreamBuffer input(std::string(25000, 'x') + "\nend\n", u"ISO-8859-1");
    // No terminator lies within 10000 units, so the reach itself is returned as the end.
    EXPECT_EQ(input.buffer.FindLineEnd(0), 10000);
    input.buffer.ReadLine(0, 10000);
    EXPECT_EQ(input.buffer.position(), 10000);
    input.buffer.ReadLine(0, 10000);
    // The third call takes the remaining 5000 letters and the LF after them.
    input.buffer.ReadLine(0, 10000);
    EXPECT_EQ(input.buffer.str(), u"end\n");
}

TEST(InputBufferLinesTest, ReadLineCutAtMax) {
    InputBuffer buffer(u"abcdef\nrest");
    buffer.ReadLine(0, 3);
    // Units 0 to 2 and the LF at index 6 go, so def runs straight into the next line.
    EXPECT_EQ(buffer.str(), u"defrest");  // the terminator goes, the line's tail stays
}

// ---------------------------------------------------------------------------------------------
// Separated fields
// ---------------------------------------------------------------------------------------------

TEST(InputBufferFieldsTest, FieldBounds) {
    struct Field {
        Pos start;
        Pos end;
    };
    const struct {
        const char* name;
        std::u16string text;
        std::u16string separator;
        std::u16string quotation;
        // Both bounds are inclusive, so an empty field ends one before it starts: the third field
        // of a;b;;c is {4, 3}. A field past the last one starts at length + 1 and ends at length -
        // 1, as {7, 5} for a text of 6 units. With an empty quotation the quote marks are plain
        // text and the comma between them separates.
        std::vector<Field> fields;  // fields 1, 2, ...
    } rows[] = {
        {"quoted separator", u"1,\"a,b\",2", u",", u"\"", {{0, 0}, {2, 6}, {8, 8}}},
        {"empty quotation", u"1,\"a,b\",2", u",", u"", {{0, 0}, {2, 3}, {5, 6}, {8, 8}}},
        {"empty fields", u"a;b;;c", u";", u"\"", {{0, 0}, {2, 2}, {4, 3}, {5, 5}}},
        {"two quoted parts", u"\"x\"\"y,z\",w", u",", u"\"", {{0, 7}, {9, 9}}},
        {"unterminated quotation", u"1,\"a,b", u",", u"\"", {{0, 0}, {2, 5}, {7, 5}}},
        {"tab separator", u"a\tbb\tc", u"\t", u"\"", {{0, 0}, {2, 3}, {5, 5}}},
        {"two-character separator", u"a::b::c", u"::", u"\"", {{0, 0}, {3, 3}, {6, 6}}},
        {"empty separator", u"abc", u"", u"\"", {{0, -1}, {0, -1}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        InputBuffer buffer(row.text);
        for (std::size_t i = 0; i < row.fields.size(); ++i) {
            SCOPED_TRACE(i + 1);
            const int n = static_cast<int>(i + 1);
            EXPECT_EQ(buffer.FieldStart(n, row.separator, row.quotation), row.fields[i].start);
            EXPECT_EQ(buffer.FieldEnd(n, row.separator, row.quotation), row.fields[i].end);
        }
    }
}

TEST(InputBufferFieldsTest, AFieldNumberFarPastTheLineEndsThere) {
    InputBuffer buffer(u"a;b");
    // The text has 3 units, so the start is 3 + 1 and the end 3 - 1, whatever the number asked
    // for.
    EXPECT_EQ(buffer.FieldStart(std::numeric_limits<int>::max(), u";", u"\""), 4);
    EXPECT_EQ(buffer.FieldEnd(std::numeric_limits<int>::max(), u";", u"\""), 2);
    EXPECT_EQ(buffer.FieldStart(2, u";", u"\""), 2);  // the fields before it are still found
}

TEST(InputBufferFieldsTest, StartsAreAbsoluteAcrossConsumption) {
    InputBuffer buffer(u"ab,cd,ef");
    EXPECT_EQ(buffer.FieldStart(2, u",", u"\""), 3);
    buffer.skip(3);
    // The field number still counts the consumed field, while the result is measured from the
    // window's new front: cd moves from 3 to 0 and ef from 6 to 3.
    EXPECT_EQ(buffer.FieldStart(2, u",", u"\""), 0);
    EXPECT_EQ(buffer.FieldStart(3, u",", u"\""), 3);
    EXPECT_EQ(buffer.FieldEnd(3, u",", u"\""), 4);
}

TEST(InputBufferFieldsTest, UnterminatedQuotationInALongStream) {
    StreamBuffer input("a,\"" + std::string(50000, 'x'), u"ISO-8859-1");
    const Pos start3 = input.buffer.FieldStart(3, u",", u"\"");
    EXPECT_GE(start3, 10000);  // the field runs to the end of the text searched
    // The quotation has no end in 50000 letters, but the search must give up near its reach and
    // not pull the whole stream into the window.
    EXPECT_LT(input.buffer.length(), 12000);
}

// ---------------------------------------------------------------------------------------------
// Replacements
// ---------------------------------------------------------------------------------------------

TEST(InputBufferReplacementsTest, Pairs) {
    const struct {
        const char* name;
        std::u16string text;
        // The first text of a pair is a pattern as Find takes it: \d matches one digit, so 22
        // becomes two signs, and || separates alternatives. Pairs run one after another over the
        // whole text: abc becomes bbc, then ccc. Within a pair the search goes on behind the
        // inserted text, otherwise A to AA would not end; after a removal it goes on at the same
        // place, so the second of two neighbours is found too.
        std::vector<Replacement> pairs;
        std::u16string expected;
    } rows[] = {
        {"to line feed and removal", u"xAyBBz", {{u"A", u"\n"}, {u"B", u""}}, u"x\nyz"},
        {"pattern", u"a1b22", {{u"\\d", u"#"}}, u"a#b##"},
        {"alternatives", u"51x52", {{u"51||52", u"N"}}, u"NxN"},
        {"longer replacement is not matched again", u"AxA", {{u"A", u"AA"}}, u"AAxAA"},
        {"neighbours both removed", u"xBBy", {{u"B", u""}}, u"xy"},
        {"pairs in order", u"abc", {{u"a", u"b"}, {u"b", u"c"}}, u"ccc"},
        {"escaped line feed in from", u"a\nb", {{u"\\n", u" "}}, u"a b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        InputBuffer buffer(row.text);
        buffer.SetReplacements(row.pairs);
        EXPECT_EQ(buffer.str(), row.expected);
    }
}

TEST(InputBufferReplacementsTest, AppliedToDecodedChunks) {
    std::string bytes;
    for (int i = 0; i < 3000; ++i) bytes += "abc\t";
    StreamBuffer input(bytes, u"ISO-8859-1");
    // attach has already put 1000 units into the window, so the pair must reach those as well as
    // the chunks decoded later. The pattern is a backslash and a t, which the search turns into a
    // tab.
    input.buffer.SetReplacements({{u"\\t", u";"}});
    const std::u16string all = readAll(input.buffer);
    // One unit replaces one unit, so 3000 times 4 stays 12000.
    EXPECT_EQ(all.size(), 12000u);
    EXPECT_EQ(all.find(u'\t'), std::u16string::npos);
}

// A pair's text that falls across the boundary of two decoded chunks is replaced like any other,
// wherever the boundary falls, with line ends or without.
TEST(InputBufferReplacementsTest, TextAcrossChunkBoundariesIsReplaced) {
    for (const std::string lineEnd : {"\r\n", ""}) {
        for (std::size_t shift = 0; shift < 7; ++shift) {
            SCOPED_TRACE(testing::Message() << "line end " << lineEnd.size() << ", shift " << shift);
            // The dashes move the matches against the chunk ends one unit at a time, so a chunk
            // end cuts ABCDEF at different letters.
            std::string bytes(shift, '-');
            for (int i = 0; i < 400; ++i) bytes += "xABCDEFy" + lineEnd;
            StreamBuffer input(bytes, u"ISO-8859-1");
            input.buffer.SetReplacements({{u"ABCDEF", u"#"}});
            const std::u16string all = readAll(input.buffer);
            EXPECT_EQ(all.find(u"ABC"), std::u16string::npos);
            // Together with the search for ABC this shows that no match was missed, left in part
            // or replaced twice.
            EXPECT_EQ(std::count(all.begin(), all.end(), u'#'), 400);
            // Text mode reads CR LF as LF.
            EXPECT_EQ(all.size(), bytes.size() - 400 * 5 - (lineEnd.size() == 2 ? 400 : 0));
        }
    }
}

}  // namespace
}  // namespace kado
