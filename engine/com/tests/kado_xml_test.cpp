/*
 * Drives a reader over multi-part XML files and compares the outcomes as text. Calls turns a
 * result into a string, the value on success or the result code and error text on failure, and seq
 * joins several so that one comparison covers a whole walk. The reader keeps a current part and a
 * current record, so call order matters: Init comes first, and choosing a part decides where the
 * record steps and GetFieldsWhere read. Lookups that take a part number don't depend on that
 * choice. The fixture gives each test a new reader, its own folder and Swedish messages.
 */
#include "engine/com/kado_xml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "engine/messages/messages.h"
#include "platform/com/activation.h"
#include "platform/text/utf.h"

namespace kado {
namespace {

namespace fs = std::filesystem;

// Shared input that must stay unchanged, so the deletion test works on a copy. BETA, the second
// part, has X(B=first), X(A=second), Y(A=y), a record without a name and an element tagged other,
// in that order. GAMMA has three records whose A values are 1, 2 and 1.
const fs::path kThreeParts = fs::path(LUMORA_SOURCE_DIR) / "engine/com/tests/data/three_parts.xml";

std::string utf8(std::u16string_view text) { return lumora::text::toUtf8(text); }

// The result is eight digits wide for any code, which lets the tests compare only the code with
// substr(0, 8).
std::string hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(hr));
    return text;
}

// "Name(N=V,...)" of a record object.
std::string describe(IKadoRecord& record)
{
    com::Bstr name;
    record.get_Name(name.put());
    std::string out = utf8(name.view()) + "(";
    LONG count = 0;
    record.get_FieldCount(&count);
    for (LONG i = 0; i < count; ++i) {
        com::ComPtr<IKadoField> field;
        record.GetField(i, field.put());
        com::Bstr n, v;
        field->get_Name(n.put());
        field->get_Value(v.put());
        // The comma goes before every field except the first, and a record without fields becomes
        // its name with empty brackets, as in R().
        out += (i ? "," : "") + utf8(n.view()) + "=" + utf8(v.view());
    }
    return out + ")";
}

// The outcomes of calls made in order (the elements of a braced list are evaluated in order).
std::string seq(std::initializer_list<std::string> parts)
{
    std::string out;
    // The first part is recognised by its address, because an empty text so far doesn't mean that
    // nothing came before. An empty outcome followed by [] gives "|[]", where a test on
    // out.empty() alone would lose the bar.
    for (const std::string& p : parts) out += (out.empty() && &p == parts.begin() ? "" : "|") + p;
    return out;
}

std::string joined(IStringList& list)
{
    // An empty list gives empty text, and so does a list holding one empty value.
    SHORT size = 0;
    list.Size(&size);
    std::string out;
    for (SHORT i = 0; i < size; ++i) {
        com::Bstr value;
        list.Get(i, value.put());
        out += (i ? "," : "") + utf8(value.view());
    }
    return out;
}

// Every call's outcome as text: the value on success, the result code on failure (with the
// description's first line when the error object has one).
class Calls {
public:
    // Keeps a reference only, so the reader must outlive this object. It may be made before Init,
    // and it follows the reader from one file to the next.
    explicit Calls(IKadoXML& xml) : m_xml(xml) {}

    // The value is taken by reference, so the callers below can make the call and pass its output
    // in one expression. Both arguments are ready before the body reads the text, in whichever
    // order they were evaluated.
    std::string text(HRESULT hr, const com::Bstr& value) { return SUCCEEDED(hr) ? utf8(value.view()) : failure(hr); }
    std::string firstPart() { com::Bstr t; return text(m_xml.GetFirstFilePart(t.put()), t); }
    std::string nextPart() { com::Bstr t; return text(m_xml.GetNextFilePart(t.put()), t); }
    std::string part(LONG n) { com::Bstr t; return text(m_xml.GetFilePart(n, t.put()), t); }
    std::string count()
    {
        LONG n = -1;
        const HRESULT hr = m_xml.GetFilePartCount(&n);
        return SUCCEEDED(hr) ? std::to_string(n) : failure(hr);
    }
    // Takes the step as a member pointer so that first, next and previous share one way of
    // reporting. The record is described only on success, when r has been filled.
    std::string record(HRESULT (IKadoXML::*step)(IKadoRecord**))
    {
        com::ComPtr<IKadoRecord> r;
        const HRESULT hr = (m_xml.*step)(r.put());
        return SUCCEEDED(hr) ? describe(*r) : failure(hr);
    }
    std::string firstRecord() { return record(&IKadoXML::GetFirstRecord); }
    std::string nextRecord() { return record(&IKadoXML::GetNextRecord); }
    std::string previousRecord() { return record(&IKadoXML::GetPreviousRecord); }
    std::string value(LONG part, std::u16string_view recordName, std::u16string_view field)
    {
        com::Bstr v;
        return text(m_xml.GetFieldValue(part, com::Bstr(recordName).get(), com::Bstr(field).get(), v.put()), v);
    }
    // The pointer is used only on success, so it may be null when hr is a failure.
    std::string list(HRESULT hr, IStringList* l) { return SUCCEEDED(hr) ? "[" + joined(*l) + "]" : failure(hr); }
    std::string allValues(LONG part, std::u16string_view recordName, std::u16string_view field)
    {
        com::ComPtr<IStringList> l;
        // The call must finish before l.get() is read, because list takes the raw pointer by
        // value. With both in one argument list, the pointer could be read first and still be
        // null.
        const HRESULT hr = m_xml.GetAllFieldValues(part, com::Bstr(recordName).get(), com::Bstr(field).get(), l.put());
        return list(hr, l.get());
    }
    std::string fieldsWhere(std::u16string_view tag, std::u16string_view field)
    {
        com::ComPtr<IStringList> l;
        const HRESULT hr = m_xml.GetFieldsWhere(com::Bstr(tag).get(), com::Bstr(field).get(), l.put());
        return list(hr, l.get());
    }

    // Must run right after the failing call, since takeError reads the error that call left
    // behind. Without an error object the code stands alone. A description without a line break is
    // kept whole, because find then returns npos and substr runs to the end.
    std::string failure(HRESULT hr)
    {
        com::ErrorDetails details;
        if (!com::takeError(details)) return hex(hr);
        const std::string description = utf8(details.description);
        return hex(hr) + " " + description.substr(0, description.find('\n'));
    }

private:
    IKadoXML& m_xml;
};

class KadoXmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected descriptions are written in Swedish, so the language is fixed here and put
        // back in TearDown.
        setInterfaceLanguage(Language::Swedish);
        // The process id and the test name keep runs at the same time, and tests in the same run,
        // out of each other's folders.
        m_dir = fs::temp_directory_path() /
                ("kado_xml_test_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
        m_xml = com::make<CKadoXML>();
    }
    void TearDown() override
    {
        // Releases the reader before its files are removed.
        m_xml.reset();
        fs::remove_all(m_dir);
        resetInterfaceLanguage();
    }
    HRESULT init(const fs::path& file) { return m_xml->Init(com::Bstr(lumora::text::fromUtf8(file.string())).get()); }
    fs::path write(const std::string& name, const std::string& content)
    {
        // Binary mode keeps the bytes exactly as given, which matters where a file is cut at a
        // chosen offset. The temporary stream closes at the end of the statement, so the file is
        // complete when its path is returned.
        std::ofstream(m_dir / name, std::ios::binary) << content;
        return m_dir / name;
    }

    // Declared before m_xml, so that COM is still initialised when the members after it are
    // destroyed.
    com::ScopedCoInit m_coInit;
    fs::path m_dir;
    com::ComPtr<CKadoXML> m_xml;
};

TEST_F(KadoXmlTest, EdgeCasesOverAThreePartFile)
{
    struct Row {
        const char* name;
        std::function<std::string(Calls&)> run;
        std::string expected;
    };
    // Parts are numbered from 1. Numbers below that are not treated alike: GetFilePart fails on 0
    // with 80040231 and on -1 with 8004022F, while GetFieldValue takes -5 as the first part. The
    // 560 in one row's name is the low part of 80040230 in decimal, 2*256 + 3*16.
    const Row rows[] = {
        {"GetNextFilePart after Init gives the first part", [](Calls& c) { return c.nextPart(); }, "ALPHA"},
        {"first and next parts walk to the end",
         [](Calls& c) { return seq({c.firstPart(), c.nextPart(), c.nextPart(), c.nextPart()}); },
         "ALPHA|BETA|GAMMA|8004022F Beskrivning:  Den begärda fildelen kunde inte hämtas. Avser del 0."},
        {"count", [](Calls& c) { return c.count(); }, "3"},
        {"count twice, then the first part", [](Calls& c) { return seq({c.count(), c.count(), c.nextPart()}); },
         "3|3|ALPHA"},
        {"GetFilePart(3)", [](Calls& c) { return c.part(3); }, "GAMMA"},
        {"GetFilePart(4) names part 4", [](Calls& c) { return c.part(4); },
         "8004022F Beskrivning:  Den begärda fildelen kunde inte hämtas. Avser del 4."},
        {"GetFilePart(0)", [](Calls& c) { return c.part(0); }, "80040231 Beskrivning:  Argumentet får inte vara 0."},
        {"GetFilePart(-1) walks past the last part", [](Calls& c) { return c.part(-1).substr(0, 8); }, "8004022F"},
        {"GetFilePart leaves the cursor on the part",
         [](Calls& c) { return seq({c.part(2), c.firstRecord(), c.nextPart()}); }, "BETA|X(B=first)|GAMMA"},
        {"first record without a chosen part comes from the first part", [](Calls& c) { return c.firstRecord(); },
         "Open(Account=123)"},
        {"next record without a current record is the first", [](Calls& c) { return c.nextRecord(); },
         "Open(Account=123)"},
        {"records of a part end with 560", [](Calls& c) { return seq({c.part(1), c.firstRecord(), c.nextRecord()}); },
         "ALPHA|Open(Account=123)|80040230 Beskrivning:  Den begärda posten kunde inte hämtas."},
        {"previous right after the first record fails",
         [](Calls& c) { return seq({c.part(2), c.firstRecord(), c.previousRecord().substr(0, 8)}); },
         "BETA|X(B=first)|80040230"},
        {"previous without a current record fails", [](Calls& c) { return c.previousRecord().substr(0, 8); },
         "80040230"},
        {"previous after first and next gives the first, twice",
         [](Calls& c) {
             // GetPreviousRecord gives the record before the current one without moving to it. The
             // current record stays X(A=second), so both calls give X(B=first). Directly after
             // GetFirstRecord nothing comes before, and the call fails.
             return seq({c.part(2), c.firstRecord(), c.nextRecord(), c.previousRecord(), c.previousRecord()});
         },
         "BETA|X(B=first)|X(A=second)|X(B=first)|X(B=first)"},
        {"first record again after walking on",
         [](Calls& c) {
             // GetFirstRecord goes back from the third record to the first, and the step after it
             // gives the second again rather than the fourth.
             return seq({c.part(2), c.firstRecord(), c.nextRecord(), c.nextRecord(), c.firstRecord(), c.nextRecord()});
         },
         "BETA|X(B=first)|X(A=second)|Y(A=y)|X(B=first)|X(A=second)"},
        {"a failing next record leaves the cursor",
         [](Calls& c) {
             // ALPHA has a single record, so the next step fails and the current record is still
             // the first, which is why the previous one fails too. The part is unchanged as well,
             // so the next part is BETA.
             return seq({c.part(1), c.firstRecord(), c.nextRecord().substr(0, 8), c.previousRecord().substr(0, 8),
                         c.nextPart(), c.firstRecord()});
         },
         "ALPHA|Open(Account=123)|80040230|80040230|BETA|X(B=first)"},
        {"field value from the second of two records X", [](Calls& c) { return c.value(2, u"X", u"A"); }, "second"},
        {"a record name that does not occur gives an empty value",
         [](Calls& c) { return "<" + c.value(2, u"Q", u"A") + ">"; }, "<>"},
        {"an empty record name matches only unnamed records", [](Calls& c) { return c.value(2, u"", u"A"); },
         "unnamed"},
        {"record names are matched on records tagged record only",
         [](Calls& c) { return c.allValues(2, u"X", u"A"); }, "[second]"},
        {"part numbers below 1 mean the first part", [](Calls& c) { return c.value(-5, u"Open", u"Account"); }, "123"},
        {"a part number past the last gives nothing",
         [](Calls& c) { return seq({c.value(9, u"X", u"A"), c.allValues(9, u"X", u"A")}); }, "|[]"},
        {"all values keep order and duplicates", [](Calls& c) { return c.allValues(3, u"X", u"A"); }, "[1,2,1]"},
        {"lookups after a walk start from the first record",
         [](Calls& c) { return seq({c.part(3), c.firstRecord(), c.nextRecord(), c.value(3, u"X", u"A")}); },
         "GAMMA|X(A=1,Esc=a & b <c> åäö €)|X(A=2)|1"},
        {"escaped and non-ASCII values come back as written", [](Calls& c) { return c.value(3, u"X", u"Esc"); },
         "a & b <c> åäö €"},
        {"GetFieldsWhere compares the tag name, not N",
         [](Calls& c) { return seq({c.part(2), c.fieldsWhere(u"X", u"A")}); }, "BETA|[]"},
        {"GetFieldsWhere with an empty name takes every record of the current part",
         [](Calls& c) { return seq({c.part(2), c.fieldsWhere(u"", u"A")}); }, "BETA|[second,y,unnamed,tagged other]"},
        {"GetFieldsWhere by tag", [](Calls& c) { return seq({c.part(2), c.fieldsWhere(u"other", u"A")}); },
         "BETA|[tagged other]"},
        {"GetFieldsWhere without a current part reads the first",
         [](Calls& c) { return c.fieldsWhere(u"record", u"Account"); }, "[123]"},
        {"GetFieldsWhere leaves the record cursor at the end",
         [](Calls& c) {
             // GetFieldsWhere walks the same record cursor to the last of the three records.
             // Nothing follows it, and the record before it is the second, X(A=2).
             return seq({c.part(3), c.fieldsWhere(u"", u"A"), c.nextRecord().substr(0, 8), c.previousRecord()});
         },
         "GAMMA|[1,2,1]|80040230|X(A=2)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Init also starts the walk over, so no row depends on where the one before it stopped,
        // although all share one reader.
        ASSERT_EQ(init(kThreeParts), S_OK);
        Calls calls(*m_xml);
        EXPECT_EQ(row.run(calls), row.expected);
    }
}

TEST_F(KadoXmlTest, PartWithoutRecordsAndEmptyDocument)
{
    Calls calls(*m_xml);
    ASSERT_EQ(init(write("empty_part.xml", "<KadoInternalFile><file FileType=\"A\"/><file FileType=\"B\">"
                                           "<record N=\"R\"/></file></KadoInternalFile>")),
              S_OK);
    // A part without records is still a part: only the record step fails, and the next call moves
    // on from A to B.
    EXPECT_EQ(seq({calls.firstPart(), calls.firstRecord().substr(0, 8)}), "A|80040230");
    EXPECT_EQ(seq({calls.nextPart(), calls.firstRecord()}), "B|R()");

    // A new Init replaces the open file without a CloseFile in between. With no parts at all, the
    // count and the list lookup still succeed, with 0 and an empty list, while the steps to a part
    // or a record fail.
    ASSERT_EQ(init(write("empty.xml", "<?xml version=\"1.0\"?>\n<KadoInternalFile/>\n")), S_OK);
    EXPECT_EQ(calls.count(), "0");
    EXPECT_EQ(calls.firstPart().substr(0, 8), "8004022F");
    EXPECT_EQ(calls.firstRecord().substr(0, 8), "80040230");
    EXPECT_EQ(calls.allValues(1, u"R", u"A"), "[]");
}

TEST_F(KadoXmlTest, NoFileOpenFailsWithoutTouchingFiles)
{
    // Never given to Init before the first DeleteFile, so its survival shows that the call removes
    // nothing when no file has been opened.
    const fs::path kept = write("kept.xml", "<KadoInternalFile/>");
    Calls calls(*m_xml);
    const std::string kNotOpen = "80040233 Beskrivning:  Ange först vilken internfil som ska användas.";
    EXPECT_EQ(m_xml->CloseFile(), S_OK);
    EXPECT_EQ(m_xml->DeleteFile(), S_OK);  // no Init: nothing to delete
    EXPECT_EQ(calls.firstPart(), kNotOpen);
    EXPECT_EQ(calls.count(), kNotOpen);
    EXPECT_EQ(calls.nextRecord(), kNotOpen);
    EXPECT_EQ(calls.value(1, u"R", u"A"), kNotOpen);
    EXPECT_EQ(calls.fieldsWhere(u"", u"A"), kNotOpen);
    EXPECT_TRUE(fs::exists(kept));

    // After CloseFile the same, and the file stays.
    ASSERT_EQ(init(kept), S_OK);
    EXPECT_EQ(m_xml->CloseFile(), S_OK);
    EXPECT_EQ(calls.part(1), kNotOpen);
    EXPECT_TRUE(fs::exists(kept));
}

TEST_F(KadoXmlTest, DeleteFileRemovesTheFileOnce)
{
    // DeleteFile really removes the file it was opened on, so the shared input must not be used
    // here.
    const fs::path copy = m_dir / "copy.xml";
    fs::copy_file(kThreeParts, copy);
    Calls calls(*m_xml);
    ASSERT_EQ(init(copy), S_OK);
    EXPECT_EQ(calls.firstPart(), "ALPHA");
    EXPECT_EQ(m_xml->DeleteFile(), S_OK);
    EXPECT_FALSE(fs::exists(copy));
    // Deleting also closes: the reader now answers as if no file had been given.
    EXPECT_EQ(calls.firstPart().substr(0, 8), "80040233");

    // A file made later under the same name is not the one that was opened.
    fs::copy_file(kThreeParts, copy);
    // Succeeds but removes nothing, because the first DeleteFile ended the link to that path.
    EXPECT_EQ(m_xml->DeleteFile(), S_OK);
    EXPECT_TRUE(fs::exists(copy));

    // A folder named by mistake is not removed, even when empty.
    const fs::path folder = m_dir / "folder";
    fs::create_directory(folder);
    // The literal is too large for a signed 32-bit type and is therefore unsigned, so it is cast
    // to the type that init returns. The failed Init leaves no path behind for the DeleteFile that
    // follows.
    EXPECT_EQ(init(folder), static_cast<HRESULT>(0x80040216));
    EXPECT_EQ(m_xml->DeleteFile(), S_OK);
    EXPECT_TRUE(fs::exists(folder));
}

TEST_F(KadoXmlTest, OpeningFailures)
{
    Calls calls(*m_xml);
    const fs::path missing = m_dir / "missing.xml";
    // init runs first as the argument, and failure then picks up the error object it left.
    EXPECT_EQ(calls.failure(init(missing)),
              "80040216 Beskrivning:  '" + missing.string() + "' kunde inte öppnas.");
    EXPECT_EQ(calls.failure(init(m_dir)).substr(0, 8), "80040216");
    // A file that is no XML fails at the first step that reads it.
    ASSERT_EQ(init(write("text.xml", "not xml at all")), S_OK);
    // The expected prefix is 50 characters long, counting its closing space. What follows in the
    // message is left out of the comparison.
    EXPECT_EQ(calls.firstPart().substr(0, 50), "80040218 Beskrivning:  Fel vid parsning av XMLfil ");
}

TEST_F(KadoXmlTest, TruncatedFileFailsOnlyAtTheDamage)
{
    // Enough records that the damage lies many blocks past the start.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KadoInternalFile>\n<file FileType=\"T\">\n";
    for (int i = 0; i < 200; ++i)
        text += "<record N=\"R\"><f N=\"Nr\">" + std::to_string(i) + "</f><f N=\"Pad\">" + std::string(40, 'x') +
                "</f></record>\n";
    const std::string whole = text + "</file>\n</KadoInternalFile>\n";
    // Cut inside record 150.
    const std::size_t cut = whole.find("<f N=\"Nr\">150<") + 8;
    // The cut falls eight characters into the field tag of record 150, inside the quoted value of
    // its N attribute. Records 0 to 149 are whole.
    ASSERT_EQ(init(write("truncated.xml", whole.substr(0, cut))), S_OK);
    Calls calls(*m_xml);
    EXPECT_EQ(calls.firstPart(), "T");
    EXPECT_EQ(calls.firstRecord(), "R(Nr=0,Pad=" + std::string(40, 'x') + ")");
    for (int i = 1; i < 150; ++i) {
        SCOPED_TRACE(i);
        // ASSERT stops at the first wrong record, since each later step depends on the one before
        // it.
        ASSERT_EQ(calls.nextRecord(), "R(Nr=" + std::to_string(i) + ",Pad=" + std::string(40, 'x') + ")");
    }
    const std::string failure = calls.nextRecord();
    const std::string expected = "80040218 Beskrivning:  Fel vid parsning av XMLfil på rad 154:";
    EXPECT_EQ(failure.substr(0, expected.size()), expected);
    // What was read stays reachable; going on fails again at the same place.
    EXPECT_EQ(calls.previousRecord().substr(0, 8), "R(Nr=148");
    EXPECT_EQ(calls.nextRecord().substr(0, 8), "80040218");
    // The lookup starts at the first record and finds its value there, far before the damage. The
    // count has to pass every part and so runs into it.
    EXPECT_EQ(calls.value(1, u"R", u"Nr"), "0");
    EXPECT_EQ(calls.count().substr(0, 8), "80040218");
}

// A part with more values than one list holds: GetAllFieldValues refuses it, GetAllFieldValuesFrom
// hands it out list by list, and a new Init forgets the values read before.
TEST_F(KadoXmlTest, ValuesPastOneListAreReadListByList)
{
    // More than two full lists: a SHORT size ends at 32767, and 2 * 32767 = 65534 is still below
    // 70000.
    constexpr int kValues = 70000;
    std::string xml = "<KadoInternalFile><file FileType=\"BGMAX\">";
    for (int i = 0; i < kValues; ++i) xml += "<record N=\"P\"><f N=\"A\">" + std::to_string(i) + "</f></record>";
    xml += "</file></KadoInternalFile>";
    ASSERT_EQ(init(write("many.xml", xml)), S_OK);
    com::ComPtr<IStringList> all;
    EXPECT_TRUE(FAILED(m_xml->GetAllFieldValues(1, com::Bstr(u"P").get(), com::Bstr(u"A").get(), all.put())));

    std::vector<SHORT> sizes;
    std::string first, last;
    // The start position is a LONG because it passes what a SHORT can hold. It grows by the size
    // of each list, and the loop ends when a start at 70000, just past the last value, succeeds
    // with an empty list.
    for (LONG from = 0;;) {
        com::ComPtr<IStringList> page;
        ASSERT_EQ(m_xml->GetAllFieldValuesFrom(1, com::Bstr(u"P").get(), com::Bstr(u"A").get(), from, page.put()), S_OK);
        SHORT size = 0;
        page->Size(&size);
        sizes.push_back(size);
        if (size == 0) break;
        com::Bstr v;
        page->Get(0, v.put());
        if (from == 0) first = utf8(v.view());
        // The subtraction is done in int, hence the cast back. For the last list with values, of
        // size 4466, this reads position 4465.
        page->Get(SHORT(size - 1), v.put());
        last = utf8(v.view());
        from += size;
    }
    // The third list holds the rest, 70000 - 65534 = 4466. The final 0 is there because the size
    // is stored before the loop stops on it.
    EXPECT_EQ(sizes, (std::vector<SHORT>{32767, 32767, 4466, 0}));
    EXPECT_EQ(first + ".." + last, "0..69999");

    // The first field of a name counts, as for GetAllFieldValues; other fields and records come from the
    // same walk.
    ASSERT_EQ(init(write("few.xml", "<KadoInternalFile><file><record N=\"P\"><f N=\"A\">x</f><f N=\"B\">y</f>"
                                    "<f N=\"A\">z</f></record><record N=\"Q\"><f N=\"A\">q</f></record></file>"
                                    "</KadoInternalFile>")),
              S_OK);
    // Field A gives x and not z, since only the first A of a record counts, and q is absent
    // because it belongs to record Q. A field name that doesn't occur is a success without values.
    for (const auto& [field, expected] : {std::pair{u"A", "x"}, std::pair{u"B", "y"}, std::pair{u"C", ""}}) {
        com::ComPtr<IStringList> page;
        ASSERT_EQ(m_xml->GetAllFieldValuesFrom(1, com::Bstr(u"P").get(), com::Bstr(field).get(), 0, page.put()), S_OK);
        EXPECT_EQ(joined(*page), expected);
    }
    com::ComPtr<IStringList> other;
    ASSERT_EQ(m_xml->GetAllFieldValuesFrom(1, com::Bstr(u"Q").get(), com::Bstr(u"A").get(), 0, other.put()), S_OK);
    EXPECT_EQ(joined(*other), "q");
}

}  // namespace
}  // namespace kado
