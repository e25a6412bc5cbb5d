// The pattern notation of InputBuffer::Find.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/reading/input_buffer.h"

namespace kado {
namespace {

using Pos = InputBuffer::Pos;

// Positions count UTF-16 units from the front of the window. The end is the last matched unit, not
// the one after it, so "bc" in "abcabc" is 1 to 2. The limit bounds where a match may start, not
// where it ends.
struct FindRow {
    const char* name;
    std::u16string text;
    std::u16string pattern;
    Pos from;
    Pos limit;
    Pos start;  // expected start, -1 for no match
    Pos end;    // expected end (checked when found)
};

TEST(FindTest, PatternNotation) {
    // The match at 900 lies past the limit of 5 but within 1000 units of the start, which is the
    // reach used when the limit is below the start.
    const std::u16string far = std::u16string(900, u'x') + u"ab";
    // Among alternatives the earliest start wins, whatever their order: "51||52" on "xx52xx51"
    // gives 2. On equal starts the left one wins and sets the end, so "a||ab" on "ab" ends at 0. A
    // doubled backslash in these literals is one backslash in the pattern.
    const FindRow rows[] = {
        {"plain", u"abcabc", u"bc", 0, 100, 1, 2},
        {"plain from later", u"abcabc", u"bc", 2, 100, 4, 5},
        {"plain missing", u"abcabc", u"bd", 0, 100, -1, 0},
        {"match after limit", u"xxxxab", u"ab", 0, 3, -1, 0},
        {"match exactly at limit", u"xxxxab", u"ab", 0, 4, 4, 5},
        {"limit before from reaches 1000 further", far, u"ab", 10, 5, 900, 901},
        {"limit before from is still bounded", far, u"ab", 0, -1, 900, 901},
        {"empty pattern", u"abc", u"", 1, 10, 1, 1},
        {"from before the front", u"abc", u"a", -5, 10, 0, 0},
        {"alternatives, second first", u"xx52xx51", u"51||52", 0, 100, 2, 3},
        {"alternatives, first first", u"xx52xx51", u"52||51", 0, 100, 2, 3},
        {"alternative tie, left wins with its end", u"ab", u"a||ab", 0, 100, 0, 0},
        {"alternative tie, left wins (longer)", u"ab", u"ab||a", 0, 100, 0, 1},
        {"three alternatives", u"..z..y", u"x||y||z", 0, 100, 2, 2},
        {"one alternative missing", u"zz51", u"99||51", 0, 100, 2, 3},
        {"no alternative found", u"zz51", u"99||88", 0, 100, -1, 0},
        {"tab escape", u"a\tb", u"a\\tb", 0, 100, 0, 2},
        {"line feed escape", u"xa\nb", u"a\\nb", 0, 100, 1, 3},
        {"line feed retried as carriage return", u"xa\rb", u"a\\nb", 0, 100, 1, 3},
        {"only the last line feed is retried", u"a\nb\rc", u"a\\nb\\nc", 0, 100, 0, 4},
        {"earlier line feeds stay line feeds", u"a\rb\rc", u"a\\nb\\nc", 0, 100, -1, 0},
        {"upper case", u"abCd", u"\\u", 0, 100, 2, 2},
        {"lower case", u"ABcD", u"\\l", 0, 100, 2, 2},
        {"digit", u"ab7", u"\\d", 0, 100, 2, 2},
        {"white space", u"ab c", u"\\e", 0, 100, 2, 2},
        {"letter", u"12a", u"\\c", 0, 100, 2, 2},
        {"letter or digit", u"--a1", u"\\a", 0, 100, 2, 2},
        {"punctuation", u"ab,c", u"\\p", 0, 100, 2, 2},
        {"Swedish upper case", u"abÄ", u"\\u", 0, 100, 2, 2},
        {"Swedish lower case", u"ABö", u"\\l", 0, 100, 2, 2},
        {"accented letter", u"12é", u"\\c", 0, 100, 2, 2},
        {"two digits", u"a1b23", u"\\d\\d", 0, 100, 3, 4},
        {"A, lower case, B", u"ABBAbB", u"A\\lB", 0, 100, 3, 5},
        {"classes in both parts", u"1-a 2-B", u"\\d-\\u", 0, 100, 4, 6},
        {"upper splits before digit", u"1a2B", u"\\d\\u", 0, 100, 2, 3},
        {"right part further on", u"a1xa2b", u"a\\db", 0, 100, 3, 5},
        {"class at the end of the text", u"ab", u"b\\d", 0, 100, -1, 0},
        {"class character at limit", u"xxxx5", u"\\d", 0, 4, 4, 4},
        {"class character after limit", u"xxxx5", u"\\d", 0, 3, -1, 0},
        {"left part exactly at limit", u"xxxA1", u"A\\d", 0, 3, 3, 4},
        {"left part after limit", u"xxxxA1", u"A\\d", 0, 3, -1, 0},
        {"class with alternatives", u"xAB12", u"\\d\\d||AB", 0, 100, 1, 2},
        {"class with line feed", u"7\r", u"\\d\\n", 0, 100, 0, 1},
        {"date shape", u"20231 2023-12-01", u"\\d\\d\\d\\d-\\d\\d-\\d\\d", 0, 100, 6, 15},
    };
    for (const FindRow& row : rows) {
        SCOPED_TRACE(row.name);
        InputBuffer buffer(row.text);
        // No row expects -99, so a match reported without setting the end shows up in the
        // comparison below.
        Pos end = -99;
        const Pos start = buffer.Find(row.pattern, row.from, row.limit, end);
        EXPECT_EQ(start, row.start);
        // For a missing match the value left in the end is not part of what is tested.
        if (row.start >= 0) {
            EXPECT_EQ(end, row.end);
        }
    }
}

// The carriage return form at 0 comes earlier, yet the first search must give 4: the retry is made
// when the line feed form finds nothing. From 5 on there is no "a" left, so both forms fail.
TEST(FindTest, StoredPatternIsNotChangedByTheRetry) {
    InputBuffer buffer(u"a\rb a\nb");
    const std::u16string pattern = u"a\\nb";
    EXPECT_EQ(buffer.Find(pattern, 0, 100), 4);
    EXPECT_EQ(buffer.Find(pattern, 5, 100), -1);
    EXPECT_EQ(pattern, u"a\\nb");
}

TEST(FindTest, LiteralsAreFoundAtEveryPlaceOfALine) {
    // Literals are searched for by their first unit several units at a time: a match must be
    // found at any place, after a false start of its first unit, and not past the limit.
    for (const std::u16string literal : {u"#", u"#!", u"#!#"}) {
        // The longest literal at the last place covers 19 to 21, inside the 24 units, so replace
        // overwrites and does not lengthen the text.
        for (Pos at = 0; at < 20; ++at) {
            SCOPED_TRACE(testing::Message() << literal.size() << " unit(s) at " << at);
            std::u16string text(24, u'x');
            if (at > 0) text[0] = u'#';  // a first unit alone, not a match unless one unit
            text.replace(static_cast<std::size_t>(at), literal.size(), literal);
            InputBuffer buffer(text);
            // The lone first unit at 0 is already a full match for "#". For "#!" at 1 the text
            // begins "##!", a false start right before the real match.
            const Pos expected = literal.size() == 1 && at > 0 ? 0 : at;
            EXPECT_EQ(buffer.Find(literal, 0, 100), expected);
            // Starting at 1 passes over the extra unit at 0, so the literal itself must be found,
            // or nothing when it stood at 0.
            EXPECT_EQ(buffer.Find(literal, 1, 100), at == 0 ? -1 : at);
            // At 2 the limit is 1, equal to the start and still a real bound. At 1 it would be 0,
            // below the start, and the search would reach 1000 units further and find the literal.
            if (at >= 2) {
                EXPECT_EQ(buffer.Find(literal, 1, at - 1), -1);  // a limit below `from` means none
            }
        }
    }
}

TEST(FindTest, ReadsFurtherInputUpToTheLimitOnly) {
    // The match lies well beyond the first window of 1000 characters.
    std::istringstream in(std::string(5000, 'x') + "MARK" + std::string(20000, 'y'));
    // The buffer goes on reading from the stream during the searches, so the stream is declared
    // first and outlives it.
    InputBuffer buffer;
    buffer.attach(in, u"ISO-8859-1");
    // MARK starts at 5000, so a limit of 4999 misses it by one unit and 5000 is the smallest limit
    // that finds it.
    EXPECT_EQ(buffer.Find(u"MARK", 0, 4999), -1);
    EXPECT_LT(buffer.length(), 6000);  // did not read far beyond the limit
    Pos end = 0;
    EXPECT_EQ(buffer.Find(u"MARK", 0, 5000, end), 5000);
    EXPECT_EQ(end, 5003);
    // The x and y around MARK are lower case, so four upper-case classes fit nowhere else. The
    // window must stay below 7000 although the stream holds 25004 characters.
    EXPECT_EQ(buffer.Find(u"\\u\\u\\u\\u", 100, 6000), 5000);
    EXPECT_LT(buffer.length(), 7000);
}

TEST(FindTest, ManyCandidateLeftMatchesStayLinear) {
    // Every position starts a left match whose right part never fits: must finish quickly.
    InputBuffer buffer(std::u16string(20000, u'a'));
    // There is no digit, so each "a" is a left match that fails. Scanning the rest again for each
    // of 20000 starts would cost about 200 million steps. No time is measured: a quadratic search
    // shows up as a slow test, not a failed one.
    EXPECT_EQ(buffer.Find(u"a\\db", 0, 19999), -1);
    EXPECT_EQ(buffer.Find(u"\\la\\d", 0, 19999), -1);
}

}  // namespace
}  // namespace kado
