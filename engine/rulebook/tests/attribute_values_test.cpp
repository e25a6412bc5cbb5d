/*
 * Runs the parsers of rule book attribute values over tables of input and expected result:
 * numbers, escapes, lists, IdentifyString, Replace and the folder part of a path. The loops put
 * the row's text or name in a trace, so a failure tells which input broke. Malformed values have a
 * table of their own, where the parser must throw a KadoException with code 540.
 */
#include "engine/rulebook/attribute_values.h"

#include <gtest/gtest.h>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/tests/test_support.h"

namespace kado {
namespace {

using testing::utf8;

// Leading blanks and a sign are allowed, reading stops at the first other character that is no
// digit, and numbers outside int clamp to its limits. A position is the written number less one,
// so "12" gives 11, while zero, negatives and unreadable text give -1.
TEST(AttributeValues, Decimal) {
    struct Row {
        std::u16string text;
        int decimal;
        int position;
    };
    const Row rows[] = {
        {u"", 0, -1},
        {u"1", 1, 0},
        {u"12", 12, 11},
        {u"  7", 7, 6},
        {u"+5", 5, 4},
        {u"-1", -1, -1},
        {u"0", 0, -1},
        {u"3x4", 3, 2},
        {u"x3", 0, -1},
        {u" -", 0, -1},
        {u"\t\n9", 9, 8},
        {u"- 3", 0, -1},
        {u"99999999999", 2147483647, 2147483646},
        {u"-99999999999", -2147483647 - 1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(utf8(row.text));
        EXPECT_EQ(readDecimal(row.text), row.decimal);
        EXPECT_EQ(readPosition(row.text), row.position);
    }
}

TEST(AttributeValues, EscapesAndLists) {
    EXPECT_EQ(expandEscapes(u"a\\nb\\tc"), u"a\nb\tc");
    // A backslash before anything else stays as it is.
    EXPECT_EQ(utf8(expandEscapes(u"\\d\\\\n\\")), "\\d\\\n\\");

    struct Row {
        const char* name;
        std::u16string text;
        std::vector<std::u16string> pieces;
    };
    // A semicolon ends a piece rather than standing between two, which is why "a;" gives one
    // piece, ";" gives one empty piece and empty input gives none.
    const Row rows[] = {
        {"empty", u"", {}},
        {"one", u"a", {u"a"}},
        {"empty piece between separators counts", u"a;;b", {u"a", u"", u"b"}},
        {"trailing separator adds none", u"a;", {u"a"}},
        {"only a separator", u";", {u""}},
        {"leading separator", u";a", {u"", u"a"}},
        {"three", u"01;02;03", {u"01", u"02", u"03"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(splitList(row.text), row.pieces);
    }
}

TEST(AttributeValues, IdentifyString) {
    struct Row {
        const char* name;
        std::u16string value;
        std::vector<IdentifyCondition> conditions;
    };
    // Written positions count from 1, parsed start and end from 0, both inclusive. The width of a
    // range matters for semicolons in the text: in "1-3=A;B;4=C" three positions take in "A;B",
    // and the next semicolon ends it.
    const Row rows[] = {
        {"empty", u"", {}},
        {"range and single position", u"1-2=51;3=X", {{false, u"51", 0, 1}, {false, u"X", 2, 2}}},
        {"negated", u"1-2!=00", {{true, u"00", 0, 1}}},
        {"final semicolon", u"1-2=51;", {{false, u"51", 0, 1}}},
        {"text holding a semicolon", u"1-3=A;B;4=C", {{false, u"A;B", 0, 2}, {false, u"C", 3, 3}}},
        {"empty text at the end", u"1-1=A;5-6=", {{false, u"A", 0, 0}, {false, u"", 4, 5}}},
        {"pattern text", u"1-6=51||52;", {{false, u"51||52", 0, 5}}},
        {"range form before a range", u"1-1=A;2-3=BC", {{false, u"A", 0, 0}, {false, u"BC", 1, 2}}},
        // The first "-" of the whole remainder is taken, so a single position followed by a
        // range reads the odd way: the end comes from after the later "-".
        {"single position before a range",
         u"1=A;2-3=BC",
         {{false, u"A;2-3=BC", 0, 2}, {false, u"BC", 2, 2}}},
        {"text shorter than its range", u"3-5=ab", {{false, u"ab", 2, 4}}},
        {"blanks after the last condition", u"1=A; ", {{false, u"A", 0, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto parsed = parseIdentifyString(row.value);
        // Fatal, because the loop below indexes both lists by the parsed size.
        ASSERT_EQ(parsed.size(), row.conditions.size());
        for (std::size_t i = 0; i < parsed.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(parsed[i].negated, row.conditions[i].negated);
            EXPECT_EQ(utf8(parsed[i].text), utf8(row.conditions[i].text));
            EXPECT_EQ(parsed[i].start, row.conditions[i].start);
            EXPECT_EQ(parsed[i].end, row.conditions[i].end);
        }
    }
}

TEST(AttributeValues, MalformedValuesFailWithAttributeName) {
    setInterfaceLanguage(Language::English);
    struct Row {
        const char* name;
        std::u16string value;
        bool identify;  // IdentifyString, else Replace
    };
    // In "3=X;1-2=51" the first dash supplies the end, so start 3 meets end 2 and the range runs
    // backwards. The dash in "3=A-B" is taken the same way, with no number after it.
    const Row rows[] = {
        {"end before start", u"3-2=AB", true},
        {"missing equals", u"1-2", true},
        {"missing equals after a condition", u"1=A;xyz", true},
        {"position zero", u"0=A", true},
        {"no number", u"=A", true},
        {"single position followed by a range going back", u"3=X;1-2=51", true},
        {"dash in single position text", u"3=A-B", true},
        {"negative start", u"-1-2=AB", true},
        {"replace without equals", u"A=B;C", false},
        {"replace with empty from", u"=B", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            if (row.identify)
                parseIdentifyString(row.value);
            else
                parseReplace(row.value);
            // Records the failure without throwing, so the catch below does not see it and the
            // next row still runs.
            ADD_FAILURE() << "accepted";
        } catch (const KadoException& e) {
            EXPECT_EQ(e.code(), 540);
            EXPECT_EQ(utf8(e.description()), row.identify
                                                 ? "Wrong value on attribute 'IdentifyString'"
                                                 : "Wrong value on attribute 'Replace'");
        }
    }
    resetInterfaceLanguage();
}

TEST(AttributeValues, Replace) {
    struct Row {
        const char* name;
        std::u16string value;
        std::vector<std::pair<std::u16string, std::u16string>> pairs;
    };
    // The first equals sign after the source text splits a pair, so "x=a=b" turns x into "a=b". An
    // empty right side removes the text.
    const Row rows[] = {
        {"empty", u"", {}},
        {"line feed and removal", u"A=\\n;B=", {{u"A", u"\n"}, {u"B", u""}}},
        {"tab, from keeps escapes", u"\\d=\\t", {{u"\\d", u"\t"}}},
        {"to holds equals", u"x=a=b", {{u"x", u"a=b"}}},
        {"trailing separators", u"x=y;;", {{u"x", u"y"}}},
        {"semicolon as from", u";=,", {{u";", u","}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto parsed = parseReplace(row.value);
        ASSERT_EQ(parsed.size(), row.pairs.size());
        for (std::size_t i = 0; i < parsed.size(); ++i) {
            EXPECT_EQ(utf8(parsed[i].from), utf8(row.pairs[i].first));
            EXPECT_EQ(utf8(parsed[i].to), utf8(row.pairs[i].second));
        }
    }
}

TEST(AttributeValues, DirectoryOf) {
    struct Row {
        std::string path;
        std::string directory;
    };
    // The cut falls after the last separator of either kind, and the separator stays, so a file
    // name can be appended directly. Without a separator the folder is empty.
    const Row rows[] = {
        {"C:\\rules\\bg.xml", "C:\\rules\\"},
        {"/srv/rules/bg.xml", "/srv/rules/"},
        {"bg.xml", ""},
        {"rules/", "rules/"},
        {"a\\b/c", "a\\b/"},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(DirectoryOf(row.path), row.directory);
    }
    // A module named in a rule book at C:\rules\bg.xml lies at C:\rules\x.bas.
    EXPECT_EQ(DirectoryOf("C:\\rules\\bg.xml") + "x.bas", "C:\\rules\\x.bas");
}

}  // namespace
}  // namespace kado
