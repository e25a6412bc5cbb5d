/*
 * Drives KadoMain end to end on real files: bank files are generated in a temporary folder,
 * converted or identified, and the results read back from disk. Success is judged by the output
 * (well-formed, or equal to a reference run), failure by the number and function name of the
 * KadoException and by what remains at the output path. Most inputs come from one small generator
 * matched to the opening/payments/closing rule book, and a case needing another file type edits a
 * copy of that rule book. Each test gets its own folder, so file names such as input.txt can be
 * reused freely.
 */
#include "engine/conversion/kado_main.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/messages/kado_exception.h"
#include "engine/messages/messages.h"
#include "engine/rulebook/xml_reader.h"

namespace kado {
namespace {

namespace fs = std::filesystem;

// Must stay above kRuleBook, which is built from it: constants at namespace scope are initialized
// in the order they are written.
const fs::path kGolden = fs::path(LUMORA_SOURCE_DIR) / "engine/conversion/tests/golden";
// Opening, payments, closing: Open (01), Payment (20), Info (25, dropped), Close (70).
const fs::path kRuleBook = kGolden / "sequence_open_payments_close/rulebook.xml";

// Binary mode keeps line ends as they are, so comparisons are byte for byte. A file that cannot be
// opened reads as an empty string, not as an error.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Gives each test an empty working folder and Swedish messages, and undoes both afterwards.
class KadoMainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setInterfaceLanguage(Language::Swedish);
        // The process id and the test name keep runs going on at the same time out of each other's
        // folders.
        m_dir = fs::temp_directory_path() /
                ("kado_main_test_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        fs::remove_all(m_dir);
        resetInterfaceLanguage();
    }

    // Creates or replaces a file in the test's folder and returns its full path. The temporary
    // stream is closed at the end of its statement, so the content is on file before the path is
    // handed to a conversion.
    std::string write(const std::string& name, const std::string& content)
    {
        std::ofstream(m_dir / name, std::ios::binary) << content;
        return path(name);
    }
    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    // An opening record, `payments` payment records and a closing record.
    static std::string bankFile(int payments)
    {
        std::string text = "0112345678" "20240131\n";
        // The reference is the index modulo 1000, padded to three digits: payment 7 gives
        // "20REF00700001000", and payment 1007 gives the same line again. A payment line is thus
        // 17 bytes with its line feed, whatever the index.
        for (int i = 0; i < payments; ++i)
            text += "20REF" + std::string(3 - std::to_string(i % 1000).size(), '0') +
                    std::to_string(i % 1000) + "00001000\n";
        // The closing record is the same for any number of payments, so it is not a count that
        // must agree with them.
        return text + "70000001\n";
    }

    // Expects a KadoException with the code and function.
    template <typename Call>
    static void expectFailure(Call call, int code, const char16_t* function)
    {
        // Only KadoException is caught; another exception type leaves the helper and fails the
        // test by itself. The function name must match exactly, including whether it ends in
        // parentheses.
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const KadoException& e) {
            EXPECT_EQ(e.code(), code) << e.what();
            EXPECT_EQ(e.function(), function);
        }
    }

    fs::path m_dir;
};

TEST_F(KadoMainTest, ReportsProgressAsRisingPercentOfTheBytesRead)
{
    // 5000 payments make about 85 kB, enough for the input to be read in many steps and so give
    // many distinct percentages.
    const std::string input = write("big.txt", bankFile(5000));
    std::vector<std::pair<long, long>> events;
    KadoMain main;
    main.setProgressCallback([&](long task, long percent) { events.emplace_back(task, percent); });
    main.MakeInternalFile(input, path("out.xml"), kRuleBook.string(), false);

    ASSERT_GT(events.size(), 10u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].first, 1);
        if (i > 0) {
            // Strictly greater, not equal: the unit loop asks for progress at each unit but passes
            // on a percentage only when it differs from the last one.
            EXPECT_GT(events[i].second, events[i - 1].second);
        }
    }
    EXPECT_LT(events.front().second, 100);
    EXPECT_EQ(events.back().second, 100);

    events.clear();
    // The callback is set here too, so an empty list shows that the switch alone silences it.
    KadoMain quiet;
    quiet.setProgressCallback([&](long task, long percent) { events.emplace_back(task, percent); });
    quiet.setReportProgress(false);
    quiet.MakeInternalFile(input, path("out.xml"), kRuleBook.string(), false);
    EXPECT_TRUE(events.empty());
}

TEST_F(KadoMainTest, VerifyRuleBookTellsWhetherARuleBookReadsTheFile)
{
    const std::string readsNothing = (kGolden / "error_528_reads_nothing/rulebook.xml").string();
    struct Row {
        const char* name;
        std::string input;
        std::string ruleBook;
        int code;  // 0: fits
        const char16_t* function;
    };
    // 562 comes from the unit loop, when no candidate matches in a state that may not end; 528
    // comes from VerifyRuleBook itself, after a walk that ended without that error.
    const Row rows[] = {
        {"fits", bankFile(5), kRuleBook.string(), 0, nullptr},
        {"a short file that saves a record fits", "0112345678" "20240131\n", kRuleBook.string(), 0, nullptr},
        {"first line of another kind", "99 other\n", kRuleBook.string(), 562, u"KadoMain::RecursiveRead()"},
        {"nothing read", "20 not an opening record\n", readsNothing, 528, u"KadoMain::VerifyRuleBook"},
        {"two units, both saved", "01\n01\n", readsNothing, 0, nullptr},
        {"missing rule book", bankFile(1), path("missing.xml"), 534, u"XMLReader::SetFile"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string input = write("input.txt", row.input);
        KadoMain main;
        if (row.code == 0)
            EXPECT_EQ(main.VerifyRuleBook(input, row.ruleBook), u"TEST");
        else
            expectFailure([&] { main.VerifyRuleBook(input, row.ruleBook); }, row.code, row.function);
    }
    // Identification writes nothing beside the input.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(KadoMainTest, FileTypesAreCheckedBeforeAnythingIsRead)
{
    const std::string index = write("KadoIndexFile.xml", "<Index><Combination File=\"TEST\"/></Index>");
    fs::copy_file(kRuleBook, m_dir / "rulebook.xml");
    const std::string input = write("input.txt", bankFile(1));
    KadoMain main;
    // The failing calls run first, while out.xml has never been written, so its absence afterwards
    // shows that none of them produced output.
    expectFailure([&] { main.MakeInternalFile(input, path("out.xml"), {}, index, false); }, 543,
                  u"KadoMain::MakeInternalFile()");
    expectFailure([&] { main.MakeInternalFile(input, path("out.xml"), {u"TEST", u"NONE"}, index, false); },
                  551, u"IndexHandler::GetRuleFile()");
    expectFailure([&] { main.MakeInternalFile(input, path("out.xml"), {u"TEST"}, path("nope.xml"), false); },
                  534, u"XMLReader::SetFile");
    EXPECT_FALSE(fs::exists(path("out.xml")));

    // Naming the same type twice is allowed.
    main.MakeInternalFile(input, path("out.xml"), {u"TEST", u"TEST"}, index, false);
    EXPECT_NO_THROW(ParseXmlFile(path("out.xml")));
}

TEST_F(KadoMainTest, ABrokenRuleBookLeavesTheOutputAsItWas)
{
    const std::string input = write("input.txt", bankFile(1));
    // The layout element is never closed, so the end tag of KADOfile does not match and reading
    // the rule book fails.
    const std::string ruleBook = write("broken.xml", "<KADOfile><layout ID=\"L\"></KADOfile>");
    write("out.xml", "earlier");
    KadoMain main;
    expectFailure([&] { main.MakeInternalFile(input, path("out.xml"), ruleBook, false); }, 536,
                  u"XMLReader::ReadNextBlock()");
    EXPECT_EQ(readFile(path("out.xml")), "earlier");
}

TEST_F(KadoMainTest, BadInputEndsInANumberedErrorOrAWellFormedFile)
{
    std::string binary;
    // 7919 is odd, so every run of 256 bytes holds each byte value once, line feeds and zeros
    // included: 0, 239, 222 and so on.
    for (int i = 0; i < 5000; ++i)
        binary.push_back(static_cast<char>((i * 7919) % 256));
    std::string truncated = bankFile(3);
    // Twelve bytes take away the closing record (9) and the last three of the third payment,
    // leaving "20REF002000010" without a line feed.
    truncated.resize(truncated.size() - 12);
    const std::pair<const char*, std::string> rows[] = {
        {"empty", ""},
        {"one line feed", "\n"},
        {"only line ends", std::string(3000, '\n')},
        {"binary", binary},
        {"truncated", truncated},
        {"end-of-file byte first", "\x1A" + bankFile(2)},
        {"zero bytes", std::string(100, '\0') + bankFile(1)},
        {"one line of 200000 characters", "01" + std::string(200000, '9')},
        {"opening record only", "0112345678"},
    };
    for (const auto& [name, content] : rows) {
        SCOPED_TRACE(name);
        const std::string input = write("input.txt", content);
        for (bool manyParts : {false, true}) {
            KadoMain main;
            try {
                if (manyParts) {
                    // The copy is repeated for each row, and without overwrite_existing the second
                    // one would throw a filesystem error, which the handler below does not catch.
                    fs::copy_file(kRuleBook, m_dir / "rulebook.xml", fs::copy_options::overwrite_existing);
                    const std::string index = write("KadoIndexFile.xml", "<Index/>");
                    main.MakeInternalFile(input, path("out.xml"), {u"TEST"}, index, false);
                } else {
                    main.MakeInternalFile(input, path("out.xml"), kRuleBook.string(), false);
                }
                EXPECT_NO_THROW(ParseXmlFile(path("out.xml")));
            } catch (const KadoException& e) {
                EXPECT_NE(e.code(), 545) << e.what();
                EXPECT_FALSE(fs::exists(path("out.xml")));  // a failed conversion puts nothing in place
            }
            // Clears the way for the next pass, whose check that a failure left no output would
            // otherwise find this file.
            fs::remove(path("out.xml"));
        }
    }
}

TEST_F(KadoMainTest, TheOutputMayNotOverwriteTheBankFileOrTheRuleBook)
{
    const std::string content = bankFile(2);
    const std::string input = write("input.txt", content);
    fs::copy_file(kRuleBook, m_dir / "rulebook.xml");
    const std::string ruleBook = path("rulebook.xml");
    const std::string ruleBookContent = readFile(ruleBook);
    // The third path names the bank file through an extra "." component, so comparing the path
    // strings alone would not catch it.
    for (const std::string& output : {input, ruleBook, (m_dir / "." / "input.txt").string()}) {
        SCOPED_TRACE(output);
        KadoMain main;
        expectFailure([&] { main.MakeInternalFile(input, output, ruleBook, false); }, 529,
                      u"KadoMain::MakeInternalFile");
    }
    EXPECT_EQ(readFile(input), content);
    EXPECT_EQ(readFile(ruleBook), ruleBookContent);
}

TEST_F(KadoMainTest, IdentificationThroughTheIndexFile)
{
    // Two rule books of one type, one of another, the index file itself and a file that is
    // not XML at all.
    const std::string index = write("KadoIndexFile.xml", "<Index><Combination File=\"TEST\"/></Index>");
    fs::copy_file(kRuleBook, m_dir / "a.xml");
    fs::copy_file(kRuleBook, m_dir / "b.xml");
    std::string other = readFile(kRuleBook);
    // Turns the copy into type OTHER, with the first "1-2=01" asking for 02. The bank file starts
    // with 01, so c.xml must not be among the possible rule books, yet is still found by its type.
    other.replace(other.find("FileType=\"TEST\""), 15, "FileType=\"OTHER\"");
    other.replace(other.find("1-2=01"), 6, "1-2=02");
    write("c.xml", other);
    write("d.xml", "not xml");
    const std::string input = write("input.txt", bankFile(3));

    IndexHandler handler(KadoMain::verifier());
    handler.init(index);
    // One entry per fitting rule book, not per type: a.xml and b.xml both give TEST. The index
    // file and d.xml are passed over without an error.
    EXPECT_EQ(handler.GetPossibleRuleBooks(input), (std::vector<std::u16string>{u"TEST", u"TEST"}));
    EXPECT_EQ(handler.GetRuleFile(u"TEST"), path("a.xml"));
    EXPECT_EQ(handler.GetRuleFile(u"OTHER"), path("c.xml"));
}

TEST_F(KadoMainTest, ConversionsOnSeveralThreadsDoNotDisturbEachOther)
{
    const std::string input = write("input.txt", bankFile(2000));
    KadoMain reference;
    reference.MakeInternalFile(input, path("reference.xml"), kRuleBook.string(), false);
    const std::string expected = readFile(path("reference.xml"));

    std::vector<std::thread> threads;
    // `t` is captured by value because the loop changes it while threads run. Each thread has its
    // own KadoMain and output file; the bank file and rule book are shared, for reading only.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            KadoMain main;
            main.MakeInternalFile(input, path("out" + std::to_string(t) + ".xml"), kRuleBook.string(), false);
        });
    // Joining comes first, so every output is complete before it is compared.
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(readFile(path("out" + std::to_string(t) + ".xml")), expected) << t;
}

}  // namespace
}  // namespace kado
