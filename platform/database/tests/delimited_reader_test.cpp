/*
 * Checks that delimited text splits into the same records however the input is cut into pieces.
 * readAll() drives a reader through feed() and then finish(), and collects what the reader hands
 * to its callback. A table of inputs runs through it whole and in small chunks, while the last two
 * tests cover a quote left open at the end of the input and a callback that asks to stop.
 */
#include "platform/database/internal/delimited_reader.h"

#include <gtest/gtest.h>

namespace lumora::db::internal {
namespace {

using Records = std::vector<std::vector<std::u16string>>;

// Reads text in chunks of the given size (0: all at once); quoted fields are marked with "q:".
Records readAll(std::u16string_view text, std::size_t chunk, bool* unterminated = nullptr)
{
    Records records;
    DelimitedReader reader(u';', u'"', [&](std::vector<Field>& fields) {
        std::vector<std::u16string> record;
        // The mark keeps a quoted empty field, "q:", apart from an unquoted one, which stays "".
        for (const auto& f : fields)
            record.push_back(f.quoted ? u"q:" + f.text : f.text);
        records.push_back(std::move(record));
        return true;
    });
    if (chunk == 0) {
        reader.feed(text);
    } else {
        // The last piece may be shorter, since substr stops at the end of the text.
        for (std::size_t i = 0; i < text.size(); i += chunk)
            reader.feed(text.substr(i, chunk));
    }
    // Needed for input without a final line end: in "a;b" nothing else tells the reader that the
    // record is complete. The quote flag is read after this call for the same reason.
    reader.finish();
    if (unterminated)
        *unterminated = reader.unterminatedQuote();
    return records;
}

TEST(DelimitedReader, Records)
{
    struct Row {
        const char* name;
        std::u16string text;
        Records expected;
    };
    // Blanks around a field are dropped, but those inside an unquoted one stay, as in "a b". Text
    // after a closing quote joins the field without its blanks, so "a"b c gives abc. A quote that
    // does not start the field is an ordinary character.
    const Row rows[] = {
        {"plain", u"a;b;c\r\n", {{u"a", u"b", u"c"}}},
        {"no final line end", u"a;b", {{u"a", u"b"}}},
        {"line ends CR LF, LF and CR", u"a\r\nb\nc\rd", {{u"a"}, {u"b"}, {u"c"}, {u"d"}}},
        {"blank lines skipped", u"\r\n\r\na\r\n\n\r\nb\r\n", {{u"a"}, {u"b"}}},
        {"empty fields", u";;\r\n", {{u"", u"", u""}}},
        {"blanks around unquoted", u"  a b  ; c \r\n", {{u"a b", u"c"}}},
        {"quoted with delimiter and line breaks", u"\"a;b\r\nc\";d\r\n", {{u"q:a;b\r\nc", u"d"}}},
        {"doubled quote", u"\"say \"\"hi\"\"\"\r\n", {{u"q:say \"hi\""}}},
        {"empty quoted", u"\"\";x\r\n", {{u"q:", u"x"}}},
        {"blanks around quoted", u"  \"a\"  ;b\r\n", {{u"q:a", u"b"}}},
        {"text after closing quote", u"\"a\"b c;d\r\n", {{u"q:abc", u"d"}}},
        {"quote inside unquoted", u"a\"b;c\r\n", {{u"a\"b", u"c"}}},
        {"quoted field ends the line", u"x;\"y\"\r\nz\r\n", {{u"x", u"q:y"}, {u"z"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(readAll(row.text, 0), row.expected);
        // Any chunking gives the same records, also with CR and LF in different chunks.
        for (std::size_t chunk = 1; chunk <= 3; ++chunk) {
            // Chunks of one character separate each CR from its LF and each doubled quote from its
            // partner, so the reader has to carry its state between calls.
            SCOPED_TRACE(chunk);
            EXPECT_EQ(readAll(row.text, chunk), row.expected);
        }
    }
}

TEST(DelimitedReader, UnterminatedQuoteIsReported)
{
    bool unterminated = false;
    // The open field is still delivered, with the line break inside it, so the flag is the only
    // sign that the quote was never closed.
    EXPECT_EQ(readAll(u"a;\"b\r\nc", 0, &unterminated), (Records{{u"a", u"q:b\r\nc"}}));
    EXPECT_TRUE(unterminated);
    EXPECT_EQ(readAll(u"a;\"b\"", 0, &unterminated), (Records{{u"a", u"q:b"}}));
    EXPECT_FALSE(unterminated);
}

TEST(DelimitedReader, HandlerFailureStopsReading)
{
    int calls = 0;
    // The first call returns true (1 < 2) and the second false. The records "c" and "d" must then
    // not reach the callback, and feed() itself returns false.
    DelimitedReader reader(u',', u'"', [&](std::vector<Field>&) { return ++calls < 2; });
    EXPECT_FALSE(reader.feed(u"a\nb\nc\nd\n"));
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace lumora::db::internal
