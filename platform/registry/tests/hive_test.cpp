/*
 * Exercises the in-memory hive on its own, without any file: text goes in through parse, and the
 * resulting tree is checked through find, findValue and subkeys. The tests cover hand-written .reg
 * text with damaged and foreign lines, a tree built in code that must survive serialize and parse,
 * and UTF-16 input. Each test builds its own Hive, so they share no state and can run in any
 * order.
 */
#include "platform/registry/internal/hive.h"

#include <gtest/gtest.h>

namespace lumora::registry::internal {
namespace {

// Gives a missing key and a missing value different marker texts, so a failed comparison shows
// which of the two was absent and no null pointer is followed.
std::u16string text(const Hive& h, std::u16string_view key, std::u16string_view name)
{
    const Key* k = h.find(key);
    if (!k)
        return u"<no key>";
    const Value* v = k->findValue(name);
    return v ? v->text : u"<no value>";
}

TEST(Hive, ParsesHandWrittenFiles)
{
    Hive h(u"HKEY_CURRENT_USER");
    h.parse("\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"
            "; a comment\n"
            "[HKEY_CURRENT_USER\\Software\\Orvik]\n"
            "@=\"default\"\n"
            "\"Quoted\"=\"say \\\"hi\\\" C:\\\\dir\\\\\"\n"
            "\"Number\"=dword:0000002A\n"
            "\"Multi\"=hex(1):61,00,0d,00,\\\n"
            "  0a,00,62,00,00,00\n"
            "\"Bin\"=hex:01,ff\n"
            "\"Broken\"=nonsense\n"
            "garbage line\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\n"
            "\"Skipped\"=\"x\"\n"
            "[HKCU\\Software\\Short]\n"
            "\"Name\"=\"short root\"\n"
            "[HKEY_CURRENT_USER\\Deep\\Without\\Parents]\n"
            "[HKEY_CURRENT_USER\\Gone]\n"
            "[-HKEY_CURRENT_USER\\Gone]\n"
            "[HKEY_CURRENT_USER\\Software\\Orvik]\n"
            "\"Bin\"=-\n");
    EXPECT_EQ(text(h, u"Software\\Orvik", u""), u"default");
    EXPECT_EQ(text(h, u"Software\\Orvik", u"quoted"), u"say \"hi\" C:\\dir\\");
    // The hex bytes are little-endian UTF-16: 61 00 is a, 0d 00 and 0a 00 the line break, 62 00 is
    // b. The closing 00 00 is a terminator and must not end up in the text. The backslash joins
    // the two lines.
    EXPECT_EQ(text(h, u"Software\\Orvik", u"Multi"), u"a\r\nb");
    EXPECT_EQ(text(h, u"Software\\Orvik", u"Broken"), u"<no value>");
    // Sections may repeat: Bin is first set from hex:01,ff and then removed by "Bin"=- when the
    // key is opened again.
    EXPECT_EQ(text(h, u"Software\\Orvik", u"Bin"), u"<no value>");
    ASSERT_NE(h.find(u"Software\\Orvik")->findValue(u"Number"), nullptr);
    EXPECT_EQ(h.find(u"Software\\Orvik")->findValue(u"Number")->dword, 42u);
    EXPECT_EQ(h.find(u"Software\\Elsewhere"), nullptr);
    EXPECT_EQ(text(h, u"software\\short", u"name"), u"short root");
    // Only the deepest key stands in the text, so parse has to create the parents.
    EXPECT_NE(h.find(u"Deep\\Without"), nullptr);
    EXPECT_EQ(h.find(u"Gone"), nullptr);
}

TEST(Hive, SerializeThenParseKeepsEveryValue)
{
    Hive h(u"HKEY_LOCAL_MACHINE");
    Key& k = h.create(u"Software\\Orvik\\Lumora");
    k.values.push_back({u"", 1, u"default", 0, {}});
    // The length 3 is needed because construction from the bare literal would stop at the embedded
    // NUL.
    k.values.push_back({u"Nul", 1, std::u16string(u"a\0b", 3), 0, {}});
    k.values.push_back({u"Expand", 2, u"%HOME%\\x", 0, {}});
    k.values.push_back({u"Big", 3, u"", 0, std::vector<std::uint8_t>(100, 0xAB)});
    k.values.push_back({u"Odd type", 0x20, u"", 0, {1, 2, 3}});
    k.values.push_back({u"D", 4, u"", 0xFFFFFFFFu, {}});
    h.create(u"Software\\Orvik\\Lumora\\Sub");

    Hive back(u"HKEY_LOCAL_MACHINE");
    back.parse(h.serialize());
    const Key* b = back.find(u"Software\\Orvik\\Lumora");
    ASSERT_NE(b, nullptr);
    // Must be an ASSERT, as the loop below indexes both vectors.
    ASSERT_EQ(b->values.size(), k.values.size());
    for (std::size_t i = 0; i < k.values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b->values[i].name, k.values[i].name);
        EXPECT_EQ(b->values[i].type, k.values[i].type);
        EXPECT_EQ(b->values[i].text, k.values[i].text);
        EXPECT_EQ(b->values[i].dword, k.values[i].dword);
        EXPECT_EQ(b->values[i].bytes, k.values[i].bytes);
    }
    EXPECT_EQ(back.subkeys(u"Software\\Orvik\\Lumora"), std::vector<std::u16string>{u"Sub"});
    EXPECT_EQ(back.serialize(), h.serialize());
}

TEST(Hive, ParsesUtf16Files)
{
    const std::u16string content = u"Windows Registry Editor Version 5.00\r\n\r\n"
                                   u"[HKEY_CURRENT_USER\\Å]\r\n\"Ä\"=\"ö\"\r\n";
    // FF FE marks little-endian UTF-16, so the low byte goes first: Å (U+00C5) becomes C5 00.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : content) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    Hive h(u"HKEY_CURRENT_USER");
    h.parse(bytes);
    EXPECT_EQ(text(h, u"å", u"ä"), u"ö");
}

}  // namespace
}  // namespace lumora::registry::internal
