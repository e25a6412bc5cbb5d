// The independent reader of the format tests: lines, positions and amounts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/formats/raw_records.h"

namespace formats_test {
namespace {

// Binary mode keeps CR LF and single bytes as given. The stream is a temporary, so the file is
// flushed and closed at the end of that statement, before a caller opens it by the returned path.
std::string writeTemp(const std::string& name, const std::string& bytes) {
    const auto path = std::filesystem::path(testing::TempDir()) / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

TEST(RawRecords, LinesOfEveryKindOfLineEnd) {
    // Comparing the list of codes checks the number of lines as well as their start. The blank
    // line gives "" because cut pads it with blanks and then trims them.
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> codes;
    } rows[] = {
        {"crlf", "01A\r\n02B\r\n", {"01", "02"}},
        {"lf_without_last_end", "01A\n02B", {"01", "02"}},
        {"blank_line_kept", "01A\n\n02B\n", {"01", "", "02"}},
        {"bom", "\xEF\xBB\xBF" "01A\n", {"01"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> codes;
        for (const auto& l : readRawLines(writeTemp(row.name, row.bytes))) codes.push_back(l.code());
        EXPECT_EQ(codes, row.codes);
    }
}

TEST(RawRecords, Latin1AndUtf8LettersCountAsOnePosition) {
    // In the first row 0xD6 looks like a two-byte lead, but the "N" after it is no continuation
    // byte, so the reader falls back to Latin-1. Both rows must then give the same text at the
    // same positions.
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"latin1", "01L\xD6N  X"},
                                      {"utf8", "01L\xC3\x96N  X"}}) {
        SCOPED_TRACE(name);
        const auto lines = readRawLines(writeTemp(name, bytes));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].cut(3, 5), "L\xC3\x96N");
        EXPECT_EQ(lines[0].cut(8, 8), "X");
        EXPECT_EQ(lines[0].cut(9, 20), "");  // beyond the end: blanks
    }
}

TEST(RawRecords, Amounts) {
    EXPECT_EQ(parseOre("000000012300"), 12300);
    EXPECT_EQ(parseOre("      12300"), 12300);
    EXPECT_EQ(parseOre("0000000099895", true), 99895);
    EXPECT_EQ(parseOre("000000009989N", true), -99895);
    // The same last "-" is read in two ways: over-punched it is the digit 0, giving -99890, while
    // as a sign in the next line it adds no digit, giving -1000.
    EXPECT_EQ(parseOre("000000009989-", true), -99890);
    EXPECT_EQ(parseOre("000000001000-", false, true), -1000);
    EXPECT_THROW(parseOre("12A4"), std::invalid_argument);
    EXPECT_THROW(parseOre("   "), std::invalid_argument);
    EXPECT_EQ(parseKronor("1234,56"), 123456);
    EXPECT_EQ(parseKronor("-0,05"), -5);
    EXPECT_THROW(parseKronor("1234"), std::invalid_argument);
    EXPECT_THROW(parseKronor("12,3"), std::invalid_argument);
}

}  // namespace
}  // namespace formats_test
