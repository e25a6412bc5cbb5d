#include "engine/rulebook/same_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kado {
namespace {

// Every length around the four- and two-unit pieces, with a difference at every place (the
// overlapping last piece must still see it) and in the high byte of a unit.
TEST(SameText, FindsEveryDifference) {
    for (std::size_t length = 0; length <= 13; ++length) {
        std::u16string one;
        for (std::size_t i = 0; i < length; ++i) one.push_back(static_cast<char16_t>(u'a' + i));
        // Views into longer storage, so that equal texts do not also end alike.
        const std::u16string padded = one + u"xyz";
        EXPECT_TRUE(sameText(one, std::u16string_view(padded).substr(0, length))) << length;
        for (std::size_t at = 0; at < length; ++at) {
            for (const char16_t changed : {u'#', static_cast<char16_t>(one[at] + 0x100)}) {
                std::u16string other = one;
                other[at] = changed;
                EXPECT_FALSE(sameText(one, other)) << length << " at " << at;
            }
        }
        EXPECT_FALSE(sameText(one, padded.substr(0, length + 1))) << length;
    }
}

}  // namespace
}  // namespace kado
