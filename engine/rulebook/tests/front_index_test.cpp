#include "engine/rulebook/front_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kado {
namespace {

UnitDefinition unit(std::u16string id, std::u16string code, bool atFront = true, int start = 0) {
    UnitDefinition made;
    made.id = std::move(id);
    made.atFront = atFront;
    if (!code.empty()) made.fixedLiterals.push_back({start, std::move(code)});
    return made;
}

std::vector<std::u16string> ids(const std::vector<const UnitDefinition*>& units) {
    std::vector<std::u16string> out;
    for (const UnitDefinition* u : units) out.push_back(u->id);
    return out;
}

// The lists keep the try order (the later candidate first); codes are told apart by two
// characters; a unit without a code at the front goes in every list; a window shorter than a
// code cannot rule any unit out.
TEST(FrontIndex, ListsTheUnitsWhoseCodeMayBeAtTheFront) {
    const UnitDefinition a = unit(u"A", u"01");
    const UnitDefinition b = unit(u"B", u"05");
    const UnitDefinition c = unit(u"C", u"20");
    const UnitDefinition free = unit(u"Free", u"");
    const UnitDefinition later = unit(u"Later", u"9", true, 3);  // a literal, but not at the front
    const UnitDefinition sought = unit(u"Sought", u"05", false);
    const FrontIndex index({&a, &free, &b, &sought, &later, &c});
    ASSERT_TRUE(index.usable());
    EXPECT_EQ(ids(index.sought()), std::vector<std::u16string>{u"Sought"});
    const struct {
        std::u16string window;
        std::vector<std::u16string> expected;
    } cases[] = {
        {u"05123", {u"Later", u"B", u"Free"}},
        {u"0", {u"C", u"Later", u"B", u"Free", u"A"}},
        {u"2", {u"C", u"Later", u"B", u"Free", u"A"}},
        {u"", {u"C", u"Later", u"B", u"Free", u"A"}},
        {u"20", {u"C", u"Later", u"Free"}},
        {u"71", {u"Later", u"Free"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.window.begin(), test.window.end()));
        EXPECT_EQ(ids(index.atFront(test.window)), test.expected);
    }
}

// A one-character code is told apart by that character only, so the others are keyed by theirs.
TEST(FrontIndex, AShortCodeKeysEveryCodeByItsFirstCharacter) {
    const UnitDefinition a = unit(u"A", u"2");
    const UnitDefinition b = unit(u"B", u"21");
    const UnitDefinition c = unit(u"C", u"31");
    const FrontIndex index({&a, &b, &c});
    EXPECT_EQ(ids(index.atFront(u"21")), (std::vector<std::u16string>{u"B", u"A"}));
    EXPECT_EQ(ids(index.atFront(u"29")), (std::vector<std::u16string>{u"B", u"A"}));
    EXPECT_EQ(ids(index.atFront(u"31")), std::vector<std::u16string>{u"C"});
    EXPECT_TRUE(index.atFront(u"41").empty());
}

TEST(FrontIndex, AListWithAMissingUnitIsNotUsed) {
    const UnitDefinition a = unit(u"A", u"01");
    EXPECT_FALSE(FrontIndex({&a, nullptr}).usable());
    EXPECT_FALSE(FrontIndex().usable());
    EXPECT_TRUE(FrontIndex(std::vector<const UnitDefinition*>{}).usable());
}

}  // namespace
}  // namespace kado
