/*
 * Drives the XML writer against real files and compares the bytes on disk with the expected text.
 * Each ordinary test follows the same path: BeginFile writes the prologue, nodes, elements or text
 * follow, EndFile completes the file, and only then is it read back. The inputs aim at the places
 * where a fast writer can go wrong: escaping inside plain runs, output larger than a buffer, and
 * start tags copied from earlier records. The last two tests check the error codes when a file
 * cannot be created or written.
 */
#include "engine/output/xml_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/xml_node.h"

namespace kado {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that carriage returns and line feeds arrive unchanged. A file that cannot be
// opened gives an empty string, which then fails the comparison in the test.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class XmlWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep tests apart when several run at once, so they may
        // use the same short file names.
        m_dir = fs::temp_directory_path() /
                ("xml_writer_test_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string path(const char* name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

// What BeginFile writes before any content. EndFile adds the matching closing tag, so the expected
// texts are built as kHead, content, closing tag.
constexpr const char* kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KadoInternalFile>";

TEST_F(XmlWriterTest, WritesTheDocumentFrameWithoutLineBreaks)
{
    const std::string out = path("frame.xml");
    {
        XMLWriter writer;
        writer.BeginFile(out);
        EXPECT_TRUE(writer.isOpen());
        writer.BeginFilePart(u"BGMAX");
        writer.EndFilePart();
        writer.BeginFilePart(u"LB");
        writer.EndFilePart();
        writer.EndFile();
        EXPECT_FALSE(writer.isOpen());
    }
    EXPECT_EQ(readFile(out), std::string(kHead) +
                                 "<file FileType=\"BGMAX\"></file><file FileType=\"LB\"></file>"
                                 "</KadoInternalFile>");
}

TEST_F(XmlWriterTest, WritesNodesWithSortedAttributesAndStartAndEndTags)
{
    // Built by hand so that only the writer is under test.
    auto append = [](XmlNode& parent) {
        // The node lives on the heap and the parent owns it, so the returned pointer stays good
        // when later appends make the child list grow.
        parent.children.push_back(std::make_unique<XmlNode>(u"f"));
        return parent.children.back().get();
    };
    XmlNode record(u"record");
    record.attributes[u"N"] = u"Post";
    XmlNode* amount = append(record);
    amount->attributes[u"OID"] = u"Amount";
    amount->attributes[u"N"] = u"Amount";
    amount->text = u"100";
    XmlNode* ref = append(record);
    // Attributes are set in the order OID, N, Index, ErrorMsg but expected as ErrorMsg, Index, N,
    // OID: the output order comes from the names, not from the order of assignment.
    ref->attributes[u"OID"] = u"Ref";
    ref->attributes[u"N"] = u"Ref";
    ref->attributes[u"Index"] = u"1";
    ref->attributes[u"ErrorMsg"] = u"Fel";
    append(record);  // no attributes, no text: still a start and an end tag

    const std::string out = path("node.xml");
    XMLWriter writer;
    writer.BeginFile(out);
    writer.WriteNode(record);
    writer.EndFile();
    EXPECT_EQ(readFile(out),
              std::string(kHead) +
                  "<record N=\"Post\"><f N=\"Amount\" OID=\"Amount\">100</f>"
                  "<f ErrorMsg=\"Fel\" Index=\"1\" N=\"Ref\" OID=\"Ref\"></f><f></f></record>"
                  "</KadoInternalFile>");
}

TEST_F(XmlWriterTest, EscapesTextAndKeepsEverythingElseAsItIs)
{
    struct Row {
        const char* name;
        std::u16string text;
        std::string expected;
    };
    // A carriage return is written as a reference because an XML parser would otherwise turn it
    // into a line feed, and control characters such as 0x01 are not allowed in XML 1.0 at all. A
    // lone surrogate has no UTF-8 form and becomes U+FFFD, the bytes EF BF BD. Some literals are
    // split in two because b and c are hex digits and would be taken into the escape before them.
    const Row rows[] = {
        {"plain", u"abc 123", "abc 123"},
        {"markup", u"a<b>&c", "a&lt;b&gt;&amp;c"},
        {"carriage return", u"x\ry", "x&#xD;y"},
        {"line feed and tab stay", u"x\ny\tz", "x\ny\tz"},
        {"quotes stay", u"\"'", "\"'"},
        {"swedish letters in UTF-8", u"åäöÅÄÖ", "\xC3\xA5\xC3\xA4\xC3\xB6\xC3\x85\xC3\x84\xC3\x96"},
        {"control characters become blanks", u"a\x01" u"b\x1F" u"c", "a b c"},
        {"unpaired surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", "a\xEF\xBF\xBD" "b"},
        {"paired surrogates", u"\U0001F600", "\xF0\x9F\x98\x80"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string out = path("text.xml");
        {
            XMLWriter writer;
            writer.BeginFile(out);
            writer.writeText(row.text);
            writer.EndFile();
        }
        EXPECT_EQ(readFile(out), std::string(kHead) + row.expected + "</KadoInternalFile>");
    }
}

TEST_F(XmlWriterTest, OneSpecialCharacterAnywhereInAPlainRunIsWrittenAsItsOwn)
{
    // Plain runs are copied in blocks: a character needing care must be found at any place
    // of a block and of the shorter tail, including those just outside the plain range.
    struct Row {
        char16_t c;
        std::string expected;
    };
    // The values sit on the edges of the tests a block scan makes. 0x1F and 0x7F lie just outside
    // or at the end of the ASCII text range, and 0x80 is the first to need two bytes. 0x8000 and
    // 0x801F have the top bit set, so a signed comparison would see them as negative, and the low
    // byte of 0x801F alone looks like a control character. 0xFFFF is not an XML character and
    // becomes a blank.
    const Row rows[] = {
        {u'&', "&amp;"}, {u'<', "&lt;"}, {u'>', "&gt;"}, {u'\r', "&#xD;"}, {u'"', "\""},
        {char16_t(0x1F), " "}, {u' ', " "}, {char16_t(0x7F), "\x7F"}, {char16_t(0x80), "\xC2\x80"},
        {u'\u00E4', "\xC3\xA4"}, {char16_t(0x8000), "\xE8\x80\x80"}, {char16_t(0x801F), "\xE8\x80\x9F"},
        {char16_t(0xFFFF), " "},
    };
    const std::string out = path("runs.xml");
    for (const Row& row : rows) {
        // The four lengths give 1 + 5 + 9 + 20 = 35 placements for each character, so it meets
        // every position of these short runs.
        for (std::size_t length : {1u, 5u, 9u, 20u}) {
            for (std::size_t at = 0; at < length; ++at) {
                SCOPED_TRACE(testing::Message() << "unit " << int(row.c) << " at " << at << " of " << length);
                std::u16string text(length, u'a');
                text[at] = row.c;
                // With '&' at place 1 of 5 this gives "a", "&amp;" and "aaa": the neighbours must
                // be neither lost nor written twice.
                const std::string expected = std::string(at, 'a') + row.expected + std::string(length - at - 1, 'a');
                {
                    XMLWriter writer;
                    writer.BeginFile(out);
                    writer.writeText(text);
                    writer.EndFile();
                }
                // Stops at the first mismatch, since one fault would otherwise be reported for a
                // great many placements.
                ASSERT_EQ(readFile(out), std::string(kHead) + expected + "</KadoInternalFile>");
            }
        }
    }
}

TEST_F(XmlWriterTest, AttributeValuesThatWouldBreakTheFileAreEscaped)
{
    const std::string out = path("attr.xml");
    XMLWriter writer;
    writer.BeginFile(out);
    // The rules differ from those for text: in an attribute value the double quote must be escaped
    // because it would end the value, while '>' may stand as it is.
    writer.startElement(u"record", {{u"N", u"A&B \"x\" <y>"}});
    writer.endElement(u"record");
    writer.EndFile();
    EXPECT_EQ(readFile(out), std::string(kHead) +
                                 "<record N=\"A&amp;B &quot;x&quot; &lt;y>\"></record>"
                                 "</KadoInternalFile>");
}

TEST_F(XmlWriterTest, ReplacesAnExistingFile)
{
    const std::string out = path("old.xml");
    // The old content is much longer than the new, so a file that was overwritten without being
    // cut would show a tail of x. The temporary stream closes at the end of this statement, before
    // the writer opens the same path.
    std::ofstream(out) << std::string(100000, 'x');
    XMLWriter writer;
    writer.BeginFile(out);
    writer.EndFile();
    EXPECT_EQ(readFile(out), std::string(kHead) + "</KadoInternalFile>");
}

TEST_F(XmlWriterTest, WritesLargeOutputCompletely)
{
    const std::string out = path("large.xml");
    // Five chunks make 350000 characters of one byte each, so comparing sizes is enough to notice
    // output lost or repeated between flushes.
    const std::u16string chunk(70000, u'a');
    XMLWriter writer;
    writer.BeginFile(out);
    for (int i = 0; i < 5; ++i)
        writer.writeText(chunk);
    writer.EndFile();
    EXPECT_EQ(readFile(out).size(), std::string(kHead).size() + 5 * chunk.size() +
                                        std::string("</KadoInternalFile>").size());
}

TEST_F(XmlWriterTest, CharactersAcrossBufferBoundariesStayWhole)
{
    // Two-, three- and four-byte characters and references, repeated far past one buffer, so
    // that each kind meets a boundary somewhere.
    const std::u16string piece = u"å&😀x€\r<";
    // One piece is 8 UTF-16 units and becomes 24 bytes: 2 + 5 + 4 + 1 + 3 + 5 + 4.
    const std::string encoded = "\xC3\xA5&amp;\xF0\x9F\x98\x80x\xE2\x82\xAC&#xD;&lt;";
    std::u16string text;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        text += piece;
        expected += encoded;
    }
    const std::string out = path("boundaries.xml");
    XMLWriter writer;
    writer.BeginFile(out);
    // The cut falls between characters: 12345 = 8 * 1543 + 1, which is just after an å. A cut at
    // 12347 would part the two surrogates of the emoji, and neither call would then see a whole
    // pair.
    writer.writeText(text.substr(0, 12345));
    writer.writeText(text.substr(12345));
    writer.EndFile();
    EXPECT_EQ(readFile(out), std::string(kHead) + expected + "</KadoInternalFile>");
}

TEST_F(XmlWriterTest, FieldElementsStayWholeAcrossBufferBoundaries)
{
    // Field elements of varied length, escapes in text and attributes, one longer than the
    // whole buffer: each is written in one piece when it fits, in parts when not.
    XmlNode record(u"record");
    record.attributes[u"N"] = u"Post";
    std::string expected = "<record N=\"Post\">";
    for (int i = 0; i < 4000; ++i) {
        auto field = std::make_unique<XmlNode>(u"f");
        // Lengths vary with i so that elements end at shifting places in the buffer. For i = 38
        // the name is A"nnn and the text is x<&€, as 38 % 5 = 3 and 38 % 37 = 1. Field 1500 alone
        // takes 140000 bytes, two for each å.
        const std::u16string value = i == 1500 ? std::u16string(70000, u'\u00e5') : std::u16string(i % 37, u'x') + u"<&\u20ac";
        field->attributes[u"N"] = u"A\"" + std::u16string(i % 5, u'n');
        field->text = value;
        expected += "<f N=\"A&quot;" + std::string(i % 5, 'n') + "\">";
        if (i == 1500) {
            for (int c = 0; c < 70000; ++c)
                expected += "\xC3\xA5";
        } else {
            expected += std::string(i % 37, 'x') + "&lt;&amp;\xE2\x82\xAC";
        }
        expected += "</f>";
        record.children.push_back(std::move(field));
    }
    expected += "</record>";

    const std::string out = path("fields.xml");
    XMLWriter writer;
    writer.BeginFile(out);
    writer.WriteNode(record);
    writer.EndFile();
    EXPECT_EQ(readFile(out), std::string(kHead) + expected + "</KadoInternalFile>");
}

TEST_F(XmlWriterTest, ALeafIsWrittenAloneAsAfterOtherRecords)
{
    // The tags of a record's leaves are kept by place and copied for an equal leaf later:
    // each record, written after all the ones before it, must come out as when written first.
    struct Field {
        std::u16string name;
        std::vector<std::pair<std::u16string, std::u16string>> attributes;
        std::u16string text;
        std::uint64_t stamp = 0;  // the key the attributes are stamped with, 0: none
    };
    // The order matters, since each record meets the tags kept from those before it. Rex after Ref
    // has the same length, so comparing lengths would copy the wrong tag. The two leaves with
    // stamp 1 under the names f and g show that a matching stamp must not bring back the old
    // element name. For the tag sizes, <f N=""> takes 8 bytes, so values of 8, 9, 24 and 25
    // letters give 16, 17, 32 and 33.
    const std::vector<std::vector<Field>> records = {
        {{u"f", {{u"N", u"Belopp"}, {u"OID", u"Belopp"}}, u"1"}, {u"f", {{u"N", u"Ref"}, {u"OID", u"Ref"}}, u"a"}},
        // the same tags: copied
        {{u"f", {{u"N", u"Belopp"}, {u"OID", u"Belopp"}}, u"2"}, {u"f", {{u"N", u"Ref"}, {u"OID", u"Ref"}}, u"b"}},
        // renamed, a value of the same length, another element name, an attribute more
        {{u"f", {{u"N", u"Summa"}, {u"OID", u"Belopp"}}, u"3"}, {u"f", {{u"N", u"Rex"}, {u"OID", u"Ref"}}, u"c"}},
        {{u"g", {{u"N", u"Belopp"}, {u"OID", u"Belopp"}}, u"4"},
         {u"f", {{u"Index", u"1"}, {u"N", u"Ref"}, {u"OID", u"Ref"}}, u"d"}},
        // the first kind again, then a third that pushes it out, a value that needs escaping
        {{u"f", {{u"N", u"Belopp"}, {u"OID", u"Belopp"}}, u"5"}, {u"f", {{u"N", u"Ref"}, {u"OID", u"Ref"}}, u"e"}},
        {{u"f", {{u"N", u"A<&\"b"}, {u"OID", u"X"}}, u"6"}, {u"f", {}, u""}},
        {{u"f", {{u"N", u"A<&\"c"}, {u"OID", u"X"}}, u"7"}, {u"f", {{u"N", u""}}, u""}},
        {{u"f", {{u"N", u"Belopp"}, {u"OID", u"Belopp"}}, u"8"}, {u"f", {{u"N", u"Ref"}, {u"OID", u"Ref"}}, u"f"}},
        // stamped: equal stamps mean equal attributes, but the element name still counts, and
        // another key or no stamp means comparing
        {{u"f", {{u"N", u"Sum"}, {u"OID", u"Sum"}}, u"9", 1}, {u"f", {{u"N", u"Ref"}, {u"OID", u"Ref"}}, u"g", 2}},
        {{u"g", {{u"N", u"Sum"}, {u"OID", u"Sum"}}, u"10", 1},
         {u"f", {{u"Index", u"1"}, {u"N", u"Ref"}, {u"OID", u"Ref"}}, u"h", 3}},
        {{u"f", {{u"N", u"Sum"}, {u"OID", u"Sum"}}, u"11", 1}, {u"f", {{u"N", u"Ref"}, {u"OID", u"Ref"}}, u"i"}},
        {{u"f", {{u"N", u"Sum"}, {u"OID", u"Sum"}}, u"12"}, {u"f", {{u"N", u"Ref"}, {u"OID", u"Ref"}}, u"j", 2}},
        // start tags of 16, 17, 32 and 33 bytes, kept and then copied
        {{u"f", {{u"N", u"abcdefgh"}}, u"1"}, {u"f", {{u"N", u"abcdefghi"}}, u"2"},
         {u"f", {{u"N", u"abcdefghijklmnopqrstuvwx"}}, u"3"}, {u"f", {{u"N", u"abcdefghijklmnopqrstuvwxy"}}, u"4"}},
        {{u"f", {{u"N", u"abcdefgh"}}, u"5"}, {u"f", {{u"N", u"abcdefghi"}}, u"6"},
         {u"f", {{u"N", u"abcdefghijklmnopqrstuvwx"}}, u"7"}, {u"f", {{u"N", u"abcdefghijklmnopqrstuvwxy"}}, u"8"}},
        // stamped leaves moved to other places by a field before them
        {{u"f", {{u"N", u"New"}, {u"OID", u"New"}}, u"13"},
         {u"f", {{u"N", u"Sum"}, {u"OID", u"Sum"}}, u"14", 1},
         {u"f", {{u"N", u"Ref"}, {u"OID", u"Ref"}}, u"k", 2}},
    };
    // Only its address is used, as the source half of the stamp. All nodes share it, so two stamps
    // here are equal exactly when their keys are.
    const int stampSource = 0;
    const auto recordNode = [&stampSource](const std::vector<Field>& fields) {
        auto record = std::make_unique<XmlNode>(u"record");
        for (const Field& field : fields) {
            auto node = std::make_unique<XmlNode>(field.name);
            for (const auto& [name, value] : field.attributes)
                node->attributes[name] = value;
            node->text = field.text;
            // The stamp goes on last, when the attributes have their final values, because an
            // equal stamp stands for equal attributes.
            if (field.stamp != 0)
                node->attributes.stamp(&stampSource, field.stamp);
            record->children.push_back(std::move(node));
        }
        return record;
    };
    // Cuts away the prologue and the 19 characters of </KadoInternalFile>, leaving only the
    // records. It relies on a file that EndFile has completed.
    const auto body = [](const std::string& file) {
        return file.substr(std::string(kHead).size(), file.size() - std::string(kHead).size() - 19);
    };

    const std::string all = path("all.xml");
    XMLWriter writer;
    writer.BeginFile(all);
    std::string expected;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The node is a temporary and is gone after this statement, so whatever the writer keeps
        // for later records must not point into it.
        writer.WriteNode(*recordNode(records[i]));
        const std::string alone = path(("alone" + std::to_string(i) + ".xml").c_str());
        // A new writer has no tags kept from earlier records, so its output serves as the
        // reference for this record. Both writers are open at the same time, hence a separate file
        // for each.
        XMLWriter fresh;
        fresh.BeginFile(alone);
        fresh.WriteNode(*recordNode(records[i]));
        fresh.EndFile();
        expected += body(readFile(alone));
    }
    writer.EndFile();
    // The bodies written alone, joined in order, must equal the body of the one long file, byte
    // for byte.
    EXPECT_EQ(body(readFile(all)), expected);
}

TEST_F(XmlWriterTest, AFileThatCannotBeCreatedFailsWith534)
{
    XMLWriter writer;
    // The folder is never made, so opening the file for writing has to fail; BeginFile is expected
    // to report that and not create the folder.
    const std::string out = path("missing-folder/x.xml");
    try {
        writer.BeginFile(out);
        FAIL() << "no exception";
    } catch (const KadoException& e) {
        EXPECT_EQ(e.code(), 534);
        EXPECT_EQ(e.function(), u"XMLFileTarget::XMLFileTarget()");
    }
    // After the failed BeginFile the writer must count as closed, not as half opened.
    EXPECT_FALSE(writer.isOpen());
}

TEST_F(XmlWriterTest, AWriteTheDiskRefusesFailsWith538)
{
    // On Linux this device opens normally but refuses every write as if the disk were full, which
    // separates a write failure from a failure to create. Systems without it skip the test.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    XMLWriter writer;
    writer.BeginFile("/dev/full");
    try {
        // Output is buffered, so the refusal may surface in any of these calls or not until
        // EndFile; both are therefore inside the try. The million characters make sure that far
        // more than a small remainder has to be written.
        for (int i = 0; i < 100; ++i)
            writer.writeText(std::u16string(10000, u'x'));
        writer.EndFile();
        FAIL() << "no exception";
    } catch (const KadoException& e) {
        EXPECT_EQ(e.code(), 538);
        // The leading space is part of the expected name, as the comparison is exact.
        EXPECT_EQ(e.function(), u" XMLFileTarget::writeChars()");
    }
}

}  // namespace
}  // namespace kado
