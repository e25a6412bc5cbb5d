/*
 * Tests the index file reader and its lookups against real files in a temporary folder. The
 * fixture writes an index file, several rule books, a decoy that is not XML and an input file;
 * each test then builds its own handler and usually calls init on that index. A small verifier
 * replaces real identification, so GetPossibleRuleBooks can be tested without the engine that
 * reads input. The tests for combinations and for the quick look run through tables of rows, each
 * traced by name.
 */
#include "engine/rulebook/index/index_handler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/messages/kado_exception.h"

namespace kado {
namespace {

namespace fs = std::filesystem;
using Types = std::vector<std::u16string>;

// Gives each test a fresh folder, removed again in TearDown, so a test may add or overwrite files
// without disturbing the others.
class IndexHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep runs in parallel from sharing a folder.
        m_dir = fs::temp_directory_path() /
                ("index_handler_test_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
        // CombinationGroup is there to be skipped, and two NoComb groups are needed to show which
        // of them is taken first.
        write("KadoIndexFile.xml",
              "<?xml version=\"1.0\"?>\n<Index>\n"
              "<Combination File=\"BGMAX\"><Next File=\"X\"/></Combination>\n"
              "<CombinationGroup><T File=\"BGMAX\"/></CombinationGroup>\n"
              "<NoComb><Next File=\"A\"/><Next File=\"B\"/></NoComb>\n"
              "<NoComb><Next File=\"C\"/><Next File=\"D\"/></NoComb>\n"
              "</Index>\n");
        // Written before "a_first.xml" although it sorts after it, so a handler that relied on the
        // order of creation could pick the wrong file.
        write("b_second.xml", ruleBook("BGMAX"));
        write("a_first.xml", ruleBook("BGMAX"));
        write("lb.xml", ruleBook("LB"));
        // Holds a proper FileType but lacks the ".xml" extension; looking up "TXT" must therefore
        // fail.
        write("notes.txt", ruleBook("TXT"));
        write("input.txt", "01BGMAX\n");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    static std::string ruleBook(const std::string& type) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KADOfile FileType=\"" + type +
               "\" InFileEncoding=\"ISO-8859-1\"><layout ID=\"L\"/></KADOfile>\n";
    }
    void write(const std::string& name, const std::string& content) {
        std::ofstream(m_dir / name, std::ios::binary) << content;
    }
    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    // Identification stand-in: a rule book reads the input when its type occurs in it.
    static RuleBookVerifier verifier() {
        return [](const std::string& input, const std::string& ruleBook) -> std::u16string {
            const std::u16string type = QuickFileType(ruleBook);
            std::ifstream in(input);
            std::string content((std::istreambuf_iterator<char>(in)), {});
            // The empty type needs its own test: the index file has no FileType, and searching for
            // an empty text would succeed in any input. Copying char by char is enough because the
            // types used with it are ASCII.
            if (type.empty() ||
                content.find(std::string(type.begin(), type.end())) == std::string::npos)
                throw KadoException();
            return type;
        };
    }

    fs::path m_dir;
};

// Files that would satisfy the calls exist in the folder, so the error can only come from the
// missing init. The function name is checked too, since each lookup passes its own.
TEST_F(IndexHandlerTest, EveryCallBeforeInitFailsWith524) {
    IndexHandler handler(verifier());
    EXPECT_FALSE(handler.initialised());
    const std::pair<const char16_t*, std::function<void()>> calls[] = {
        {u"IndexHandler::GetRuleFile()", [&] { handler.GetRuleFile(u"BGMAX"); }},
        {u"IndexHandler::GetPossibleRuleBooks()",
         [&] { handler.GetPossibleRuleBooks(path("input.txt")); }},
        {u"IndexHandler::GetCombination()", [&] { handler.GetCombination(u"BGMAX"); }},
        {u"IndexHandler::VerifyRuleBookCombination()",
         [&] {
             // The method changes both lists through references, so they need to be named
             // variables.
             Types types{u"A"}, choose;
             handler.VerifyRuleBookCombination(types, choose);
         }},
    };
    for (const auto& [function, call] : calls) {
        SCOPED_TRACE(
            std::string(function, function + std::char_traits<char16_t>::length(function)));
        try {
            call();
            // FAIL records the failure and returns from the test, so a call that does not throw
            // cannot pass unnoticed.
            FAIL() << "no exception";
        } catch (const KadoException& e) {
            EXPECT_EQ(e.code(), 524);
            EXPECT_EQ(e.function(), function);
        }
    }
}

TEST_F(IndexHandlerTest, InitReadsTheGroupsAndTheFolder) {
    IndexHandler handler;
    handler.init(path("KadoIndexFile.xml"));
    EXPECT_TRUE(handler.initialised());
    EXPECT_EQ(handler.directory(), m_dir.string() + "/");
    // Groups come in file order, a Combination led by its own type and a NoComb group by the
    // marker; the CombinationGroup element leaves no trace.
    const std::vector<Types> expected{
        {u"BGMAX", u"X"}, {u"NoComb", u"A", u"B"}, {u"NoComb", u"C", u"D"}};
    EXPECT_EQ(handler.groups(), expected);
}

TEST_F(IndexHandlerTest, AFailedInitKeepsTheEarlierState) {
    IndexHandler handler;
    // First half: a handler that has never been set up stays that way after a failure.
    EXPECT_THROW(handler.init(path("missing.xml")), KadoException);
    EXPECT_FALSE(handler.initialised());

    handler.init(path("KadoIndexFile.xml"));
    // The Combination element is never closed, so parsing fails with 536 although a group "Q"
    // could be seen in the text.
    write("broken.xml", "<Index><Combination File=\"Q\"></Index>");
    try {
        handler.init(path("broken.xml"));
        FAIL() << "no exception";
    } catch (const KadoException& e) {
        EXPECT_EQ(e.code(), 536);
    }
    EXPECT_TRUE(handler.initialised());
    // The groups of the first init still answer, which shows that the failed one replaced nothing.
    EXPECT_EQ(handler.GetCombination(u"BGMAX"), (Types{u"BGMAX", u"X"}));
}

TEST_F(IndexHandlerTest, GetCombinationReturnsTheGroupThatBeginsWithTheType) {
    IndexHandler handler;
    handler.init(path("KadoIndexFile.xml"));
    EXPECT_EQ(handler.GetCombination(u"BGMAX"), (Types{u"BGMAX", u"X"}));
    // "X" stands in a group but does not lead it, so it comes back alone, just as the unknown
    // "OCR" does.
    EXPECT_EQ(handler.GetCombination(u"X"), (Types{u"X"}));
    EXPECT_EQ(handler.GetCombination(u"OCR"), (Types{u"OCR"}));
    // The marker is compared like any other first entry; of the two NoComb groups the earlier is
    // returned.
    EXPECT_EQ(handler.GetCombination(u"NoComb"), (Types{u"NoComb", u"A", u"B"}));
}

TEST_F(IndexHandlerTest, VerifyRuleBookCombinationSplitsOffTheFirstConflict) {
    struct Row {
        const char* name;
        Types types;
        Types remaining;
        Types choose;
    };
    // In the third row "E" is in no group and "B" comes before "A", so `choose` is B, A and not
    // the group's A, B. In the fourth "C" comes first, so the second NoComb group is split off,
    // and A and B stay together although they exclude each other.
    const std::vector<Row> rows = {
        {"conflict", {u"A", u"B", u"C"}, {u"C"}, {u"A", u"B"}},
        {"no conflict", {u"A", u"C"}, {u"A", u"C"}, {}},
        {"order of the list decides the order to choose from",
         {u"E", u"B", u"A"},
         {u"E"},
         {u"B", u"A"}},
        {"only the first conflicting group", {u"C", u"A", u"D", u"B"}, {u"A", u"B"}, {u"C", u"D"}},
        {"empty list", {}, {}, {}},
    };
    IndexHandler handler;
    handler.init(path("KadoIndexFile.xml"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Types types = row.types;
        // Starts filled to show that old content is removed even when there is no conflict.
        Types choose{u"stale"};
        handler.VerifyRuleBookCombination(types, choose);
        EXPECT_EQ(types, row.remaining);
        EXPECT_EQ(choose, row.choose);
    }
}

TEST_F(IndexHandlerTest, GetRuleFileTakesTheFirstRuleBookOfTheType) {
    IndexHandler handler;
    handler.init(path("KadoIndexFile.xml"));
    EXPECT_EQ(handler.GetRuleFile(u"BGMAX"), path("a_first.xml"));
    EXPECT_EQ(handler.GetRuleFile(u"LB"), path("lb.xml"));
    // "TXT" exists only in a file without the ".xml" extension, "Unknowen" nowhere, and "bgmax"
    // differs from a real type in case alone; all three must give 551.
    for (const char16_t* type : {u"TXT", u"Unknowen", u"bgmax"}) {
        try {
            handler.GetRuleFile(type);
            FAIL() << "no exception";
        } catch (const KadoException& e) {
            EXPECT_EQ(e.code(), 551);
            EXPECT_EQ(e.function(), u"IndexHandler::GetRuleFile()");
        }
    }
}

TEST_F(IndexHandlerTest, GetPossibleRuleBooksListsEveryFittingRuleBook) {
    IndexHandler handler(verifier());
    handler.init(path("KadoIndexFile.xml"));
    // Both BGMAX rule books fit; the index file is tried too but never fits.
    EXPECT_EQ(handler.GetPossibleRuleBooks(path("input.txt")), (Types{u"BGMAX", u"BGMAX"}));
    write("lbinput.txt", "LB\n");
    EXPECT_EQ(handler.GetPossibleRuleBooks(path("lbinput.txt")), (Types{u"LB"}));
    write("other.txt", "nothing\n");
    // When every rule book refuses the file the result is an empty list, not an exception; only an
    // input file that is missing raises 526.
    EXPECT_EQ(handler.GetPossibleRuleBooks(path("other.txt")), Types{});

    try {
        handler.GetPossibleRuleBooks(path("missing.txt"));
        FAIL() << "no exception";
    } catch (const KadoException& e) {
        EXPECT_EQ(e.code(), 526);
        EXPECT_EQ(e.function(), u"IndexHandler::GetPossibleRuleBooks()");
    }
}

TEST_F(IndexHandlerTest, QuickFileTypeLooksOnlyAtTheFirst400Characters) {
    struct Row {
        const char* name;
        std::string content;
        std::u16string expected;
    };
    // With 380 blanks, 10 characters up to the opening quote, 2 of value and the closing quote,
    // the attribute ends at 393, inside the limit. Ten more blanks put the opening quote at
    // exactly 400 and the value beyond it.
    const std::string pad(380, ' ');
    const std::vector<Row> rows = {
        {"plain", "<KADOfile FileType=\"BGMAX\">", u"BGMAX"},
        {"first occurrence", "<a FileType=\"ONE\"><b FileType=\"TWO\">", u"ONE"},
        {"ends within the first 400", pad + "FileType=\"AB\"", u"AB"},
        {"closing quote after character 400", pad + std::string(10, ' ') + "FileType=\"AB\"", u""},
        {"text mode makes room",
         [] {
             // Ten line ends take 20 bytes but count as 10, so the look reaches the closing quote
             // at 393. Counted raw it would be at 403 and out of reach.
             std::string s;
             for (int i = 0; i < 10; ++i) s += "\r\n";
             return s + std::string(370, ' ') + "FileType=\"AB\"";
         }(),
         u"AB"},
        {"a zero byte ends the look", std::string("<a \0", 4) + "FileType=\"AB\"", u""},
        {"no closing quote", "<KADOfile FileType=\"BGMAX", u""},
        {"no attribute", "<KADOfile>", u""},
        {"UTF-8 name", "<KADOfile FileType=\"L\xC3\xB6n\">", u"Lön"},
        {"ANSI name", "<KADOfile FileType=\"L\xF6n\x80\">", u"Lön€"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row overwrites the same file, which works because opening the stream for output
        // empties it.
        write("quick.xml", row.content);
        EXPECT_EQ(QuickFileType(path("quick.xml")), row.expected);
    }
    // A file that cannot be opened looks the same to the caller as one without the attribute.
    EXPECT_EQ(QuickFileType(path("does-not-exist.xml")), u"");
}

}  // namespace
}  // namespace kado
