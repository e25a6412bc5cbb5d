// kado convert on BgMax files: the JSON Lines and CSV outputs hold the internal file value for
// value, parallel conversion gives the same files as one at a time, and errors come back as
// numbered messages with a non-zero exit code.
#include <gtest/gtest.h>

#include "tests/support/samples_dir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <unistd.h>

#include <sqlite3.h>

#include "tests/bgmax/bgmax_samples.h"
#include "tests/bgmax/engine_setup.h"
#include "tests/bgmax/internal_file.h"
#include "tools/kado/commands.h"
#include "tools/kado/engine_bridge.h"

namespace bgmax_test {
namespace {

namespace fs = std::filesystem;
using namespace kado::cli;

// A file that cannot be opened reads as an empty string, so a missing output shows up as a
// difference in the comparisons below and not as an exception.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Asking for the same name again empties the folder, so paths from an earlier call with that name
// no longer hold files.
fs::path freshFolder(const std::string& name) {
    // One folder per process: test runs of other checkouts share the temporary folder.
    const fs::path folder = fs::path(testing::TempDir()) / ("kado_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// What one run of the command leaves for the tests to look at: the exit code and the text of both
// output streams.
struct KadoRun {
    int code;
    std::string out;
    std::string err;
};

// Runs the command inside the test process with the delivered index file. The options are taken by
// value, so a test can change its own copy and convert again.
KadoRun convert(ConvertOptions options) {
    CommonOptions common;
    common.indexFile = deliveredIndexFile();
    std::ostringstream out, err;
    const int code = runConvert(common, options, out, err);
    return {code, out.str(), err.str()};
}

// Splits CSV text (RFC 4180, CR LF records) into rows of cells.
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
    // Starts with one empty row, so rows.back() is valid from the first character on. A cell is
    // stored only at a comma or at CR LF, so the last record must end in CR LF too.
    std::vector<std::vector<std::string>> rows(1);
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one: the text "a""b" becomes the cell a"b.
            // Both characters are consumed here, or the second would be taken for the closing
            // quote.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(cell);
            cell.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // Only the pair CR LF outside quotes ends a record. A single CR or LF falls through to
            // the last branch and stays in the cell.
            rows.back().push_back(cell);
            cell.clear();
            rows.emplace_back();
            ++i;
        } else {
            cell += c;
        }
    }
    // The final CR LF has already opened a new row; it is dropped here so that it does not count
    // as a record. Empty text gives no rows at all.
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

// Repeated fields are told apart by their index: a field X with index 2 is looked up in the column
// X[2], one without an index in the column X.
std::string columnOf(const InternalField& f) { return f.index.empty() ? f.name : f.name + "[" + f.index + "]"; }

// Tests that convert successfully use this fixture, because without the script handler they would
// fail for a reason they do not test. A skip in SetUp keeps the test body from running. The
// KadoErrors tests are plain TESTs and run in either build.
class KadoOutputs : public testing::Test {
protected:
    void SetUp() override {
        if (!haveScripts()) GTEST_SKIP() << "the rule book's formats need the script handler, not in this build";
    }
};

// Converts one bank file to all three formats and takes the internal file, read by the test's own
// parser, as the expected result for the other two. The same options object is reused, so each
// step changes only the format and the output path.
TEST_F(KadoOutputs, JsonLinesAndCsvHoldTheInternalFileValueForValue) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    const std::string input = samplePath("bgmax_official_example_1.txt");
    const fs::path folder = freshFolder("formats");
    ConvertOptions options;
    options.inputs = {input};

    options.output = (folder / "out.xml").string();
    // Each conversion is asserted, since the comparisons further down have nothing to read if one
    // of them failed.
    ASSERT_EQ(convert(options).code, kExitOk);
    options.format = OutputFormat::JsonLines;
    options.output = (folder / "out.jsonl").string();
    ASSERT_EQ(convert(options).code, kExitOk);
    options.format = OutputFormat::Csv;
    // For CSV the output is a folder, as one file is written for each record name.
    options.output = (folder / "csv").string();
    options.decimalMark = ',';  // amounts as the internal file writes them
    ASSERT_EQ(convert(options).code, kExitOk);

    const auto parts = readInternalFile((folder / "out.xml").string());
    ASSERT_EQ(parts.size(), 1u);
    const auto& records = parts[0].records;

    // JSON Lines: one line per record, in order, every field with its attributes.
    std::istringstream lines(readFile(folder / "out.jsonl"));
    std::string line;
    std::size_t n = 0;
    while (std::getline(lines, line)) {
        // Stops the test before records[n] would be read past the end when the output has more
        // lines than the internal file has records.
        ASSERT_LT(n, records.size());
        const InternalRecord& r = records[n];
        SCOPED_TRACE("record " + std::to_string(n + 1) + " " + r.name);
        const auto json = nlohmann::json::parse(line);
        EXPECT_EQ(json.at("filePart"), 1);
        EXPECT_EQ(json.at("fileType"), "BGMAX");
        EXPECT_EQ(json.at("record"), r.name);
        // The sizes must match before the loop, which uses one position for both lists.
        ASSERT_EQ(json.at("fields").size(), r.fields.size());
        for (std::size_t i = 0; i < r.fields.size(); ++i) {
            const auto& jf = json.at("fields")[i];
            const InternalField& f = r.fields[i];
            EXPECT_EQ(jf.at("name"), f.name);
            EXPECT_EQ(jf.at("unitId"), f.unitId);
            EXPECT_EQ(jf.at("value"), f.value);
            // A missing index is null in JSON and not an empty string. A present one is a number,
            // so the text "2" from the internal file has to match the number 2.
            if (f.index.empty()) EXPECT_TRUE(jf.at("index").is_null());
            else EXPECT_EQ(jf.at("index"), std::stoi(f.index));
            // Decided by hasError and not by the text, so an ErrorMsg attribute that is present
            // but empty is expected as an empty string, while an absent one is expected as null.
            if (f.hasError) EXPECT_EQ(jf.at("error"), f.error);
            else EXPECT_TRUE(jf.at("error").is_null());
        }
        ++n;
    }
    // The check inside the loop catches extra lines; this one catches missing lines.
    EXPECT_EQ(n, records.size());

    // CSV: one file per record name; row k of a file is the k-th record of that name.
    std::map<std::string, std::vector<const InternalRecord*>> byName;
    // Groups the records by name and keeps their order within each name, which the row comparison
    // relies on. The pointers refer into `parts`, which must stay unchanged until the test ends.
    for (const auto& r : records) byName[r.name].push_back(&r);
    for (const auto& [name, list] : byName) {
        SCOPED_TRACE(name);
        // The file name is made of the input's full name, the record name and the extension.
        const std::string text = readFile(folder / "csv" / ("bgmax_official_example_1.txt." + name + ".csv"));
        ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u) << "UTF-8 byte-order mark";
        // The byte-order mark is three bytes long and would otherwise become part of the first
        // header cell.
        const auto rows = parseCsv(text.substr(3));
        // One header row comes on top of the data rows: three records of a name give four rows.
        ASSERT_EQ(rows.size(), list.size() + 1);
        const auto& header = rows[0];
        ASSERT_FALSE(header.empty());
        EXPECT_EQ(header[0], "Fildel");
        for (std::size_t k = 0; k < list.size(); ++k) {
            SCOPED_TRACE("row " + std::to_string(k + 1));
            ASSERT_EQ(rows[k + 1].size(), header.size());
            EXPECT_EQ(rows[k + 1][0], "1");
            std::map<std::string, std::string> cells;
            // Starts at 1 because column 0 holds the file part, which is no field of the record.
            for (std::size_t c = 1; c < header.size(); ++c) cells[header[c]] = rows[k + 1][c];
            std::size_t nonEmpty = 0;
            for (const auto& f : list[k]->fields) {
                // A field without a column of its own makes at() throw, which fails the test as
                // well.
                EXPECT_EQ(cells.at(columnOf(f)), f.value) << columnOf(f);
                nonEmpty += f.value.empty() ? 0 : 1;
            }
            // Nothing in the row that the record does not hold.
            std::size_t filled = 0;
            // The loop above only proves that the record's fields are in the row. Comparing the
            // counts also finds a value in a column that does not belong to this record: three
            // fields with text must give exactly three filled cells.
            for (const auto& [column, value] : cells) filled += value.empty() ? 0 : 1;
            EXPECT_EQ(filled, nonEmpty);
        }
    }
}

// Converts the same list of inputs with one job and then with two, and compares the written files
// byte for byte as well as the messages.
TEST_F(KadoOutputs, ParallelConversionWritesTheSameFilesAsOneAtATime) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    ConvertOptions options;
    for (const auto& name : readableSamples()) options.inputs.push_back(samplePath(name));
    options.inputs.push_back(bundledExample());
    for (const auto format : {OutputFormat::Xml, OutputFormat::JsonLines}) {
        SCOPED_TRACE(format == OutputFormat::Xml ? "xml" : "jsonl");
        options.format = format;
        // Both folders are emptied for each format, or the XML files of the first pass would be
        // counted among the JSON Lines files of the second.
        const fs::path serial = freshFolder("serial");
        const fs::path parallel = freshFolder("parallel");
        options.jobs = 1;
        options.output = serial.string();
        const KadoRun one = convert(options);
        ASSERT_EQ(one.code, kExitOk) << one.err;
        options.jobs = 2;
        options.output = parallel.string();
        const KadoRun two = convert(options);
        ASSERT_EQ(two.code, kExitOk) << two.err;
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(serial)) {
            SCOPED_TRACE(entry.path().filename().string());
            // The file is looked up by name in the other folder, so a difference in naming fails
            // here too.
            EXPECT_EQ(readFile(entry.path()), readFile(parallel / entry.path().filename()));
            ++files;
        }
        // Guards against a loop that ran over too few files: with an empty serial folder the
        // comparison above would pass without checking anything.
        EXPECT_EQ(files, options.inputs.size());
        // The summaries come in input order either way (only the output folder differs).
        std::string expected = one.err;
        // The search starts from the beginning after each replacement. It ends because the
        // parallel folder's path does not contain the serial one; if it did, each replacement
        // would bring a new match and the loop would never stop.
        for (std::size_t at; (at = expected.find(serial.string())) != std::string::npos;)
            expected.replace(at, serial.string().size(), parallel.string());
        EXPECT_EQ(two.err, expected);
        EXPECT_TRUE(two.out.empty()) << "standard output carries data only";
    }
}

// The bundled example without its opening post: a deposit with no start post before it.
fs::path brokenExample(const fs::path& folder) {
    // Erases up to and including the first line feed. Without a line feed, npos + 1 wraps around
    // to 0 and the text stays whole.
    std::string text = readFile(bundledExample());
    text.erase(0, text.find('\n') + 1);
    const fs::path path = folder / "fragment.txt";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a caller reads it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The same file fails in two ways. With a type given, the engine starts to convert and stops with
// its own message; without one, no type is found and the run ends with a different exit code.
TEST(KadoErrors, NumberedMessageAndNonZeroExitForABrokenFile) {
    const fs::path folder = freshFolder("errors");
    ConvertOptions options;
    options.inputs = {brokenExample(folder).string()};
    options.types = {"BGMAX"};
    options.output = (folder / "out.xml").string();
    const KadoRun run = convert(options);
    EXPECT_EQ(run.code, kExitEngineError);
    // The space before and the colon after the number keep the search from matching the same
    // digits inside a longer number or a path.
    EXPECT_NE(run.err.find(" 562: "), std::string::npos) << run.err;
    // The records read before the break are no whole internal file: nothing is left behind.
    EXPECT_FALSE(fs::exists(options.output)) << "half-written internal file left behind";

    // Without --type the file is identified first; nothing reads it.
    options.types.clear();
    const KadoRun unknown = convert(options);
    EXPECT_EQ(unknown.code, kExitFileBad);
    EXPECT_NE(unknown.err.find("no rule book can read this file"), std::string::npos) << unknown.err;
}

// Outputs are made under a temporary name and put in place when whole: a failed run leaves the
// file that was there, and no output is ever written through a symbolic link.
TEST(KadoErrors, AFailedOrRefusedRunLeavesTheOutputPathAsItWas) {
    // The broken file, the target and the output share this folder, so a temporary file left
    // behind there can be found by counting the entries.
    const fs::path folder = freshFolder("output_path");
    const fs::path broken = brokenExample(folder);
    // A link is refused with the same message whether the input is good or broken, as the last row
    // shows. The first two rows have a plain file at the output path and fail because of the
    // input.
    const struct {
        const char* name;
        OutputFormat format;
        bool link;         // the output path is a link to "target"
        bool brokenInput;
        const char* code;  // in the message
    } rows[] = {
        {"internal file, failed", OutputFormat::Xml, false, true, " 562: "},
        {"JSON Lines, failed", OutputFormat::JsonLines, false, true, " 562: "},
        {"internal file through a link", OutputFormat::Xml, true, false, " 565: "},
        {"JSON Lines through a link", OutputFormat::JsonLines, true, false, " 565: "},
        {"internal file through a link, failed", OutputFormat::Xml, true, true, " 565: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path target = folder / "target";
        const fs::path output = folder / "out";
        // Removes the link itself and not the file it points to. It has to go before the next row,
        // since both create_symlink and copy_file fail when the path exists.
        fs::remove(output);
        // Written anew for each row, so damage done by one row does not carry over into the next.
        std::ofstream(target, std::ios::binary) << "earlier";
        if (row.link)
            fs::create_symlink(target, output);
        else
            fs::copy_file(target, output);
        ConvertOptions options;
        options.inputs = {row.brokenInput ? broken.string() : bundledExample()};
        options.types = {"BGMAX"};
        options.format = row.format;
        options.output = output.string();
        const KadoRun run = convert(options);
        EXPECT_EQ(run.code, kExitEngineError);
        EXPECT_NE(run.err.find(row.code), std::string::npos) << run.err;
        // Reading follows a link, so this alone would not notice a link replaced by a plain file
        // with the same text. The link check and the target check that follow cover that.
        EXPECT_EQ(readFile(output), "earlier");
        EXPECT_EQ(fs::is_symlink(output), row.link);
        EXPECT_EQ(readFile(target), "earlier");
        // Nothing but the bank file, the target and the output.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
    }
}

// Looks for whole lines in the listing: the line feed at each end of an expected text keeps it
// from matching only a part of a longer line.
TEST(KadoRuleBooks, TypesAndFieldsOfTheDeliveredRuleBook) {
    CommonOptions common;
    common.indexFile = deliveredIndexFile();
    std::ostringstream types, fields, err;
    ASSERT_EQ(runTypes(common, types, err), kExitOk) << err.str();
    EXPECT_NE(types.str().find("BGMAX\tbgmax.xml\n"), std::string::npos) << types.str();
    ASSERT_EQ(runFields(common, "BGMAX", ListFormat::Text, fields, err), kExitOk) << err.str();
    // The renamed twin differs in its first two columns: the first has a suffix, the second keeps
    // the name shared with another field. In the exact length row, 46 to 50 spans five positions,
    // which agrees with the 5 in the length column.
    const struct {
        const char* name;
        std::string line;
    } rows[] = {
        {"amount", "\nBetalningsbelopp\tBetalningsbelopp\tBetalningspost\t38\t55\tCurrency\t\t\tTrue\t\n"},
        {"code", "\nBetalningskanalkod\tBetalningskanalkod\tBetalningspost\t57\t57\tString\t\t\tFalse\t1;2;3;4\n"},
        {"date", "\nBetalningsdatum\tBetalningsdatum\tSummeringspost\t38\t45\tDate\t\t\tTrue\t\n"},
        {"renamed twin",
         "\nBetalningsbelopp21_80\tBetalningsbelopp\tAvdragspost_80\t38\t55\tCurrency\t\t\tTrue\t\n"},
        {"exact length",
         "\nInsattningslopnummer\tInsattningslopnummer\tSummeringspost\t46\t50\tString\t5\t\tTrue\t\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(fields.str().find(row.line), std::string::npos) << fields.str();
    }
    std::ostringstream none;
    // An unknown type is an error with a number, not an empty list with a successful exit.
    EXPECT_EQ(runFields(common, "NOSUCHTYPE", ListFormat::Text, none, err), kExitEngineError);
    EXPECT_NE(err.str().find(" 551: "), std::string::npos) << err.str();
}

// Both cases must be refused as wrong usage before anything is written, so the two bank files are
// compared with their earlier content after each run.
TEST(KadoErrors, RefusesToWriteOverTheBankFile) {
    const fs::path folder = freshFolder("same_file");
    const fs::path copy = folder / "bgmax.txt";
    fs::copy_file(bundledExample(), copy);
    // A second bank file named as the default output of the first one.
    const fs::path other = folder / "bgmax.txt.xml";
    fs::copy_file(bundledExample(), other);
    const std::string before = readFile(copy);
    // The first row spells the path with an extra "." so that comparing the path texts would not
    // be enough to see that both name one file. In the second row only the folder is given, and
    // the clash appears once the default name bgmax.txt.xml has been formed.
    const struct {
        const char* name;
        std::vector<std::string> inputs;
        std::string output;
        std::string message;
    } rows[] = {
        {"its own input", {copy.string()}, (folder / "." / "bgmax.txt").string(),
         "is the input file itself"},
        {"another input", {copy.string(), other.string()}, folder.string(), "is the input file '"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ConvertOptions options;
        options.inputs = row.inputs;
        options.output = row.output;
        const KadoRun run = convert(options);
        EXPECT_EQ(run.code, kExitUsage);
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
        EXPECT_EQ(readFile(copy), before);
        // Both files began as copies of the same example, so one earlier text serves for both.
        EXPECT_EQ(readFile(other), before);
    }
}

TEST_F(KadoOutputs, OneInputIntoAFolderTakesTheDefaultName) {
    const fs::path folder = freshFolder("into_folder");
    // The second folder does not exist yet; the slash at the end marks it as a folder, and the run
    // creates it. A path without a slash that is no existing folder is taken as the file name
    // itself.
    const struct {
        const char* name;
        std::string output;
        OutputFormat format;
        fs::path written;
    } rows[] = {
        {"existing folder", folder.string(), OutputFormat::Xml, folder / "bgmax_example.txt.xml"},
        {"trailing slash", (folder / "new").string() + "/", OutputFormat::JsonLines,
         folder / "new" / "bgmax_example.txt.jsonl"},
        {"file name", (folder / "named.xml").string(), OutputFormat::Xml, folder / "named.xml"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ConvertOptions options;
        options.inputs = {bundledExample()};
        options.output = row.output;
        options.format = row.format;
        const KadoRun run = convert(options);
        EXPECT_EQ(run.code, kExitOk) << run.err;
        EXPECT_TRUE(fs::is_regular_file(row.written));
        // The message must name the path really written, since the user gave only the folder in
        // the first two rows.
        EXPECT_NE(run.err.find(row.written.string()), std::string::npos) << run.err;
    }
    // CSV writes a folder; an existing file in its place is refused, not written into.
    ConvertOptions csv;
    csv.inputs = {bundledExample()};
    // Uses the XML file written by the first row of the loop, so this part has to come after it.
    csv.output = rows[0].written.string();
    csv.format = OutputFormat::Csv;
    const KadoRun run = convert(csv);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_NE(run.err.find("is not a folder"), std::string::npos) << run.err;
}

// A missing parent folder is not created for a plain file name. Two levels are missing, and the
// check at the end looks for the lower one.
TEST_F(KadoOutputs, AnOutputInAMissingFolderGivesMessage534) {
    const fs::path missing = freshFolder("missing_output") / "no" / "such";
    for (const auto& [name, format] :
         {std::pair{"xml", OutputFormat::Xml}, std::pair{"jsonl", OutputFormat::JsonLines}}) {
        SCOPED_TRACE(name);
        ConvertOptions options;
        options.inputs = {bundledExample()};
        options.output = (missing / (std::string("out.") + name)).string();
        options.format = format;
        const KadoRun run = convert(options);
        EXPECT_EQ(run.code, kExitEngineError);
        EXPECT_NE(run.err.find(" 534: "), std::string::npos) << run.err;
        // The message must show the full path that could not be written, not just the number.
        EXPECT_NE(run.err.find(options.output), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(missing));
    }
}

// The type is given, so the run does not depend on identification and the message comes from
// trying to read the folder.
TEST(KadoErrors, AFolderIsNoInputFile) {
    ConvertOptions options;
    options.inputs = {freshFolder("folder_input").string()};
    options.types = {"BGMAX"};
    options.output = (freshFolder("folder_output") / "out.xml").string();
    const KadoRun run = convert(options);
    EXPECT_EQ(run.code, kExitEngineError);
    EXPECT_NE(run.err.find(" 526: "), std::string::npos) << run.err;
}

TEST(KadoErrors, UnknownFileTypeGivesMessage551) {
    // An empty type in the list is not the same as an empty list. The latter asks for
    // identification; the former is looked up like another name and refused.
    for (const char* type : {"NOSUCHTYPE", ""}) {
        SCOPED_TRACE(type);
        ConvertOptions options;
        options.inputs = {bundledExample()};
        options.types = {type};
        options.output = (freshFolder("unknown_type") / "out.xml").string();
        const KadoRun run = convert(options);
        EXPECT_EQ(run.code, kExitEngineError);
        EXPECT_NE(run.err.find(" 551: "), std::string::npos) << run.err;
    }
}

// A broken rule book in the index folder is left out of identification with a word on standard
// error; the others still identify the file. One whose sequence reads a unit inside itself used to
// crash every identification.
TEST(KadoErrors, ABrokenRuleBookIsLeftOutOfIdentificationAndNamed) {
    // Works on copies, so that the broken rule book never lands in the delivered folder.
    const fs::path folder = freshFolder("broken_rule_book");
    for (const char* name : {"KadoIndexFile.xml", "bgmax.xml"})
        fs::copy_file(fs::path(deliveredIndexFile()).parent_path() / name, folder / name);
    // The layout File uses the sequence S, and the only transition in S reads File again.
    // Following it would never reach an end: File, S, File, S and so on.
    std::ofstream(folder / "loop.xml", std::ios::binary)
        << "<?xml version=\"1.0\"?><KADOfile FileType=\"LOOP\"><layout ID=\"File\" Sequence=\"S\">"
           "<record ID=\"Rec\" Line=\"True\"/></layout><sequences><sequence ID=\"S\"><state ID=\"A\">"
           "<transition NextUnit=\"File\" NextState=\"A\"/></state></sequence></sequences><actions/>"
           "<formatings/><validations/><scripts/></KADOfile>";
    CommonOptions common;
    common.indexFile = (folder / "KadoIndexFile.xml").string();
    std::ostringstream out, err;
    // The run still succeeds, because leaving out one rule book does not make the answer for this
    // file wrong.
    EXPECT_EQ(runIdentify(common, {bundledExample()}, out, err), kExitOk) << err.str();
    EXPECT_NE(out.str().find(": BGMAX\n"), std::string::npos) << out.str();
    EXPECT_NE(err.str().find("loop.xml left out: "), std::string::npos) << err.str();
    // The number and the unit's ID are checked apart from the file name, so the message has to say
    // which rule book was left out and also why.
    EXPECT_NE(err.str().find(" 540: "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("(ID 'File', a unit read inside itself without end) = 'File'"), std::string::npos)
        << err.str();
}

// Goes from bank file to internal file to database, then reads the tables with SQLite directly.
// The second half asks for a file part that does not exist.
TEST_F(KadoOutputs, ExportFillsTheTablesOfTheDatabaseSection) {
    if (!haveExport()) GTEST_SKIP() << "the database export is not in this build";
    if (!fs::exists(fs::path(LUMORA_SOURCE_DIR) / "data" / "tomdb.mdb"))
        GTEST_SKIP() << "the empty database data/tomdb.mdb is not in the tree";
    const fs::path folder = freshFolder("export");
    ConvertOptions options;
    options.inputs = {bundledExample()};
    options.output = (folder / "example.xml").string();
    ASSERT_EQ(convert(options).code, kExitOk);
    CommonOptions common;
    common.indexFile = deliveredIndexFile();
    std::ostringstream out, err;
    const std::string database = (folder / "example.db").string();
    ExportOptions exportOptions;
    // The export reads the internal file and not the bank file, so the conversion above must have
    // succeeded first.
    exportOptions.input = options.output;
    exportOptions.database = database;
    ASSERT_EQ(runExport(common, exportOptions, out, err), kExitOk) << err.str();

    sqlite3* db = nullptr;
    // Opened read-only, so a database that was never written gives an error here instead of being
    // created empty.
    ASSERT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Gives the first column of the first row as text. A statement that cannot be prepared or
    // finds no row gives an empty string, which fails the comparison in the test.
    auto query = [db](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        std::string result;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // The text belongs to the statement and is copied into `result` before this. Finalizing
        // also has to happen before the database is closed; for a statement that was never
        // prepared it does nothing.
        sqlite3_finalize(statement);
        return result;
    };
    // Amounts in öre as whole numbers, so the sums are exact.
    EXPECT_EQ(query("SELECT COUNT(*) FROM Insattningspost"), "6");
    // An amount of 15047.95 becomes 1504795. ROUND comes before CAST because CAST cuts off
    // decimals, so a sum stored as slightly less than the exact value would end up one too low.
    EXPECT_EQ(query("SELECT CAST(ROUND(SUM(Betalningsbelopp) * 100) AS INTEGER) FROM Insattningspost"), "1504795");
    EXPECT_EQ(query("SELECT CAST(ROUND(SUM(Insattningsbelopp) * 100) AS INTEGER) FROM Insattningssummering"),
              "1504795");
    EXPECT_EQ(query("SELECT Betalningsdatum FROM Insattningssummering WHERE Insattningslopnummer = '00018'"),
              "2026-12-01");
    EXPECT_EQ(query("SELECT BetalarensNamn FROM Insattningspost WHERE BetalarensOrgNr = '005561234567'"),
              "Åkerlunds Trädgård AB");
    EXPECT_EQ(query("SELECT AntalBetalningsposter FROM Slutpost"), "5");
    sqlite3_close(db);

    std::ostringstream none;
    const std::string missingPart = (folder / "part2.db").string();
    exportOptions.database = missingPart;
    // The example has a single file part, so 2 is the first number out of range.
    exportOptions.part = 2;
    EXPECT_EQ(runExport(common, exportOptions, none, err), kExitUsage);
    EXPECT_NE(err.str().find("has 1 file part; there is no part 2"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(missingPart)) << "a failed export leaves no database behind";
}

// Each file is checked twice, with the type given and without it, and both ways must give the same
// exit code and the same report.
TEST(KadoCheck, ReportsTheLineWhereTheOrderBreaks) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    if (!haveStructureCheck()) GTEST_SKIP() << "the structure check is not in this build";
    CommonOptions common;
    common.indexFile = deliveredIndexFile();
    // A line holding an escape sequence is shown without it: it would drive the terminal.
    const fs::path escape = freshFolder("check_escape") / "escape.txt";
    std::ofstream(escape, std::ios::binary) << "\x1b]0;title\x07\x1b[2J\t05\r\n";
    // The minimal file without its end record: the check fails past the last line.
    const fs::path noEnd = escape.parent_path() / "no_end.txt";
    {
        // The block closes the output file before the checks below read it.
        std::istringstream lines(readFile(samplePath("bgmax_minimal.txt")));
        std::ofstream cut(noEnd, std::ios::binary);
        std::string line;
        for (int n = 0; n < 4 && std::getline(lines, line); ++n) cut << line << '\n';
    }
    const struct {
        const char* name;
        std::string file;
        int code;
        std::string output;  // what standard output must contain
    } rows[] = {
        {"control characters", escape.string(), kExitFileBad,
         "escape.txt:1: Ogiltig startpost hittad\n  ?]0;title??[2J\t05\n"},
        {"no end record", noEnd.string(), kExitFileBad,
         "no_end.txt:5: Ogiltig startpost hittad (end of file: the records that close it are missing)"},
        {"complete file", samplePath("bgmax_minimal.txt"), kExitOk, ": ok (BGMAX)"},
        {"bundled example", bundledExample(), kExitOk, ": ok (BGMAX)"},
        {"no start post", samplePath("bgmax_fragment_deposit_only.txt"), kExitFileBad,
         "bgmax_fragment_deposit_only.txt:1: Ogiltig startpost hittad\n  050009912346          EUR"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::ostringstream out, err;
        EXPECT_EQ(runCheck(common, {{row.file}, {"BGMAX"}}, out, err), row.code) << err.str();
        EXPECT_NE(out.str().find(row.output), std::string::npos) << out.str();
        // Without --type: identified, or (when nothing reads it) checked against every type.
        std::ostringstream out2, err2;
        // With the list of types empty, a file that cannot be identified must still get the line
        // and text of the break, not just a word that it is unknown.
        EXPECT_EQ(runCheck(common, {{row.file}, {}}, out2, err2), row.code) << err2.str();
        EXPECT_NE(out2.str().find(row.output), std::string::npos) << out2.str();
    }
}

// Follows one file with a wrong count through three commands: convert without checks, revalidate
// to mark the error, and report to list it. Each step reads the file the step before has written.
TEST_F(KadoOutputs, RevalidateAndReportMarkTheWrongEndCounts) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    if (!haveRevalidation() || !haveReport()) GTEST_SKIP() << "revalidation or the report is not in this build";
    const fs::path folder = freshFolder("revalidate");
    ConvertOptions options;
    options.inputs = {samplePath("bgmax_bgmaxfil4_broken.txt")};
    // With validation off, the internal file starts without marks, so a mark found later must come
    // from runRevalidate.
    options.validate = false;
    options.output = (folder / "plain.xml").string();
    ASSERT_EQ(convert(options).code, kExitOk);
    const auto plainParts = readInternalFile(options.output);
    ASSERT_EQ(plainParts.size(), 1u);
    for (const auto& r : plainParts[0].records) {
        for (const auto& f : r.fields) EXPECT_FALSE(f.hasError) << "no checks without validation";
    }

    CommonOptions common;
    common.indexFile = deliveredIndexFile();
    std::ostringstream out, err;
    const std::string marked = (folder / "marked.xml").string();
    ASSERT_EQ(runRevalidate(common, options.output, marked, false, out, err), kExitOk) << err.str();
    const auto markedParts = readInternalFile(marked);
    ASSERT_EQ(markedParts.size(), 1u);
    // The counts stand in the last record of the part, the one the report calls Slutpost.
    const auto& end = markedParts[0].records.back();
    // Asserted first, because the next line follows the pointer.
    ASSERT_NE(end.field("AntalBetalningsposter"), nullptr);
    EXPECT_EQ(end.field("AntalBetalningsposter")->error, "Filen har 9 sådana poster.");

    // The part's own type is the default; another type's rule book would lose the record names.
    const struct {
        const char* name;
        std::string type;
        int code;
        std::string output;  // what standard output (or, on an error, standard error) must contain
    } rows[] = {
        {"its own type", "BGMAX", kExitOk,
         "\"Filen har 9 sådana poster. Värde:\"\"8\"\" Postnamn: Slutpost. Fältnamn: AntalBetalningsposter "
         "Position 3-10.\";;"},
        {"type left out", "", kExitOk, "Postnamn: Slutpost. Fältnamn: AntalBetalningsposter Position 3-10."},
        {"another type", "LB", kExitUsage, "is BGMAX, not LB"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::ostringstream report, reportErr;
        EXPECT_EQ(runReport(common, marked, row.type, ListFormat::Text, report, reportErr), row.code)
            << reportErr.str();
        // The expected exit code decides which stream is searched, so a run that ends with another
        // code is also shown with the stream the row was meant to fill.
        const std::string shown = row.code == kExitOk ? report.str() : reportErr.str();
        EXPECT_NE(shown.find(row.output), std::string::npos) << shown;
    }
}

}  // namespace
}  // namespace bgmax_test
