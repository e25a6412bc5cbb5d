// Locating, recognising and choosing units.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/reading/unit_locator.h"
#include "engine/rulebook/attribute_values.h"

namespace kado {
namespace {

using Pos = InputBuffer::Pos;

// A unit with the defaults of the rule book and the given changes, with what the loader
// derives from them.
template <typename Change>
UnitDefinition unit(const char16_t* id, Change change) {
    // The change is applied before atFront and byLength are worked out, because both are computed
    // from the other fields. A test that alters a definition after this helper returns has to
    // compute them again, as the start position tests do with byLength.
    UnitDefinition u;
    u.id = id;
    change(u);
    u.atFront = StartsAtFront(u);
    u.byLength = RecognisedByLength(u);
    return u;
}

// Start and end count from 0 and the end is included, so condition(0, 1, u"51") looks at the first
// two characters. Members not named here, such as onlyInText, keep their defaults.
IdentifyCondition condition(int start, int end, std::u16string text, bool negated = false) {
    return IdentifyCondition{negated, std::move(text), start, end};
}

// Without conditions the unit accepts any line that is not empty. With them, a line start is
// considered only up to offset 2, which leaves room for a terminator still lying before the line
// but not for a search through later lines.
UnitDefinition lineUnit(const char16_t* id, std::vector<IdentifyCondition> conditions = {}) {
    return unit(id, [&](UnitDefinition& u) {
        u.line = true;
        u.maxStartPos = 2;  // as the loader stores it for Line units
        u.conditions = std::move(conditions);
    });
}

// ---------------------------------------------------------------------------------------------
// FindStart and FindEnd
// ---------------------------------------------------------------------------------------------

TEST(FindStartTest, Rules) {
    // Positions count from 0 at the reading point, and -1 means that no start was found. The pre
    // text "ID:" covers 1 to 3 in "xID:123", so the unit starts at 4. In "A..xA" the A at 0 lies
    // below the minimum of 3 and the search goes on to the one at 4. With length 3 and a mark at
    // 6, an end text gives 3 and a post text 2, since the end text is part of the unit and the
    // post text is not.
    const struct {
        const char* name;
        UnitDefinition unit;
        std::u16string text;
        Pos from;
        Pos start;
    } rows[] = {
        {"start position", unit(u"a", [](auto& u) { u.startPos = 4; }), u"0123456789", 0, 4},
        {"start position before from", unit(u"a", [](auto& u) { u.startPos = 4; }), u"0123456789", 5, -1},
        {"line starts at from", lineUnit(u"a"), u"ab\ncd", 0, 0},
        {"line beyond its third position", lineUnit(u"a"), u"abcd\nef", 5, -1},
        {"separated field", unit(u"a", [](auto& u) { u.index = 2; }), u"ab,cd", 0, 3},
        {"start text", unit(u"a", [](auto& u) { u.startText = u"AB"; }), u"xxABx", 0, 2},
        {"start text within max start", unit(u"a", [](auto& u) { u.startText = u"AB"; u.maxStartPos = 2; }),
         u"xxABx", 0, 2},
        {"start text beyond max start", unit(u"a", [](auto& u) { u.startText = u"AB"; u.maxStartPos = 1; }),
         u"xxABx", 0, -1},
        {"start text as pattern", unit(u"a", [](auto& u) { u.startText = u"\\d\\d"; }), u"ab12", 0, 2},
        {"start text within 1000", unit(u"a", [](auto& u) { u.startText = u"Q"; }),
         std::u16string(1500, u'x') + u"Q", 0, -1},
        {"pre text", unit(u"a", [](auto& u) { u.preText = u"ID:"; }), u"xID:123", 0, 4},
        {"pre text missing", unit(u"a", [](auto& u) { u.preText = u"ID:"; }), u"x123", 0, -1},
        {"length alone", unit(u"a", [](auto& u) { u.length = 10; }), u"0123456789abc", 0, 0},
        {"length alone after from", unit(u"a", [](auto& u) { u.length = 10; }), u"0123456789abc", 3, -1},
        {"length with end text", unit(u"a", [](auto& u) { u.length = 3; u.endText = u"#"; }), u"abcdef#", 0, 3},
        {"length with post text", unit(u"a", [](auto& u) { u.length = 3; u.postText = u";"; }), u"abcdef;", 0, 2},
        {"length with end text too close", unit(u"a", [](auto& u) { u.length = 6; u.endText = u"#"; }),
         u"abcdef#", 0, 0},
        {"nothing given", unit(u"a", [](auto&) {}), u"abc", 0, 0},
        {"min start searches again", unit(u"a", [](auto& u) { u.startText = u"A"; u.minStartPos = 3; }),
         u"A..xA", 0, 4},
    };
    for (const auto& row : rows) {
        // The table shares one pair of lines for its expectation, so the row's name is what tells
        // a failure apart.
        SCOPED_TRACE(row.name);
        InputBuffer text(row.text);
        EXPECT_EQ(FindStart(row.unit, text, row.from), row.start);
    }
}

// Start and end positions are fixed in the record, while results are relative to the reading
// point. After two characters are skipped, start 4 is found at 4 - 2 = 2 and end 6 at 6 - 2 = 4.
// Without this shift, fixed fields would slide along the record as earlier ones are consumed.
TEST(FindStartTest, PositionsFollowConsumption) {
    InputBuffer text(u"0123456789");
    const UnitDefinition fixed = unit(u"a", [](auto& u) { u.startPos = 4; u.endPos = 6; });
    text.skip(2);
    EXPECT_EQ(FindStart(fixed, text, 0), 2);
    EXPECT_EQ(FindEnd(fixed, text, 2), 4);
}

// The end is the position of the unit's last character, so length 3 from start 2 ends at 4, not 5.
// An end text is included ("ab#c" ends at 2) and a post text is left out (it ends at 1). A missing
// end text gives -1, whereas a missing line terminator lets the line run to the end of the text.
// The last row expects 50 for a text of six characters: the result is not cut to the text, so
// callers must not take it as an index without checking.
TEST(FindEndTest, Rules) {
    const struct {
        const char* name;
        UnitDefinition unit;
        std::u16string text;
        Pos start;
        Pos end;
    } rows[] = {
        {"end position", unit(u"a", [](auto& u) { u.endPos = 7; }), u"0123456789", 2, 7},
        {"line", lineUnit(u"a"), u"abc\nde", 0, 2},
        {"line without terminator", lineUnit(u"a"), u"abc", 0, 2},
        {"separated field", unit(u"a", [](auto& u) { u.index = 1; }), u"ab,cd", 0, 1},
        {"end text belongs to the unit", unit(u"a", [](auto& u) { u.endText = u"#"; }), u"ab#c", 0, 2},
        {"end text missing", unit(u"a", [](auto& u) { u.endText = u"#"; }), u"abc", 0, -1},
        {"end text beyond max length", unit(u"a", [](auto& u) { u.endText = u"#"; u.maxLength = 2; }),
         u"abcd#", 0, -1},
        {"post text does not", unit(u"a", [](auto& u) { u.postText = u"#"; }), u"ab#c", 0, 1},
        {"length", unit(u"a", [](auto& u) { u.length = 3; }), u"abcdef", 2, 4},
        {"max length otherwise", unit(u"a", [](auto& u) { u.maxLength = 50; }), u"abcdef", 2, 50},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        InputBuffer text(row.text);
        EXPECT_EQ(FindEnd(row.unit, text, row.start), row.end);
    }
}

// ---------------------------------------------------------------------------------------------
// Identify
// ---------------------------------------------------------------------------------------------

TEST(IdentifyTest, Conditions) {
    // All conditions must hold together, while "||" separates alternatives within one condition. A
    // range past the end of the text makes a plain condition fail and a negated one hold. Empty
    // text is refused even when there are no conditions, which keeps a unit without characters
    // from being chosen over and over.
    const struct {
        const char* name;
        std::vector<IdentifyCondition> conditions;
        int minLength;
        std::u16string text;
        bool identified;
    } rows[] = {
        {"no conditions", {}, 0, u"x", true},
        {"empty text", {}, 0, u"", false},
        {"shorter than min length", {}, 5, u"abcd", false},
        {"min length reached", {}, 5, u"abcde", true},
        {"text at its place", {condition(0, 1, u"51")}, 0, u"51xyz", true},
        {"text elsewhere", {condition(0, 1, u"51")}, 0, u"x51yz", false},
        {"two conditions", {condition(0, 1, u"51"), condition(2, 2, u"X")}, 0, u"51X", true},
        {"second fails", {condition(0, 1, u"51"), condition(2, 2, u"X")}, 0, u"51Y", false},
        {"negated holds", {condition(0, 1, u"00", true)}, 0, u"51", true},
        {"negated fails", {condition(0, 1, u"00", true)}, 0, u"00", false},
        {"pattern", {condition(0, 1, u"\\d\\d")}, 0, u"42", true},
        {"pattern fails", {condition(0, 1, u"\\d\\d")}, 0, u"4a", false},
        {"alternatives", {condition(0, 1, u"51||52")}, 0, u"52", true},
        {"empty condition text always holds", {condition(0, 1, u"")}, 0, u"zz", true},
        {"condition beyond the text", {condition(5, 6, u"ab")}, 0, u"abc", false},
        {"negated beyond the text holds", {condition(5, 6, u"ab", true)}, 0, u"abc", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UnitDefinition u = unit(u"a", [&](auto& d) {
            d.conditions = row.conditions;
            d.minLength = row.minLength;
        });
        InputBuffer text(row.text);
        EXPECT_EQ(Identify(u, text), row.identified);
    }
}

TEST(IdentifyTest, ConditionsPastTheEndOfTheText) {
    // The line is 2 + 78 = 80 characters long, so the range 101-110 lies wholly past its end. The
    // second row adds 20 blanks and an x, which puts the x at position 101, the first one in the
    // range, and the negated condition then fails.
    const std::u16string line = u"20" + std::u16string(78, u'1');
    const struct {
        // These strings count positions from 1, unlike the condition helper: "1-2=20" tests the
        // first two characters.
        const char16_t* identify;
        std::u16string text;
        bool identified;
    } rows[] = {
        {u"1-2=20;101-110!=\\a||\\e||\\p", line, true},
        {u"1-2=20;101-110!=\\a||\\e||\\p", line + std::u16string(20, u' ') + u"x", false},
        {u"5-6=||x", u"abc", true},  // an empty alternative is found anywhere
        {u"5-6!=||x", u"abc", false},
        {u"5-6=x||", u"abc", true},
        {u"5-6=x", u"abc", false},
        {u"4-4=\\e", u"abc", false},
        {u"4-4!=\\e", u"abc", true},
    };
    for (const auto& row : rows) {
        const std::u16string_view identify = row.identify;
        // Narrowing character by character is enough here because the identify strings are plain
        // ASCII.
        SCOPED_TRACE(std::string(identify.begin(), identify.end()));
        UnitDefinition parsed = unit(u"a", [&](auto& d) { d.conditions = parseIdentifyString(row.identify); });
        // The copy is searched without the onlyInText shortcut, while the original keeps whatever
        // the parser set. Both must give the same answer in each row, so the flag may save work
        // but must not change what is recognised. A new kind of pattern that can match past the
        // end of the text belongs in this table.
        UnitDefinition searched = parsed;
        for (IdentifyCondition& c : searched.conditions) c.onlyInText = false;  // always searched
        InputBuffer text(row.text);
        EXPECT_EQ(Identify(parsed, text), row.identified);
        EXPECT_EQ(Identify(searched, text), row.identified);
    }
}

// ---------------------------------------------------------------------------------------------
// ChooseUnit
// ---------------------------------------------------------------------------------------------

TEST(ChooseUnitTest, LaterCandidateWinsATie) {
    // Both units start at 0 and fit equally well, so list order alone decides, and the later one
    // wins. Reordering a candidate list can therefore change what is read.
    const UnitDefinition first = unit(u"first", [](auto& u) { u.length = 5; });
    const UnitDefinition second = unit(u"second", [](auto& u) { u.length = 5; });
    InputBuffer text(u"abcdefgh");
    const ChosenUnit chosen = ChooseUnit({&first, &second}, text, false);
    ASSERT_TRUE(chosen);
    // The addresses are compared: the result points to the caller's definition and is not a copy,
    // so definitions must live as long as the chosen unit is used.
    EXPECT_EQ(chosen.unit, &second);
    EXPECT_EQ(chosen.text.str(), u"abcde");
    EXPECT_EQ(text.str(), u"fgh");
}

TEST(ChooseUnitTest, EarliestStartFirst) {
    const UnitDefinition early = unit(u"early", [](auto& u) { u.startText = u"B"; u.endText = u";"; });
    const UnitDefinition late = unit(u"late", [](auto& u) { u.startText = u"A"; u.endText = u";"; });
    // The candidate starting with B is found at 2 and the one starting with A at 5, so the nearer
    // one is taken although the other is also present and complete.
    InputBuffer text(u"xxB1;A2;");
    const ChosenUnit chosen = ChooseUnit({&late, &early}, text, false);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen.unit, &early);
    EXPECT_EQ(chosen.text.str(), u"B1;");
    EXPECT_EQ(text.str(), u"A2;");  // what lay before the unit went with it
}

TEST(ChooseUnitTest, LinesByRecordCode) {
    const UnitDefinition opening = lineUnit(u"opening", {condition(0, 1, u"01")});
    const UnitDefinition payment = lineUnit(u"payment", {condition(0, 1, u"20||21")});
    const UnitDefinition closing = lineUnit(u"closing", {condition(0, 1, u"70")});
    std::istringstream in("01HEAD\r\n20PAY1\r\n21PAY2\r\n70END\r\n");
    InputBuffer text;
    text.attach(in, u"ISO-8859-1");
    std::vector<std::u16string> read;
    // The loop ends when the chosen unit converts to false. Each round removes a line together
    // with its terminator, and the terminator does not appear in the unit's text.
    while (const ChosenUnit chosen = ChooseUnit({&opening, &payment, &closing}, text, false)) {
        read.push_back(chosen.unit->id + u":" + chosen.text.str());
    }
    EXPECT_EQ(read, (std::vector<std::u16string>{u"opening:01HEAD", u"payment:20PAY1", u"payment:21PAY2",
                                                 u"closing:70END"}));
    EXPECT_TRUE(text.AtEnd(0));
    // The four lines have 6 + 6 + 6 + 5 = 23 characters, and with one for each terminator the
    // position is 27. Counting CR and LF apart would give 31.
    EXPECT_EQ(text.position(), 27);  // CR LF read as one character
}

// The payment line starts at offset 7, beyond the limit of 2, so the unknown line before it is not
// silently passed over. A failed choice leaves the reading point at 0, which lets the caller
// decide what to do with the line.
TEST(ChooseUnitTest, UnknownLineIsNotChosen) {
    const UnitDefinition payment = lineUnit(u"payment", {condition(0, 1, u"20")});
    InputBuffer text(u"99XXXX\n20PAY\n");
    EXPECT_FALSE(ChooseUnit({&payment}, text, false));
    EXPECT_EQ(text.position(), 0);
}

// In order, a candidate whose start position 10 lies past the three characters ends the search,
// and the one after it is not tried. Without order it is merely passed over and the next one is
// taken. The two cases use separate buffers because a successful choice consumes text.
TEST(ChooseUnitTest, InOrderStopsAtACandidateBeyondTheEnd) {
    const UnitDefinition beyond = unit(u"beyond", [](auto& u) { u.startPos = 10; });
    const UnitDefinition fits = unit(u"fits", [](auto& u) { u.length = 3; });
    {
        InputBuffer text(u"abc");
        EXPECT_FALSE(ChooseUnit({&beyond, &fits}, text, true));
    }
    {
        InputBuffer text(u"abc");
        const ChosenUnit chosen = ChooseUnit({&beyond, &fits}, text, false);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen.unit, &fits);
    }
}

// The first candidate fails on the leading B and the second is taken at once. That the first would
// fit at offset 2 does not matter: its text "A2" stays in the buffer for a later call.
TEST(ChooseUnitTest, InOrderTriesEachOnceInListOrder) {
    const UnitDefinition a = unit(u"a", [](auto& u) { u.length = 2; u.conditions = {condition(0, 0, u"A")}; });
    const UnitDefinition b = unit(u"b", [](auto& u) { u.length = 2; u.conditions = {condition(0, 0, u"B")}; });
    InputBuffer text(u"B1A2");
    const ChosenUnit chosen = ChooseUnit({&a, &b}, text, true);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen.unit, &b);
    EXPECT_EQ(text.str(), u"A2");
}

// A length alone places the unit at the reading point. Two calls use up the 20 characters, and the
// third finds no text and chooses nothing instead of returning an empty field.
TEST(ChooseUnitTest, FixedLengthFieldsFollowTheReadingPoint) {
    const UnitDefinition field = unit(u"field", [](auto& u) { u.length = 10; });
    InputBuffer text(u"0123456789abcdefghij");
    EXPECT_EQ(ChooseUnit({&field}, text, false).text.str(), u"0123456789");
    EXPECT_EQ(ChooseUnit({&field}, text, false).text.str(), u"abcdefghij");
    EXPECT_FALSE(ChooseUnit({&field}, text, false));
}

TEST(ChooseUnitTest, SeparatedFields) {
    const auto field = [](int index, const char16_t* quotation) {
        return unit(u"f", [&](auto& u) {
            u.index = index;
            u.quotation = quotation;
        });
    };
    const struct {
        const char* name;
        const char16_t* quotation;
        // The same record gives three fields when the quotation marks protect the comma between a
        // and b, and four when they do not. The marks stay in the field's text in both cases.
        std::vector<std::u16string> fields;
    } rows[] = {
        {"quoted", u"\"", {u"1", u"\"a,b\"", u"2"}},
        {"not quoted", u"", {u"1", u"\"a", u"b\"", u"2"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<UnitDefinition> units;
        // The definitions are all in place before their addresses are taken in the next loop.
        // Taking them while the vector still grows could leave dangling pointers after a
        // reallocation.
        for (std::size_t i = 0; i < row.fields.size(); ++i) units.push_back(field(static_cast<int>(i + 1), row.quotation));
        std::vector<const UnitDefinition*> candidates;
        for (const UnitDefinition& u : units) candidates.push_back(&u);
        InputBuffer record(u"1,\"a,b\",2");
        // A parent in order offers every field at each step, as the driver does.
        for (const std::u16string& expected : row.fields) {
            // The index counts fields from the beginning of the record, not from the reading
            // point: once "1" has been consumed, the unit with index 2 still yields the second
            // field and not the third.
            const ChosenUnit chosen = ChooseUnit(candidates, record, true);
            ASSERT_TRUE(chosen);
            EXPECT_EQ(chosen.text.str(), expected);
            candidates.erase(candidates.begin());
        }
    }
}

// The length is measured on the raw text and the replacements come afterwards. "1 234,50" takes up
// 8 characters, becomes the 7 characters "1234.50", and "rest" remains. Measuring after the
// replacements would cut into the next unit.
TEST(ChooseUnitTest, UnitReplacementsApplyToItsText) {
    const UnitDefinition amount = unit(u"amount", [](auto& u) {
        u.length = 8;
        u.replacements = {{u" ", u""}, {u",", u"."}};
    });
    InputBuffer text(u"1 234,50rest");
    const ChosenUnit chosen = ChooseUnit({&amount}, text, false);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen.text.str(), u"1234.50");
    EXPECT_EQ(text.str(), u"rest");
}

// The A at 0 is followed by 1 and fails the condition, so the search resumes behind it and finds
// the A at 3, which is followed by 2. The characters passed over, "A1x", are consumed with the
// unit.
TEST(ChooseUnitTest, RetriesAFailedCandidateFurtherOn) {
    const UnitDefinition marked = unit(u"marked", [](auto& u) {
        u.startText = u"A";
        u.length = 2;
        u.conditions = {condition(1, 1, u"2")};
    });
    InputBuffer text(u"A1xA2y");
    const ChosenUnit chosen = ChooseUnit({&marked}, text, false);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen.text.str(), u"A2");
    EXPECT_EQ(text.str(), u"y");
}

// An empty list and a null entry are both accepted and choose nothing, and the text is left
// untouched.
TEST(ChooseUnitTest, NoCandidates) {
    InputBuffer text(u"abc");
    EXPECT_FALSE(ChooseUnit({}, text, false));
    EXPECT_FALSE(ChooseUnit({nullptr}, text, false));
    EXPECT_EQ(text.position(), 0);
}

TEST(ChooseUnitTest, RecordCodesAtTheFront) {
    // As the loader makes them: plain record codes become fixed literals.
    const auto coded = [](const char16_t* id, const char16_t* code, bool line) {
        // The condition and the fixed literal must state the same code at the same place. The
        // condition says what is right and the literal allows a quick rejection, so a mismatch
        // between them would make a unit disappear or be tried in vain.
        return unit(id, [&](UnitDefinition& u) {
            u.line = line;
            if (line) u.maxStartPos = 2;
            else u.length = 6;
            u.conditions = {condition(0, 1, code)};
            u.fixedLiterals = {{0, code}};
        });
    };
    const UnitDefinition opening = coded(u"opening", u"01", true);
    const UnitDefinition payment = coded(u"payment", u"20", true);
    const UnitDefinition payment6 = coded(u"payment6", u"20", false);  // a fixed-length twin
    const UnitDefinition closing = coded(u"closing", u"70", true);
    // Found on a later line: its MaxStartPos reaches past the first line.
    const UnitDefinition late = unit(u"late", [](UnitDefinition& u) {
        u.line = true;
        u.maxStartPos = 50;
        u.conditions = {condition(0, 1, u"99")};
        u.fixedLiterals = {{0, u"99"}};
    });
    const std::vector<const UnitDefinition*> candidates{&opening, &payment, &payment6, &closing, &late};

    // At "20PAYS" the line unit and its fixed-length twin tie, and the twin wins as the later in
    // the list. It leaves the line feed behind, so "70END" then starts at offset 1, still within
    // the limit of 2. At the end "99LATE" lies at offset 5, behind "5" and "88", where the limit
    // of 50 reaches it and a limit of 2 would not.
    InputBuffer text(u"01HEAD\n20PAYS\n70END\n5\n88\n99LATE\n");
    std::vector<std::u16string> read;
    while (const ChosenUnit chosen = ChooseUnit(candidates, text, false))
        read.push_back(chosen.unit->id + u":" + chosen.text.str());
    EXPECT_EQ(read, (std::vector<std::u16string>{u"opening:01HEAD", u"payment6:20PAYS", u"closing:70END",
                                                 u"late:99LATE"}));
    EXPECT_TRUE(text.AtEnd(0));
}

TEST(ChooseUnitTest, RecordCodesBesideAFillerFoundByItsStartText) {
    const auto coded = [](const char16_t* id, const char16_t* code) {
        return unit(id, [&](UnitDefinition& u) {
            u.line = true;
            u.maxStartPos = 2;
            u.conditions = {condition(0, 1, code)};
            u.fixedLiterals = {{0, code}};
        });
    };
    const UnitDefinition opening = coded(u"opening", u"01");
    const UnitDefinition payment = coded(u"payment", u"20");
    // Sought by its start text, so not known to start at the front.
    const UnitDefinition filler = unit(u"filler", [](UnitDefinition& u) {
        u.startText = u"~";
        u.length = 1;
        u.maxStartPos = 1;
    });
    // Having no record code, this unit accepts whatever line is at the front. In "x~" it starts at
    // 0 and beats the filler at 1, while in "~ab" both start at 0 and list order decides.
    const UnitDefinition anyLine = unit(u"anyLine", [](UnitDefinition& u) {
        u.line = true;
        u.maxStartPos = 2;
    });
    const struct {
        const char* name;
        std::vector<const UnitDefinition*> candidates;
        std::u16string text;
        std::vector<std::u16string> read;
    } rows[] = {
        {"filler nowhere", {&opening, &payment, &filler}, u"01HEAD\n20PAYS\n", {u"opening:01HEAD", u"payment:20PAYS"}},
        {"filler at a line start", {&opening, &payment, &filler}, u"01HEAD\n~20PAYS\n",
         {u"opening:01HEAD", u"filler:~", u"payment:20PAYS"}},
        // Found one place on: taken when no record code is at the front, else not tried.
        {"filler after an unknown character", {&opening, &payment, &filler}, u"01HEAD\nx~\n",
         {u"opening:01HEAD", u"filler:~"}},
        {"filler after a line's first character", {&anyLine, &filler}, u"x~\n", {u"anyLine:x~"}},
        // At the front too: the tie goes to the later in the list.
        {"filler ties, listed last", {&anyLine, &filler}, u"~ab\n", {u"filler:~", u"anyLine:ab"}},
        {"filler ties, listed first", {&filler, &anyLine}, u"~ab\n", {u"anyLine:~ab"}},
        {"nothing recognised", {&opening, &payment, &filler}, u"99\n", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        InputBuffer text(row.text);
        std::vector<std::u16string> read;
        while (const ChosenUnit chosen = ChooseUnit(row.candidates, text, false))
            read.push_back(chosen.unit->id + u":" + chosen.text.str());
        // The whole list is compared, so a unit too many or an early stop fails the row as well as
        // a wrong choice does.
        EXPECT_EQ(read, row.read);
    }
}

// Reads every unit of `ordered` from `fields` with the node's state kept across calls.
std::vector<std::u16string> readByStartPos(const std::vector<const UnitDefinition*>& candidates,
                                           std::u16string_view fields) {
    // The order is worked out once and used for the whole text. The result is empty when some
    // candidate is not placed by its start position alone, so callers check for that before they
    // trust a comparison.
    const std::vector<const UnitDefinition*> ordered = OrderByStartPos(candidates);
    // The braces are needed: with round brackets this line would declare a function with a
    // parameter named fields instead of a buffer.
    InputBuffer text{std::u16string(fields)};
    std::vector<std::u16string> read;
    // This is the place reached in the ordered list. It belongs to one text and has to start at 0
    // with it. Setting it back between calls would offer units that have already been passed.
    std::size_t next = 0;
    while (const ChosenUnit chosen = ChooseByStartPos(ordered, text, next))
        read.push_back(chosen.unit->id + u":" + chosen.text.str());
    return read;
}

// ChooseUnit without order serves as the reference against which both faster ways of reading are
// measured.
std::vector<std::u16string> readByChoice(const std::vector<const UnitDefinition*>& candidates,
                                         std::u16string_view fields) {
    InputBuffer text{std::u16string(fields)};
    std::vector<std::u16string> read;
    while (const ChosenUnit chosen = ChooseUnit(candidates, text, false))
        read.push_back(chosen.unit->id + u":" + chosen.text.str());
    return read;
}

// The same through ChooseFieldByStartPos, the way a node of fields is read.
std::vector<std::u16string> readFieldsByStartPos(const std::vector<const UnitDefinition*>& candidates,
                                                 std::u16string_view fields) {
    const std::vector<const UnitDefinition*> ordered = OrderByStartPos(candidates);
    InputBuffer text{std::u16string(fields)};
    std::vector<std::u16string> read;
    std::size_t next = 0;
    // The value starts with text of its own so that a call which appends to it, or leaves it
    // unchanged, shows up in the result.
    std::u16string value = u"left over";
    ChosenUnit scratch;
    // Here the chosen definition comes back as a pointer and its text goes into value. Value and
    // scratch are used again in each round, so a value has to be taken before the next call.
    while (const UnitDefinition* chosen = ChooseFieldByStartPos(ordered, text, next, value, scratch))
        read.push_back(chosen->id + u":" + value);
    return read;
}

TEST(ChooseByStartPosTest, TakesTheUnitsChooseUnitTakes) {
    const auto field = [](const char16_t* id, int start, int end) {
        return unit(id, [&](UnitDefinition& u) {
            u.startPos = start;
            u.endPos = end;
        });
    };
    const UnitDefinition a = field(u"a", 0, 1);
    const UnitDefinition b = field(u"b", 2, 4);
    // Both units start at 5 and the later in the list wins the tie. Reading it consumes up to 7,
    // which leaves the other one, and any unit starting at 6, behind the reading point, and they
    // must then be dropped.
    const UnitDefinition tieFirst = field(u"tieFirst", 5, 6);
    const UnitDefinition tieSecond = field(u"tieSecond", 5, 7);
    const UnitDefinition inside = field(u"inside", 6, 6);      // behind the reading point once a tie is read
    const UnitDefinition empty = field(u"empty", 9, 8);        // never recognised: no text
    const UnitDefinition beyond = field(u"beyond", 30, 35);    // past the end of the text
    const UnitDefinition last = field(u"last", 10, 11);
    // Recognised by more than their text: cut out and identified as ChooseUnit does.
    UnitDefinition coded = field(u"coded", 5, 7);
    coded.conditions = {condition(0, 0, u"T")};
    // The condition was added after the helper had derived its fields, so byLength is computed
    // again. With the old value the unit could be accepted by its length without a look at the
    // condition.
    coded.byLength = RecognisedByLength(coded);
    UnitDefinition longer = field(u"longer", 5, 7);
    // In "AABBBTT" the range 5 to 7 holds just two characters, below the minimum of 3, so this
    // unit drops out and the shorter one starting at 5 can be taken. One more T makes it long
    // enough.
    longer.minLength = 3;
    longer.byLength = RecognisedByLength(longer);
    const struct {
        std::vector<const UnitDefinition*> candidates;
        std::u16string fields;
    } rows[] = {
        {{&a, &b, &tieFirst, &tieSecond, &last}, u"AABBBTTTxLL"},
        {{&last, &tieSecond, &b, &tieFirst, &a}, u"AABBBTTTxLL"},  // list order decides only ties
        {{&a, &tieSecond, &inside, &tieFirst}, u"AABBBTTT"},
        {{&a, &empty, &last, &beyond}, u"AABBBTTTxLLzz"},
        {{&b, &last}, u"AAB"},  // the text ends inside a field
        {{&a}, u""},
        {{&a, &tieFirst, &coded}, u"AABBBTTT"},
        {{&a, &tieFirst, &coded}, u"AABBBXTT"},
        {{&a, &tieFirst, &longer}, u"AABBBTT"},
        {{&a, &tieFirst, &longer}, u"AABBBTTT"},
    };
    for (const auto& row : rows) {
        // An empty order would mean that the units are left to ChooseUnit, and the comparisons
        // below would no longer test reading by start position.
        ASSERT_FALSE(OrderByStartPos(row.candidates).empty());
        EXPECT_EQ(readByStartPos(row.candidates, row.fields), readByChoice(row.candidates, row.fields));
        EXPECT_EQ(readFieldsByStartPos(row.candidates, row.fields), readByChoice(row.candidates, row.fields));
    }
    // The expected units are written out here, so the methods cannot pass merely by agreeing on a
    // wrong answer. Positions 2 to 4 belong to no candidate and are passed over without ending the
    // reading.
    EXPECT_EQ(readByStartPos({&a, &tieFirst, &tieSecond}, u"AABBBTTT"),
              (std::vector<std::u16string>{u"a:AA", u"tieSecond:TTT"}));

    // Units placed otherwise are left to ChooseUnit.
    const UnitDefinition byLength = unit(u"byLength", [](auto& u) { u.length = 3; });
    // A start position is not enough to qualify: a minimum start beside it also sends the list
    // back to ChooseUnit. One such unit, or a null entry, empties the order for all candidates.
    const UnitDefinition minStart = unit(u"minStart", [](auto& u) { u.startPos = 1; u.minStartPos = 2; });
    EXPECT_TRUE(OrderByStartPos({&a, &byLength}).empty());
    EXPECT_TRUE(OrderByStartPos({&a, &minStart}).empty());
    EXPECT_TRUE(OrderByStartPos({&a, nullptr}).empty());
}

// ---------------------------------------------------------------------------------------------
// Bad input: every loop ends, nothing is read outside the text
// ---------------------------------------------------------------------------------------------

// Reads with `candidates` until nothing is chosen; returns the number of units read.
int readAllUnits(const std::vector<const UnitDefinition*>& candidates, InputBuffer& text, bool inOrder) {
    int units = 0;
    // Each chosen unit consumes at least one character, so this bounds a working loop.
    const int cap = 10'000'000;
    while (units < cap) {
        const ChosenUnit chosen = ChooseUnit(candidates, text, inOrder);
        if (!chosen) break;
        // No unit may exceed 10000 characters, whatever the input. EXPECT is used in this function
        // because the ASSERT macros return without a value and so need a void function.
        EXPECT_LE(chosen.text.length(), 10000);
        ++units;
    }
    // Reaching the cap fails the test, so a loop that no longer consumes text is reported instead
    // of hanging.
    EXPECT_LT(units, cap);
    return units;
}

TEST(BadInputTest, EmptyFile) {
    const UnitDefinition line = lineUnit(u"line");
    for (std::u16string_view encoding : {u"ISO-8859-1", u"UTF-8", u"UTF-16", u"ASCII+", u"UTF-7"}) {
        std::istringstream in("");
        InputBuffer text;
        text.attach(in, encoding);
        EXPECT_FALSE(ChooseUnit({&line}, text, false));
    }
}

TEST(BadInputTest, OneHugeLine) {
    const UnitDefinition line = lineUnit(u"line");
    std::istringstream in(std::string(1'000'000, 'x'));
    InputBuffer text;
    text.attach(in, u"ISO-8859-1");
    // A line without a terminator is cut at the maximum length: 1,000,000 / 10,000 gives 100
    // units. The position checked below shows that no character is lost between the pieces.
    EXPECT_EQ(readAllUnits({&line}, text, false), 100);
    EXPECT_EQ(text.position(), 1'000'000);
}

TEST(BadInputTest, LineUnitThatCannotMoveOn) {
    // Past 10000 characters without a terminator the next line start stops moving forward.
    UnitDefinition never = lineUnit(u"never", {condition(0, 0, u"Z")});
    // The limit is set above the 12000 characters of text so that it cannot be what ends the
    // search. The search itself has to notice that the next line start no longer advances.
    never.maxStartPos = 50000;
    InputBuffer text(std::u16string(12000, u'x'));
    EXPECT_FALSE(ChooseUnit({&never}, text, false));
    EXPECT_EQ(text.position(), 0);
}

TEST(BadInputTest, UnterminatedQuotation) {
    const UnitDefinition record = lineUnit(u"record");
    const UnitDefinition field1 = unit(u"f1", [](auto& u) { u.index = 1; });
    const UnitDefinition field2 = unit(u"f2", [](auto& u) { u.index = 2; });
    const UnitDefinition field3 = unit(u"f3", [](auto& u) { u.index = 3; });
    std::istringstream in("1,\"never closed,2\r\n3,4,5\r\n");
    InputBuffer text;
    text.attach(in, u"ISO-8859-1");
    std::vector<std::u16string> fields;
    // The line is not const because the inner loop consumes its text. Each record has its own
    // buffer, so field indexes begin again at 1 and a quotation left open swallows the rest of its
    // own line but cannot reach into the next record.
    while (ChosenUnit line = ChooseUnit({&record}, text, false)) {
        while (ChosenUnit field = ChooseUnit({&field1, &field2, &field3}, line.text, true)) {
            fields.push_back(field.text.str());
        }
    }
    EXPECT_EQ(fields, (std::vector<std::u16string>{u"1", u"\"never closed,2", u"3", u"4", u"5"}));
}

TEST(BadInputTest, RandomBytes) {
    // The six units cover the different ways of finding a start and an end: line, start and end
    // text, length, separator, and pre and post text. Which of them is chosen is not checked. The
    // test is about ending, staying within the length limit and using up the input.
    const UnitDefinition line = lineUnit(u"line", {condition(0, 0, u"\\d||\\u")});
    const UnitDefinition anyLine = lineUnit(u"any");
    const UnitDefinition tagged = unit(u"tagged", [](auto& u) {
        u.startText = u"\\u\\d";
        u.endText = u"\\n";
        u.conditions = {condition(0, 1, u"A\\d", true)};
    });
    const UnitDefinition fixed = unit(u"fixed", [](auto& u) {
        u.length = 7;
        u.conditions = {condition(0, 0, u"\\p")};
    });
    const UnitDefinition separated = unit(u"separated", [](auto& u) {
        u.index = 2;
        u.separator = u";";
    });
    const UnitDefinition pre = unit(u"pre", [](auto& u) {
        u.preText = u"\\l\\l";
        u.postText = u"\\e";
        u.minStartPos = 3;
    });
    // The seed is fixed, and the standard defines the generator's output for it, so a failure can
    // be repeated with the same bytes. The generator runs on across encodings, which gives each of
    // them different input.
    std::mt19937 random(4242);
    for (std::u16string_view encoding : {u"ISO-8859-1", u"UTF-8", u"UTF-16", u"ASCII+", u"UTF-7", u"WINDOWS-1250"}) {
        SCOPED_TRACE(std::string(encoding.begin(), encoding.end()));
        std::string bytes(200'000, '\0');
        for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
        for (bool inOrder : {false, true}) {
            // The stream is made anew for each pass, since the pass before has read it to the end.
            // Both passes see the same bytes.
            std::istringstream in(bytes);
            InputBuffer text;
            text.attach(in, encoding);
            // Where nothing fits, step over a character and go on, so the whole input is tried.
            int steps = 0;
            // The step limit is five times the 200,000 bytes and stops the loop even if skipping a
            // character did not move the reading point. The check after the loop tells which of
            // the two ended it.
            while (!text.AtEnd(0) && steps++ < 1'000'000) {
                // The count returned is not needed: the expectations inside the function do the
                // checking. The unit accepting any line comes last, so in order the more
                // particular ones are tried before it.
                readAllUnits({&line, &tagged, &fixed, &separated, &pre, &anyLine}, text, inOrder);
                text.skip(1);
            }
            EXPECT_TRUE(text.AtEnd(0));
        }
    }
}

}  // namespace
}  // namespace kado
