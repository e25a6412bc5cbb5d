// The database sections of the rule books against what the conversions write: every record of
// every converted sample goes to a table, and every field it holds has a column there, so an
// export drops nothing.
#include <expat.h>
#include <gtest/gtest.h>

#include "tests/support/samples_dir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "engine/conversion/kado_main.h"
#include "engine/messages/kado_exception.h"
#include "tests/bgmax/engine_setup.h"
#include "tests/bgmax/internal_file.h"
#include "tests/formats/format_samples.h"

namespace formats_test {
namespace {

namespace fs = std::filesystem;

// A rule book's file type and database section.
struct RuleBookDatabase {
    std::string fileType;
    std::map<std::string, std::set<std::string>> columns;  // table -> columns
    std::map<std::string, std::string> tableOfRecord;      // record name -> table
};

// State shared by the two expat callbacks. The depth tells what an element is, and the table name
// remembers which table the columns that follow belong to.
struct Parse {
    RuleBookDatabase book;
    int depth = 0;
    bool inDatabase = false;
    std::string table;
};

// Expat passes names and values alternately in one array that ends with a null pointer, hence the
// step of two and the value at i + 1.
std::string attribute(const XML_Char** attrs, const char* name, const char* fallback) {
    for (int i = 0; attrs[i]; i += 2)
        if (std::string(attrs[i]) == name) return attrs[i + 1];
    return fallback;
}

// The depth is raised before it is tested, so the root is 1, the database element 2, its tables
// and record mappings 3, and the columns 4.
void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto& p = *static_cast<Parse*>(data);
    ++p.depth;
    const std::string element = name;
    if (p.depth == 1 && element == "KADOfile") {
        p.book.fileType = attribute(attrs, "FileType", "");
    } else if (p.depth == 2 && element == "database") {
        p.inDatabase = true;
    } else if (p.inDatabase && p.depth == 3 && element == "table") {
        p.table = attribute(attrs, "name", "Fel");
        // Indexing alone creates the entry, so a table without columns is still known when the
        // test looks it up.
        p.book.columns[p.table];
    } else if (p.inDatabase && p.depth == 3) {
        // Any other element at this depth is taken as a mapping from a record name to its table.
        p.book.tableOfRecord[attribute(attrs, "record", "Fel")] = attribute(attrs, "table", "Fel");
    } else if (p.inDatabase && p.depth == 4) {
        p.book.columns[p.table].insert(attribute(attrs, "name", "Fel"));
    }
}

void XMLCALL onEnd(void* data, const XML_Char*) {
    auto& p = *static_cast<Parse*>(data);
    // Tested before the depth goes down, so the closing tag still has the level of its opening
    // tag.
    if (p.depth == 2) p.inDatabase = false;
    --p.depth;
}

// The database sections of the delivered rule books, by file type.
std::map<std::string, RuleBookDatabase> deliveredDatabases() {
    std::map<std::string, RuleBookDatabase> out;
    for (const auto& entry : fs::directory_iterator(fs::path(deliveredIndexFile()).parent_path())) {
        if (entry.path().extension() != ".xml") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        Parse p;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &p);
        XML_SetElementHandler(parser, onStart, onEnd);
        // The last argument marks this as the final piece, so expat also reports a document that
        // ends too early. The result is kept because the parser is freed before it is checked.
        const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
        XML_ParserFree(parser);
        EXPECT_TRUE(ok) << entry.path();
        // An XML file whose root is not KADOfile, or has no file type, adds nothing.
        if (!p.book.fileType.empty()) out[p.book.fileType] = p.book;
    }
    return out;
}

TEST(DatabaseSections, EveryRecordAndFieldOfEverySampleHasItsTableAndColumn) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    if (!bgmax_test::haveScripts()) GTEST_SKIP() << "the rule books' formats need the script handler";
    const auto databases = deliveredDatabases();
    for (const auto& s : readableSamples()) {
        SCOPED_TRACE(s.file);
        const auto db = databases.find(s.rules->type);
        // Fatal, because the iterator is dereferenced below; a missing database section is only
        // noted, and the sample is still converted.
        ASSERT_NE(db, databases.end()) << "no rule book of type " << s.rules->type;
        EXPECT_FALSE(db->second.columns.empty()) << "no database section";
        const std::string output = (fs::path(testing::TempDir()) / ("database_" + s.file + ".xml")).string();
        try {
            kado::KadoMain main;
            bgmax_test::configureEngine(main);
            const std::string& type = s.rules->type;
            main.MakeInternalFile(samplePath(s.folder, s.file), output, {std::u16string(type.begin(), type.end())},
                                  deliveredIndexFile(), false);
        } catch (const kado::KadoException& e) {
            ADD_FAILURE() << e.code() << ": " << e.what();
            // With no output to read, the test moves on and the other samples are still checked.
            continue;
        }
        const auto parts = bgmax_test::readInternalFile(output);
        ASSERT_EQ(parts.size(), 1u);
        // A set names each gap once however many records repeat it, and comparing it with an empty
        // set below prints all of them in one failure.
        std::set<std::string> missing;
        for (const auto& r : parts[0].records) {
            const auto table = db->second.tableOfRecord.find(r.name);
            if (table == db->second.tableOfRecord.end()) {
                missing.insert("record " + r.name);
                continue;
            }
            // at() throws if a record is mapped to a table that the database section never
            // declares.
            const auto& columns = db->second.columns.at(table->second);
            for (const auto& f : r.fields)
                if (!columns.count(f.name)) missing.insert(r.name + "/" + f.name);
        }
        EXPECT_EQ(missing, std::set<std::string>{});
    }
}

}  // namespace
}  // namespace formats_test
