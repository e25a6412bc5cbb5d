// The bank files read without the engine: lines cut at their line ends, decoded from Latin-1
// (or UTF-8 when the bytes are valid UTF-8), fields cut by fixed position. The format tests
// compare what the rule books produce with what this reader finds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace formats_test {

// One line of a bank file as Unicode code points.
struct RawLine {
    int number = 0;        // 1-based line number in the file
    std::u32string text;   // without its line end

    // Record code: the first two characters.
    std::string code() const;
    // Characters first..last (1-based, inclusive) as UTF-8, blanks at both ends removed;
    // positions beyond the line's end read as blanks.
    std::string cut(int first, int last) const;
};

// Reads a file into lines (CR LF, LF or a last line without a line end; a UTF-8 byte-order mark
// is dropped). Throws std::runtime_error when the file cannot be read.
std::vector<RawLine> readRawLines(const std::string& path);

// A zero-filled or blank-filled amount in ore; a last letter over-punches the last digit of a
// negative amount ("-" 0, "J" 1 ... "R" 9) when overpunch is set, and a last "-" marks a negative
// amount when sign is set. Throws std::invalid_argument for anything else.
std::int64_t parseOre(const std::string& text, bool overpunch = false, bool sign = false);

// An amount as the rule books write it ("1234,56", "-25,00") in ore. Throws
// std::invalid_argument for anything else.
std::int64_t parseKronor(const std::string& text);

}  // namespace formats_test
