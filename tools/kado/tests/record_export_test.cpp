/*
 * Checks the way from internal-file XML to records and on to JSON Lines and CSV. One sample
 * document is parsed into a tree and collected into records, which the JSON test compares value
 * for value and the CSV test compares byte for byte. The streaming reader is held against the tree
 * reader: both get the same XML, one from a temporary file and one from memory, and must give
 * equal records. Broken or missing input must end in an exception with the expected code.
 */
#include "tools/kado/record_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/xml_reader.h"

namespace kado::cli {
namespace {

// Two file parts; a repeated unit with Index, an error mark, text needing CSV quoting and
// escaping, and Swedish letters.
const char* kInternalFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KadoInternalFile>"
    "<file FileType=\"BGMAX\">"
    "<record Line=\"3\" N=\"Insattningspost\">"
    "<f N=\"TillBgNr\" OID=\"TillBgNr\">0009912346</f>"
    "<f N=\"Betalningsbelopp\" OID=\"Betalningsbelopp_80\">1234,56</f>"
    "<f Index=\"1\" N=\"ExtraReferens\" OID=\"ExtraReferens\">a,b</f>"
    "<f Index=\"2\" N=\"ExtraReferens\" OID=\"ExtraReferens\">say \"hi\"</f>"
    "<f ErrorMsg=\"Antal tecken måste vara 10.\" N=\"FrånBgNr\" OID=\"FrånBgNr\">123</f>"
    "</record>"
    "<record N=\"Insattningspost\">"
    "<f N=\"TillBgNr\" OID=\"TillBgNr\">0009912346</f>"
    "<f N=\"BetalarensNamn\" OID=\"BetalarensNamn\">Åkerlunds &amp; Söner\nAB</f>"
    "</record>"
    "<record Line=\"x\" N=\"Slutpost\"><f N=\"Antal\" OID=\"Antal\">2</f></record>"
    "</file>"
    "<file FileType=\"LB\"><record N=\"Mak/Ändring\"></record></file>"
    "</KadoInternalFile>";

// The records own their strings, so they stay valid after the parsed tree is destroyed on return.
std::vector<ExportRecord> sampleRecords() {
    const auto root = ParseXmlString(kInternalFile);
    return collectRecords(*root);
}

// Binary mode keeps CR LF and the byte-order mark as written, which the CSV comparison depends on.
// A file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RecordExport, CollectsRecordsWithPartTypeAndFieldAttributes) {
    const auto records = sampleRecords();
    // Fatal, because the checks below index into the records; the same holds for the field count
    // further down.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].filePart, 1);
    EXPECT_EQ(records[0].fileType, "BGMAX");
    // The bank file's line; internal files of older versions have none, and nonsense is none.
    EXPECT_EQ(records[0].line, 3);
    EXPECT_EQ(records[1].line, 0);
    EXPECT_EQ(records[2].line, 0);
    EXPECT_EQ(records[3].filePart, 2);
    EXPECT_EQ(records[3].name, "Mak/Ändring");
    EXPECT_TRUE(records[3].fields.empty());
    const auto& f = records[0].fields;
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[1].unitId, "Betalningsbelopp_80");
    EXPECT_EQ(f[2].index, 1);
    EXPECT_EQ(f[3].index, 2);
    EXPECT_TRUE(f[4].hasError);
    EXPECT_EQ(f[4].error, "Antal tecken måste vara 10.");
    // The entity arrives decoded and the line break inside the element text is kept.
    EXPECT_EQ(records[1].fields[1].value, "Åkerlunds & Söner\nAB");
}

TEST(RecordExport, JsonLinesHoldEveryRecordValueForValue) {
    const auto records = sampleRecords();
    std::ostringstream out;
    writeJsonLines(records, out);
    std::istringstream lines(out.str());
    std::string line;
    std::size_t n = 0;
    // Reading by line also tests the escaping: the name "Åkerlunds & Söner\nAB" holds a line feed,
    // and if it were written raw, getline would cut the object in two and the parse would throw.
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        // Stops at a surplus line before records[n++] reads past the end; missing lines show in
        // the count after the loop.
        ASSERT_LT(n, records.size());
        const auto json = nlohmann::json::parse(line);
        const auto& r = records[n++];
        EXPECT_EQ(json.at("filePart"), r.filePart);
        EXPECT_EQ(json.at("fileType"), r.fileType);
        EXPECT_EQ(json.at("record"), r.name);
        // A line number of 0 means not given and must appear as null. The key itself has to be
        // there, since at() throws on a missing one; index and error below follow the same
        // pattern.
        if (r.line > 0) EXPECT_EQ(json.at("line"), r.line);
        else EXPECT_TRUE(json.at("line").is_null());
        ASSERT_EQ(json.at("fields").size(), r.fields.size());
        for (std::size_t i = 0; i < r.fields.size(); ++i) {
            const auto& jf = json.at("fields")[i];
            EXPECT_EQ(jf.at("name"), r.fields[i].name);
            EXPECT_EQ(jf.at("unitId"), r.fields[i].unitId);
            EXPECT_EQ(jf.at("value"), r.fields[i].value);
            if (r.fields[i].index > 0) EXPECT_EQ(jf.at("index"), r.fields[i].index);
            else EXPECT_TRUE(jf.at("index").is_null());
            if (r.fields[i].hasError) EXPECT_EQ(jf.at("error"), r.fields[i].error);
            else EXPECT_TRUE(jf.at("error").is_null());
        }
    }
    EXPECT_EQ(n, records.size());
}

// csvQuote is called with its default comma delimiter, so a semicolon needs no quotes. Inner
// quotes are doubled and the whole is wrapped: say "hi" becomes "say ""hi""".
TEST(RecordExport, CsvQuotingFollowsRfc4180) {
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } rows[] = {
        {"plain", "abc", "abc"},
        {"empty", "", ""},
        {"comma", "a,b", "\"a,b\""},
        {"quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line feed", "a\nb", "\"a\nb\""},
        {"carriage return", "a\rb", "\"a\rb\""},
        {"semicolon stays bare", "a;b", "a;b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(csvQuote(row.in), row.out);
    }
}

// Compares member by member, as the record structs define no equality operator. Order counts, and
// the sizes are compared first so that indexing b stays in range.
bool sameRecords(const std::vector<ExportRecord>& a, const std::vector<ExportRecord>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].filePart != b[i].filePart || a[i].fileType != b[i].fileType || a[i].name != b[i].name ||
            a[i].line != b[i].line ||
            a[i].fields.size() != b[i].fields.size())
            return false;
        for (std::size_t j = 0; j < a[i].fields.size(); ++j) {
            const auto& x = a[i].fields[j];
            const auto& y = b[i].fields[j];
            if (x.name != y.name || x.unitId != y.unitId || x.index != y.index || x.value != y.value ||
                x.hasError != y.hasError || x.error != y.error)
                return false;
        }
    }
    return true;
}

std::vector<ExportRecord> streamRecords(const std::string& path) {
    std::vector<ExportRecord> records;
    // Copies the record, since the reference is good only for the duration of the call.
    forEachRecord(path, [&](const ExportRecord& r) { records.push_back(r); });
    return records;
}

// The streaming read hands out what collectRecords finds in the parsed tree, record for record.
TEST(RecordExport, StreamingReadMatchesTheParsedTree) {
    struct Row {
        const char* name;
        std::string xml;
    };
    // No expected records are listed: the tree reader's result is the yardstick. In the second
    // row, record A sits under "info" and field g under another tag, so record B with field b is
    // what should remain. The Latin-1 row holds single bytes such as \xC5 for Å, which must come
    // out as UTF-8.
    const std::vector<Row> rows = {
        {"sample", kInternalFile},
        {"other elements skipped at every level",
         "<Doc><info FileType=\"X\"><record N=\"A\"><f N=\"a\">1</f></record></info>"
         "<file FileType=\"BGMAX\"><note/><record N=\"B\"><g N=\"g\">2</g><f N=\"b\">3</f></record>"
         "<other N=\"C\"><f N=\"c\">4</f></other></file></Doc>"},
        {"text of nested elements is not the field's",
         "<Doc><file FileType=\"T\"><record N=\"R\"><f N=\"x\">a<b>c</b>d</f></record></file></Doc>"},
        {"CDATA, character references and missing attributes",
         "<Doc><file><record><f><![CDATA[<a&b>]]>&#x263A;</f><f Index=\"x7\" N=\"i\">v</f></record></file></Doc>"},
        {"Latin-1 document",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Doc><file FileType=\"\xC5\">"
         "<record N=\"\xD6\"><f N=\"\xE4\" ErrorMsg=\"\xE9\">\xE5</f></record></file></Doc>"},
        {"no records", "<Doc/>"},
    };
    const auto path = (std::filesystem::path(testing::TempDir()) / "kado_stream_test.xml").string();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
        // closed before it is read back. Truncation clears the previous row's text.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << row.xml;
        const auto tree = collectRecords(*ParseXmlString(row.xml));
        const auto streamed = streamRecords(path);
        EXPECT_TRUE(sameRecords(streamed, tree));
    }
    // A file larger than one read block, records cut at block borders.
    std::string big = "<Doc><file FileType=\"BGMAX\">";
    // Gives roughly 240 KB. Names repeat in a cycle of seven, but the field value is the running
    // number, so a lost, doubled or swapped record shows up.
    for (int i = 0; i < 5000; ++i)
        big += "<record N=\"R" + std::to_string(i % 7) + "\"><f N=\"n\" OID=\"o\">" + std::to_string(i) + "</f></record>";
    big += "</file></Doc>";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << big;
    const auto streamed = streamRecords(path);
    // A fixed count, so that two readers dropping the same records would not pass as equal.
    ASSERT_EQ(streamed.size(), 5000u);
    EXPECT_TRUE(sameRecords(streamed, collectRecords(*ParseXmlString(big))));
    std::filesystem::remove(path);
}

// A file that cannot be opened gives 534 and XML that is not well-formed gives 536. An empty file
// belongs to the latter, as it has no root element, and the truncated one is correct up to the
// point where its end is reached.
TEST(RecordExport, StreamingReadReportsUnreadableAndBrokenFiles) {
    const auto path = (std::filesystem::path(testing::TempDir()) / "kado_stream_broken.xml").string();
    struct Row {
        const char* name;
        const char* xml;  // null: no file
        int code;
    };
    const Row rows[] = {
        {"missing file", nullptr, 534},
        {"truncated", "<Doc><file FileType=\"B\"><record N=\"R\"><f N=\"a\">1</f>", 536},
        {"mismatched tags", "<Doc><file><record></file></record></Doc>", 536},
        {"empty file", "", 536},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears what the previous row or an earlier run left, so the row without XML really finds
        // no file. Removing a file that does not exist is not an error.
        std::filesystem::remove(path);
        if (row.xml) std::ofstream(path, std::ios::binary) << row.xml;
        try {
            forEachRecord(path, [](const ExportRecord&) {});
            // Not fatal, so the remaining rows still run. An exception of another type is not
            // caught here and fails the test.
            ADD_FAILURE() << "no exception";
        } catch (const KadoException& e) {
            EXPECT_EQ(e.code(), row.code);
        }
    }
    std::filesystem::remove(path);
}

TEST(RecordExport, CsvWritesOneFilePerRecordNameWithBomAndIndexedColumns) {
    const auto folder = std::filesystem::path(testing::TempDir()) / "kado_csv_test";
    // A leftover folder is cleared first, so the files read below come from this run;
    // writeCsvFiles creates it again.
    std::filesystem::remove_all(folder);
    const auto paths = writeCsvFiles(sampleRecords(), folder.string(), "in.txt");
    // Four records share three names, and the paths follow the first appearance of those names.
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(std::filesystem::path(paths[0]).filename(), "in.txt.Insattningspost.csv");
    EXPECT_EQ(std::filesystem::path(paths[2]).filename(), "in.txt.Mak_Ändring.csv");
    // The header joins the columns of both records. The first has no BetalarensNamn and ends in an
    // empty cell; the second lacks four columns, hence the run of commas. "1234,56" is quoted for
    // its comma, and the line feed inside the name stays bare while rows end in CR LF.
    EXPECT_EQ(readFile(paths[0]),
              "\xEF\xBB\xBF"
              "Fildel,TillBgNr,Betalningsbelopp,ExtraReferens[1],ExtraReferens[2],FrånBgNr,BetalarensNamn\r\n"
              "1,0009912346,\"1234,56\",\"a,b\",\"say \"\"hi\"\"\",123,\r\n"
              "1,0009912346,,,,,\"Åkerlunds & Söner\nAB\"\r\n");
    // The literal is split after the byte-order mark because F is a hex digit and would otherwise
    // be read as part of the \xBF escape.
    EXPECT_EQ(readFile(paths[1]), "\xEF\xBB\xBF" "Fildel,Antal\r\n1,2\r\n");
    // A record without fields still gets its file and a row, holding just the number of its file
    // part.
    EXPECT_EQ(readFile(paths[2]), "\xEF\xBB\xBF" "Fildel\r\n2\r\n");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kado::cli
