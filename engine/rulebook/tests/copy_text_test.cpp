/*
 * Checks that copyText leaves the target equal to the given text, both for separate texts of
 * various lengths and for views into the target's own characters.
 */
#include "engine/rulebook/copy_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kado {
namespace {

TEST(CopyText, GivesTheStringTheTextWhateverBothHeld) {
    const std::u16string longText(40, u'x');
    const struct {
        const char* what;
        std::u16string before;
        std::u16string text;
    } cases[] = {
        {"into empty", u"", u"Belopp"},
        {"shorter", u"Betalningsdatum", u"Ref"},
        {"longer than the storage", u"ab", longText},
        {"to empty", u"Belopp", u""},
        {"the same", u"Belopp", u"Belopp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string to = c.before;
        copyText(to, c.text);
        EXPECT_TRUE(to == c.text);
        EXPECT_EQ(to.size(), c.text.size());
    }
}

TEST(CopyText, ATextInsideTheStringItselfIsCopiedWhole) {
    // Emptying the string first would overwrite such a text before it is copied.
    const struct {
        const char* what;
        std::size_t from;
        // Places in the 14 units of "Skrivdatum2008": from 3, count 6 is "ivdatu"; from 14, count
        // 0 is the empty view at the very end, which substr still allows.
        std::size_t count;
    } cases[] = {
        {"all of it", 0, 14}, {"its front", 0, 5},           {"its middle", 3, 6},
        {"its end", 9, 5},    {"nothing at its end", 14, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string to = u"Skrivdatum2008";
        // Taken as a separate string before the call, since copyText changes the characters the
        // view points to.
        const std::u16string expected = to.substr(c.from, c.count);
        // The view keeps the text inside `to`; calling substr on the string itself would pass a
        // temporary copy and test no overlap.
        copyText(to, std::u16string_view(to).substr(c.from, c.count));
        EXPECT_TRUE(to == expected);
    }
}

}  // namespace
}  // namespace kado
