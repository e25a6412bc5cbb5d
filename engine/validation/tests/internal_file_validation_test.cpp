// Re-validation of an existing internal file: the marked copy, parts by their own rule books,
// the result, and the failures (which leave the output path as it was).
#include "engine/validation/internal_file_validation.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/com/class_registration.h"
#include "engine/conversion/kado_main.h"
#include "engine/messages/kado_exception.h"
#include "engine/messages/messages.h"
#include "engine/rulebook/xml_reader.h"
#include "engine/script/record_scripts_factory.h"
#include "engine/validation/record_validator.h"
#include "tests/support/samples_dir.h"
#include "platform/com/activation.h"
#include "platform/text/utf.h"

namespace kado {
namespace {

namespace fs = std::filesystem;

const fs::path kFields = fs::path(LUMORA_SOURCE_DIR) / "engine/validation/tests/data/fields";
const std::string kFieldsIndex = (kFields / "KadoIndexFile.xml").string();
const std::string kDeliveredIndex =
    std::string(LUMORA_SOURCE_DIR) + "/data/rulebooks/KadoIndexFile.xml";

constexpr const char* kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KadoInternalFile>";
constexpr const char* kTail = "</KadoInternalFile>";

// A file that cannot be opened reads as an empty text instead of failing, so a match with a
// non-empty expectation also proves that the file exists.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class InternalFileValidationTest : public ::testing::Test {
protected:
    void SetUp() override {
        setInterfaceLanguage(Language::Swedish);
        m_dir =
            fs::temp_directory_path() / ("internal_file_validation_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        fs::remove_all(m_dir);
        resetInterfaceLanguage();
    }

    fs::path path(const std::string& name) const { return m_dir / name; }

    std::string write(const std::string& name, const std::string& content) const {
        std::ofstream(path(name), std::ios::binary) << content;
        return path(name).string();
    }

    // Converts with the script handler and, when `validate`, the field checks on.
    static bool convert(const std::string& input, const fs::path& output,
                        const std::u16string& type, const std::string& index, bool validate) {
        // A new KadoMain for each conversion, so the result covers this run alone. The validator
        // is set in either case; the flag passed to MakeInternalFile decides whether the fields
        // are checked.
        KadoMain main;
        main.setScriptsFactory(scriptHandlerFactory());
        main.setRecordValidator(&fieldChecks());
        main.MakeInternalFile(input, output.string(), {type}, index, validate);
        return main.allRecordsValid();
    }

    // Order matters: members are built from the top and destroyed from the bottom, so COM is
    // initialised before the classes are registered and is released after them.
    com::ScopedCoInit m_coInit;
    InProcessClasses m_classes;
    fs::path m_dir;
};

TEST_F(InternalFileValidationTest, TheCopyIsByteIdenticalToAValidatingConversion) {
    const std::string samples = lumora::test::samplesDir() + "/BGMAX/";
    struct Row {
        std::string input;
        std::u16string type;
        std::string index;
        bool result;  // whether every record passed
    };
    // A vector because it may be cut to its first entry: the fixture row needs no sample files and
    // must stay at the front.
    std::vector<Row> rows = {
        {(kFields / "input.txt").string(), u"FIELDS", kFieldsIndex, false},
        {samples + "bgmax_minimal.txt", u"BGMAX", kDeliveredIndex, true},
        {samples + "bgmax_official_example_1.txt", u"BGMAX", kDeliveredIndex, true},
        {samples + "bgmax_official_example_3_with_eur.txt", u"BGMAX", kDeliveredIndex, true},
        {samples + "bgmax_bgmaxfil4_broken.txt", u"BGMAX", kDeliveredIndex, false},
        {samples + "bgmax_handmade_multipayment_utf8.txt", u"BGMAX", kDeliveredIndex, true},
    };
    // Without the sample files the rule book's own fixture still runs.
    if (!lumora::test::haveSamples()) rows.resize(1);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        // The plain copy is the input of the check below. The conversion reports true even for the
        // rows with faults, as no field is checked.
        EXPECT_TRUE(convert(row.input, path("plain.xml"), row.type, row.index, false));
        EXPECT_EQ(convert(row.input, path("validated.xml"), row.type, row.index, true), row.result);
        const std::string validated = readFile(path("validated.xml"));

        EXPECT_EQ(
            ValidateInternalFile(path("plain.xml").string(), path("copy.xml").string(), row.index),
            row.result);
        // Byte equality ties the two ways together: the marks, their place among the attributes
        // and the fields removed must come out the same whether the check runs during the
        // conversion or on the finished file.
        EXPECT_EQ(readFile(path("copy.xml")), validated);

        // Checking a checked file again changes nothing.
        EXPECT_EQ(ValidateInternalFile(path("validated.xml").string(), path("again.xml").string(),
                                       row.index),
                  row.result);
        EXPECT_EQ(readFile(path("again.xml")), validated);
    }
}

// Pins the marks themselves: every kind of check, formats before them, a check that deletes a
// field, numbered repeats, escaping, and script state carried from record to record.
TEST_F(InternalFileValidationTest, AValidatingConversionMarksTheFaultyFields) {
    // False because scripts rejected fields: XREF1, X12345 and the count 000002. The other marks,
    // such as a text over its maximum or a value outside its list, would leave the result true.
    EXPECT_FALSE(convert((kFields / "input.txt").string(), path("validated.xml"), u"FIELDS",
                         kFieldsIndex, true));
    const std::string part = "<file FileType=\"FIELDS\">";
    // How the marks come about: TOOLONGREF has 10 characters against a maximum of 6. Three
    // alternatives have 2, 1 and 0 following, which gives ", ", " eller " and ".", so "SEK, EUR
    // eller USD." A blank Kind is skipped by the alternatives check and gets no mark, while a
    // blank Currency is marked as obligatory. The first part has three payments and 000003 passes;
    // the second has one and 000002 is marked. ErrorMsg comes first because attributes are ordered
    // by name.
    EXPECT_EQ(
        readFile(path("validated.xml")),
        std::string(kHead) + part +
            "<record Line=\"1\" N=\"Opening\"><f N=\"Account\" OID=\"Account\">12345678</f>"
            "<f N=\"Currency\" OID=\"Currency\">SEK</f><f N=\"Kind\" OID=\"Kind\">A</f></record>"
            "<record Line=\"2\" N=\"Payment\"><f N=\"Ref\" OID=\"Ref\">111111</f>"
            "<f N=\"Belopp\" OID=\"Amount\">100</f><f N=\"Note\" OID=\"Note\">Tack &amp; "
            "&lt;hej&gt;</f>"
            "<f ErrorMsg=\"Referensen får inte börja med X\" Index=\"1\" N=\"ExtraRef\" "
            "OID=\"ExtraRef\">XREF1</f>"
            "<f ErrorMsg=\"Maximalt antal tecken är 6.\" Index=\"2\" N=\"ExtraRef\" "
            "OID=\"ExtraRef\">TOOLONGREF</f></record>"
            "<record Line=\"5\" N=\"Payment\"><f N=\"Ref\" OID=\"Ref\">222222</f><f N=\"Belopp\" "
            "OID=\"Amount\">250</f></record>"
            "<record Line=\"6\" N=\"Payment\"><f N=\"Ref\" OID=\"Ref\">333333</f><f N=\"Belopp\" "
            "OID=\"Amount\">75</f></record>"
            "<record Line=\"7\" N=\"Closing\"><f N=\"Count\" OID=\"Count\">000003</f></record></file>" +
            part +
            "<record Line=\"8\" N=\"Opening\"><f N=\"Account\" OID=\"Account\">ABC     </f>"
            "<f ErrorMsg=\"Ända tillåtna alternativen är SEK, EUR eller USD.\" N=\"Currency\" "
            "OID=\"Currency\">NOK</f>"
            "<f ErrorMsg=\"Ända tillåtna alternativen är A eller B.\" N=\"Kind\" "
            "OID=\"Kind\">C</f></record>"
            "<record Line=\"9\" N=\"Payment\"><f ErrorMsg=\"Referensen får inte börja med X\" N=\"Ref\" "
            "OID=\"Ref\">X12345</f>"
            "<f N=\"Belopp\" OID=\"Amount\">10</f><f N=\"Note\" OID=\"Note\">kort</f></record>"
            "<record Line=\"10\" N=\"Closing\"><f ErrorMsg=\"Filen har 1 betalningar.\" N=\"Count\" "
            "OID=\"Count\">000002</f></record></file>" +
            part +
            "<record Line=\"11\" N=\"Opening\"><f ErrorMsg=\"Här saknas obligatorisk information.\" "
            "N=\"Account\" OID=\"Account\">        </f>"
            "<f ErrorMsg=\"Här saknas obligatorisk information.\" N=\"Currency\" OID=\"Currency\"> "
            "  </f>"
            "<f N=\"Kind\" OID=\"Kind\"> </f></record>"
            "<record Line=\"12\" N=\"Closing\"><f N=\"Count\" OID=\"Count\">000000</f></record></file>" +
            kTail);
}

TEST_F(InternalFileValidationTest, EachPartIsCheckedWithItsOwnRuleBookAndEmptyPartsAreLeftOut) {
    // The old mark "gammalt" appears twice to show both outcomes: FIELDS has a validation for Ref,
    // so its mark is cleared before the checks, while PLAIN has none for Text and leaves the mark
    // alone. Blanks and line breaks between the elements are there to be dropped, as are the two
    // parts without records.
    const std::string input =
        write("in.xml",
              std::string(kHead) +
                  "<file FileType=\"FIELDS\"><record N=\"Opening\"><f N=\"Kind\" OID=\"Kind\">Z</f>"
                  "<f N=\"Ref\" OID=\"Ref\" ErrorMsg=\"gammalt\">R1</f></record></file>\n"
                  "<file FileType=\"PLAIN\"></file>\n"
                  "<file FileType=\"PLAIN\">\n  <record N=\"R\"><f ErrorMsg=\"gammalt\" N=\"Text\" "
                  "OID=\"Text\">x</f></record>\n"
                  "  <record N=\"R\"></record>\n</file>"
                  "<file FileType=\"FIELDS\"></file>" +
                  kTail);
    // True although Kind gets a mark: only a script that rejects a field makes the result false,
    // and Z fails the list of alternatives.
    EXPECT_TRUE(ValidateInternalFile(input, path("out.xml").string(), kFieldsIndex));
    EXPECT_EQ(
        readFile(path("out.xml")),
        std::string(kHead) +
            "<file FileType=\"FIELDS\"><record N=\"Opening\">"
            "<f ErrorMsg=\"Ända tillåtna alternativen är A eller B.\" N=\"Kind\" OID=\"Kind\">Z</f>"
            "<f N=\"Ref\" OID=\"Ref\">R1</f></record></file>"
            "<file FileType=\"PLAIN\"><record N=\"R\"><f ErrorMsg=\"gammalt\" N=\"Text\" "
            "OID=\"Text\">x</f></record>"
            "<record N=\"R\"></record></file>" +
            kTail);
}

TEST_F(InternalFileValidationTest, FailuresLeaveTheOutputPathAsItWas) {
    // A valid part put before the fault in four of the rows, so that the copy has begun when the
    // failure comes.
    const std::string plainPart =
        "<file FileType=\"PLAIN\"><record N=\"R\"><f N=\"Text\" OID=\"Text\">x</f></record></file>";
    const struct {
        const char* name;
        std::string content;  // the internal file checked
        int code;
    } rows[] = {
        {"file type not in the index",
         std::string(kHead) + plainPart + "<file FileType=\"NOSUCH\"></file>" + kTail,
         msg::kNoRuleFileForType},
        {"file part without a file type", std::string(kHead) + plainPart + "<file></file>" + kTail,
         msg::kNoRuleFileForType},
        {"a check statement that fails",
         std::string(kHead) + plainPart +
             "<file FileType=\"BROKEN\"><record N=\"R\"><f N=\"Text\" "
             "OID=\"Text\">x</f></record></file>" +
             kTail,
         msg::kScriptFunctionError},
        {"broken XML", std::string(kHead) + plainPart + "<file FileType=\"PLAIN\"><record>",
         msg::kXmlParse},
        {"not an internal file", "<?xml version=\"1.0\"?><Other><file FileType=\"PLAIN\"/></Other>",
         msg::kMissingTag},
        {"a record outside a file part",
         std::string(kHead) + "<record N=\"R\"><f N=\"Text\" OID=\"Text\">x</f></record>" + kTail, msg::kMissingTag},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string input = write("in.xml", row.content);
        const fs::path out = path("out.xml");
        // The content an earlier run would have left; the check after the failure expects it
        // untouched.
        write("out.xml", "earlier");
        try {
            ValidateInternalFile(input, out.string(), kFieldsIndex);
            ADD_FAILURE() << "no failure";
        } catch (const KadoException& e) {
            EXPECT_EQ(e.code(), row.code) << e.what();
        }
        // The copy made so far is dropped; the file that was there stays, and nothing else.
        EXPECT_EQ(readFile(out), "earlier");
        // Two entries, in.xml and out.xml. A temporary file left over from the broken-off copy
        // would make three. The default iterator is the end.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 2);
        fs::remove(out);
    }
}

TEST_F(InternalFileValidationTest, NothingIsWrittenWhenTheCallCannotStart) {
    const std::string input =
        write("in.xml", std::string(kHead) + "<file FileType=\"PLAIN\"></file>" + kTail);
    // Kept for comparison because two rows aim the output at the input, and opening that for
    // writing would empty it before it is read.
    const std::string before = readFile(input);
    // Joining paths does not remove the "." in the second row, so the two spellings name one file
    // but differ as text, and comparing the texts would not find them equal.
    const struct {
        const char* name;
        std::string in;
        std::string out;
        std::string index;
        int code;
    } rows[] = {
        {"the copy over its own input", input, input, kFieldsIndex, msg::kOutputFileOpen},
        {"the same file by another path", input, (m_dir / "." / "in.xml").string(), kFieldsIndex,
         msg::kOutputFileOpen},
        {"input missing", path("missing.xml").string(), path("out.xml").string(), kFieldsIndex,
         msg::kFileOpen},
        {"index file missing", input, path("out.xml").string(), path("none.xml").string(),
         msg::kFileOpen},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            ValidateInternalFile(row.in, row.out, row.index);
            ADD_FAILURE() << "no failure";
        } catch (const KadoException& e) {
            EXPECT_EQ(e.code(), row.code) << e.what();
        }
        EXPECT_EQ(readFile(input), before);
        EXPECT_FALSE(fs::exists(path("out.xml")));
    }
}

// Peak resident memory of the process so far, in kilobytes.
long peakKilobytes() {
    // ru_maxrss never falls, so the difference of two readings is the growth beyond the highest
    // use before the first, including that of earlier tests in the same process. Memory freed in
    // between does not lower it.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(InternalFileValidationTest, ALargeFileIsCopiedWithoutHoldingItInMemory) {
    // About 10 MB of records; held as a tree they take about 80 MB.
    constexpr int kRecords = 60000;
    {
        std::ofstream out(path("large.xml"), std::ios::binary);
        out << kHead << "<file FileType=\"PLAIN\">";
        // A record with 130 text characters is built once and written again and again; the test
        // itself must hold little, since its own memory would raise the first reading and hide
        // growth.
        const std::string record = "<record N=\"R\"><f N=\"Text\" OID=\"Text\">" +
                                   std::string(100, 'x') + "</f><f N=\"More\" OID=\"More\">" +
                                   std::string(30, 'y') + "</f></record>";
        for (int i = 0; i < kRecords; ++i) out << record;
        out << "</file>" << kTail;
    }
    const long before = peakKilobytes();
    EXPECT_TRUE(
        ValidateInternalFile(path("large.xml").string(), path("copy.xml").string(), kFieldsIndex));
    // 16 * 1024 kilobytes are 16 MB, a fifth of what the tree of all records would take. The
    // reading must come right after the call: loading either file into a string first would count
    // as well.
    EXPECT_LT(peakKilobytes() - before, 16 * 1024);
    // With no marks, no removed fields and no blanks to drop, the copy has exactly the input's
    // length, so comparing sizes catches a lost record without loading either file.
    EXPECT_EQ(fs::file_size(path("copy.xml")), fs::file_size(path("large.xml")));
}

}  // namespace
}  // namespace kado
