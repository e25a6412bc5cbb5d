/*
 * Holds XmlScanner against expat as the reference. Both parse the same document, and their start
 * tags, texts and end tags are turned into strings that can be compared, with byte offset and line
 * included. The scanner has two permitted outcomes: the same events as expat, or giving up after
 * reporting no more than the beginning of expat's events. The last test goes one level up and runs
 * damaged or unusual files through three ways of reading records, which must deliver expat's
 * values or expat's error.
 */
#include "engine/com/internal/xml_scanner.h"

#include <gtest/gtest.h>

#include <expat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/com/internal/part_stream.h"
#include "engine/com/internal_file_reader.h"
#include "engine/messages/kado_exception.h"
#include "platform/text/utf.h"

namespace kado {
namespace {

namespace fs = std::filesystem;
using internal::XmlScanner;

// Has to equal the scanner's own first block size, 65536 bytes. If the two drift apart, the
// boundary test below can pass without a token ever crossing a boundary.
constexpr std::size_t kBlock = std::size_t{64} << 10;  // the scanner's first block
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// A temporary file holding `content`, removed with the object.
class TempFile {
public:
    // The process id keeps parallel test runs apart, the counter keeps objects within one run
    // apart.
    explicit TempFile(const std::string& content)
        : m_path(fs::temp_directory_path() /
                 ("xml_scanner_test_" + std::to_string(::getpid()) + "_" + std::to_string(s_count++) + ".xml"))
    {
        // Binary mode keeps line ends as given, since offsets are compared byte by byte. The
        // stream is a temporary, so the file is complete and closed when the statement ends.
        std::ofstream(m_path, std::ios::binary) << content;
    }
    ~TempFile() { fs::remove(m_path); }
    std::string path() const { return m_path.string(); }

private:
    static inline int s_count = 0;
    fs::path m_path;
};

// What a parser reported: start tags with offset and line, texts joined up to the next tag, end
// tags; and how it ended.
struct Events {
    std::vector<std::string> list;
    // A parser may deliver one run of text in several pieces. Collecting them here makes the
    // comparison independent of where the pieces were cut.
    std::string text;  // text not yet listed
    bool ok = false;
    void flush()
    {
        // An element without text gets no T entry, so "<f></f>" lists only its start and end.
        if (!text.empty()) list.push_back("T " + text);
        text.clear();
    }
};

// For wrap() the first two entries are "S@38:1 KadoInternalFile" and "S@56:1 file
// FileType=[BGMAX]": the declaration is 38 bytes long and the root tag 18. The brackets make
// blanks at the ends of a value visible.
std::string startEvent(std::uint64_t offset, std::uint64_t line, std::string_view name,
                       const std::vector<std::pair<std::string, std::string>>& attributes)
{
    std::string e = "S@" + std::to_string(offset) + ":" + std::to_string(line) + " " + std::string(name);
    for (const auto& [n, v] : attributes) e += " " + n + "=[" + v + "]";
    return e;
}

// The parser handle is here because the callbacks need it to ask for the position. It is freed
// before runExpat returns, so callers may use only the other members.
struct ExpatRun {
    Events events;
    XML_Parser parser = nullptr;
    int errorLine = 0;
    std::string error;
};

// Expat over the document as the readers give it: a byte 0x1A ends the input.
ExpatRun runExpat(std::string document)
{
    // Without a 0x1A, find gives npos and substr keeps the whole document.
    document = document.substr(0, document.find('\x1A'));
    ExpatRun run;
    run.parser = XML_ParserCreate(nullptr);
    // The handlers are lambdas without captures, as a C callback requires, so they reach the run
    // through this pointer.
    XML_SetUserData(run.parser, &run);
    XML_SetElementHandler(
        run.parser,
        [](void* user, const XML_Char* name, const XML_Char** attributes) {
            auto* r = static_cast<ExpatRun*>(user);
            r->events.flush();
            std::vector<std::pair<std::string, std::string>> list;
            // Expat passes names and values alternately and ends the array with a null name.
            for (const XML_Char** a = attributes; a[0]; a += 2) list.emplace_back(a[0], a[1]);
            // Inside the callback the byte index is that of the tag's opening "<", which is also
            // what the scanner's offset() is compared with.
            r->events.list.push_back(startEvent(static_cast<std::uint64_t>(XML_GetCurrentByteIndex(r->parser)),
                                                XML_GetCurrentLineNumber(r->parser), name, list));
        },
        [](void* user, const XML_Char* name) {
            auto* r = static_cast<ExpatRun*>(user);
            r->events.flush();
            r->events.list.push_back(std::string("E ") + name);
        });
    XML_SetCharacterDataHandler(run.parser, [](void* user, const XML_Char* data, int length) {
        // The data has no terminating null, so the length must be used.
        static_cast<ExpatRun*>(user)->events.text.append(data, static_cast<std::size_t>(length));
    });
    // The whole document goes in as one final piece. The final flag is what turns a truncated
    // document into an error instead of a request for more input.
    run.events.ok = XML_Parse(run.parser, document.data(), static_cast<int>(document.size()), XML_TRUE) == XML_STATUS_OK;
    if (!run.events.ok) {
        // Line and error code must be fetched before the parser is freed. Text still pending is
        // left unlisted, as in runScanner, because after an error it may be incomplete.
        run.errorLine = static_cast<int>(XML_GetCurrentLineNumber(run.parser));
        run.error = XML_ErrorString(XML_GetErrorCode(run.parser));
    } else {
        run.events.flush();
    }
    XML_ParserFree(run.parser);
    return run;
}

// The scanner's tokens in the same form; ok when it reached the end rather than giving up.
Events runScanner(const std::string& document)
{
    TempFile file(document);
    std::FILE* f = std::fopen(file.path().c_str(), "rb");
    XmlScanner scanner;
    scanner.reset(f, 0, 1, {});
    Events events;
    for (;;) {
        const XmlScanner::Token token = scanner.next();
        if (token == XmlScanner::Token::StartTag) {
            events.flush();
            std::vector<std::pair<std::string, std::string>> list;
            for (std::size_t i = 0; i < scanner.attributeCount(); ++i)
                list.emplace_back(scanner.attributes()[i].name, scanner.attributes()[i].value);
            events.list.push_back(startEvent(scanner.offset(), scanner.line(), scanner.name(), list));
        } else if (token == XmlScanner::Token::EndTag) {
            events.flush();
            events.list.push_back("E " + std::string(scanner.name()));
        } else if (token == XmlScanner::Token::Text) {
            // Appended rather than listed, since a text longer than the block may arrive as
            // several tokens.
            events.text += scanner.text();
        } else {
            // Any token other than a tag or text ends the loop, but only End counts as success.
            events.ok = token == XmlScanner::Token::End;
            if (events.ok) events.flush();
            break;
        }
    }
    std::fclose(f);
    return events;
}

std::string wrap(const std::string& fields)
{
    return kDeclaration + "<KadoInternalFile><file FileType=\"BGMAX\"><record Line=\"1\" N=\"R\">" + fields +
           "</record></file></KadoInternalFile>";
}

enum class Expect { Same, GivesUp };
struct Case {
    const char* name;
    std::string document;
    Expect expect;
};

// The scanner either reports exactly what expat reports, or gives up; what it handed out before
// giving up is what expat reported up to there.
void check(const Case& c)
{
    // The name appears with a failed assertion and tells which row it came from.
    SCOPED_TRACE(c.name);
    const ExpatRun expat = runExpat(c.document);
    const Events scanned = runScanner(c.document);
    if (c.expect == Expect::Same) {
        // A row marked Same must be valid XML to begin with; otherwise two early stops could pass
        // as agreement.
        ASSERT_TRUE(expat.events.ok) << expat.error;
        EXPECT_TRUE(scanned.ok);
        EXPECT_EQ(scanned.list, expat.events.list);
        return;
    }
    // Whether expat accepted the document is not checked here, because GivesUp covers broken files
    // as well as valid ones with a comment or CDATA.
    EXPECT_FALSE(scanned.ok);
    // Must stop the test on failure, as the loop below indexes expat's list by the scanner's size.
    // It also catches a scanner that goes past the point where expat failed, for instance by
    // handing out a mismatched end tag.
    ASSERT_LE(scanned.list.size(), expat.events.list.size());
    for (std::size_t i = 0; i < scanned.list.size(); ++i) EXPECT_EQ(scanned.list[i], expat.events.list[i]) << i;
}

TEST(XmlScanner, ReadsWhatTheWriterWritesAsExpatDoes)
{
    // One pad fills a block exactly, so two pads, or one inside a document, cannot fit in the
    // first block.
    const std::string pad(kBlock, 'x');
    // Source of the truncated rows, which cut it at a place found by searching. The cut at ">1<"
    // plus 3 is also applied to longer texts with the same beginning: it leaves ">12" of the text
    // 12345 and ">&a" of the reference &amp;.
    const std::string one = wrap("<f N=\"A\">1</f>");
    const std::vector<Case> cases = {
        {"a record", wrap("<f N=\"A\" OID=\"A\">1</f><f N=\"B\" Index=\"2\"></f>"), Expect::Same},
        {"every entity kind",
         wrap("<f N=\"a&amp;b&lt;&gt;&quot;&apos;\">&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#xE5;&#x1D11E;&#xD;</f>"),
         Expect::Same},
        {"blanks in values read as spaces, references to them stay",
         wrap("<f N=\"a\tb\nc\" V=\"&#x9;&#xA;&#xD;\">x</f>"), Expect::Same},
        {"multi-byte text and names", wrap("<f N=\"Insättning\">åäö €𝄞</f>"), Expect::Same},
        {"line ends between tags and in text count",
         kDeclaration + "\n<KadoInternalFile>\n <file FileType=\"X\">\n  <record N=\"R\"><f N=\"A\">a\nb</f>"
                        "</record>\n  <record\n N=\"S\"></record>\n </file>\n</KadoInternalFile>\n",
         Expect::Same},
        {"no declaration, single quotes, blanks in tags, empty-element tag",
         "<KadoInternalFile ><file FileType = 'X' ><record N='R'/><record N=\"S\" ></record ></file></KadoInternalFile>",
         Expect::Same},
        {"brackets and quotes in text", wrap("<f N=\"A\">]] ] '\" > ]></f>"), Expect::Same},
        {"a text longer than the block", wrap("<f N=\"A\">" + pad + pad + "</f>"), Expect::Same},
        {"a value longer than the block", wrap("<f N=\"" + pad + "&amp;\">1</f>"), Expect::Same},
        {"0x1A ends the input", wrap("<f N=\"A\">1</f>") + "\x1A" + "junk", Expect::Same},

        // Broken: the scanner gives up where expat fails.
        {"empty file", "", Expect::GivesUp},
        {"truncated in the declaration", kDeclaration.substr(0, 20), Expect::GivesUp},
        {"truncated in a start tag", one.substr(0, one.find("<f N") + 3), Expect::GivesUp},
        {"truncated in a value", one.substr(0, one.find("N=\"A") + 4), Expect::GivesUp},
        {"truncated in text", wrap("<f N=\"A\">12345</f>").substr(0, one.find(">1<") + 3), Expect::GivesUp},
        {"truncated in a reference", wrap("<f N=\"A\">&amp;</f>").substr(0, one.find(">1<") + 3), Expect::GivesUp},
        {"truncated in an end tag", one.substr(0, one.size() - 5), Expect::GivesUp},
        {"truncated between records", one.substr(0, one.find("</record>")), Expect::GivesUp},
        {"mismatched end tag", wrap("<f N=\"A\">1</g>"), Expect::GivesUp},
        {"unknown entity", wrap("<f N=\"A\">&nbsp;</f>"), Expect::GivesUp},
        {"entity without semicolon", wrap("<f N=\"A\">&amp </f>"), Expect::GivesUp},
        {"reference to an invalid character", wrap("<f N=\"A\">&#1;</f>"), Expect::GivesUp},
        {"reference beyond Unicode", wrap("<f N=\"A\">&#x110000;</f>"), Expect::GivesUp},
        {"invalid UTF-8 in text", wrap("<f N=\"A\">\xC3\x28</f>"), Expect::GivesUp},
        {"overlong UTF-8", wrap("<f N=\"A\">\xC0\xAF</f>"), Expect::GivesUp},
        {"encoded surrogate", wrap("<f N=\"A\">\xED\xA0\x80</f>"), Expect::GivesUp},
        {"invalid UTF-8 in a value", wrap("<f N=\"\xFF\">1</f>"), Expect::GivesUp},
        {"control character", wrap("<f N=\"A\">\x01</f>"), Expect::GivesUp},
        {"less-than in a value", wrap("<f N=\"<\">1</f>"), Expect::GivesUp},
        {"unquoted value", wrap("<f N=A>1</f>"), Expect::GivesUp},
        {"attributes without a blank between", wrap("<f N=\"A\"I=\"1\">1</f>"), Expect::GivesUp},
        {"duplicate attribute", wrap("<f N=\"A\" N=\"B\">1</f>"), Expect::GivesUp},
        {"]]> in text", wrap("<f N=\"A\">]]></f>"), Expect::GivesUp},
        {"junk after the document", wrap("") + "x", Expect::GivesUp},
        {"two document elements", wrap("") + "<a></a>", Expect::GivesUp},

        // Well formed, but not what the writer makes: left to expat.
        {"a comment", wrap("<!-- c --><f N=\"A\">1</f>"), Expect::GivesUp},
        {"CDATA", wrap("<f N=\"A\"><![CDATA[<x>]]></f>"), Expect::GivesUp},
        {"a processing instruction", wrap("<?pi x?><f N=\"A\">1</f>"), Expect::GivesUp},
        {"a document type", "<!DOCTYPE KadoInternalFile><KadoInternalFile></KadoInternalFile>", Expect::GivesUp},
        {"another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><KadoInternalFile></KadoInternalFile>",
         Expect::GivesUp},
        {"a byte-order mark", "\xEF\xBB\xBF<KadoInternalFile></KadoInternalFile>", Expect::GivesUp},
        {"a carriage return", wrap("<f N=\"A\">a\r\nb</f>"), Expect::GivesUp},
        {"a name with other letters", wrap("<fält N=\"A\">1</fält>"), Expect::GivesUp},
    };
    for (const Case& c : cases) check(c);
}

// Every byte of a multi-byte character, a reference, a tag and a value in turn on the first
// block's last byte.
TEST(XmlScanner, TokensAcrossTheBlockBoundaryReadAsExpatReadsThem)
{
    const std::string head = wrap("");
    const std::string tail = "<f N=\"A&amp;B\" Index=\"1\">å€𝄞&amp;&#x1D11E;</f><f N=\"C\">z</f>";
    // Offset at which the fields are inserted, 102 bytes into the document.
    const std::size_t prefix = head.find("</record>");
    // size() counts bytes, so the loop also stops inside the two, three and four bytes of å, € and
    // 𝄞.
    for (std::size_t shift = 0; shift < tail.size(); ++shift) {
        // The 13 is the length of `<f N="P">` and `</f>` around the padding. The tail therefore
        // starts at kBlock - shift, with `shift` of its bytes in the first block and the rest
        // after it. For shift 0 the padding is 65536 - 102 - 13 = 65421 and the tail starts
        // exactly on the boundary.
        const std::size_t padding = kBlock - prefix - 13 - shift;
        const std::string fields = "<f N=\"P\">" + std::string(padding, 'p') + "</f>" + tail;
        // The name points into a temporary string that lives until this statement ends, which is
        // long enough for check; a stored Case would be left with a dangling pointer.
        check({("shift " + std::to_string(shift)).c_str(), wrap(fields), Expect::Same});
    }
}

// The readers' failures on damaged files are expat's, at expat's line, after the records before
// the damage; files the scanner leaves to expat read as before.
TEST(XmlScanner, ReadersReportExpatsErrorsAndFallBackOnOtherConstructs)
{
    const std::string records = "<record N=\"R\"><f N=\"V\">1</f></record>\n<record N=\"R\"><f N=\"V\">2</f></record>\n";
    const std::string good = kDeclaration + "<KadoInternalFile><file FileType=\"T\">\n" + records;
    struct Row {
        const char* name;
        std::string document;
        std::vector<std::u16string> values;  // field V of the records read
        bool fails;
    };
    // In the failing rows the values stop at 2: a damaged third record must not be delivered even
    // in part. In the rows that succeed, expat's reading shows: CDATA is joined with the text
    // around it to 3<&>4, and a carriage return with line feed becomes a single line feed. The
    // document type row drops the declaration, which XML allows only at the very start.
    const std::vector<Row> rows = {
        {"truncated", good, {u"1", u"2"}, true},
        {"mismatched tag", good + "<record N=\"R\"><f N=\"V\">3</g></record>", {u"1", u"2"}, true},
        {"bad entity", good + "<record N=\"R\"><f N=\"V\">&bad;</f></record>", {u"1", u"2"}, true},
        {"invalid UTF-8", good + "<record N=\"R\"><f N=\"V\">\xE5</f></record>", {u"1", u"2"}, true},
        {"a comment inside", good + "<!-- c --><record N=\"R\"><f N=\"V\">3&#xE5;</f></record></file></KadoInternalFile>",
         {u"1", u"2", u"3å"}, false},
        {"CDATA in a value",
         good + "<record N=\"R\"><f N=\"V\">3<![CDATA[<&>]]>4</f></record></file></KadoInternalFile>",
         {u"1", u"2", u"3<&>4"}, false},
        {"a carriage return in text",
         good + "<record N=\"R\"><f N=\"V\">a\r\nb</f></record></file></KadoInternalFile>", {u"1", u"2", u"a\nb"},
         false},
        {"a document type", "<!DOCTYPE KadoInternalFile>" + good.substr(kDeclaration.size()) + "</file></KadoInternalFile>",
         {u"1", u"2"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ExpatRun expat = runExpat(row.document);
        // Guards the table itself: a row's `fails` must agree with what expat says of the
        // document.
        ASSERT_EQ(expat.events.ok, !row.fails) << expat.error;
        // Only the start of the description is compared with this; expat's own error text is
        // searched for separately.
        const std::u16string expected =
            lumora::text::fromUtf8("Parse error at line " + std::to_string(expat.errorLine) + ":\n");
        TempFile file(row.document);

        // Through the reader's records, one by one.
        InternalFileReader reader;
        reader.open(file.path());
        std::vector<std::u16string> values;
        bool failed = false;
        try {
            ASSERT_TRUE(reader.FirstFilePart());
            // Records are parsed as they are asked for, so those before the damage are already in
            // `values` when the exception comes.
            for (const XmlNode* r = reader.FirstRecord(); r; r = reader.NextRecord())
                values.push_back(*InternalFileReader::fieldText(*r, u"V"));
        } catch (const KadoException& e) {
            failed = true;
            EXPECT_EQ(e.code(), msg::kXmlParse);
            EXPECT_EQ(e.description().substr(0, expected.size()), expected) << e.what();
            EXPECT_NE(e.description().find(lumora::text::fromUtf8(expat.error)), std::u16string::npos) << e.what();
        }
        EXPECT_EQ(failed, row.fails);
        EXPECT_EQ(values, row.values);

        // Through the lists of every field, read without record trees.
        reader.open(file.path());
        try {
            // This call returns complete lists or throws, so a damaged file yields no partial
            // result to compare.
            const auto lists = reader.AllFieldsValues(1);
            EXPECT_FALSE(row.fails);
            EXPECT_EQ(lists.at(u"R").at(u"V"), row.values);
        } catch (const KadoException& e) {
            EXPECT_TRUE(row.fails);
            EXPECT_EQ(e.description().substr(0, expected.size()), expected) << e.what();
        }

        // Through the export's stream.
        internal::PartStream stream(file.path());
        std::vector<std::u16string> streamed;
        // Reset because the first reading path may have set it.
        failed = false;
        try {
            std::string type;
            ASSERT_TRUE(stream.seekPart(0, type));
            EXPECT_EQ(type, "T");
            stream.forEachRecord([&](const internal::StreamRecord& r) {
                // The records here have a single field, so index 0 is V. Its text is UTF-8 and is
                // converted to compare with the UTF-16 values of the table.
                streamed.push_back(lumora::text::fromUtf8(r.fields[0].text));
            });
        } catch (const KadoException& e) {
            failed = true;
            EXPECT_EQ(e.code(), msg::kXmlParse);
            EXPECT_EQ(e.description().substr(0, expected.size()), expected) << e.what();
            EXPECT_NE(e.description().find(lumora::text::fromUtf8(expat.error)), std::u16string::npos) << e.what();
        }
        EXPECT_EQ(failed, row.fails);
        // Checked for failing rows too: the callback must have received the records before the
        // damage, just as the reader did.
        EXPECT_EQ(streamed, row.values);
    }
}

}  // namespace
}  // namespace kado
