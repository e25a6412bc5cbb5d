/*
 * Pins down how ini files are read and edited in place. Each test puts exact bytes into a scratch
 * folder, calls the ini functions by path, and compares single values or the whole file
 * afterwards. Reading is lenient about blanks, quotes, duplicates and encodings, while writing
 * refuses names and values that would not read back as given. Within the writing tests each call
 * works on the file the previous one left, so the order of the calls matters.
 */
#include "platform/registry/ini_file.h"

#include "platform/registry/tests/registry_test_support.h"

#include <gtest/gtest.h>

namespace lumora::registry {
namespace {

using testing::TempRegistry;

// gtest builds a new fixture for each test, so every test has a folder of its own and file names
// may repeat between tests.
class IniFileTest : public ::testing::Test {
protected:
    // Stores the bytes untouched, so CRLF and non-UTF-8 characters reach the reader as written. A
    // second call with the same name replaces the content, which the Encodings loop relies on.
    std::filesystem::path file(const std::string& name, const std::string& bytes)
    {
        const auto p = m_tmp.dir() / name;
        TempRegistry::write(p, bytes);
        return p;
    }
    TempRegistry m_tmp;  // used only as a scratch folder
};

TEST_F(IniFileTest, ReadingRules)
{
    // The sample repeats both a key (SEB, seb) and a section (Banks, BANKS) to show which one a
    // lookup finds. The byte F6 followed by a plain t is not valid UTF-8, so this file has to be
    // taken as ANSI text.
    const auto ini = file("vx.ini",
                          "top=before any section\r\n"
                          "[Banks]\r\n"
                          "  Nordea = NB \r\n"
                          "SEB=first\r\n"
                          "seb=second\r\n"
                          "; Comment=not a key\r\n"
                          "Quoted=\"  kept blanks  \"\r\n"
                          "Single='x'\r\n"
                          "Unbalanced=\"x\r\n"
                          "Empty=\r\n"
                          "NoEquals\r\n"
                          "Eq=a=b\r\n"
                          "  [ Spaced Section ]  \r\n"
                          "k=spaced\r\n"
                          "[BANKS]\r\n"
                          "SEB=from the second section\r\n"
                          "Late=only in the second section\r\n"
                          "[Svenska]\r\n"
                          "Stad=G\xF6teborg\r\n");
    struct Row {
        const char* name;
        std::u16string section;
        std::u16string key;
        std::u16string expected;
    };
    // The marker <default> separates "not found" from "found but empty": Empty and NoEquals exist
    // and give an empty string, while a missing key gives the marker.
    const Row rows[] = {
        {"trimmed key and value", u"Banks", u"Nordea", u"NB"},
        {"section and key without case", u"bAnKs", u"NORDEA", u"NB"},
        {"first key wins", u"Banks", u"SEB", u"first"},
        {"comment line is no key", u"Banks", u"; Comment", u"<default>"},
        {"quotes removed, inside kept", u"Banks", u"Quoted", u"  kept blanks  "},
        {"single quotes removed", u"Banks", u"Single", u"x"},
        {"unbalanced quote kept", u"Banks", u"Unbalanced", u"\"x"},
        {"empty value", u"Banks", u"Empty", u""},
        {"key without equals", u"Banks", u"NoEquals", u""},
        {"value with equals", u"Banks", u"Eq", u"a=b"},
        {"spaced section name", u"Spaced Section", u"k", u"spaced"},
        {"first section wins", u"Banks", u"Late", u"<default>"},
        {"missing section", u"Nope", u"SEB", u"<default>"},
        {"before any section", u"", u"top", u"<default>"},
        {"ansi text", u"Svenska", u"Stad", u"Göteborg"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(readIniValue(ini, row.section, row.key, u"<default>"), row.expected);
    }
    // The default is returned with its trailing blanks cut off, also when the file does not exist.
    EXPECT_EQ(readIniValue(m_tmp.dir() / "missing.ini", u"A", u"B", u"dflt  "), u"dflt");
    // A repeated section is listed once, in its first spelling.
    EXPECT_EQ(readIniSections(ini),
              (std::vector<std::u16string>{u"Banks", u"Spaced Section", u"Svenska"}));
    // Keys are listed without merging duplicates: both SEB and seb appear although a lookup finds
    // only the first. Late is absent because the second [BANKS] section is not read.
    EXPECT_EQ(readIniKeys(ini, u"banks"),
              (std::vector<std::u16string>{u"Nordea", u"SEB", u"seb", u"Quoted", u"Single",
                                           u"Unbalanced", u"Empty", u"NoEquals", u"Eq"}));
}

TEST_F(IniFileTest, Encodings)
{
    struct Row {
        const char* name;
        std::string bytes;
    };
    // The UTF-16 row needs an explicit length because its bytes contain NULs: 2 for the byte order
    // mark plus 10 characters of 2 bytes makes 22. In the first row E5 is not followed by a
    // continuation byte, so it cannot pass for UTF-8.
    const Row rows[] = {
        {"windows-1252", "[S]\nk=\xE5\xE4\xF6\n"},
        {"utf-8", "[S]\nk=\xC3\xA5\xC3\xA4\xC3\xB6\n"},
        {"utf-8 bom", "\xEF\xBB\xBF[S]\nk=\xC3\xA5\xC3\xA4\xC3\xB6\n"},
        {"utf-16 bom", std::string("\xFF\xFE[\0S\0]\0\n\0k\0=\0\xE5\0\xE4\0\xF6\0\n\0", 22)},
        {"lone CR line ends", "[S]\rk=\xE5\xE4\xF6\r"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto ini = file("enc.ini", row.bytes);
        EXPECT_EQ(readIniValue(ini, u"s", u"K", u""), u"åäö");
        // A write keeps the encoding, so the old value reads the same afterwards.
        ASSERT_TRUE(writeIniValue(ini, u"S", u"new", u"Å"));
        EXPECT_EQ(readIniValue(ini, u"s", u"K", u""), u"åäö");
        EXPECT_EQ(readIniValue(ini, u"s", u"new", u""), u"Å");
        // The first two bytes are the start of the byte order mark where there is one, and "[S"
        // otherwise, so this shows that a mark is neither lost nor added.
        EXPECT_EQ(TempRegistry::read(ini).substr(0, 2), row.bytes.substr(0, 2));
    }
}

TEST_F(IniFileTest, ReadInt)
{
    const auto ini = file("n.ini", "[N]\na=42\nb=-7x\nc=x7\nd=+3\ne=99999999999\n");
    EXPECT_EQ(readIniInt(ini, u"N", u"a", 0), 42);
    // Parsing stops at the first character that is no digit, so -7x gives -7.
    EXPECT_EQ(readIniInt(ini, u"N", u"b", 0), -7);
    // No number at the start means the default, here 5.
    EXPECT_EQ(readIniInt(ini, u"N", u"c", 5), 5);
    EXPECT_EQ(readIniInt(ini, u"N", u"d", 0), 3);
    // Too large for an int, so the result is held at the maximum instead of wrapping.
    EXPECT_EQ(readIniInt(ini, u"N", u"e", 0), 2147483647);
    EXPECT_EQ(readIniInt(ini, u"N", u"missing", 9), 9);
}

TEST_F(IniFileTest, WritingKeepsTheRestOfTheFile)
{
    const auto ini = file("w.ini",
                          "; settings\r\n"
                          "[One]\r\n"
                          "Key = old \r\n"
                          "Other=1\r\n"
                          "\r\n"
                          "[Two]\r\n"
                          "x=2\r\n");
    ASSERT_TRUE(writeIniValue(ini, u"ONE", u"key", u"new"));     // replaces, keeps spelling
    ASSERT_TRUE(writeIniValue(ini, u"One", u"Added", u"yes"));   // after the last entry
    ASSERT_TRUE(writeIniValue(ini, u"Three", u"k", u"Göteborg")); // new section at the end
    // The blanks around the old equals sign go when a value is replaced. Added stands before the
    // blank line that separates the sections, and the new section gets a blank line of its own.
    // The ö is stored as the single byte F6 because the file was plain ANSI until then.
    EXPECT_EQ(TempRegistry::read(ini),
              "; settings\r\n"
              "[One]\r\n"
              "Key=new\r\n"
              "Other=1\r\n"
              "Added=yes\r\n"
              "\r\n"
              "[Two]\r\n"
              "x=2\r\n"
              "\r\n"
              "[Three]\r\n"
              "k=G\xF6teborg\r\n");

    ASSERT_TRUE(deleteIniKey(ini, u"one", u"OTHER"));
    // Deleting a key that is not there counts as success.
    ASSERT_TRUE(deleteIniKey(ini, u"one", u"missing"));
    // The section takes its entries and one blank line with it, so a single blank line remains
    // between [One] and [Three].
    ASSERT_TRUE(deleteIniSection(ini, u"two"));
    EXPECT_EQ(TempRegistry::read(ini),
              "; settings\r\n"
              "[One]\r\n"
              "Key=new\r\n"
              "Added=yes\r\n"
              "\r\n"
              "[Three]\r\n"
              "k=G\xF6teborg\r\n");

    // A character the ANSI code page lacks turns the file into UTF-8 instead of a '?'.
    ASSERT_TRUE(writeIniValue(ini, u"Three", u"k", u"\u0100"));
    EXPECT_EQ(readIniValue(ini, u"Three", u"k", u""), u"\u0100");
}

TEST_F(IniFileTest, NewFileAndUnwritableFolder)
{
    const auto ini = m_tmp.dir() / "fresh.ini";
    ASSERT_TRUE(writeIniValue(ini, u"S", u"k", u"v"));
    EXPECT_EQ(TempRegistry::read(ini), "[S]\r\nk=v\r\n");
    // Only the file itself is created, not missing parent folders.
    EXPECT_FALSE(writeIniValue(m_tmp.dir() / "no" / "such" / "dir.ini", u"S", u"k", u"v"));
    struct Row {
        const char* name;
        std::u16string section, key, value;
    };
    // Each row would change meaning when read back: the first value would open a section [Other],
    // and a=b would be split into key a with value b=v. A key of blanks trims to nothing.
    const Row refused[] = {
        {"line break in value", u"S", u"k", u"a\r\n[Other]"},
        {"line break in key", u"S", u"a\nb", u"v"},
        {"line break in section", u"S\nT", u"k", u"v"},
        {"bracket in section", u"S]x", u"k", u"v"},
        {"equals in key", u"S", u"a=b", u"v"},
        {"empty key", u"S", u"  ", u"v"},
        {"key like a section", u"S", u"[T]", u"v"},
        {"key like a comment", u"S", u";k", u"v"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(writeIniValue(ini, row.section, row.key, row.value));
    }
    // A refused write must leave the file exactly as it was.
    EXPECT_EQ(TempRegistry::read(ini), "[S]\r\nk=v\r\n");
}

}  // namespace
}  // namespace lumora::registry
