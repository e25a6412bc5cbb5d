// The record order of the BgMax rule book, on variations of the bundled example: what the format
// allows reads, and a record out of place stops the conversion with message 562 at that record
// instead of being read as something else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "engine/conversion/kado_main.h"
#include "engine/messages/kado_exception.h"
#include "platform/text/utf.h"
#include "tests/bgmax/bgmax_samples.h"
#include "tests/bgmax/engine_setup.h"
#include "tests/bgmax/internal_file.h"

namespace bgmax_test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The bundled example's lines (Latin-1, without line ends). Line k of the file is lines[k - 1].
Lines exampleLines() {
    // Binary mode keeps "\r\n" as two bytes on every platform, which the split below relies on.
    std::ifstream in(bundledExample(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Lines lines;
    std::size_t start = 0;
    // A line counts when its "\r\n" is found, so "A\r\nB\r\n" gives two lines and no empty third
    // one.
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    return lines;
}

void moveLine(Lines& lines, int from, int before) {
    const std::string line = lines[from - 1];
    lines.erase(lines.begin() + (from - 1));
    lines.insert(lines.begin() + (before - (before > from ? 2 : 1)), line);
}

// With finalEnd false the last line gets no terminator: {"a", "b"} and "\n" give "a\nb".
std::string join(const Lines& lines, const std::string& end, bool finalEnd = true) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (finalEnd || i + 1 < lines.size()) out += lines[i] + end;
        else out += lines[i];
    return out;
}

// The bytes are built when the case runs. The lambdas hold the test's `base` by reference, so a
// Case must not outlive it.
struct Case {
    const char* name;
    std::function<std::string()> file;  // the bank file's bytes
    const char* failsAt;                // null: converts; else the start of the text 562 quotes
};

// The name becomes part of the file name, so it must be unique within the run and valid in a path.
// An exception from the conversion passes through to the caller, which the failing cases depend
// on.
std::vector<InternalPart> convertBytes(const std::string& name, const std::string& bytes) {
    const fs::path input = fs::path(testing::TempDir()) / ("bgmax_order_" + name + ".txt");
    // The temporary stream closes at the end of this statement, so all bytes are on disk before
    // the engine opens the file.
    std::ofstream(input, std::ios::binary) << bytes;
    const std::string output = input.string() + ".xml";
    kado::KadoMain main;
    configureEngine(main);
    main.MakeInternalFile(input.string(), output, {u"BGMAX"}, deliveredIndexFile(), true);
    return readInternalFile(output);
}

int countRecords(const std::vector<InternalPart>& parts, const std::string& name) {
    int n = 0;
    for (const auto& part : parts)
        for (const auto& r : part.records) n += r.name == name ? 1 : 0;
    return n;
}

TEST(BgMaxOrder, WhatTheFormatAllowsReadsAndARecordOutOfPlaceFailsThere) {
    if (!haveScripts()) GTEST_SKIP() << "the rule book's formats need the script handler, not in this build";
    const Lines base = exampleLines();
    // The cases below edit by fixed positions. If the example gains or loses a line, their indexes
    // must be worked out again.
    ASSERT_EQ(base.size(), 24u);
    const Case cases[] = {
        // Readable variations: line ends, empty lines, trailing blanks cut, records back to back.
        {"as delivered", [&] { return join(base, "\r\n"); }, nullptr},
        {"LF line ends, no final line end", [&] { return join(base, "\n", false); }, nullptr},
        {"empty line after the start post",
         [&] { Lines l = base; l.insert(l.begin() + 1, ""); return join(l, "\r\n"); }, nullptr},
        {"empty lines at the end", [&] { return join(base, "\r\n") + "\r\n\r\n\r\n"; }, nullptr},
        {"trailing blanks cut",
         [&] {
             Lines l = base;
             // For a line of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so
             // the whole line is erased.
             for (auto& line : l) line.erase(line.find_last_not_of(' ') + 1);
             return join(l, "\r\n");
         },
         nullptr},
        {"records back to back", [&] { return join(base, ""); }, nullptr},
        {"UTF-8 with byte-order mark",
         [&] {
             std::string text = "\xEF\xBB\xBF";
             for (const auto& line : base) {
                 // unsigned char matters: as a signed char, a Latin-1 letter would be negative and
                 // pass the test for ASCII.
                 for (unsigned char c : line) {
                     if (c < 0x80) {
                         text += static_cast<char>(c);
                     } else {
                         // Latin-1 codes equal the Unicode code points, so two bytes are enough
                         // for each letter. Å is 0xC5: the top two bits give 0xC0 | 3 = 0xC3, the
                         // low six give 0x80 | 5 = 0x85.
                         text += static_cast<char>(0xC0 | (c >> 6));
                         text += static_cast<char>(0x80 | (c & 0x3F));
                     }
                 }
                 text += "\r\n";
             }
             return text;
         },
         nullptr},
        // Name, first and second address line, and organisation number each optional in their order.
        {"first address line without the second",
         [&] { Lines l = base; l.erase(l.begin() + 5); return join(l, "\r\n"); }, nullptr},
        {"second address line without the first",
         [&] { Lines l = base; l.erase(l.begin() + 4); return join(l, "\r\n"); }, nullptr},
        {"address without a name",
         [&] { Lines l = base; l.erase(l.begin() + 14); return join(l, "\r\n"); }, nullptr},
        {"second address line before the first",
         [&] { Lines l = base; moveLine(l, 6, 5); return join(l, "\r\n"); }, "27"},
        // Out of place.
        {"information after the name", [&] { Lines l = base; moveLine(l, 11, 13); return join(l, "\r\n"); },
         "25Faktura"},
        {"section without payments",
         [&] { Lines l = base; l.erase(l.begin() + 19, l.begin() + 22); return join(l, "\r\n"); }, "15000"},
        {"extra reference after the payer's name",
         [&] { Lines l = base; moveLine(l, 10, 13); return join(l, "\r\n"); }, "22000765432198002"},
        {"second start post", [&] { Lines l = base; l.insert(l.begin() + 18, base[0]); return join(l, "\r\n"); },
         "01BGMAX"},
        {"unknown record code inside a payment",
         [&] { Lines l = base; l.insert(l.begin() + 3, "90" + base[3].substr(2)); return join(l, "\r\n"); },
         "90"},
        {"no end post", [&] { Lines l = base; l.pop_back(); return join(l, "\r\n"); }, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case names hold blanks and commas, so a running number names the files instead.
        const std::string name = std::to_string(++n);
        if (!c.failsAt) {
            std::vector<InternalPart> parts;
            // The vector is declared outside the macro so that it can be examined afterwards. A
            // throw here ends the test, and the remaining cases don't run.
            ASSERT_NO_THROW(parts = convertBytes(name, c.file()));
            EXPECT_EQ(parts.size(), 1u);
            // The same counts fit every readable case, since those edits touch line ends, blanks,
            // encoding or name and address lines, and never add or remove a payment or section.
            EXPECT_EQ(countRecords(parts, "Insattningspost"), 6);
            EXPECT_EQ(countRecords(parts, "Summering"), 2);
            EXPECT_EQ(countRecords(parts, "Slutpost"), 1);
            for (const auto& part : parts) {
                for (const auto& r : part.records) {
                    for (const auto& f : r.fields) {
                        EXPECT_FALSE(f.hasError) << r.name << "/" << f.name << ": " << f.error;
                    }
                }
            }
            if (!parts.empty() && parts[0].records.size() > 1) {
                EXPECT_EQ(parts[0].records[1].value("BetalarensNamn"), "Åkerlunds Trädgård AB");
            }
            continue;
        }
        try {
            // Returning at all is the failure here. An exception of another type isn't caught
            // below and fails the test through the framework.
            convertBytes(name, c.file());
            ADD_FAILURE() << "converted";
        } catch (const kado::KadoException& e) {
            EXPECT_EQ(e.code(), 562);
            const std::string text = lumora::text::toUtf8(e.description());
            // The quotation mark in front ties the match to the start of the quoted text, so a
            // "90" somewhere inside the line wouldn't satisfy it.
            EXPECT_NE(text.find("\"" + std::string(c.failsAt)), std::string::npos) << text;
        }
    }
}

// A UTF-8 file whose text holds letters outside Latin-1 is read as UTF-8: each letter is one
// character and no later field of the line shifts.
TEST(BgMaxOrder, Utf8LettersOutsideLatin1KeepEveryFieldInPlace) {
    if (!haveScripts()) GTEST_SKIP() << "the rule book's formats need the script handler, not in this build";
    Lines lines = exampleLines();
    // The city of the first payer: "Łódź €", padded to the country's column, then country and code.
    std::string city = "28\xC5\x81\xC3\xB3\x64\xC5\xBA \xE2\x82\xAC";
    // Counted in characters: "28" and the six of the city make 8, and 29 blanks bring "Polen" to
    // index 37. Its 5 letters and 30 blanks fill 35 places, so "PL" starts at index 72. In bytes
    // the city part is 13 long, so a reader that counted bytes would find both fields 5 places
    // off.
    city += std::string(37 - 8, ' ') + "Polen" + std::string(30, ' ') + "PL";
    lines[5] = city;
    std::string text;
    for (const auto& line : lines) {
        for (unsigned char c : line) {
            // The city line is UTF-8 already and encoding it again would garble it. It is
            // recognised by its address, which works because the loop takes each line by
            // reference.
            if (c < 0x80 || &line == &lines[5]) {
                text += static_cast<char>(c);
            } else {
                text += static_cast<char>(0xC0 | (c >> 6));
                text += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        text += "\r\n";
    }
    std::vector<InternalPart> parts;
    ASSERT_NO_THROW(parts = convertBytes("utf8_beyond_latin1", text));
    ASSERT_FALSE(parts.empty());
    ASSERT_GT(parts[0].records.size(), 1u);
    const InternalRecord& payment = parts[0].records[1];
    EXPECT_EQ(payment.value("BetalarensOrt"), "\xC5\x81\xC3\xB3\x64\xC5\xBA \xE2\x82\xAC");
    // Country and code stand after the multi-byte city on the same line, so they are the fields
    // that would show a shift.
    EXPECT_EQ(payment.value("BetalarensLand"), "Polen");
    EXPECT_EQ(payment.value("BetalarensLandkod"), "PL");
    // The name comes from a re-encoded line and shows that both kinds of line read alike. The d is
    // written \x64 here and above because a plain d after a hex escape would be taken as one more
    // hex digit.
    EXPECT_EQ(payment.value("BetalarensNamn"), "\xC3\x85kerlunds Tr\xC3\xA4\x64g\xC3\xA5rd AB");
}

}  // namespace
}  // namespace bgmax_test
