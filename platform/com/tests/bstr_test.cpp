/*
 * Exercises length-prefixed strings on two levels: first the Sys* functions, where the test frees
 * each string itself, then com::Bstr, which owns its string. Null and empty are told apart
 * throughout: both have length 0, but an empty string is a real allocation that must be freed.
 */
#include "platform/com/bstr.h"

#include <gtest/gtest.h>

namespace {

TEST(Bstr, NullCountsAsEmpty)
{
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    SysFreeString(nullptr);
    EXPECT_TRUE(com::bstrView(nullptr).empty());
    com::Bstr empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.get(), nullptr);
}

TEST(Bstr, LengthPrefixKeepsEmbeddedNuls)
{
    const char16_t text[] = {u'a', u'\0', u'\u00e5', u'b'};
    BSTR b = SysAllocStringLen(text, 4);
    ASSERT_NE(b, nullptr);
    // The length comes from the prefix, not from a search for a terminator, which would stop after
    // one unit. Four units of two bytes give the 8 bytes below.
    EXPECT_EQ(SysStringLen(b), 4u);
    EXPECT_EQ(SysStringByteLen(b), 8u);
    EXPECT_EQ(b[4], u'\0') << "terminated for C-style readers";
    EXPECT_EQ(com::bstrView(b), std::u16string_view(text, 4));
    SysFreeString(b);

    BSTR zeroed = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(SysStringLen(zeroed), 3u);
    EXPECT_EQ(zeroed[0], u'\0');
    SysFreeString(zeroed);

    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr) << "an empty string is not null";
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
}

TEST(Bstr, ReallocReplacesTheString)
{
    BSTR b = SysAllocString(u"first");
    EXPECT_EQ(SysReAllocString(&b, u"second one"), TRUE);
    EXPECT_EQ(com::bstrView(b), u"second one");
    // The explicit length wins over the terminator, so only two of the three units are taken.
    EXPECT_EQ(SysReAllocStringLen(&b, u"abc", 2), TRUE);
    EXPECT_EQ(com::bstrView(b), u"ab");
    EXPECT_EQ(SysReAllocString(&b, nullptr), TRUE);
    EXPECT_EQ(b, nullptr);
}

TEST(Bstr, WrapperOwnsCopiesAndMoves)
{
    com::Bstr a(u"k\u00e5l");
    com::Bstr copy = a;
    EXPECT_NE(copy.get(), a.get());
    EXPECT_EQ(copy, a);
    com::Bstr moved = std::move(copy);
    EXPECT_EQ(copy.get(), nullptr);
    EXPECT_EQ(moved.view(), u"k\u00e5l");

    // detach hands ownership to raw and attach takes it back without copying, hence the equal
    // pointers. Nothing is freed by hand because adopted now owns the string.
    BSTR raw = moved.detach();
    EXPECT_EQ(moved.get(), nullptr);
    com::Bstr adopted = com::Bstr::attach(raw);
    EXPECT_EQ(adopted.get(), raw);

    BSTR out = adopted.copy();
    EXPECT_EQ(com::bstrView(out), u"k\u00e5l");
    SysFreeString(out);

    *adopted.put() = SysAllocString(u"new");
    EXPECT_EQ(adopted.str(), u"new");
    adopted = adopted;  // self-assignment keeps the value
    EXPECT_EQ(adopted.size(), 3u);
}

}  // namespace
