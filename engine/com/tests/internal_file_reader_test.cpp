#include "engine/com/internal_file_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "platform/text/utf.h"

namespace kado {
namespace {

namespace fs = std::filesystem;

std::u16string u16(const std::string& text) { return lumora::text::fromUtf8(text); }

// Records in part p (from 1): a few, none in every seventh part.
int recordsIn(int part) { return part % 7 == 0 ? 0 : part % 5 + 1; }
std::string valueOf(int part, int record) { return "p" + std::to_string(part) + "r" + std::to_string(record); }

// The text of field V (a null record or field fails the test through the optional).
std::optional<std::u16string> fieldTextOrEmpty(const XmlNode& record)
{
    const std::u16string* text = InternalFileReader::fieldText(record, u"V");
    return text ? std::optional<std::u16string>(*text) : std::optional<std::u16string>(u"<none>");
}

// An internal file of `parts` parts, with the given prolog and line end.
std::string makeFile(int parts, const std::string& prolog, const std::string& eol)
{
    std::string text = prolog + "<KadoInternalFile>" + eol;
    for (int p = 1; p <= parts; ++p) {
        text += "  <file FileType=\"T" + std::to_string(p) + "\">" + eol;
        for (int r = 1; r <= recordsIn(p); ++r)
            text += "    <record N=\"R\"><f N=\"V\">" + valueOf(p, r) + "</f><f N=\"Pad\">" + std::string(p * 3 % 97, '.') +
                    "</f></record>" + eol;
        text += "  </file>" + eol;
    }
    return text + "</KadoInternalFile>" + eol;
}

class InternalFileReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_file = fs::temp_directory_path() /
                 ("internal_file_reader_test_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml");
    }
    void TearDown() override { fs::remove(m_file); }
    void write(const std::string& content) { std::ofstream(m_file, std::ios::binary) << content; }

    fs::path m_file;
};

// Lookups by part number in any order give the same answers whether the reader can go back to a
// part's own start (plain UTF-8) or must read from the top (a document type declaration, a
// UTF-16 file), with CR LF line ends, and with a byte 0x1A after the document.
TEST_F(InternalFileReaderTest, RandomAccessByPartMatchesTheFile)
{
    constexpr int kParts = 60;
    struct Variant {
        const char* name;
        std::string prolog, eol, tail;
    };
    const Variant variants[] = {
        {"utf-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", "\n", ""},
        {"no declaration, CR LF", "", "\r\n", ""},
        {"byte order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n", "\n", ""},
        {"document type declaration", "<?xml version=\"1.0\"?>\n<!DOCTYPE KadoInternalFile [<!ENTITY e \"x\">]>\n", "\n", ""},
        {"latin-1 declaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n", "\n", ""},
        {"end of file byte", "", "\n", "\x1A trailing bytes that are not read"},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        write(makeFile(kParts, v.prolog, v.eol) + v.tail);
        InternalFileReader reader;
        reader.open(m_file.string());

        std::vector<int> order(kParts + 2);
        for (int i = 0; i < kParts + 2; ++i) order[i] = i + 1;
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        for (int part : order) {
            SCOPED_TRACE(part);
            const std::optional<std::u16string> first = reader.FieldValue(part, u"R", u"V");
            const std::vector<std::u16string> all = reader.AllFieldValues(part, u"R", u"V");
            if (part > kParts || recordsIn(part) == 0) {
                EXPECT_FALSE(first);
                EXPECT_TRUE(all.empty());
                continue;
            }
            ASSERT_TRUE(first);
            EXPECT_EQ(*first, u16(valueOf(part, 1)));
            ASSERT_EQ(all.size(), static_cast<std::size_t>(recordsIn(part)));
            EXPECT_EQ(all.back(), u16(valueOf(part, recordsIn(part))));
            // Back to the first record of the same part, then one step on.
            ASSERT_TRUE(reader.FirstRecord());
            if (recordsIn(part) > 1) {
                const XmlNode* second = reader.NextRecord();
                ASSERT_TRUE(second);
                EXPECT_EQ(*fieldTextOrEmpty(*second), u16(valueOf(part, 2)));
            }
        }
        EXPECT_EQ(reader.FilePartCount(), kParts);

        // A forward walk over every part and record.
        int parts = 0, records = 0;
        for (const std::u16string* type = reader.FirstFilePart(); type; type = reader.NextFilePart()) {
            ++parts;
            EXPECT_EQ(*type, u16("T" + std::to_string(parts)));
            int r = 0;
            for (const XmlNode* record = reader.FirstRecord(); record; record = reader.NextRecord()) {
                ++r;
                EXPECT_EQ(*fieldTextOrEmpty(*record), u16(valueOf(parts, r)));
                if (r > 1) {
                    ASSERT_TRUE(reader.PreviousRecord());
                    EXPECT_EQ(*fieldTextOrEmpty(*reader.PreviousRecord()), u16(valueOf(parts, r - 1)));
                }
            }
            EXPECT_EQ(r, recordsIn(parts));
            records += r;
        }
        EXPECT_EQ(parts, kParts);
        EXPECT_GT(records, kParts);
    }
}

TEST_F(InternalFileReaderTest, DeepNestingAndContentBelowFieldsAreHandled)
{
    // Text inside an element within a field is not the field's own text; nesting beyond the
    // limit is refused with 536 rather than followed.
    write("<KadoInternalFile><file FileType=\"T\"><record N=\"R\"><f N=\"V\">a<b>hidden</b>c</f></record></file>"
          "</KadoInternalFile>");
    InternalFileReader reader;
    reader.open(m_file.string());
    EXPECT_EQ(reader.FieldValue(1, u"R", u"V"), u"ac");

    std::string deep = "<KadoInternalFile><file FileType=\"T\"><record N=\"R\">";
    for (int i = 0; i < 300; ++i) deep += "<d>";
    write(deep);
    reader.open(m_file.string());
    ASSERT_TRUE(reader.FirstFilePart());
    try {
        reader.FirstRecord();
        FAIL() << "no failure";
    } catch (const KadoException& e) {
        EXPECT_EQ(e.code(), msg::kXmlParse);
        EXPECT_EQ(e.function(), u"XMLReader::ReadNextBlock()");
    }
}

}  // namespace
}  // namespace kado
