/*
 * Runs the export of an internal XML file into a database and reads the result back with SQLite
 * directly, so the checks do not depend on the exporter's own reading. A shared fixture writes the
 * input into a scratch folder, and the tests vary the part number, the output path, the rule book
 * or the empty template. Failures are compared by message number and in places by their Swedish
 * text. Further tests call the text helpers on their own and go through the COM component, whose
 * results must match those of the direct call.
 */
#include "engine/com/database_export.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <sstream>

#include <sqlite3.h>

#include "engine/com/class_registration.h"
#include "engine/com/convert2access.h"
#include "engine/com/internal/export_text.h"
#include "engine/com/server_classes.h"
#include "engine/com/tests/services_test_support.h"
#include "engine/messages/kado_exception.h"
#include "platform/com/activation.h"

namespace kado {
namespace {

namespace fs = std::filesystem;
using testing::kServicesData;
using testing::kServicesIndex;
using testing::ScratchFolder;
using testing::utf8;
using Rows = std::vector<std::string>;

// Rows of a query, each as "value|value|..." with "type:" before each value ("null" for NULL).
Rows query(const fs::path& database, const std::string& sql)
{
    // A query that cannot be prepared yields a single "error:" row, so the cause shows up in the
    // failed comparison instead of an empty result.
    Rows rows;
    sqlite3* db = nullptr;
    // Opened read-only and without the create flag, so looking at a database neither changes it
    // nor brings a missing one into being.
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        rows.push_back(std::string("error:") + sqlite3_errmsg(db));
    } else {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                if (i) row += "|";
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_NULL: row += "null"; break;
                case SQLITE_INTEGER: row += "int:" + std::to_string(sqlite3_column_int64(stmt, i)); break;
                case SQLITE_FLOAT: {
                    char text[64];
                    // Ten significant digits print 1234.5 as "real:1234.5" without trailing zeros
                    // or binary rounding noise, so expected values can be written by hand.
                    std::snprintf(text, sizeof text, "real:%.10g", sqlite3_column_double(stmt, i));
                    row += text;
                    break;
                }
                default: row += std::string("text:") + reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                }
            }
            rows.push_back(row);
        }
    }
    // The statement has to be finalized before the close, which otherwise refuses and leaves the
    // file open. Finalizing null does nothing, so this also serves the error path.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// 300 characters with line breaks and double quotes in them.
std::string longText()
{
    std::string text;
    while (text.size() < 300) text += "Rad \"ett\"\r\n";
    // The repeated piece has 11 characters; 28 of them make 308, and the cut to 300 gives an exact
    // length that ends in the middle of a piece.
    text.resize(300);
    return text;
}

// The same text as the export writes it: on one line, blanks for line breaks and quotes.
std::string flattened(std::string text)
{
    // Each character is replaced by one blank, so the length stays the same and a CR LF pair turns
    // into two blanks.
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '"') c = ' ';
    return text;
}

// Gives each test a fresh scratch folder, an input file with a long text in it and default export
// options. Tests that need other options change a copy and leave m_options as it is.
class DatabaseExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests compare message texts in Swedish, so the language is fixed here and reset in
        // TearDown to keep it from leaking into other tests.
        setInterfaceLanguage(Language::Swedish);
        std::ifstream in(kServicesData / "export_input.xml", std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        std::string xml = content.str();
        // Carriage returns go in as references: a parser turns a raw CR LF into LF.
        std::string escaped;
        for (char c : longText()) escaped += c == '\r' ? std::string("&#13;") : std::string(1, c);
        // The input must contain the word LONGTEXT, whose eight characters are replaced; without
        // it find returns npos and replace throws.
        xml.replace(xml.find("LONGTEXT"), 8, escaped);
        m_input = m_scratch.write("input.xml", xml);
    }
    void TearDown() override { resetInterfaceLanguage(); }

    bool exportPart(long part, const fs::path& out)
    {
        // Returns true when a database section was filled and false when the part's rule book has
        // none; other failures leave as a KadoException.
        return ExportFilePart(m_input.string(), out.string(), kServicesIndex.string(), part, m_options);
    }

    // The message number of the failure of `run`, 0 when it does not fail.
    static int failureOf(const std::function<void()>& run, std::string* text = nullptr)
    {
        // Only KadoException is turned into a number. Any other exception passes through and fails
        // the test, so an unexpected kind of error is not mistaken for a numbered message.
        try {
            run();
        } catch (const KadoException& e) {
            if (text) *text = utf8(e.description());
            return e.code();
        }
        return 0;
    }

    ScratchFolder m_scratch;
    fs::path m_input;
    ExportOptions m_options;
};

TEST_F(DatabaseExportTest, RecordsGoIntoTheirTablesAsTypedValues)
{
    const fs::path db = m_scratch.path() / "ut.mdb";
    // The remaining checks read this database, so the test stops here if the export did not
    // succeed.
    ASSERT_TRUE(exportPart(0, db));

    // Ordering by rowid lists the tables in the order they were created, so the check covers the
    // order as well as the names.
    EXPECT_EQ(query(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
              (Rows{"text:Betalning", "text:Sum]mering", "text:Tom"}));
    // The declared column types are compared as SQLite reports them, which shows that the type
    // names of the rule book were translated on the way.
    EXPECT_EQ(query(db, "SELECT name, type FROM pragma_table_info('Betalning')"),
              (Rows{"text:PostNamn|text:VARCHAR", "text:Belopp|text:CURRENCY", "text:Datum|text:DATETIME",
                    "text:Referens|text:LONGTEXT", "text:Text|text:VARCHAR", "text:Antal|text:INTEGER",
                    "text:Klar|text:BOOLEAN"}));

    struct Row {
        const char* name;
        std::string sql;
        Rows expected;
    };
    // Rows are picked by insertion order, with OFFSET 1 and 2 for the second and third payment.
    // Since query puts the storage type before each value, an amount kept as the text 1234.5 would
    // fail even though it looks the same.
    const Row rows[] = {
        {"payments: indexed fields joined by CR LF, the last of a repeated field, typed values",
         "SELECT PostNamn, Belopp, Datum, Referens, Text, Antal, Klar FROM Betalning ORDER BY rowid LIMIT 1",
         {"text:Betalning|real:1234.5|text:2024-03-01|text:R1\r\nR2\r\nR3|text:say  hi ; bye|int:7|int:1"}},
        {"a decimal comma, an empty date as NULL and a long text on one line",
         "SELECT Belopp, Datum, Referens, Text FROM Betalning ORDER BY rowid LIMIT 1 OFFSET 1",
         {"real:12.5|null|null|text:" + flattened(longText())}},
        {"a value holding SQL is data; an amount holding the delimiter is no amount",
         "SELECT Text, Belopp FROM Betalning ORDER BY rowid LIMIT 1 OFFSET 2",
         {"text:'; DROP TABLE Betalning; --|null"}},
        {"records without a table of theirs add no rows", "SELECT count(*) FROM Betalning", {"int:3"}},
        {"a table name holding ']' and a total written the Swedish way",
         "SELECT PostNamn, Antal, Totalt FROM \"Sum]mering\"", {"text:Summa|int:2|int:1247"}},
        {"a record maps to its first table only", "SELECT count(*) FROM Tom", {"int:0"}},
        {"a column name the ANSI code page cannot spell still receives its field",
         "SELECT \"?mega\" FROM \"Sum]mering\"", {"text:x"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(query(db, row.sql), row.expected);
    }
}

TEST_F(DatabaseExportTest, ExportingAgainReplacesTheDatabase)
{
    const fs::path db = m_scratch.path() / "ut.mdb";
    ASSERT_TRUE(exportPart(0, db));
    // A journal left beside an earlier database must not be played back into the new one.
    std::ofstream(db.string() + "-journal", std::ios::binary) << "stale journal";
    // The second run meets both an existing database and the planted journal; SQLite looks for a
    // journal under exactly this name, the database path plus "-journal".
    ASSERT_TRUE(exportPart(0, db));
    // Three rows and not six show that the second export started from an empty database and did
    // not add to the old one.
    EXPECT_EQ(query(db, "SELECT count(*) FROM Betalning"), (Rows{"int:3"}));
    EXPECT_FALSE(fs::exists(db.string() + "-journal"));

    // Two exports to one path at once each fill a database of their own; one of them ends there.
    for (int round = 0; round < 5; ++round) {
        // Set to false so that a thread that ends without a successful export is noticed.
        bool first = false;
        std::thread other([&] { first = exportPart(0, db); });
        EXPECT_TRUE(exportPart(0, db));
        // The join has to come before first is read: it ends the other thread's write to it, and
        // it ensures both exports are done before the database is counted.
        other.join();
        EXPECT_TRUE(first);
        EXPECT_EQ(query(db, "SELECT count(*) FROM Betalning"), (Rows{"int:3"}));
    }

    // A failed export leaves the database that was there.
    EXPECT_NE(failureOf([&] { exportPart(2, db); }), 0);
    EXPECT_EQ(query(db, "SELECT count(*) FROM Betalning"), (Rows{"int:3"}));

    // A part whose rule book has no database section leaves the empty template.
    EXPECT_FALSE(exportPart(1, db));
    // The count of zero takes in every schema entry, so the three tables of the earlier export
    // must be gone although the call returned false.
    EXPECT_EQ(query(db, "SELECT count(*) FROM sqlite_master"), (Rows{"int:0"}));
}

TEST_F(DatabaseExportTest, FailuresAreNumberedMessages)
{
    const fs::path db = m_scratch.path() / "ut.mdb";
    std::string text;
    EXPECT_EQ(failureOf([&] { exportPart(2, db); }, &text), msg::kFilePartNotFound);
    EXPECT_EQ(text, "Den begärda fildelen kunde inte hämtas. Avser del 2.");
    // A negative part number gets the same message as one past the last part.
    EXPECT_EQ(failureOf([&] { exportPart(-1, db); }), msg::kFilePartNotFound);

    struct Row {
        const char* name;
        std::function<void()> run;
        int code;
    };
    // The lambdas capture by reference and run later, in the loop, so files made inside one of
    // them do not exist until its row is reached.
    const Row rows[] = {
        {"the database would replace its own input",
         [&] { ExportFilePart(m_input.string(), m_input.string(), kServicesIndex.string(), 0, m_options); },
         msg::kOutputFileOpen},
        {"no empty database",
         [&] {
             ExportOptions options = m_options;
             // The options are copied first, so the missing template affects this row and none of
             // those after it.
             options.emptyDatabase = m_scratch.path() / "missing.mdb";
             ExportFilePart(m_input.string(), db.string(), kServicesIndex.string(), 0, options);
         },
         msg::kEmptyDatabaseMissing},
        {"database in a folder that does not exist",
         [&] { exportPart(0, m_scratch.path() / "nowhere" / "ut.mdb"); }, msg::kFileOpen},
        {"database path is a folder",
         [&] {
             fs::create_directories(m_scratch.path() / "folder.mdb");
             exportPart(0, m_scratch.path() / "folder.mdb");
         },
         msg::kFileOpen},
        {"database path is a symbolic link",
         [&] {
             // The first argument is what the link points to and the second is the link itself.
             // The target is a real file, so the refusal is due to the link and not to a dangling
             // path.
             fs::create_symlink(m_scratch.write("target.mdb", "keep"), m_scratch.path() / "link.mdb");
             exportPart(0, m_scratch.path() / "link.mdb");
         },
         msg::kOutputIsLink},
        {"index file missing",
         [&] { ExportFilePart(m_input.string(), db.string(), (m_scratch.path() / "none.xml").string(), 0, m_options); },
         msg::kFileOpen},
        {"not an internal file",
         [&] {
             // The root element is not the expected one although the XML is well formed, so the
             // failure comes from the missing tag and not from the parser.
             const fs::path other = m_scratch.write("other.xml", "<?xml version=\"1.0\"?><Other><file FileType=\"X\"/></Other>");
             ExportFilePart(other.string(), db.string(), kServicesIndex.string(), 0, m_options);
         },
         msg::kMissingTag},
        {"a record outside a file part",
         [&] {
             const fs::path loose =
                 m_scratch.write("loose.xml", "<?xml version=\"1.0\"?><KadoInternalFile><record N=\"R\"/></KadoInternalFile>");
             ExportFilePart(loose.string(), db.string(), kServicesIndex.string(), 0, m_options);
         },
         msg::kMissingTag},
        {"internal file missing",
         [&] {
             ExportFilePart((m_scratch.path() / "none.xml").string(), db.string(), kServicesIndex.string(), 0,
                            m_options);
         },
         msg::kFileOpen},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(failureOf(row.run), row.code);
    }
    // Checked after the loop because several rows share this path; any one of them leaving a
    // database behind would be caught.
    EXPECT_FALSE(fs::exists(db)) << "a failed export puts no database in place";
}

TEST_F(DatabaseExportTest, TablesAndColumnsTheDatabaseRejectsAreReported)
{
    // The table declares column A twice, so the database accepts the first and rejects the second,
    // which is what brings out the message about adding a column.
    const fs::path book = m_scratch.write("bad.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<KADOfile FileType="EXPORT"><layout ID="File"/>
<database><table name="T"><column name="A"/><column name="A"/></table></database></KADOfile>)");
    // The export is given the path of this index and not that of the rule book; both files are
    // written to the same scratch folder.
    const fs::path index =
        m_scratch.write("KadoIndexFile.xml", R"(<?xml version="1.0"?><KadoIndex><Combination File="EXPORT"/></KadoIndex>)");
    std::string text;
    EXPECT_EQ(failureOf([&] {
                  ExportFilePart(m_input.string(), (m_scratch.path() / "ut.mdb").string(), index.string(), 0,
                                 m_options);
              },
                        &text),
              msg::kAddColumn);
    // Just the first line is compared, since the lines after it carry details of the cause.
    EXPECT_EQ(text.substr(0, text.find('\n')), "Kunde inte lägga till en ny kolumn.");
    (void)book;
}

TEST_F(DatabaseExportTest, DatabaseFailuresNameTheirCause)
{
    // A template that is no database: the copy succeeds, opening it does not.
    ExportOptions options = m_options;
    // The template exists and can be copied, but 4096 letters x are no database header, so the
    // failure comes at opening and has a different number from that of a missing template.
    options.emptyDatabase = m_scratch.write("not-a-database.mdb", std::string(4096, 'x'));
    const fs::path db = m_scratch.path() / "ut.mdb";
    std::string text;
    EXPECT_EQ(failureOf([&] { ExportFilePart(m_input.string(), db.string(), kServicesIndex.string(), 0, options); },
                        &text),
              msg::kCreateDatabase);
    // The message names the output path, not the template, because the copy is what was opened.
    // The code -2147467259 is 0x80004005, E_FAIL, written as a signed number.
    EXPECT_EQ(text, "Kunde inte skapa databas.\nDatabasfil: " + db.string() +
                        "\nBeskrivning: Unrecognized database format '" + db.string() +
                        "'.\nKälla: Lumora.Database\nFelkod: -2147467259\nMeddelande: Unspecified error. ");

    // A column name with a double quote is a name like any other.
    const fs::path folder = m_scratch.path() / "books";
    // A folder of its own keeps this rule book and index apart from other files in the scratch
    // folder.
    fs::create_directories(folder);
    // The reference &quot; is resolved by the XML parser, so the column's real name is Be"lopp and
    // the quote has to survive into the SQL.
    std::ofstream(folder / "bad.xml") << R"(<?xml version="1.0" encoding="UTF-8"?>
<KADOfile FileType="EXPORT"><layout ID="File"/>
<database><table name="Betalning"><column name="Be&quot;lopp"/></table><map record="Betalning" table="Betalning"/></database></KADOfile>)";
    std::ofstream(folder / "KadoIndexFile.xml") << R"(<?xml version="1.0"?><KadoIndex/>)";
    EXPECT_TRUE(ExportFilePart(m_input.string(), db.string(), (folder / "KadoIndexFile.xml").string(), 0, m_options));
    // All three payments still become rows, so the odd column name did not stop any insert.
    EXPECT_EQ(query(db, "SELECT count(*) FROM Betalning"), (Rows{"int:3"}));
}

// ---- the texts of the export -------------------------------------------------------------------

TEST(ExportText, StatementsAsTheDatabaseReadsThem)
{
    // Covers each way a type is written out: String, YESNO and others are translated, Memo is
    // kept, and a type that is not known, here Other, falls back to VARCHAR. The name with ']'
    // shows that the bracket is doubled inside the quoting brackets.
    const std::vector<internal::ExportColumn> columns = {
        {u"PostNamn", u"String"}, {u"Belopp", u"Currency"}, {u"Datum", u"Date"}, {u"Klar", u"YESNO"},
        {u"Antal", u"Integer"},   {u"Not]er", u"Memo"},     {u"Övrigt", u"Other"}};
    EXPECT_EQ(utf8(internal::createTableStatement(u"Sum]mering", columns)),
              "CREATE TABLE [Sum]]mering] ( [PostNamn] VARCHAR, [Belopp] CURRENCY, [Datum] DATETIME, [Klar] BOOLEAN, "
              "[Antal] INTEGER, [Not]]er] MEMO, [Övrigt] VARCHAR )");
}

TEST(ExportText, ValuesAsTheyGoIntoTheDatabase)
{
    using internal::ExportForm;
    struct Row {
        const char* name;
        ExportForm form;
        std::string value;
        std::string expected;
    };
    // With the line break the value reaches 256 characters and loses its breaks as long text. The
    // row of two-byte letters holds 127 letters and a newline, 255 bytes in all, and keeps its
    // break.
    const std::string longValue = std::string(254, 'x') + "\r\n";  // 256 characters
    const Row rows[] = {
        {"Currency bare", ExportForm::Bare, "12,50", "12,50"},
        {"bare values lose surrounding blanks", ExportForm::Bare, " \t12.50 ", "12.50"},
        {"Currency that would break the line", ExportForm::Bare, "1;2", ""},
        {"Date with a line break", ExportForm::Bare, "2024-01-31\n", ""},
        {"empty Date", ExportForm::Bare, "", ""},
        {"text: quotes to blanks, blanks kept", ExportForm::Quoted, " a \"b\"", " a  b "},
        {"short text keeps its line breaks", ExportForm::Quoted, "a\r\nb", "a\r\nb"},
        {"long text loses them", ExportForm::Quoted, longValue, std::string(254, 'x') + "  "},
        {"255 characters of two bytes each are not long", ExportForm::Quoted,
         [] { std::string s; for (int i = 0; i < 127; ++i) s += "\xC3\xA5"; return s + "\n"; }(),
         [] { std::string s; for (int i = 0; i < 127; ++i) s += "\xC3\xA5"; return s + "\n"; }()},
        {"letters the ANSI code page lacks become '?'", ExportForm::Quoted, "\xCE\xA9mega \xC3\xB6", "?mega \xC3\xB6"},
        {"the same letter twice, and with a quote", ExportForm::Quoted, "\"\xCE\xA9\xC3\xB6\xCE\xA9\"", " ?\xC3\xB6? "},
        {"a letter of the code page in a bare value", ExportForm::Bare, " \xE2\x82\xAC" "5 ", "\xE2\x82\xAC" "5"},
        {"a character beyond 16 bits", ExportForm::Quoted, "a\xF0\x9F\x98\x80" "b", "a?b"},
        {"broken UTF-8", ExportForm::Quoted, "a\xC3(\xFF", "a?(?"},
        {"empty text", ExportForm::Quoted, "", ""},
    };
    // One buffer is used for every row, so text left over from an earlier row would show up as a
    // wrong result in the next.
    std::string out;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(internal::exportText(row.form, row.value, out), row.expected);
    }
}

// What a code page lacks depends on the code page in use, also when it changes between exports.
TEST(ExportText, LettersFollowTheCodePageInUse)
{
    std::string out;
    const std::string value = "\xCE\xA9 \xC3\xB6";  // a Greek letter and a Swedish one
    // Under the default setting the Swedish letter is kept and the Greek one becomes a question
    // mark.
    EXPECT_EQ(internal::exportText(internal::ExportForm::Quoted, value, out), "? \xC3\xB6");
    ::setenv("LUMORA_ANSI_CODEPAGE", "1253", 1);
    // The result is copied into a string of its own because the next call reuses out, and the
    // variable is unset before the check so that a failure does not leave the Greek code page
    // behind.
    const std::string greek(internal::exportText(internal::ExportForm::Quoted, value, out));
    ::unsetenv("LUMORA_ANSI_CODEPAGE");
    EXPECT_EQ(greek, "\xCE\xA9 ?");
    // Asking again after the switch back shows that nothing remembered from code page 1253 is
    // still in use.
    EXPECT_EQ(internal::exportText(internal::ExportForm::Quoted, value, out), "? \xC3\xB6");
}

// ---- the component -----------------------------------------------------------------------------

TEST_F(DatabaseExportTest, ComponentReturnsTheExportsOutcome)
{
    // COM is initialised before the classes are registered and, being declared first, is shut down
    // after they are withdrawn.
    com::ScopedCoInit coInit;
    // Registers the service classes for this process, so CoCreateInstance finds the component
    // without any registry entry.
    InProcessClasses classes(serviceClassEntries());
    ASSERT_EQ(classes.result(), S_OK);
    com::ComPtr<IConvert2Access> convert;
    ASSERT_EQ(CoCreateInstance(CLSID_Convert2Access, nullptr, CLSCTX_INPROC_SERVER, IID_IConvert2Access,
                               reinterpret_cast<void**>(convert.put())),
              S_OK);
    const fs::path db = m_scratch.path() / "ut.mdb";
    auto run = [&](LONG part) {
        // The temporary strings live until the end of the full expression, so their pointers stay
        // valid for the whole call.
        return convert->Convert(testing::bstr(m_input).get(), testing::bstr(db).get(),
                                testing::bstr(kServicesIndex).get(), part);
    };
    EXPECT_EQ(run(0), S_OK);
    EXPECT_EQ(query(db, "SELECT count(*) FROM Betalning"), (Rows{"int:3"}));
    // Part 1 is the one for which the direct call returns false; the component reports that as a
    // result code of its own and not as a failure message.
    EXPECT_EQ(run(1), kNoDatabaseSection);
    // A numbered failure reaches the caller as an HRESULT derived from its message number, while
    // the text travels separately as COM error information.
    EXPECT_EQ(run(5), static_cast<HRESULT>(errorResultFor(msg::kFilePartNotFound)));
    com::ErrorDetails error;
    // The details are fetched right after the failing call, before another COM call could replace
    // them, and the test stops if there are none to compare.
    ASSERT_TRUE(com::takeError(error));
    EXPECT_EQ(utf8(error.description), "Beskrivning:  Den begärda fildelen kunde inte hämtas. Avser del 5.\n"
                                       "Funktion:  CConvert2Access::GetFileType\n");
}

}  // namespace
}  // namespace kado
