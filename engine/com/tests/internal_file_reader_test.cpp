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

// Both null, or the same element: name, attributes, text and fields.
void expectSameRecord(const XmlNode* a, const XmlNode* b)
{
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (!a) return;
    EXPECT_EQ(a->name, b->name);
    EXPECT_EQ(a->attributes, b->attributes);
    EXPECT_EQ(a->text, b->text);
    EXPECT_EQ(a->closed, b->closed);
    EXPECT_EQ(a->index, b->index);
    ASSERT_EQ(a->children.size(), b->children.size());
    for (std::size_t i = 0; i < a->children.size(); ++i) expectSameRecord(a->children[i].get(), b->children[i].get());
}

// What AllFieldsValues must give, from walking the records with the cursor: the names met, with
// the values of each as AllFieldValues finds them.
InternalFileReader::FieldValuesByRecord expectedValues(const std::string& path, long part)
{
    InternalFileReader walker, lists;
    walker.open(path);
    lists.open(path);
    InternalFileReader::FieldValuesByRecord expected;
    if (!walker.SelectFilePart(part)) return expected;
    for (const XmlNode* record = walker.FirstRecord(); record; record = walker.NextRecord()) {
        const std::u16string name = record->attribute(u"N");
        if (!name.empty() && record->name != u"record") continue;
        auto& fields = expected[name];
        for (const auto& field : record->children) fields[field->attribute(u"N")];
    }
    for (auto& [record, fields] : expected)
        for (auto& [field, values] : fields) values = lists.AllFieldValues(part, record, field);
    return expected;
}

// Where a walk over the part's records leaves the cursors; the failure that stops it, if any.
std::optional<int> walkPart(InternalFileReader& reader, long part)
{
    try {
        if (reader.SelectFilePart(part))
            for (const XmlNode* record = reader.FirstRecord(); record; record = reader.NextRecord()) {
            }
    } catch (const KadoException& e) {
        return e.code();
    }
    return std::nullopt;
}

// AllFieldsValues gives every list as the record-by-record lookups do and leaves the cursors
// where a walk over the part leaves them, also when the part is damaged, whether or not the
// reader can go back to a part's own start.
TEST_F(InternalFileReaderTest, AllFieldsValuesMatchesTheLookupsAndLeavesTheCursorsAsAWalk)
{
    std::string body = "<KadoInternalFile>\n<file FileType=\"T1\">\n"
                       "<record N=\"P\"><f N=\"A\" Index=\"1\">x&amp;y</f><f N=\"B\">\xC3\xA5\xC3\xA4 \xF0\x9D\x84\x9E</f>"
                       "<f N=\"A\">dup</f></record>\n"
                       "<record N=\"P\"><f N=\"B\">b2</f><f N=\"A\">a2</f></record>\n"
                       "<record><f N=\"A\">unnamed</f><f>field without name</f></record>\n"
                       "<other N=\"P\"><f N=\"A\">named, not a record</f></other>\n"
                       "<other><f N=\"A\">unnamed other</f></other>\n"
                       "<record N=\"Q\"><f N=\"C\">c<sub>hidden</sub>d</f><g N=\"D\"/></record>\n"
                       "<record N=\"E\"/>\n";
    // Enough records that the part spans many parser blocks.
    for (int i = 0; i < 4000; ++i)
        body += "<record N=\"P\"><f N=\"A\">" + std::to_string(i % 13) + "</f><f N=\"B\" Index=\"" +
                std::to_string(i) + "\">" + std::string(i % 17, 'b') + "</f></record>\n";
    body += "</file>\n<file FileType=\"T2\"><record N=\"P\"><f N=\"A\">second part</f></record>"
            "<record N=\"R\"><f N=\"A\">r</f></record></file>\n<file FileType=\"T3\"></file>\n"
            "<file FileType=\"T4\"><record N=\"P\"><f N=\"A\">only</f></record></file>\n</KadoInternalFile>\n";
    struct Variant {
        const char* name;
        std::string text;
    };
    const std::string damaged = body.substr(0, body.find("<record N=\"P\"><f N=\"A\">5</f><f N=\"B\" Index=\"3000\"")) +
                                "<record N=\"P\"><f N=\"A\">broken</record>";
    const Variant variants[] = {
        {"utf-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body},
        {"document type declaration", "<?xml version=\"1.0\"?>\n<!DOCTYPE KadoInternalFile>\n" + body},
        {"damaged in part 1", damaged},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        write(v.text);
        InternalFileReader reader, walker;
        reader.open(m_file.string());
        walker.open(m_file.string());
        // Parts in an order that goes back and forth, a part read twice, one past the last, and
        // cursors moved in between.
        for (long part : {2L, 1L, 3L, 1L, 9L, 4L, 0L}) {
            SCOPED_TRACE(part);
            std::optional<int> failure;
            InternalFileReader::FieldValuesByRecord values;
            try {
                values = reader.AllFieldsValues(part);
            } catch (const KadoException& e) {
                failure = e.code();
            }
            EXPECT_EQ(failure, walkPart(walker, part < 1 ? 1 : part));
            if (!failure) EXPECT_EQ(values, expectedValues(m_file.string(), part < 1 ? 1 : part));
            EXPECT_EQ(reader.currentFilePart(), walker.currentFilePart());
            EXPECT_EQ(reader.currentRecordNumber(), walker.currentRecordNumber());
            expectSameRecord(reader.CurrentRecord(), walker.CurrentRecord());
            expectSameRecord(reader.PreviousRecord(), walker.PreviousRecord());
            if (failure) continue;
            expectSameRecord(reader.NextRecord(), walker.NextRecord());
            expectSameRecord(reader.FirstRecord(), walker.FirstRecord());
            expectSameRecord(reader.NextRecord(), walker.NextRecord());
        }
        if (v.text == damaged) continue;
        const std::u16string* a = reader.NextFilePart();
        const std::u16string* b = walker.NextFilePart();
        ASSERT_EQ(a == nullptr, b == nullptr);
        if (a) EXPECT_EQ(*a, *b);
        expectSameRecord(reader.FirstRecord(), walker.FirstRecord());
    }
}

}  // namespace
}  // namespace kado
