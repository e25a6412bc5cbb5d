/*
 * Checks the report text that ValidationReport builds from the fields an internal file marks with
 * ErrorMsg, first by direct call and then through the COM component. A test writes an internal
 * file into a scratch folder, runs the report against the rule index in kServicesIndex and
 * compares the complete UTF-8 string. The expected texts are Swedish, so the fixture switches the
 * interface language for the length of a test. The component tests build on the same fixture and
 * add a handler object, which has to be given an internal file before it can report. Failures are
 * compared by message code, or by HRESULT and error description.
 */
#include "engine/com/validation_report.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "engine/com/class_registration.h"
#include "engine/com/internal_file_handler.h"
#include "engine/com/server_classes.h"
#include "engine/com/tests/services_test_support.h"
#include "engine/messages/kado_exception.h"
#include "engine/messages/messages.h"
#include "platform/com/activation.h"

namespace kado {
namespace {

using testing::kServicesIndex;
using testing::ScratchFolder;
using testing::utf8;

// An internal file of two REPORT parts holding `first` and `second` (record elements).
std::string internalFile(const std::string& first, const std::string& second = {})
{
    // Both arguments go in unescaped, so they must already be well-formed XML. With `second` left
    // out the file still has two parts, the latter empty.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KadoInternalFile>\n  <file FileType=\"REPORT\">" + first +
           "</file>\n  <file FileType=\"REPORT\">" + second + "</file>\n</KadoInternalFile>\n";
}

// The cast makes a negative HRESULT print as its eight hex digits: E_FAIL gives "80004005".
std::string hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(hr));
    return text;
}

class ValidationReportTest : public ::testing::Test {
protected:
    void SetUp() override { setInterfaceLanguage(Language::Swedish); }
    // Undone after the test so that later tests do not inherit Swedish.
    void TearDown() override { resetInterfaceLanguage(); }

    // The file name is the same on every call, so a table row replaces the file of the row before
    // it.
    std::string report(const std::string& first, const std::string& second = {})
    {
        const auto file = m_scratch.write("internal.xml", internalFile(first, second));
        return utf8(ValidationReport(file.string(), u"REPORT", kServicesIndex.string()));
    }

    ScratchFolder m_scratch;
};

TEST_F(ValidationReportTest, EntriesFollowTheMarksOfTheFirstFilePart)
{
    struct Row {
        const char* name;
        std::string first;   // records of the first file part
        std::string second;  // records of the second
        std::string expected;
    };
    // Shows the order of an entry: the ErrorMsg text, the value in doubled quotes, the record
    // unit, the field's N and the positions, ending in `";;`.
    const std::string marked = R"(<record N="P"><f ErrorMsg="Fel belopp" N="Belopp" OID="Amount">12x</f></record>)";
    // Postnamn and Position follow the field's OID, not the record's N: OID "A" inside record "C"
    // still gives Payment and 3-4, while OID "Nowhere" inside "P" gives neither. Only a fully
    // identical entry is dropped: in the row with four records the second 12x disappears, but 13x
    // in the same field stays, which leaves three entries.
    const Row rows[] = {
        {"no marks", R"(<record N="P"><f N="A" OID="A">12</f></record>)", "", ""},
        {"empty ErrorMsg counts as none", R"(<record N="P"><f ErrorMsg="" N="A" OID="A">12</f></record>)", "", ""},
        {"start and end position", marked, "",
         R"("Fel belopp Värde:""12x"" Postnamn: Payment. Fältnamn: Belopp Position 5-9.";;)"},
        {"start position only", R"(<record N="P"><f ErrorMsg="Fel" N="Ref" OID="Ref">R</f></record>)", "",
         R"("Fel Värde:""R"" Postnamn: Payment. Fältnamn: Ref Position 5.";;)"},
        {"no start position, record unit is the enclosing unit",
         R"(<record N="C"><f ErrorMsg="Kort" N="Note" OID="Note">x</f></record>)", "",
         R"("Kort Värde:""x"" Postnamn: Tail. Fältnamn: Note";;)"},
        {"empty value has no value piece", R"(<record N="P"><f ErrorMsg="Saknas" N="B" OID="B"></f></record>)", "",
         R"("Saknas Postnamn: Payment. Fältnamn: B Position 5-14.";;)"},
        {"no N is Okänd; the unit is found wherever the record stands",
         R"(<record N="C"><f ErrorMsg="Fel" OID="A">1</f></record>)", "",
         R"("Fel Värde:""1"" Postnamn: Payment. Fältnamn: Okänd Position 3-4.";;)"},
        {"an OID the rule book lacks leaves out record unit and positions",
         R"(<record N="P"><f ErrorMsg="Fel" N="X" OID="Nowhere">v</f></record>)", "",
         R"("Fel Värde:""v"". Fältnamn: X";;)"},
        {"value inserted unchanged", R"(<record N="P"><f ErrorMsg="Fel" N="A" OID="A">a"b</f></record>)", "",
         R"("Fel Värde:""a"b"" Postnamn: Payment. Fältnamn: A Position 3-4.";;)"},
        {"identical entries once, first place kept",
         marked + R"(<record N="P"><f ErrorMsg="Fel" N="A" OID="A">1</f></record>)" + marked +
             R"(<record N="P"><f ErrorMsg="Fel belopp" N="Belopp" OID="Amount">13x</f></record>)",
         "",
         R"("Fel belopp Värde:""12x"" Postnamn: Payment. Fältnamn: Belopp Position 5-9.";;)"
         R"("Fel Värde:""1"" Postnamn: Payment. Fältnamn: A Position 3-4.";;)"
         R"("Fel belopp Värde:""13x"" Postnamn: Payment. Fältnamn: Belopp Position 5-9.";;)"},
        {"fields in document order within a record",
         R"(<record N="P"><f ErrorMsg="Två" N="B" OID="B">b</f><f N="A" OID="A">ok</f><f ErrorMsg="Ett" N="A" OID="A">a</f></record>)",
         "",
         R"("Två Värde:""b"" Postnamn: Payment. Fältnamn: B Position 5-14.";;)"
         R"("Ett Värde:""a"" Postnamn: Payment. Fältnamn: A Position 3-4.";;)"},
        {"later file parts are not reported", R"(<record N="P"><f N="A" OID="A">12</f></record>)", marked, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(report(row.first, row.second), row.expected);
    }
}

TEST_F(ValidationReportTest, ManyMarkedRecordsAreAllReported)
{
    // More records than one reading block holds: each is handed out and dropped as it completes.
    std::string records;
    std::string expected;
    // A record takes 60 bytes plus its digits, 126890 bytes in total. The values differ on
    // purpose: equal ones would collapse into a single entry and hide a lost record.
    for (int i = 0; i < 2000; ++i) {
        const std::string value = std::to_string(i);
        records += R"(<record N="P"><f ErrorMsg="Fel" N="A" OID="A">)" + value + "</f></record>\n";
        expected += R"("Fel Värde:"")" + value + R"("" Postnamn: Payment. Fältnamn: A Position 3-4.";;)";
    }
    EXPECT_EQ(report(records), expected);
}

TEST_F(ValidationReportTest, FailuresAreNumberedMessages)
{
    // Well formed but without records, so the unknown file type is the only thing that can fail in
    // its row.
    const auto good = m_scratch.write("good.xml", internalFile(""));
    // The input ends inside an open record, which makes it a parse error rather than an empty
    // report.
    const auto broken = m_scratch.write("broken.xml", "<KadoInternalFile><file FileType=\"REPORT\"><record>");
    struct Row {
        const char* name;
        std::string file;
        std::u16string type;
        int code;
    };
    const Row rows[] = {
        {"file type not in the index folder", good.string(), u"UNKNOWN", msg::kNoRuleFileForType},
        {"internal file missing", (m_scratch.path() / "missing.xml").string(), u"REPORT", msg::kFileOpen},
        {"internal file cut short", broken.string(), u"REPORT", msg::kXmlParse},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            ValidationReport(row.file, row.type, kServicesIndex.string());
            // Reached only when the call above returns without throwing.
            ADD_FAILURE() << "no failure";
        } catch (const KadoException& e) {
            EXPECT_EQ(e.code(), row.code) << e.what();
        }
    }
}

// ---- the component -----------------------------------------------------------------------------

class InternalFileHandlerTest : public ValidationReportTest {
protected:
    // The base SetUp must run too, or the expected Swedish texts would not match. The class
    // registration is checked first because CoCreateInstance depends on it.
    void SetUp() override
    {
        ValidationReportTest::SetUp();
        ASSERT_EQ(m_classes.result(), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_InternalFileHandler, nullptr, CLSCTX_INPROC_SERVER, IID_IInternalFileHandler,
                                   reinterpret_cast<void**>(m_handler.put())),
                  S_OK);
    }

    // The result code, and the report or the error object's description.
    std::string call(const std::u16string& type)
    {
        com::Bstr text;
        const HRESULT hr = m_handler->GetValidationReport(com::Bstr(type).get(), text.put());
        if (SUCCEEDED(hr)) return hex(hr) + " " + utf8(text.view());
        com::ErrorDetails error;
        com::takeError(error);
        return hex(hr) + " " + utf8(error.description);
    }

    // Declaration order matters: members are destroyed in reverse, so the handler is released
    // before the class registration goes, and COM initialization ends last.
    com::ScopedCoInit m_coInit;
    InProcessClasses m_classes{serviceClassEntries()};
    com::ComPtr<IInternalFileHandler> m_handler;
};

TEST_F(InternalFileHandlerTest, ReportsOnlyOnceAnInternalFileIsSet)
{
    // Neither file has been set at this point, and the call fails with a message instead of
    // returning an empty report.
    EXPECT_EQ(call(u"REPORT"), "80040233 Ange först vilken internfil som ska användas.");

    const auto file = m_scratch.write(
        "internal.xml", internalFile(R"(<record N="P"><f ErrorMsg="Fel" N="A" OID="A">1</f></record>)"));
    ASSERT_EQ(m_handler->SetIndexFile(testing::bstr(kServicesIndex).get()), S_OK);
    ASSERT_EQ(m_handler->SetInternelFile(testing::bstr(file).get()), S_OK);
    const std::string expected = R"(00000000 "Fel Värde:""1"" Postnamn: Payment. Fältnamn: A Position 3-4.";;)";
    EXPECT_EQ(call(u"REPORT"), expected);
    // The handler must start again at the first record; carrying on from where the first call
    // stopped would give an empty text.
    EXPECT_EQ(call(u"REPORT"), expected) << "a second report covers the same records";

    // The internal file is still set, so this failure comes from the type alone. The description
    // is the whole formatted message, with its function line and final line break.
    EXPECT_EQ(call(u"UNKNOWN"),
              "80040227 Beskrivning:  Ingen korrekt regelbok för filtyp UNKNOWN.\nFunktion:  IndexHandler::GetRuleFile()\n");
}

// The setters themselves fail on a missing file, so the caller learns of it before asking for a
// report. errorResultFor gives the HRESULT that belongs to the message code.
TEST_F(InternalFileHandlerTest, SettersReportFilesThatCannotBeRead)
{
    const auto missing = m_scratch.path() / "missing.xml";
    EXPECT_EQ(hex(m_handler->SetInternelFile(testing::bstr(missing).get())), hex(errorResultFor(msg::kFileOpen)));
    EXPECT_EQ(hex(m_handler->SetIndexFile(testing::bstr(missing).get())), hex(errorResultFor(msg::kFileOpen)));
}

}  // namespace
}  // namespace kado
