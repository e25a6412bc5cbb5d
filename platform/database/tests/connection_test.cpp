/*
 * Runs a connection against a scratch database and checks the outcome from two sides: the error
 * fields the connection fills in, and the schema read back through the scratch helper. The
 * statements cover opening and closing, creating and dropping tables, and the refusal of
 * everything else that is tried. Rows read back carry their storage type as a prefix, such as
 * "text:" or "int:", so a comparison checks type and value together.
 */
#include "platform/database/connection.h"

#include "platform/database/connection_string.h"
#include "platform/database/tests/database_test_support.h"
#include "platform/text/utf.h"

#include <gtest/gtest.h>

namespace lumora::db {
namespace {

using testing::Rows;
using testing::ScratchDatabase;

// Widens char by char, which is right for ASCII only; the paths passed through it must not contain
// other letters.
std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Each test gets its own scratch database and a closed connection, because the framework builds a
// new fixture per test. The connection is declared last and so destroyed first, before the
// database it may have open.
class ConnectionTest : public ::testing::Test {
protected:
    void openOrFail()
    {
        Error error;
        // A failed ASSERT leaves only this helper, not the test that called it, so the test's
        // later statements still run and report errors of their own.
        ASSERT_TRUE(m_conn.open(m_scratch.connectionString(), error))
            << std::string(error.description.begin(), error.description.end());
    }
    ScratchDatabase m_scratch;
    Connection m_conn;
};

TEST_F(ConnectionTest, OpenFailures)
{
    // A file that exists but holds no database, to tell the "Unrecognized database format" answer
    // from the one for a missing file.
    m_scratch.write("not-a-db.mdb", std::string(4096, 'x'));
    const std::u16string dir = u16(m_scratch.dir().string());
    struct Row {
        const char* name;
        std::u16string text;
        std::int32_t code;
        std::u16string description;
    };
    // The message counts characters from 1, unlike the parser's own position: the text before the
    // quote is 45 characters long, so the quote is at position 45 for the parser and character 46
    // here. A folder gets the same answer as a missing file.
    const Row rows[] = {
        {"unknown provider", u"Provider=SQLOLEDB;Data Source=" + dir + u"/export.mdb", kErrorProviderNotFound,
         u"The provider 'SQLOLEDB' cannot be found."},
        {"no provider", u"Data Source=" + dir + u"/export.mdb", kErrorProviderNotFound,
         u"The provider '' cannot be found."},
        {"missing file", u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + dir + u"/none.mdb", kErrorFail,
         u"Could not find the file '" + dir + u"/none.mdb'."},
        {"folder instead of file", u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + dir, kErrorFail,
         u"Could not find the file '" + dir + u"'."},
        {"no data source", u"Provider=Microsoft.Jet.OLEDB.4.0", kErrorFail, u"Could not find the file ''."},
        {"not a database", u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + dir + u"/not-a-db.mdb", kErrorFail,
         u"Unrecognized database format '" + dir + u"/not-a-db.mdb'."},
        {"malformed", u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"" + dir, kErrorFail,
         u"The connection string is malformed at character 46."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Connection conn;
        Error error;
        EXPECT_FALSE(conn.open(row.text, error));
        EXPECT_FALSE(conn.isOpen());
        EXPECT_EQ(error.resultCode, row.code);
        EXPECT_EQ(error.description, row.description);
        EXPECT_EQ(error.source, kErrorSource);
    }
}

TEST_F(ConnectionTest, OpensAPathThatNeedsQuoting)
{
    // The name holds a semicolon and both kinds of quote, so it can only be passed quoted, with
    // its double quotes doubled.
    const auto odd = m_scratch.dir() / "semi;colon \"quoted\" 'x'.mdb";
    std::filesystem::copy_file(m_scratch.db(), odd);
    const std::string p = odd.string();
    Connection conn;
    Error error;
    ASSERT_TRUE(conn.open(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + quoteConnectionValue(u16(p)) +
                              u";User ID=;Password=;",
                          error));
    // Comparing with the original path shows that no quoting characters remain in the name that
    // was opened.
    EXPECT_EQ(conn.dataSource(), odd);
    // The second open must fail although its connection string is good. It does not close the
    // first connection, which is closed explicitly below.
    EXPECT_FALSE(conn.open(m_scratch.connectionString(), error));  // already open
    EXPECT_EQ(error.resultCode, kErrorObjectOpen);
    conn.close();
    EXPECT_FALSE(conn.isOpen());
    // After close the state of the connection decides: the answer is the closed-object error, not
    // one about the missing table.
    EXPECT_FALSE(conn.execute(u"DROP TABLE [x]", error));
    EXPECT_EQ(error.resultCode, kErrorObjectClosed);
}

TEST_F(ConnectionTest, CreateTableAsTheExportWritesIt)
{
    openOrFail();
    Error error;
    ASSERT_TRUE(m_conn.execute(u"CREATE TABLE [Insättningspost] ( [PostNamn] VARCHAR, [Datum] DATETIME, "
                               u"[Belopp] CURRENCY, [Klar] BOOLEAN, [Antal] INTEGER, [Text] MEMO, "
                               u"[Kort] VARCHAR(10), [Tal] DOUBLE )",
                               error));
    // The declared type names are kept as written, including the length in VARCHAR(10), except
    // MEMO, which is stored as LONGTEXT. These names matter later, since the row inserter derives
    // each column's kind from them.
    EXPECT_EQ(m_scratch.query("SELECT name, type FROM pragma_table_info('Insättningspost')"),
              (Rows{{"text:PostNamn", "text:VARCHAR"},
                    {"text:Datum", "text:DATETIME"},
                    {"text:Belopp", "text:CURRENCY"},
                    {"text:Klar", "text:BOOLEAN"},
                    {"text:Antal", "text:INTEGER"},
                    {"text:Text", "text:LONGTEXT"},
                    {"text:Kort", "text:VARCHAR(10)"},
                    {"text:Tal", "text:DOUBLE"}}));
}

TEST_F(ConnectionTest, NamesCannotBreakOutOfTheirQuoting)
{
    openOrFail();
    Error error;
    // "]]" is a "]" inside a bracketed name; double quotes and SQL in names stay names.
    ASSERT_TRUE(m_conn.execute(u"CREATE TABLE [a]]; DROP TABLE x; --] ( [c\"ol] VARCHAR, [b]]] INTEGER )", error))
        << std::string(error.description.begin(), error.description.end());
    // One table, with the whole text as its name, shows that the embedded DROP was not run as a
    // statement. In "[b]]]" the first two brackets are one literal bracket and the third closes
    // the name, leaving "b]".
    EXPECT_EQ(m_scratch.query("SELECT name FROM sqlite_master WHERE type = 'table'"),
              (Rows{{"text:a]; DROP TABLE x; --"}}));
    EXPECT_EQ(m_scratch.query("SELECT name FROM pragma_table_info('a]; DROP TABLE x; --')"),
              (Rows{{"text:c\"ol"}, {"text:b]"}}));
    // Written in other letter case than at creation, so this also covers finding a table
    // regardless of case, and a semicolon after the statement.
    ASSERT_TRUE(m_conn.execute(u"DROP TABLE [A]]; drop table x; --];", error));
    EXPECT_TRUE(m_scratch.query("SELECT name FROM sqlite_master").empty());
}

TEST_F(ConnectionTest, QuotingHelpersRoundTripThroughStatements)
{
    openOrFail();
    // Holds names that are nothing but brackets: "]]" must be written as "[]]]]]", with each inner
    // bracket doubled.
    const std::u16string names[] = {u"plain", u"a]b", u"]]", u"[x]", u"x\"y", u"Å ä; --"};
    for (const auto& name : names) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        Error error;
        ASSERT_TRUE(m_conn.execute(u"CREATE TABLE " + bracketName(name) + u" ( " + bracketName(name) + u" VARCHAR )",
                                   error));
        // The name goes into a plain SQL literal, which works because none of the names contains a
        // single quote. The count is 1 when the table exists under exactly this name with its one
        // column.
        EXPECT_EQ(m_scratch.query("SELECT count(*) FROM pragma_table_info(" +
                                  std::string("'") + text::toUtf8(name) + "')"),
                  (Rows{{"int:1"}}));
        // Dropping by the same quoted name tests the second kind of statement and leaves the
        // database empty for the next name.
        ASSERT_TRUE(m_conn.execute(u"DROP TABLE " + bracketName(name), error));
    }
    EXPECT_EQ(bracketName(u"a]b"), u"[a]]b]");
    EXPECT_EQ(quoteText(u"/tmp/a\"b/"), u"\"/tmp/a\"\"b/\"");
}

TEST_F(ConnectionTest, StatementErrors)
{
    openOrFail();
    Error error;
    // Gives the first row something to collide with, and the final count its expected value of 1.
    ASSERT_TRUE(m_conn.execute(u"CREATE TABLE [T] ( [a] VARCHAR )", error));
    struct Row {
        const char* name;
        std::u16string sql;
        std::int32_t code;
        std::u16string description;
    };
    // Messages repeat names as the statement spells them: the table is T, but creating "t" reports
    // 't'. Dropping a missing table has a code of its own, while the other rows expect the syntax
    // code, even for a table that already exists.
    const Row rows[] = {
        {"table exists, other case", u"CREATE TABLE [t] ( [a] VARCHAR )", kErrorSyntax, u"Table 't' already exists."},
        {"unknown type", u"CREATE TABLE [u] ( [a] BLOBBY )", kErrorSyntax,
         u"Syntax error in CREATE TABLE statement: unknown type 'BLOBBY'."},
        {"missing type", u"CREATE TABLE [u] ( [a] )", kErrorSyntax,
         u"Syntax error in CREATE TABLE statement: missing type of column 'a'."},
        {"column twice", u"CREATE TABLE [u] ( [a] VARCHAR, [A] INTEGER )", kErrorSyntax,
         u"Syntax error in CREATE TABLE statement: column 'A' is defined twice."},
        {"unclosed bracket", u"CREATE TABLE [u ( a VARCHAR )", kErrorSyntax,
         u"Syntax error in CREATE TABLE statement: a quoted name or text is not closed."},
        {"missing parenthesis", u"CREATE TABLE [u] ( [a] VARCHAR", kErrorSyntax,
         u"Syntax error in CREATE TABLE statement: unexpected end."},
        {"trailing text", u"CREATE TABLE [u] ( [a] VARCHAR ) junk", kErrorSyntax,
         u"Syntax error in CREATE TABLE statement near 'junk'."},
        {"empty name", u"CREATE TABLE [] ( [a] VARCHAR )", kErrorSyntax,
         u"Syntax error in CREATE TABLE statement: empty name."},
        {"control character in name", u"CREATE TABLE [a\nb] ( [a] VARCHAR )", kErrorSyntax,
         u"Syntax error in CREATE TABLE statement: control character in a name."},
        {"drop missing", u"DROP TABLE [nope]", kErrorNoTable, u"Table 'nope' does not exist."},
        {"select", u"SELECT * FROM [T]", kErrorSyntax,
         u"Statement not supported; expected CREATE TABLE, DROP TABLE or INSERT INTO"},
        {"plain insert", u"INSERT INTO [T] VALUES ('x')", kErrorSyntax,
         u"Syntax error in INSERT INTO statement near 'VALUES'. Only INSERT INTO [table] SELECT * FROM [file] IN "
         u"\"folder\" \"Text;...\" is supported."},
        {"not a text source", u"INSERT INTO [T] SELECT * FROM [f] in \"/tmp\" \"Excel 8.0;\"", kErrorSyntax,
         u"Syntax error in INSERT INTO statement: only text files can be imported (\"Text;...\"). Only INSERT "
         u"INTO [table] SELECT * FROM [file] IN \"folder\" \"Text;...\" is supported."},
        {"empty", u"", kErrorSyntax, u"Statement not supported; expected CREATE TABLE, DROP TABLE or INSERT INTO"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh Error for each row, so that no field can match because an earlier statement
        // filled it in.
        Error e;
        EXPECT_FALSE(m_conn.execute(row.sql, e));
        EXPECT_EQ(e.resultCode, row.code);
        EXPECT_EQ(e.description, row.description);
        EXPECT_EQ(e.source, kErrorSource);
    }
    // Only T is left, so none of the refused statements created a table before failing, and none
    // of them removed T.
    EXPECT_EQ(m_scratch.query("SELECT count(*) FROM sqlite_master"), (Rows{{"int:1"}}));
}

}  // namespace
}  // namespace lumora::db
