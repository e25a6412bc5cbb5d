// kado as scripts and batch jobs use it, on the real samples: pipes end to end, the strict gate,
// payments joined to their deposits, exact JSON numbers, CSV for spreadsheets and programs, the
// database export's refusals, and exit codes that agree across commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include <sqlite3.h>
#include <unistd.h>
#include <csignal>
#include <sys/wait.h>

#include "tests/bgmax/bgmax_samples.h"
#include "tests/bgmax/engine_setup.h"
#include "tests/bgmax/raw_bgmax.h"
#include "tools/kado/commands.h"
#include "tools/kado/engine_bridge.h"

namespace bgmax_test {
namespace {

namespace fs = std::filesystem;
using namespace kado::cli;

// The path is fixed when the tests are built. The fixture below skips its tests when the folder
// does not exist, so a test body can take the samples' presence for granted.
const std::string kSamples = LUMORA_SAMPLES_DIR;

// Binary mode keeps CR LF and every other byte as stored, which the byte for byte comparisons
// need. A file that cannot be opened gives an empty string rather than an error, so callers check
// the exit code first or compare with text that is not empty.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives an empty folder of the test's own. Calling it again with the same name wipes the first
// folder, so each test uses a different name.
fs::path freshFolder(const std::string& name) {
    // Per process: test runs of other checkouts on this machine share the temporary folder.
    const fs::path folder = fs::path(testing::TempDir()) / ("kado_script_" + std::to_string(::getpid()) + "_" + name);
    // Process numbers come round again, so a folder of an earlier run may still stand under this
    // name. Tests that list the folder or expect a file to be absent need it empty.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Options for the commands called inside this process. Tests that start the real program through a
// shell do not pass through here and give their options on the command line.
CommonOptions common() {
    CommonOptions options;
    options.indexFile = deliveredIndexFile();
    return options;
}

// What one run gave back. From shell() a code of -1 means the command did not start or did not
// exit normally, and err stays empty, because a pipe carries standard output alone; those callers
// add 2>&1 to find messages in out.
struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// Runs the command inside the test process with string streams in place of standard output and
// error, so the two can be checked apart without any redirection.
Outcome convert(const ConvertOptions& options) {
    std::ostringstream out, err;
    const int code = runConvert(common(), options, out, err);
    return {code, out.str(), err.str()};
}

// A shell line's exit code and standard output.
Outcome shell(const std::string& command) {
    // The code stays -1 if the pipe cannot be opened, which matches none of the exit codes a
    // command can return.
    Outcome run{-1, {}, {}};
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    // Appends by count and not as a C string, so zero bytes survive. Reading on to the end before
    // closing also lets the command finish writing instead of losing its reader.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    // pclose waits for the shell and returns a wait status, not an exit code, hence the macros on
    // the next line. For a line with pipes the shell reports the last command's code, so "kado ...
    // | python3 ..." tells how Python ended.
    const int status = ::pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Single quotes keep blanks, commas and dollar signs from the shell. The text must hold no single
// quote itself, since that would end the quoting early.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The lines of a file as an editor numbers them (CR LF or LF ends).
std::vector<std::string> physicalLinesOf(const std::string& path) {
    // Bank file line n is element n - 1. Only the LF is removed, so lines of a CR LF file keep a
    // CR at their end; callers look at the first two characters, where it does not matter.
    std::vector<std::string> lines;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every test here reads the shared sample folder.
class KadoScripting : public testing::Test {
protected:
    // A skip here returns from SetUp at once and keeps the test body from running, so a machine
    // without the samples or a build without the script handler reports skipped tests and not
    // failures.
    void SetUp() override {
        if (!fs::is_directory(kSamples))
            GTEST_SKIP() << "the sample folder " << kSamples << " (../shared/samples) is absent";
        if (!haveScripts()) GTEST_SKIP() << "the rule books' formats need the script handler, not in this build";
    }
};

// Each sample is converted twice: inside the process from its path into a file, and by the real
// program from a pipe to a pipe. The file is the yardstick for the piped output.
TEST_F(KadoScripting, PipesCarryOnlyDataFromStandardInputToStandardOutput) {
    const std::string kado = quoted(KADO_PROGRAM);
    // json.loads raises an error on a line that is not JSON, so a stray message on standard output
    // makes Python exit with a code other than 0. The \n escapes become real line breaks, which
    // the shell passes on inside the single quotes.
    const std::string countJson =
        "python3 -c 'import json,sys\nn=0\nfor l in sys.stdin:\n    json.loads(l); n+=1\nprint(n)'";
    // The Python code uses double quotes because the shell's single quotes surround it. It prints
    // its word only after the whole document has been parsed, so output cut short fails too.
    const std::string parseXml = "python3 -c 'import sys,xml.dom.minidom as m; m.parse(sys.stdin); print(\"xml\")'";
    const char* rows[] = {"BGMAX/bgmax_old_bgmaxfil4.txt", "BGMAX/bgmax_official_example_3_with_eur.txt",
                          "OCR/ocr_multiple_transactions_2006.txt", "LB/lb_in_example1_2006.txt",
                          "AG/ag_new_betalningsunderlag_2008.txt", "TOTALIN/totalin_bas_example.txt",
                          "KI/ki_loner_example_2005.txt"};
    const fs::path folder = freshFolder("pipes");
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        const std::string sample = kSamples + "/" + row;
        // The same file converted from its path: one JSON line per record.
        ConvertOptions options;
        options.inputs = {sample};
        options.format = OutputFormat::JsonLines;
        options.output = (folder / "direct.jsonl").string();
        ASSERT_EQ(convert(options).code, kExitOk);
        const std::string direct = readFile(options.output);
        // Every record ends with a line feed, so counting those counts records without parsing the
        // file. Python's count of parsed lines must agree with it.
        const auto records = std::count(direct.begin(), direct.end(), '\n');

        const std::string cat = "cat " + quoted(sample) + " | " + kado;
        // The code compared below is Python's, the last command in the line. A failure of kado
        // itself shows up in the count or in the byte comparison instead.
        const Outcome jsonl = shell(cat + " convert - -o - --format jsonl 2>/dev/null | " + countJson);
        EXPECT_EQ(jsonl.code, 0);
        EXPECT_EQ(jsonl.out, std::to_string(records) + "\n");
        // Byte for byte what the file route gives.
        EXPECT_EQ(shell(cat + " convert - -o - --format jsonl 2>/dev/null").out, direct);
        const Outcome xml = shell(cat + " convert - -o - 2>/dev/null | " + parseXml);
        EXPECT_EQ(xml.code, 0);
        EXPECT_EQ(xml.out, "xml\n");
        // rfind with position 0 can only match at the very start, so this tests a prefix: nothing
        // may come before the name that stands in for a file name.
        EXPECT_EQ(shell(cat + " identify -").out.rfind("(standard input): ", 0), 0u);
        // A check of standard input ends as the check of the file does (a heading line fails both).
        EXPECT_EQ(shell(cat + " check - 2>&1").code, shell(kado + " check " + quoted(sample) + " 2>&1").code);
    }
    // "-o -" writes no file named "-".
    EXPECT_FALSE(fs::exists(fs::current_path() / "-"));
}

// Each sample goes through convert without and with the strict option, then through check in
// strict and in fields mode, and at last all samples go through one batch. The same table
// therefore holds the expectations for both commands.
TEST_F(KadoScripting, StrictGateFailsTheBrokenSamplesAndPassesTheGoodOnes) {
    // A row's mark is null exactly when its code is kExitOk. The loop uses that null to leave out
    // the search for a message.
    const struct {
        const char* sample;
        int strict;          // exit code under --strict
        const char* mark;    // a mark listed on standard error, when it fails
    } rows[] = {
        {"BGMAX/bgmax_bgmaxfil4_broken.txt", kExitFileBad, "Slutpost/AntalBetalningsposter \"8\""},
        {"OCR/ocr_missing_transaction.txt", kExitFileBad, "Delsumma/Antal \"1\""},
        {"OCR/ocr_overpunch_missing_lb_flag.txt", kExitFileBad, "Negativt belopp utan LB-markering"},
        {"BGMAX/bgmax_minimal.txt", kExitOk, nullptr},
        {"BGMAX/bgmax_old_bgmaxfil4.txt", kExitOk, nullptr},
        {"BGMAX/bgmax_official_example_5.txt", kExitOk, nullptr},
        {"OCR/ocr_multiple_transactions_2006.txt", kExitOk, nullptr},
        {"TOTALIN/totalin_bas_example.txt", kExitOk, nullptr},
    };
    const fs::path folder = freshFolder("strict");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sample);
        ConvertOptions options;
        options.inputs = {kSamples + "/" + row.sample};
        options.output = (folder / "out.xml").string();
        // Without --strict a marked file still converts with exit 0, as before.
        EXPECT_EQ(convert(options).code, kExitOk);
        // Only this switch changes between the two runs; input and output path stay the same. A
        // different exit code can therefore come from nothing but the strict option.
        options.strict = true;
        const Outcome strict = convert(options);
        EXPECT_EQ(strict.code, row.strict) << strict.err;
        if (row.mark) {
            EXPECT_NE(strict.err.find(row.mark), std::string::npos) << strict.err;
        }

        std::ostringstream out, err;
        CheckOptions check;
        // Check gets the same file as convert did and must reach the same verdict. It lists the
        // marks on standard output, its actual result, while convert lists them on standard error.
        check.files = options.inputs;
        check.strict = true;
        EXPECT_EQ(runCheck(common(), check, out, err), row.strict) << out.str() << err.str();
        if (row.mark) {
            EXPECT_NE(out.str().find(row.mark), std::string::npos) << out.str();
        }
        // --fields alone reports the marks but keeps exit 0.
        check.strict = false;
        check.fields = true;
        // New streams, so that text from the strict run cannot be taken for output of this one.
        std::ostringstream out2, err2;
        EXPECT_EQ(runCheck(common(), check, out2, err2), kExitOk) << err2.str();
    }
    // A batch: one line of counts, and the worst exit code.
    CheckOptions batch;
    batch.strict = true;
    for (const auto& row : rows) batch.files.push_back(kSamples + "/" + row.sample);
    std::ostringstream out, err;
    EXPECT_EQ(runCheck(common(), batch, out, err), kExitFileBad);
    // The numbers follow from the table above: eight rows, five with kExitOk and three with
    // kExitFileBad. A row added or changed there needs this line changed as well.
    EXPECT_NE(err.str().find("8 files: 5 passed, 3 did not pass\n"), std::string::npos) << err.str();
}

// Compares each converted record with the deposits and payments that the tests' own reader finds
// in the same bank file. Keys, dates, serial numbers, bankgiro numbers and amounts are all matched
// by position in the file.
TEST_F(KadoScripting, EveryPaymentCarriesTheKeyOfItsDepositAndExactAmounts) {
    const fs::path folder = freshFolder("deposits");
    for (const auto& name : readableSamples()) {
        SCOPED_TRACE(name);
        const RawBgMax raw = readRawBgMax(samplePath(name));
        ConvertOptions options;
        options.inputs = {samplePath(name)};
        options.format = OutputFormat::JsonLines;
        options.output = (folder / "out.jsonl").string();
        ASSERT_EQ(convert(options).code, kExitOk);
        std::istringstream lines(readFile(options.output));
        // Element key - 1 belongs to the deposit with that key. Its length tells how many payments
        // of the deposit have gone by, and so which raw payment the next record must match.
        std::vector<std::vector<std::string>> payments(raw.deposits.size());  // amount texts per deposit
        std::size_t deposits = 0;
        for (std::string line; std::getline(lines, line);) {
            const auto json = nlohmann::json::parse(line);
            const std::string record = json.at("record");
            // Only payments and deposit posts carry what is compared here; the file's other
            // records are passed over.
            if (record != "Insattningspost" && record != "Summering") continue;
            const auto& values = json.at("values");
            ASSERT_TRUE(values.at("InsattningsId").is_number_integer()) << line;
            // Keys count from 1. The two range checks that follow must come before the indexing
            // below, and they stop the test, because a key of 0 or one too large would read
            // outside the vector.
            const std::size_t key = values.at("InsattningsId").get<std::size_t>();
            ASSERT_GE(key, 1u);
            ASSERT_LE(key, raw.deposits.size());
            const RawDeposit& deposit = raw.deposits[key - 1];
            // The date of the deposit post that follows the payments in the file.
            EXPECT_EQ(values.at("Insattningsdatum"), deposit.date) << line;
            // A deposit's payments come before its closing post, so by now its list must be full.
            // For the third such post the counter becomes 3 and the key must be 3 as well.
            if (record == "Summering") {
                EXPECT_EQ(++deposits, key) << "deposit posts in file order";
                EXPECT_EQ(values.at("Insattningslopnummer"), deposit.serialNumber);
                EXPECT_EQ(payments[key - 1].size(), deposit.payments.size());
                continue;
            }
            // The amount's JSON number is written digit for digit: öre / 100, two decimals.
            const std::size_t n = payments[key - 1].size();
            // Stops the test before deposit.payments[n] is read past its end, which a payment tied
            // to the wrong deposit could otherwise cause.
            ASSERT_LT(n, deposit.payments.size()) << "more payments than deposit " << key << " holds";
            const std::int64_t ore = deposit.payments[n].ore;
            // The sign is written apart because whole number division loses it: -5 öre gives -5 /
            // 100 = 0, while the parts "-", "0", "." and "05" make "-0.05". In the same way 180000
            // öre becomes "1800.00". The search is made in the raw line, since a parsed number
            // would no longer show its closing zeros, and the comma after the number rules out a
            // longer one.
            const std::string number = (ore < 0 ? "-" : "") + std::to_string(std::llabs(ore) / 100) + "." +
                                       (std::llabs(ore) % 100 < 10 ? "0" : "") + std::to_string(std::llabs(ore) % 100);
            // A deduction (21) has its amount under the same name, negative.
            EXPECT_NE(line.find("\"Betalningsbelopp\":" + number + ","), std::string::npos) << number << " " << line;
            EXPECT_EQ(values.at("TillBgNr"), deposit.toBankgiro);
            payments[key - 1].push_back(number);
        }
        // Catches deposits missing from the end of the output, which the checks inside the loop
        // would never meet.
        EXPECT_EQ(deposits, raw.deposits.size());
    }
}

// Each record's section key, in file order, from a conversion to JSON Lines (0: none).
std::vector<std::pair<std::string, int>> sectionKeys(const std::string& input, const fs::path& folder) {
    ConvertOptions options;
    options.inputs = {input};
    options.format = OutputFormat::JsonLines;
    // One file name serves every call with the same folder, each call overwriting the last. The
    // keys are therefore read into memory before returning.
    options.output = (folder / "keys.jsonl").string();
    const Outcome run = convert(options);
    // An ASSERT cannot stand in a function that returns a value, so a failed conversion is
    // recorded here and the caller goes on with whatever records the file holds.
    EXPECT_EQ(run.code, kExitOk) << run.err;
    std::vector<std::pair<std::string, int>> keys;
    std::istringstream lines(readFile(options.output));
    for (std::string line; std::getline(lines, line);) {
        const auto json = nlohmann::json::parse(line);
        const auto& values = json.at("values");
        keys.emplace_back(json.at("record"), values.contains("SektionsId") ? values.at("SektionsId").get<int>() : 0);
    }
    return keys;
}

// The section of every line with one of `codes`, counting sections at lines with `opening`.
std::vector<int> rawSections(const std::string& text, const std::string& opening, const std::vector<std::string>& codes) {
    std::vector<int> sections;
    int section = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::string code = line.substr(0, 2);
        if (code == opening) ++section;
        if (std::find(codes.begin(), codes.end(), code) != codes.end()) sections.push_back(section);
    }
    return sections;
}

TEST_F(KadoScripting, SectionsOfOcrAndLbFilesJoinTheirRecordsToTheirTotals) {
    const fs::path folder = freshFolder("sections");
    // OCR: a file of two sections, the sample's one twice (its totals then disagree, which only
    // marks fields).
    std::istringstream sample(readFile(kSamples + "/OCR/ocr_multiple_transactions_2006.txt"));
    std::string head, section, tail;
    for (std::string line; std::getline(sample, line);) {
        const std::string code = line.substr(0, 2);
        (code == "00" || code == "10" ? head : code == "90" ? tail : section) += line + "\n";
    }
    const fs::path twice = folder / "ocr_two_sections.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file. The reads that follow thus see it whole.
    std::ofstream(twice, std::ios::binary) << head << section << section << tail;
    const std::string ocr = readFile(twice);
    std::vector<int> payments, totals;
    for (const auto& [record, key] : sectionKeys(twice.string(), folder)) {
        if (record == "Transaktion") payments.push_back(key);
        if (record == "Delsumma") totals.push_back(key);
    }
    // The expected keys are counted from the bank file's own lines, so the converter is not
    // measured against itself. The 20 lines open sections and the 40 lines are the payments.
    EXPECT_EQ(payments, rawSections(ocr, "20", {"40"}));
    EXPECT_EQ(totals, (std::vector<int>{1, 2}));

    // LB: the main record of every payment item (14, 15, 16, 17, 54) is one record of its section.
    for (const char* name : {"LB/lb_in_example2_2006.txt", "LB/lb_out_payment_spec_2016_a.txt"}) {
        SCOPED_TRACE(name);
        const std::string text = readFile(kSamples + "/" + name);
        std::vector<int> items, closing, expectedClosing;
        // Every record outside the four names tested here counts as a payment item. A record type
        // that turns up unexpectedly therefore makes the lists differ instead of going unnoticed.
        for (const auto& [record, key] : sectionKeys(kSamples + "/" + name, folder)) {
            if (record == "Slutsummapost") closing.push_back(key);
            else if (record != "Öppningspost" && record != "Meddelandepost" && record != "Rubrikpost") items.push_back(key);
        }
        EXPECT_EQ(items, rawSections(text, "11", {"14", "15", "16", "17", "54"}));
        // The lines with code 11 are counted to learn how many sections there are, and each must
        // have one closing record, in order: two sections expect {1, 2}.
        for (int n = 1; n <= static_cast<int>(rawSections(text, "11", {"11"}).size()); ++n) expectedClosing.push_back(n);
        EXPECT_EQ(closing, expectedClosing);
    }
}

TEST_F(KadoScripting, SectionsOfAgFilesJoinTheirRecordsToTheirOpenings) {
    const fs::path folder = freshFolder("ag_sections");
    // A file of two sections, the sample's one twice: every record of the first carries 1, of the
    // second 2, the opening, the payments and the closing record alike.
    for (const char* name : {"AG/ag_new_medgivandeunderlag_2008.txt",     // no closing record
                             "AG/ag_new_betalningsspec_stoppade_2009.txt", "AG/ag_old_avvisade_bankgiro_2004.txt",
                             "AG/ag_old_makulering_andring_konto_2004.txt", "AG/ag_old_medgivanden_internetbanken_2004.txt",
                             "AG/ag_old_medgivandeavisering_konto_2004.txt"}) {
        SCOPED_TRACE(name);
        std::string text = readFile(kSamples + "/" + name);
        // Without a line end here the copied section would run on in the sample's last line and
        // its opening would not be seen.
        if (text.back() != '\n') text += "\r\n";
        // Finds an opening that is not on the first line: code 01 is tried first and 51 only if
        // there is none. The search includes the line feed before it, so digits in the middle of a
        // line do not match.
        std::size_t opening = text.find("\n01");
        if (opening == std::string::npos) opening = text.find("\n51");
        // When the file begins with its opening, the whole text is the section and the position
        // found above is not used. Otherwise the copy starts one character after the line feed,
        // leaving out heading lines before the opening, which are written just once.
        const std::string section = text.rfind("01", 0) == 0 || text.rfind("51", 0) == 0 ? text : text.substr(opening + 1);
        const fs::path twice = folder / "two_sections.txt";
        std::ofstream(twice, std::ios::binary) << text << section;
        const auto once = sectionKeys(kSamples + "/" + name, folder);
        std::vector<std::pair<std::string, int>> expected;
        // The expected list is the single sample's records gone through twice. Records A, B become
        // A 1, B 1, A 2, B 2; the keys of the single conversion are not used.
        for (int key : {1, 2})
            for (const auto& [record, ignored] : once) expected.emplace_back(record, key);
        EXPECT_EQ(sectionKeys(twice.string(), folder), expected);
        EXPECT_EQ(once.front().first, "Öppningspost");
    }
}

// Takes the line number from each JSON record, looks up that line in the bank file and checks that
// it starts with a code fitting the record.
TEST_F(KadoScripting, EveryRecordNamesTheBankFileLineItBeginsAt) {
    const fs::path folder = freshFolder("lines");
    // The record codes a record's line may begin with; a record's context (a deposit's opening
    // post, a section's opening) is not its line.
    const std::map<std::string, std::vector<std::string>> bgmax = {
        {"Startpost", {"01"}}, {"Insattningspost", {"20", "21"}}, {"Summering", {"15"}}, {"Slutpost", {"70"}}};
    const struct {
        std::string file;
        std::map<std::string, std::vector<std::string>> codes;
    } rows[] = {
        {"BGMAX/bgmax_old_bgmaxfil4.txt", bgmax},
        {"BGMAX/bgmax_autogiro_2009_ragged.txt", bgmax},
        {"OCR/ocr_multiple_transactions_2006.txt", {{"Öppningspost", {"00"}}, {"Transaktion", {"40"}},
                                                    {"Delsumma", {"50"}}, {"Slutsumma", {"90"}}}},
        // Heading lines before the opening are dropped, yet counted.
        {"AG/ag_new_avvisade_2008.txt", {{"Öppningspost", {"01"}}, {"Avvisade Betalningar", {"82", "32"}},
                                          {"Slutpost", {"09"}}}},
        {"AG/ag_new_nya_medgivanden_internetbank_2008.txt", {{"Öppningspost", {"51"}}, {"E-Medgivande", {"52"}},
                                                              {"Slutpost", {"59"}}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const std::vector<std::string> bankLines = physicalLinesOf(kSamples + "/" + row.file);
        ConvertOptions options;
        options.inputs = {kSamples + "/" + row.file};
        options.format = OutputFormat::JsonLines;
        options.output = (folder / "lines.jsonl").string();
        ASSERT_EQ(convert(options).code, kExitOk);
        std::istringstream lines(readFile(options.output));
        // Starting from 0 makes 1 the smallest line number accepted. Each record must then begin
        // further down than the one before, so no two records share a line in these samples.
        std::size_t previous = 0, records = 0;
        for (std::string text; std::getline(lines, text); ++records) {
            const auto json = nlohmann::json::parse(text);
            const std::size_t at = json.at("line").get<std::size_t>();
            // Stops the test before a wrong number is used as an index into the bank file's lines.
            ASSERT_TRUE(at > previous && at <= bankLines.size()) << text;
            previous = at;
            // A record name missing from the row's map makes at() throw, which fails the test.
            // Each row must therefore list every record type that its sample yields.
            const auto& codes = row.codes.at(json.at("record"));
            EXPECT_NE(std::find(codes.begin(), codes.end(), bankLines[at - 1].substr(0, 2)), codes.end()) << text;
        }
        // A conversion that wrote no records would pass the loop without a single check; this
        // makes sure that there was something to compare.
        EXPECT_GT(records, 2u);
    }
    // Records written back to back without line ends all stand on line 1.
    ConvertOptions options;
    options.inputs = {samplePath("bgmax_official_ocr_checkdigit_2016_nolinebreaks.txt")};
    options.format = OutputFormat::JsonLines;
    options.output = (folder / "one_line.jsonl").string();
    ASSERT_EQ(convert(options).code, kExitOk);
    std::istringstream lines(readFile(options.output));
    for (std::string text; std::getline(lines, text);) EXPECT_EQ(nlohmann::json::parse(text).at("line"), 1) << text;
}

TEST_F(KadoScripting, IdentifyTellsWhereEachOtherRuleBookStops) {
    const fs::path folder = freshFolder("identify");
    // A BgMax file whose third line is no record: no rule book reads it, and the BgMax one stops
    // there, expecting a payment or a deduction.
    std::istringstream sample(readFile(samplePath("bgmax_old_bgmaxfil4.txt")));
    std::string broken;
    int n = 0;
    for (std::string line; std::getline(sample, line);) broken += (++n == 3 ? "99" + line.substr(2) : line) + "\n";
    const fs::path brokenFile = folder / "broken.txt";
    std::ofstream(brokenFile, std::ios::binary) << broken;
    const struct {
        std::string file;
        std::string type;
        std::string where;  // the line of standard error beginning "  TYPE: "
    } rows[] = {
        {brokenFile.string(), "BGMAX",
         "line 3: expected Betalningspost_80, Betalningspost, Avdragspost_80 or Avdragspost, found: 99"},
        {samplePath("bgmax_old_bgmaxfil4.txt"), "AG", "line 1: expected Inledning or AgOppningspost, found: 01BGMAX"},
        {samplePath("bgmax_old_bgmaxfil4.txt"), "OCR", "line 1: expected OcrStartpost, found: 01BGMAX"},
        {kSamples + "/AG/ag_new_avvisade_2008.txt", "AG UT MAK",
         "line 5: expected Utfyllnad, AgOppningMak or AgOppningGammalMak, found: 01AUTOGIRO"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        CommonOptions options = common();
        // The reasons for each rule book are looked for in the verbose run's standard error.
        options.verbose = true;
        std::ostringstream out, err;
        // The exit code is not compared, because the table mixes a file that no rule book reads
        // with files that one does.
        runIdentify(options, {row.file}, out, err);
        // The blanks before and the colon after the type tie the reason to one rule book: "  AG: "
        // does not match a line for "AG UT MAK".
        const std::string prefix = "  " + row.type + ": " + row.where;
        EXPECT_NE(err.str().find(prefix), std::string::npos) << err.str();
    }
}

// Exports a bank file, checks the joins with SQL against the raw deposits, then exports to the
// same path twice more: once without force, which must change nothing, and once with it.
TEST_F(KadoScripting, DatabaseJoinsPaymentsToTheirDepositsAndRefusesToReplaceOne) {
    if (!haveExport()) GTEST_SKIP() << "the database export is not in this build";
    const fs::path folder = freshFolder("export");
    const std::string sample = samplePath("bgmax_old_bgmaxfil4.txt");
    const RawBgMax raw = readRawBgMax(sample);
    ExportOptions options;
    options.input = sample;  // a bank file, converted first
    options.database = (folder / "payments.db").string();
    std::ostringstream out, err;
    ASSERT_EQ(runExport(common(), options, out, err), kExitOk) << err.str();

    sqlite3* db = nullptr;
    // Opened without the flag that creates files, so a missing database is an error here and not a
    // new, empty one.
    ASSERT_EQ(sqlite3_open_v2(options.database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Joins the first column of all rows, each followed by a semicolon: rows 3 and 1 give "3;1;".
    // A statement that does not compile gives an empty string and so fails the comparison. The
    // column must not be NULL, because a string cannot be built from the null pointer SQLite then
    // returns. The text is copied before the next step, after which SQLite's pointer is no longer
    // valid.
    auto query = [db](const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        std::string result;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                result += std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) + ";";
        }
        sqlite3_finalize(statement);
        return result;
    };
    // Three deposits to one bankgiro on one day: told apart by the key, each summing to its own.
    std::string expected;
    for (const auto& deposit : raw.deposits) expected += std::to_string(deposit.payments.size()) + ";";
    // The left join keeps deposits without payments, and counting the payment's column instead of
    // rows gives 0 for them, where COUNT(*) would say 1.
    EXPECT_EQ(query("SELECT COUNT(p.InsattningsId) FROM Insattningssummering s LEFT JOIN Insattningspost p "
                    "ON p.InsattningsId = s.InsattningsId GROUP BY s.InsattningsId ORDER BY s.InsattningsId"),
              expected);
    // Equality with the number of 20 and 21 lines shows two things at once: no payment lacks its
    // deposit, and none is joined to two of them.
    EXPECT_EQ(query("SELECT COUNT(*) FROM Insattningspost p JOIN Insattningssummering s "
                    "ON p.InsattningsId = s.InsattningsId"),
              std::to_string(raw.count("20") + raw.count("21")) + ";");
    EXPECT_EQ(query("SELECT DISTINCT s.Insattningslopnummer FROM Insattningssummering s JOIN Insattningspost p "
                    "ON p.InsattningsId = s.InsattningsId ORDER BY s.InsattningsId"),
              "00056;00057;00058;00059;");
    // Every payment has the date of its own deposit.
    std::string dates;
    // The position in the file plus one is the expected key, so the first deposit gives "1 ", its
    // date and a semicolon. A payment with another deposit's date would add a further distinct row
    // and break the match.
    for (std::size_t n = 0; n < raw.deposits.size(); ++n) dates += std::to_string(n + 1) + " " + raw.deposits[n].date + ";";
    EXPECT_EQ(query("SELECT DISTINCT s.InsattningsId || ' ' || p.Insattningsdatum FROM Insattningspost p "
                    "JOIN Insattningssummering s ON p.InsattningsId = s.InsattningsId ORDER BY s.InsattningsId"),
              dates);
    // The user's own table in the database.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE Mine (x TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the file's bytes are read and before the next export, so neither meets a
    // database that is still open.
    sqlite3_close(db);

    // Taken after the table Mine was added. The refused export must leave these exact bytes, and
    // with them the user's table, while the forced one must not.
    const std::string before = readFile(options.database);
    std::ostringstream refusedOut, refusedErr;
    EXPECT_EQ(runExport(common(), options, refusedOut, refusedErr), kExitUsage);
    EXPECT_NE(refusedErr.str().find("exists; give --force to replace it"), std::string::npos) << refusedErr.str();
    EXPECT_EQ(readFile(options.database), before);
    options.force = true;
    std::ostringstream forcedOut, forcedErr;
    EXPECT_EQ(runExport(common(), options, forcedOut, forcedErr), kExitOk) << forcedErr.str();
    EXPECT_NE(readFile(options.database), before);
}

TEST_F(KadoScripting, CsvForSpreadsheetsAndForPrograms) {
    const fs::path folder = freshFolder("csv");
    // A name with a blank and a comma, as users' files have.
    const fs::path input = folder / "bgmax fil,4.txt";
    // copy_file throws if the target already exists, so this relies on the folder having been
    // emptied just before.
    fs::copy_file(samplePath("bgmax_old_bgmaxfil4.txt"), input);
    // Each row pairs a delimiter with a decimal mark that differs from it, so an amount never
    // contains its own delimiter. The expected amount includes the delimiters on both sides, which
    // makes the whole cell match and not a part of a longer number.
    const struct {
        const char* name;
        char delimiter;
        char mark;
        // Begins with the UTF-8 byte order mark. The literals in the rows are split after it
        // because a hex escape takes in every hex digit that follows, and the F of "Fildel" is
        // one.
        std::string header;  // the header's beginning
        std::string amount;  // the first payment's amount cell
    } rows[] = {
        {"program", ',', '.', "\xEF\xBB\xBF" "Fildel,InsattningsId,TillBgNr", ",1800.00,"},
        {"spreadsheet", ';', ',', "\xEF\xBB\xBF" "Fildel;InsattningsId;TillBgNr", ";1800,00;"},
        {"tab", '\t', '.', "\xEF\xBB\xBF" "Fildel\tInsattningsId\tTillBgNr", "\t1800.00\t"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ConvertOptions options;
        options.inputs = {input.string()};
        options.format = OutputFormat::Csv;
        options.delimiter = row.delimiter;
        options.decimalMark = row.mark;
        // For CSV the output names a folder, which receives a file per record type, as the path
        // read below shows.
        options.output = (folder / row.name).string();
        const Outcome run = convert(options);
        ASSERT_EQ(run.code, kExitOk) << run.err;
        // The blank and the comma of the input's name have become underscores: "bgmax fil,4.txt"
        // gives "bgmax_fil_4.txt", followed by the record's name.
        const std::string text = readFile(folder / row.name / "bgmax_fil_4.txt.Insattningspost.csv");
        EXPECT_EQ(text.rfind(row.header, 0), 0u) << text.substr(0, 80);
        EXPECT_NE(text.find(row.amount), std::string::npos) << text.substr(0, 400);
    }
    // The default folder is not named like a CSV file, nor is a given one.
    EXPECT_EQ(defaultOutput(input.string(), OutputFormat::Csv), "bgmax fil,4.txt_csv");
    ConvertOptions named;
    named.inputs = {input.string()};
    named.format = OutputFormat::Csv;
    named.output = (folder / "out.csv").string();
    EXPECT_EQ(convert(named).code, kExitUsage);
    // The refusal must come before anything is created, neither a file nor a folder.
    EXPECT_FALSE(fs::exists(named.output));
}

TEST_F(KadoScripting, EveryCommandGivesTheSameCodeForAMissingInput) {
    // The folder has just been emptied, so the name cannot exist by accident.
    const std::string missing = (freshFolder("missing") / "no_such_file.txt").string();
    CommonOptions options = common();
    // Shared by all rows and never looked at; only the exit code and standard error are compared.
    std::ostringstream out;
    const struct {
        const char* command;
        // Wraps commands with different parameters into one shape, so a single loop can run them
        // all. The lambdas hold references to the options and the path, which must outlive the
        // table.
        std::function<int(std::ostream&)> run;
    } rows[] = {
        {"identify", [&](std::ostream& err) { return runIdentify(options, {missing}, out, err); }},
        {"convert",
         [&](std::ostream& err) {
             ConvertOptions c;
             c.inputs = {missing};
             c.output = missing + ".xml";
             return runConvert(options, c, out, err);
         }},
        {"check", [&](std::ostream& err) { return runCheck(options, {{missing}, {}}, out, err); }},
        {"revalidate", [&](std::ostream& err) { return runRevalidate(options, missing, missing + ".out", false, out, err); }},
        {"report", [&](std::ostream& err) { return runReport(options, missing, "", ListFormat::Json, out, err); }},
        {"export",
         [&](std::ostream& err) {
             ExportOptions e;
             e.input = missing;
             e.database = missing + ".db";
             return runExport(options, e, out, err);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        std::ostringstream err;
        EXPECT_EQ(row.run(err), kExitEngineError) << err.str();
        // The message must carry the same error number whichever command meets the missing file.
        EXPECT_NE(err.str().find(" 526: "), std::string::npos) << err.str();
    }
    // A missing index file is a bad argument, as for no index file at all.
    const Outcome noIndex = shell(quoted(KADO_PROGRAM) + " --index /no/such/index.xml types 2>&1");
    EXPECT_EQ(noIndex.code, kExitUsage);
    EXPECT_NE(noIndex.out.find("index file '/no/such/index.xml' not found"), std::string::npos) << noIndex.out;
}

TEST_F(KadoScripting, ReportsAndFieldListsForPrograms) {
    const fs::path folder = freshFolder("report");
    ConvertOptions options;
    options.inputs = {samplePath("bgmax_bgmaxfil4_broken.txt")};
    options.output = (folder / "marked.xml").string();
    // Without the strict option a file with marks still converts with code 0, and the marked XML
    // is what the report commands below read.
    ASSERT_EQ(convert(options).code, kExitOk);
    std::ostringstream tsv, json, err;
    ASSERT_EQ(runReport(common(), options.output, "", ListFormat::Tsv, tsv, err), kExitOk) << err.str();
    // The match begins with a line feed and ends with one, so it must be a complete line, and not
    // the first of the output.
    EXPECT_NE(tsv.str().find("\n1\tBGMAX\t15\t67\tSlutpost\tAntalBetalningsposter\t8\tFilen har 9 sådana poster.\n"),
              std::string::npos)
        << tsv.str();
    ASSERT_EQ(runReport(common(), options.output, "bgmax", ListFormat::Json, json, err), kExitOk) << err.str();
    // The report gives one JSON object per line, so each line is parsed by itself.
    std::istringstream lines(json.str());
    std::size_t marks = 0;
    // Each mark names the line of its record in the bank file.
    const std::vector<std::string> bankLines = physicalLinesOf(samplePath("bgmax_bgmaxfil4_broken.txt"));
    for (std::string line; std::getline(lines, line); ++marks) {
        const auto mark = nlohmann::json::parse(line);
        EXPECT_EQ(mark.at("filePart"), 1);
        const std::size_t at = mark.at("line").get<std::size_t>();
        ASSERT_TRUE(at >= 1 && at <= bankLines.size()) << line;
        // The record's name decides which code its bank file line must begin with: 70 for
        // Slutpost, 15 for Summering and 20 for the rest.
        EXPECT_EQ(bankLines[at - 1].substr(0, 2), mark.at("record") == "Slutpost" ? "70" : mark.at("record") == "Summering" ? "15" : "20")
            << line;
    }
    // Fixes the number of marks in this sample, and also fails if the report was empty and the
    // loop never ran.
    EXPECT_EQ(marks, 3u);

    std::ostringstream fields;
    ASSERT_EQ(runFields(common(), "bgmax", ListFormat::Json, fields, err), kExitOk) << err.str();
    // Unlike the report, the field list is one JSON array and is parsed as a whole.
    const auto list = nlohmann::json::parse(fields.str());
    const auto amount = std::find_if(list.begin(), list.end(), [](const auto& f) { return f.at("id") == "Betalningsbelopp"; });
    // Stops the test here, since the lines below use the iterator and must not do so at the end of
    // the list.
    ASSERT_NE(amount, list.end());
    EXPECT_EQ(amount->at("record"), "Betalningspost");
    EXPECT_EQ(amount->at("start"), 38);
    EXPECT_EQ(amount->at("end"), 55);
    EXPECT_EQ(amount->at("type"), "Currency");
    // at() throws when the key is missing, so this asks for a length that is present and null, not
    // for one left out.
    EXPECT_TRUE(amount->at("length").is_null());

    std::ostringstream none, noneErr;
    // A misspelt type must fail and also name the nearest existing one.
    EXPECT_EQ(runFields(common(), "bgmx", ListFormat::Text, none, noneErr), kExitEngineError);
    EXPECT_NE(noneErr.str().find("closest file types to 'bgmx': BGMAX"), std::string::npos) << noneErr.str();
}


TEST_F(KadoScripting, AStoppedConversionLeavesNothingUnderTheOutputName) {
    const fs::path folder = freshFolder("stopped");
    // The minimal sample with its one payment repeated: large enough to be stopped midway.
    const fs::path big = folder / "big.txt";
    {
        // The surrounding block closes the output stream at its end, so the input is completely on
        // disk before the child process opens it.
        std::istringstream lines(readFile(samplePath("bgmax_minimal.txt")));
        std::ofstream out(big, std::ios::binary);
        for (std::string line; std::getline(lines, line);) {
            // Repeats only the lines with code 20; the others are written once, which keeps the
            // file's opening and closing in place.
            const int times = line.rfind("20", 0) == 0 ? 400000 : 1;
            for (int n = 0; n < times; ++n) out << line << '\n';
        }
    }
    for (const char* format : {"xml", "jsonl"}) {
        SCOPED_TRACE(format);
        const fs::path output = folder / (std::string("out.") + format);
        // A real child process is needed because the signal has to end a whole program; sent to
        // the test's own process it would end the test run.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child goes straight to the program. If that cannot be started it leaves through
        // _exit, which skips the test framework's exit handlers and does not flush buffers copied
        // from the parent.
        if (child == 0) {
            ::execl(KADO_PROGRAM, "kado", "-q", "convert", big.c_str(), "-o", output.c_str(), "--format", format,
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Stopped once it has begun to write: something beside the input in the folder.
        for (int wait = 0; wait < 3000; ++wait) {
            // Counts everything in the folder but the input. Polling runs at most 3000 times with
            // a pause of a millisecond, so about three seconds; the second format relies on the
            // first having left nothing behind.
            std::size_t entries = 0;
            for (const auto& entry : fs::directory_iterator(folder)) entries += entry.path() != big ? 1 : 0;
            if (entries > 0) break;
            ::usleep(1000);
        }
        ::usleep(20000);
        ::kill(child, SIGTERM);
        int status = 0;
        // Waiting for the child's end comes before the folder is examined, so nothing can still be
        // written or removed during the checks.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the conversion ended before it was stopped; make the file larger";
        // The program must end by the signal itself and not by an ordinary exit, so whoever
        // started it can tell that it was stopped.
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        EXPECT_FALSE(fs::exists(output)) << "a stopped conversion left a file under the final name";
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path(), big) << "left behind: " << entry.path();
    }
}

// A plain TEST and not one of the fixture's, since it needs no samples and so also runs where the
// others are skipped.
TEST(KadoProgram, VersionHelpAndUsageNameThePlainProgram) {
    const std::string kado = quoted(KADO_PROGRAM);
    const struct {
        const char* arguments;
        int code;
        const char* output;  // what standard output and error hold
    } rows[] = {
        {"--version", 0, "kado "},
        {"--help", 0, "Usage: kado [OPTIONS] SUBCOMMAND"},
        {"--help", 0, "cat payments.txt | kado convert - -o - --format jsonl"},
        {"help", 0, "Usage: kado [OPTIONS] SUBCOMMAND"},
        {"help convert", 0, "Usage: kado convert [OPTIONS] FILE..."},
        {"help nosuch", kExitUsage, "unknown command 'nosuch'"},
        {"nosuch", kExitUsage, "unknown command 'nosuch'"},
        {"convert --delimiter ab x.txt", kExitUsage, "--delimiter takes one character or 'tab'"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments);
        // Both streams are merged, as help goes to one and complaints may go to the other; the
        // table does not say which.
        const Outcome run = shell(kado + " " + row.arguments + " 2>&1");
        EXPECT_EQ(run.code, row.code);
        EXPECT_NE(run.out.find(row.output), std::string::npos) << run.out;
        // The shell starts the program by its full path, which a usage text could easily repeat
        // from its first argument. The messages must say plain "kado" instead.
        EXPECT_EQ(run.out.find(KADO_PROGRAM), std::string::npos) << "the build path in: " << run.out;
    }
}

}  // namespace
}  // namespace bgmax_test
