/*
 * Checks GUID parsing, printing, comparison, hashing and creation, along with the Windows-style
 * string functions. Parsing accepts either letter case and optional braces, while printing has a
 * single form: upper case with braces. Parsing a printed value therefore gives the same GUID back,
 * which several tests rely on.
 */
#include "platform/com/guid.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

// Being constexpr, this is parsed at compile time; the tests below parse the same text at run time
// and compare.
constexpr GUID kSample = com::guid("{00020400-0000-0000-C000-000000000046}");

TEST(Guid, ParsesAndPrintsTheRegistryForm)
{
    struct Row {
        const char* name;
        const char* text;
        bool valid;
    };
    // The misplaced dash splits the digits 7 and 5 instead of 8 and 4. The total length stays
    // right, so only a check of each dash position catches it.
    const Row rows[] = {
        {"upper case with braces", "{00020400-0000-0000-C000-000000000046}", true},
        {"lower case", "{00020400-0000-0000-c000-000000000046}", true},
        {"without braces", "00020400-0000-0000-C000-000000000046", true},
        {"empty", "", false},
        {"missing closing brace", "{00020400-0000-0000-C000-000000000046", false},
        {"dash misplaced", "{0002040-00000-0000-C000-000000000046}", false},
        {"non-hex digit", "{0002040G-0000-0000-C000-000000000046}", false},
        {"one digit too many", "{00020400-0000-0000-C000-0000000000460}", false},
        {"braces but no dashes", "{00020400000000000C0000000000000046xx}", false},
        {"trailing space", "{00020400-0000-0000-C000-000000000046} ", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto parsed = com::parseGuid(std::string_view(row.text));
        // Must stop the test on a mismatch, because the lines below dereference parsed.
        ASSERT_EQ(parsed.has_value(), row.valid);
        if (row.valid) {
            EXPECT_EQ(*parsed, kSample);
            EXPECT_EQ(com::toString(*parsed), "{00020400-0000-0000-C000-000000000046}");
        }
    }
}

TEST(Guid, FieldsFollowTheTextInOrder)
{
    constexpr GUID g = com::guid("{12345678-9ABC-DEF0-1122-334455667788}");
    EXPECT_EQ(g.Data1, 0x12345678u);
    EXPECT_EQ(g.Data2, 0x9ABC);
    EXPECT_EQ(g.Data3, 0xDEF0);
    // The first three groups are integers, but Data4 holds the last two groups as single bytes in
    // the order they are written.
    const std::uint8_t tail[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g.Data4[i], tail[i]) << i;
    EXPECT_EQ(com::toU16String(g), u"{12345678-9ABC-DEF0-1122-334455667788}");
}

TEST(Guid, ComparesOrdersAndHashes)
{
    constexpr GUID a = com::guid("{00000000-0000-0000-0000-000000000001}");
    constexpr GUID b = com::guid("{00000000-0000-0000-0000-000000000002}");
    // Evaluated by the compiler, so the comparison operators must stay constexpr.
    static_assert(a == a && !(a == b) && a < b && !(b < a));
    EXPECT_TRUE(IsEqualGUID(kSample, kSample));
    EXPECT_FALSE(IsEqualIID(a, GUID_NULL));
    // a is inserted twice and kept once, which needs equality and hash to agree.
    std::unordered_set<GUID> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_NE(std::hash<GUID>{}(a), std::hash<GUID>{}(b));
}

TEST(Guid, NewGuidsDifferAndCarryVersionFour)
{
    const GUID a = com::newGuid();
    const GUID b = com::newGuid();
    EXPECT_FALSE(a == b);
    // The top four bits of Data3 hold the version, 4 for random GUIDs.
    EXPECT_EQ(a.Data3 >> 12, 4);
    // The top two bits must be binary 10, so this byte lies between 0x80 and 0xBF.
    EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
    EXPECT_EQ(com::parseGuid(com::toString(a)), a);
}

TEST(Guid, WindowsStyleStringFunctions)
{
    // 38 characters plus the terminator. The returned length counts the terminator too, and a
    // buffer one unit shorter gives 0.
    char16_t buf[39];
    EXPECT_EQ(StringFromGUID2(kSample, buf, 39), 39);
    EXPECT_EQ(std::u16string(buf), u"{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(StringFromGUID2(kSample, buf, 38), 0) << "too small a buffer";

    CLSID clsid;
    EXPECT_EQ(CLSIDFromString(u"{00020400-0000-0000-C000-000000000046}", &clsid), S_OK);
    EXPECT_EQ(clsid, kSample);
    // On failure the output is set to GUID_NULL, so the value parsed before does not remain.
    EXPECT_EQ(CLSIDFromString(u"Not.A.Guid", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(clsid, GUID_NULL);
    IID iid;
    // Bad text gets a different code here than from CLSIDFromString.
    EXPECT_EQ(IIDFromString(u"{bad}", &iid), E_INVALIDARG);
    EXPECT_EQ(com::parseGuid(std::u16string_view(u"{00020400-0000-0000-C000-0000000000\u00e546}")), std::nullopt);
}

}  // namespace
