// The database section of the BgMax rule book against what a conversion writes: every field of
// every mapped record has a column (nothing is dropped by an export), and the typed columns hold
// values of their type.
#include <expat.h>
#include <gtest/gtest.h>

#include "tests/support/samples_dir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "engine/conversion/kado_main.h"
#include "tests/bgmax/bgmax_samples.h"
#include "tests/bgmax/engine_setup.h"
#include "tests/bgmax/internal_file.h"
#include "tests/bgmax/raw_bgmax.h"

namespace bgmax_test {
namespace {

// Filled by the expat callbacks below and read by the test in two steps: a record name gives a
// table through tableOfRecord, and that table gives the column and its Type. The steps can't be
// merged, because record and table names may differ: "Summering" goes to "Insattningssummering".
struct DatabaseSection {
    std::map<std::string, std::map<std::string, std::string>> columns;  // table -> column -> Type
    std::map<std::string, std::string> tableOfRecord;                    // record name -> table
};

// Handed from callback to callback through expat's user data pointer, so it must live until
// XML_Parse has returned.
struct SectionParse {
    DatabaseSection section;
    int depth = 0;          // element depth (KADOfile = 1)
    bool inDatabase = false;
    std::string table;      // open table element
};

// attrs alternates names and values and ends with a null, hence the step of two and the value at i
// + 1. The value is copied into a string because expat's pointers hold only during the callback.
std::string attr(const XML_Char** attrs, const char* name, const char* fallback) {
    for (int i = 0; attrs[i]; i += 2)
        if (std::string(attrs[i]) == name) return attrs[i + 1];
    return fallback;
}

// The depth is raised before the tests, so database is seen at 2, tables and record mappings at 3,
// columns at 4. What isn't a table at depth 3 is taken as a mapping, whatever its element name.
void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto& p = *static_cast<SectionParse*>(data);
    ++p.depth;
    const std::string element = name;
    if (p.depth == 2 && element == "database") {
        p.inDatabase = true;
        p.section = {};  // the last database section counts
    } else if (p.inDatabase && p.depth == 3 && element == "table") {
        p.table = attr(attrs, "name", "Fel");
        // Creates the entry even if the table has no columns, so a lookup of the table with at()
        // doesn't throw.
        p.section.columns[p.table];
    } else if (p.inDatabase && p.depth == 3) {
        p.section.tableOfRecord[attr(attrs, "record", "Fel")] = attr(attrs, "table", "Fel");
    } else if (p.inDatabase && p.depth == 4) {
        // A column without a Type counts as "String", for which the test checks no value format.
        p.section.columns[p.table][attr(attrs, "name", "Fel")] = attr(attrs, "Type", "String");
    }
}

void XMLCALL onEnd(void* data, const XML_Char*) {
    auto& p = *static_cast<SectionParse*>(data);
    // Must come before the decrement: at the end tag of database the depth is still 2.
    if (p.depth == 2) p.inDatabase = false;
    --p.depth;
}

// Parses the whole file as one final chunk. An unreadable file gives no bytes, which expat rejects
// for want of a root element, so the expectation fails and shows the path.
DatabaseSection readDatabaseSection(const std::string& ruleBook) {
    std::ifstream in(ruleBook, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SectionParse p;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &p);
    XML_SetElementHandler(parser, onStart, onEnd);
    const bool ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    EXPECT_TRUE(ok) << ruleBook;
    return p.section;
}

// Tests the shape only: "2026-12-01" passes and so would "2026-13-99". The length test comes first
// so that the indexes below stay in range.
bool isDate(const std::string& v) {
    if (v.size() != 10 || v[4] != '-' || v[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (v[i] < '0' || v[i] > '9') return false;
    return true;
}

bool isInteger(const std::string& v) {
    return !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
}

TEST(BgMaxDatabase, EveryFieldOfAMappedRecordHasAColumnOfItsType) {
    if (!haveScripts()) GTEST_SKIP() << "the rule book's formats need the script handler, not in this build";
    const auto section = readDatabaseSection(std::string(LUMORA_SOURCE_DIR) + "/data/rulebooks/bgmax.xml");
    // ASSERT, since at() on the next line would throw for a missing record.
    ASSERT_EQ(section.tableOfRecord.count("Insattningspost"), 1u);
    EXPECT_EQ(section.tableOfRecord.at("Insattningspost"), "Insattningspost");
    EXPECT_EQ(section.tableOfRecord.at("Summering"), "Insattningssummering");
    EXPECT_EQ(section.columns.at("Insattningspost").at("Betalningsbelopp"), "Currency");
    EXPECT_EQ(section.columns.at("Insattningssummering").at("Betalningsdatum"), "Date");

    const std::string output = (std::filesystem::path(testing::TempDir()) / "bgmax_database.xml").string();
    std::vector<std::string> inputs = {bundledExample()};
    if (lumora::test::haveSamples()) inputs.push_back(samplePath("bgmax_official_example_1.txt"));
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        kado::KadoMain main;
        configureEngine(main);
        // Both inputs write to the same output path, so each result is read back before the next
        // conversion replaces it.
        main.MakeInternalFile(input, output, {u"BGMAX"}, deliveredIndexFile(), true);
        std::set<std::string> recordNames;
        for (const auto& part : readInternalFile(output)) {
            for (const auto& r : part.records) {
                recordNames.insert(r.name);
                ASSERT_EQ(section.tableOfRecord.count(r.name), 1u) << "record " << r.name << " goes to no table";
                const auto& columns = section.columns.at(section.tableOfRecord.at(r.name));
                for (const auto& f : r.fields) {
                    SCOPED_TRACE(r.name + "/" + f.name + " = '" + f.value + "'");
                    const auto column = columns.find(f.name);
                    ASSERT_NE(column, columns.end()) << "no column";
                    // An empty value has no format to check, but its column has been demanded
                    // already.
                    if (f.value.empty()) continue;
                    if (column->second == "Currency") {
                        EXPECT_NO_THROW(parseKronor(f.value));
                    } else if (column->second == "Date") {
                        EXPECT_TRUE(isDate(f.value));
                    } else if (column->second == "Integer") {
                        EXPECT_TRUE(isInteger(f.value));
                    }
                }
            }
        }
        // Keeps the loops above from passing on too little: each of the four record kinds must
        // have occurred, and no other.
        EXPECT_EQ(recordNames, (std::set<std::string>{"Startpost", "Insattningspost", "Summering", "Slutpost"}));
    }
}

}  // namespace
}  // namespace bgmax_test
