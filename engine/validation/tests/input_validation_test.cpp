// The structure check: lines against the layout root's sequence, rule books tried in order per
// stretch of lines, the error values, and the failures before the file is read.
#include "engine/validation/input_validation.h"

#include <gtest/gtest.h>

#include "tests/support/samples_dir.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/messages/kado_exception.h"
#include "engine/messages/messages.h"
#include "engine/rulebook/layout_node.h"
#include "engine/rulebook/regel_bok.h"
#include "engine/validation/parser.h"
#include "platform/text/utf.h"

namespace kado {
namespace {

namespace fs = std::filesystem;
using lumora::text::fromUtf8;
using lumora::text::toUtf8;

const std::string kIndex =
    std::string(LUMORA_SOURCE_DIR) + "/engine/validation/tests/data/structure/KadoIndexFile.xml";

std::string repeat(const std::string& line, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += line;
    return out;
}

class InputValidationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected open failure is an English text, so the language is fixed here and put back
        // in TearDown. The start record message is a constant and does not depend on it.
        setInterfaceLanguage(Language::English);
        // The process id keeps test processes running side by side out of each other's folder;
        // tests within one process share the name, so TearDown must remove it.
        m_dir = fs::temp_directory_path() / ("input_validation_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        fs::remove_all(m_dir);
        resetInterfaceLanguage();
    }

    // Each call writes the same input.txt, so a path returned earlier then leads to the newer
    // content. Write, check, and only then write again.
    std::string write(const std::string& content) {
        const fs::path path = m_dir / "input.txt";
        // The temporary stream closes at the end of this statement, so the content has reached the
        // file before the path is handed out; binary mode keeps CR LF, 0x1A and the byte-order
        // mark as given.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    fs::path m_dir;
};

// A complete HEAD stretch: opening line, payments, closing line.
const std::string kOpen = "0112345678\n";
const std::string kPay = "2000000100\n";
const std::string kClose = "70000001\n";

TEST_F(InputValidationTest, LinesFollowTheSequenceOfOneOfTheRuleBooks) {
    const std::string longPayment = "20" + std::string(300, '0') + "\n";
    const std::string farLine = std::string(249, ' ') + "FAR\n";
    const struct {
        const char* name;
        std::vector<std::u16string> types;
        std::string content;
        bool result;
        int lineNumber;    // errorLinenr
        // Empty both for an accepted file and for one cut short, where the line that failed does
        // not exist; lineNumber tells the two apart.
        std::string line;  // errorLine
    } rows[] = {
        {"complete", {u"HEAD"}, kOpen + kPay + kPay + kClose, true, 0, ""},
        {"CR LF line ends", {u"HEAD"}, "0112345678\r\n2000000100\r\n70000001\r\n", true, 0, ""},
        {"last line without line end", {u"HEAD"}, kOpen + "70000001", true, 0, ""},
        {"trailing blank lines", {u"HEAD"}, kOpen + kClose + "\n  \n\n", true, 0, ""},
        {"byte-order mark", {u"HEAD"}, "\xEF\xBB\xBF" + kOpen + kClose, true, 0, ""},
        {"0x1A ends the text", {u"HEAD"}, kOpen + kClose + "\x1A" + "garbage\n", true, 0, ""},
        {"two stretches of one type",
         {u"HEAD"},
         kOpen + kClose + kOpen + kPay + kClose,
         true,
         0,
         ""},
        {"only the first condition decides", {u"HEAD"}, kOpen + "70Y\n", true, 0, ""},
        {"a condition far into a long line", {u"HEAD"}, kOpen + farLine + kClose, true, 0, ""},
        {"first type lines 1-10, second type from line 11",
         {u"HEAD", u"TAIL"},
         kOpen + repeat(kPay, 9) + "30note one\n30note two\n",
         true,
         0,
         ""},
        {"both types reject line 11",
         {u"HEAD", u"TAIL"},
         kOpen + repeat(kPay, 9) + "99 not a record",
         false,
         1,
         "99 not a record"},
        {"one type rejects line 11",
         {u"HEAD"},
         kOpen + repeat(kPay, 9) + "99 x\n",
         false,
         11,
         "99 x"},
        {"counted within the failing pass",
         {u"HEAD"},
         kOpen + kClose + kOpen + kPay + "99\n",
         false,
         3,
         "99"},
        {"first line not a start record", {u"HEAD"}, kPay + kClose, false, 1, "2000000100"},
        {"a long line is checked whole", {u"HEAD"}, kOpen + longPayment + "99\n", false, 3, "99"},
        {"a long line that is no record",
         {u"HEAD"},
         kOpen + "99" + std::string(300, 'x') + "\n",
         false,
         2,
         "99" + std::string(300, 'x')},
        {"line shorter than the condition's start",
         {u"HEAD"},
         kOpen + "F\n" + kClose,
         false,
         2,
         "F"},
        {"a unit without conditions is never accepted",
         {u"HEAD"},
         kOpen + "Bare\n",
         false,
         2,
         "Bare"},
        {"cut short before the closing line", {u"HEAD"}, kOpen + kPay, false, 3, ""},
        {"cut short, another type to try", {u"HEAD", u"TAIL"}, kOpen + kPay, false, 3, ""},
        {"a type that accepts nothing gives way to the next",
         {u"TAIL", u"HEAD"},
         kOpen + kClose + "30note\n",
         true,
         0,
         ""},
        {"a type that accepts nothing at the start", {u"TAIL"}, "99\n", false, 1, "99"},
        {"a type that accepts nothing after a stretch",
         {u"TAIL"},
         "30a\n30b\n99\n",
         false,
         1,
         "99"},
        {"a first state without transitions", {u"NOTHING"}, kOpen, false, 1, "0112345678"},
        {"no sequence: any order, may end anywhere", {u"FREE"}, kPay + kOpen + kPay, true, 0, ""},
        {"no sequence, a foreign line", {u"FREE"}, kOpen + "99\n", false, 1, "99"},
        {"empty file", {u"HEAD"}, "", false, 1, ""},
        {"only line ends", {u"HEAD"}, "\n\n", false, 1, ""},
        {"bytes above 127 as characters",
         {u"HEAD"},
         kOpen + "9\xE5\xE4\xF6\n",
         false,
         2,
         "9\xC3\xA5\xC3\xA4\xC3\xB6"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        InputValidation check;
        EXPECT_EQ(check.ValidateInput(write(row.content), row.types, kIndex), row.result);
        EXPECT_EQ(check.errorLinenr(), row.lineNumber);
        // errorLine holds one character per input byte, and toUtf8 then encodes it: byte 0xE5
        // becomes U+00E5 and is expected as the two bytes 0xC3 0xA5.
        EXPECT_EQ(toUtf8(check.errorLine()), row.line);
        EXPECT_EQ(check.errorMessage(), row.result ? u"" : u"Ogiltig startpost hittad");
    }
}

// Files far larger than the read buffer, with CR LF pairs split at every possible place and
// lines longer than the buffer, give the results the text would give read whole.
TEST_F(InputValidationTest, LargeFilesAreReadInPiecesWithTheSameResults) {
    std::string payments;
    for (int i = 0; i < 20000; ++i) payments += "20" + std::string(i % 13, 'x') + "\r\n";
    const std::string open = "0112345678\r\n";
    const std::string longNote = "30" + std::string(100000, 'n') + "\r\n";
    // Positions count text after CR LF has become LF, so expected offsets are measured on the
    // folded text: the opening line is 12 bytes in the file but 11 here. A CR without an LF after
    // it stays.
    const auto textOf = [](const std::string& raw) {
        std::string text;
        for (std::size_t i = 0; i < raw.size(); ++i)
            if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) text += raw[i];
        return text;
    };
    const struct {
        const char* name;
        std::vector<std::u16string> types;
        std::string content;
        bool result;
        // In the third row TAIL accepts the long note and ends its stretch before "99 y"; the next
        // walk starts there, hence 1.
        int lineNumber;       // errorLinenr
        std::string line;     // errorLine
        std::string before;   // text before the line read last, for lineStart
    } rows[] = {
        {"a second type after a line longer than the buffer",
         {u"HEAD", u"TAIL"},
         open + payments + longNote + "30b\r\n",
         true, 0, "", ""},
        {"rejected far in",
         {u"HEAD"},
         open + payments + "99 x\r\n" + payments,
         false, 20002, "99 x", open + payments},
        {"rejected by every type after a line longer than the buffer",
         {u"HEAD", u"TAIL"},
         open + payments + longNote + "99 y\r\n",
         false, 1, "99 y", open + payments + longNote},
        {"cut short far in",
         {u"HEAD", u"TAIL"},
         open + payments,
         false, 20002, "", open + payments},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        InputValidation check;
        EXPECT_EQ(check.ValidateInput(write(row.content), row.types, kIndex), row.result);
        EXPECT_EQ(check.errorLinenr(), row.lineNumber);
        EXPECT_EQ(toUtf8(check.errorLine()), row.line);
        // Only failing rows give the text before the line; in the last row that is the whole
        // content, since the missing line begins where the input ends.
        if (!row.result) {
            EXPECT_EQ(check.lineStart(), textOf(row.before).size());
        }
    }
}

TEST_F(InputValidationTest, TheErrorValuesLastUntilTheNextCheck) {
    InputValidation check;
    const std::string bad = write(kOpen + kPay + "99\n");
    EXPECT_FALSE(check.ValidateInput(bad, {u"HEAD"}, kIndex));
    EXPECT_EQ(check.errorLinenr(), 3);
    // 11 + 11 = 22: the offset of the line "99", after the opening line and one payment.
    EXPECT_EQ(check.lineStart(), kOpen.size() + kPay.size());
    EXPECT_EQ(check.errorLinenr(), 3);  // reading them changes nothing

    EXPECT_TRUE(check.ValidateInput(write(kOpen + kClose), {u"HEAD"}, kIndex));
    EXPECT_EQ(check.errorLinenr(), 0);
    EXPECT_EQ(check.errorLine(), u"");
    EXPECT_EQ(check.errorMessage(), u"");
}

TEST_F(InputValidationTest, FailuresBeforeTheWalkAreEngineErrors) {
    const std::string good = write(kOpen + kClose);
    // Each row breaks one thing, but the first also names a missing input: the types are what is
    // reported, so they are tested before the file is opened.
    const struct {
        const char* name;
        std::string input;
        std::vector<std::u16string> types;
        std::string index;
        int code;
        std::string function;
        // Filled in just for an input that cannot be opened; the failures over types or the index
        // leave it empty.
        std::u16string errorMessage;
    } rows[] = {
        {"no types, before the file is read",
         (m_dir / "missing.txt").string(),
         {},
         kIndex,
         msg::kNoRuleFiles,
         "KadoMain::MakeInternalFile()",
         u""},
        {"input missing",
         (m_dir / "missing.txt").string(),
         {u"HEAD"},
         kIndex,
         msg::kInputFileOpen,
         "KadoMain::MakeInternalFile",
         u"Failed to open file"},
        {"input is a folder",
         m_dir.string(),
         {u"HEAD"},
         kIndex,
         msg::kInputFileOpen,
         "KadoMain::MakeInternalFile",
         u"Failed to open file"},
        {"type not in the index",
         good,
         {u"HEAD", u"NOSUCH"},
         kIndex,
         msg::kNoRuleFileForType,
         "",
         u""},
        {"empty type", good, {u""}, kIndex, msg::kNoRuleFileForType, "", u""},
        {"index file missing",
         good,
         {u"HEAD"},
         (m_dir / "none.xml").string(),
         msg::kFileOpen,
         "",
         u""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        InputValidation check;
        try {
            check.ValidateInput(row.input, row.types, row.index);
            ADD_FAILURE() << "no failure";
        } catch (const KadoException& e) {
            EXPECT_EQ(e.code(), row.code) << e.what();
            if (!row.function.empty()) {
                EXPECT_EQ(toUtf8(e.function()), row.function);
            }
        }
        EXPECT_EQ(check.errorMessage(), row.errorMessage);
        EXPECT_EQ(check.errorLinenr(), 0);
    }
}

TEST_F(InputValidationTest, TheWalkRaises562WithTheLineAndTheUnitsSought) {
    RegelBok ruleBook;
    const auto layout = ruleBook.Load((fs::path(kIndex).parent_path() / "head.xml").string());
    // The parser works on this text without owning it, so it must be a named string that lives as
    // long as the parser; a temporary would be gone before the walk.
    const std::string data = kOpen + "99 here\n";
    Parser parser(ruleBook, data, u"in.txt", u"head.xml");
    try {
        parser.ValidateFile(*layout, 0);
        ADD_FAILURE() << "no failure";
    } catch (const KadoException& e) {
        EXPECT_EQ(e.code(), msg::kUnitNotFoundInFile);
        EXPECT_EQ(e.function(), u"Parser::ValidateFile()");
        const std::string text = e.what();
        // Payment and Close are among the units sought after the opening line, and fail puts each
        // id on a line of its own, hence the leading line breaks. The rejected line appears in
        // quotation marks.
        for (const char* part : {"in.txt", "head.xml", "\nPayment", "\nClose", "\"99 here\""})
            EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    }
    EXPECT_TRUE(parser.failed());
    EXPECT_EQ(parser.acceptedLines(), 1);
    EXPECT_EQ(parser.errorLinenr(), 2);
    EXPECT_EQ(parser.lineStart(), kOpen.size());
}

TEST_F(InputValidationTest, DeliveredBgMaxRuleBookOnSampleFiles) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    const std::string index = std::string(LUMORA_SOURCE_DIR) + "/data/rulebooks/KadoIndexFile.xml";
    const std::string samples = lumora::test::samplesDir() + "/BGMAX/";
    const struct {
        const char* name;
        bool result;
        int lineNumber;
        std::string lineStart;  // beginning of errorLine
    } rows[] = {
        {"bgmax_minimal.txt", true, 0, ""},
        {"bgmax_official_example_1.txt", true, 0, ""},
        {"bgmax_official_example_3_with_eur.txt", true, 0, ""},
        {"bgmax_fragment_deposit_only.txt", false, 1, "050009912346          EUR"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        InputValidation check;
        EXPECT_EQ(check.ValidateInput(samples + row.name, {u"BGMAX"}, index), row.result);
        EXPECT_EQ(check.errorLinenr(), row.lineNumber);
        // Only the beginning of the line is compared, over as many characters as the row gives;
        // accepted files give none.
        EXPECT_EQ(toUtf8(check.errorLine()).substr(0, row.lineStart.size()), row.lineStart);
    }
}

}  // namespace
}  // namespace kado
