/*
 * Runs whole text file imports through a Connection and compares the stored rows with what the
 * files held. The fixture opens a scratch database, creates the target table and prepares a
 * matching schema.ini section in memory. A test then writes its own schema.ini and data files,
 * runs an INSERT ... SELECT that names the folder and the file, and reads the table back over a
 * second connection. Failures are checked by error code, description and source, and by the table
 * staying empty.
 */
#include "platform/database/connection.h"

#include "platform/database/tests/database_test_support.h"
#include "platform/text/utf.h"

#include <gtest/gtest.h>

namespace lumora::db {
namespace {

using testing::Rows;
using testing::ScratchDatabase;

// Widens byte by byte, so it suits ASCII only. File names with other letters go through
// text::fromUtf8 instead.
std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Makes error descriptions printable in test messages; each UTF-16 unit outside ASCII becomes one
// '?'.
std::string narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// A schema.ini section laid out as the export writes it.
std::string schemaSection(const std::string& file, const std::vector<std::string>& cols)
{
    // The section declares a point as the currency decimal symbol, while the data below also uses
    // a comma, as in "1 234,50". Both have to be read.
    std::string s = "[" + file + "]\r\nColNameHeader=True\r\nFormat=Delimited(;)\r\nMaxScanRows=0\r\n"
                    "CharacterSet=ANSI\r\nCurrencyDigits=2\r\nCurrencyDecimalSymbol=.\r\n";
    // Column keys count from 1, so cols[0] is written as Col1.
    for (std::size_t i = 0; i < cols.size(); ++i)
        s += "Col" + std::to_string(i + 1) + "=" + cols[i] + "\r\n";
    return s;
}

class TextImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Error error;
        // A failed ASSERT in SetUp keeps the test body from running, so no test works on a
        // connection that did not open or a table that is missing.
        ASSERT_TRUE(m_conn.open(m_scratch.connectionString(), error)) << narrow(error.description);
        ASSERT_TRUE(m_conn.execute(u"CREATE TABLE [Insättningspost] ( [PostNamn] VARCHAR, [Datum] DATETIME, "
                                   u"[Belopp] CURRENCY, [Klar] BOOLEAN, [Antal] INTEGER, [Text] MEMO )",
                                   error))
            << narrow(error.description);
        // Only kept in memory. A test that wants this section writes it out itself, and the others
        // start without a schema.ini.
        m_schema = schemaSection("import_Insättningspost.txt",
                                 {"\"PostNamn\" Text", "\"Datum\" DATETIME", "\"Belopp\" CURRENCY",
                                  "\"Klar\" BOOLEAN", "\"Antal\" INTEGER", "\"Text\" MEMO"});
        // schema.ini and the data files are in the ANSI code page (Windows-1252).
        toAnsiInPlace(m_schema);
    }

    // Converts only the letters U+00C0 to U+00FF, which covers the Swedish ones. Other bytes are
    // copied unchanged, so a character such as the euro sign needs its own replacement.
    static void toAnsiInPlace(std::string& utf8)
    {
        std::string out;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            if (c == 0xC3 && i + 1 < utf8.size()) {
                // In UTF-8 these letters are 0xC3 and a second byte that lies 0x40 below their
                // Windows-1252 code: å is C3 A5 and becomes E5.
                out.push_back(static_cast<char>(static_cast<unsigned char>(utf8[++i]) + 0x40));
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
        utf8 = out;
    }

    // Builds the statement with the folder after "in" and the file in the place of a table name.
    // The suffix lets a test end the folder with either kind of slash.
    bool import(const std::string& file, Error& error, const std::u16string& folderSuffix = u"\\")
    {
        return m_conn.execute(u"INSERT INTO [Insättningspost] SELECT * FROM [" + text::fromUtf8(file) + u"] in \"" +
                                  u16(m_scratch.dir().string()) + folderSuffix + u"\" \"Text;HDR=Yes;\" ",
                              error);
    }

    Rows rows() const
    {
        // Rowid order is the order of insertion here, so the rows compare in file order.
        return m_scratch.query(
            "SELECT PostNamn, Datum, Belopp, Klar, Antal, Text FROM \"Insättningspost\" ORDER BY rowid");
    }

    // Declared before the connection and therefore destroyed after it: the database is closed
    // before its folder is deleted.
    ScratchDatabase m_scratch;
    Connection m_conn;
    std::string m_schema;
};

TEST_F(TextImportTest, ImportsTheExportsFiles)
{
    // The name on disk stays UTF-8 while the section name in schema.ini is in the ANSI code page,
    // so the import has to match the two across encodings.
    const std::string file = "import_Insättningspost.txt";  // file names are UTF-8
    // The records cover line breaks inside quotes, empty values, values of the wrong type, SQL
    // inside a value, a blank line, and an unquoted delimiter that splits the last text and leaves
    // one field more than there are columns.
    std::string data =
        "PostNamn;Datum;Belopp;Klar;Antal;Text\r\n"
        "\"Insättningspost\";2024-03-05;1 234,50;\"Ja\";\"12\";\"rad1\r\nrad2\r\nrad3\"\r\n"
        "\"Insättningspost\";;;\"\";\"\";\"\"\r\n"
        "\"Insättningspost\";igår;tolv;\"kanske\";\"x\";\"He said \"\"hi\"\"; ok\"\r\n"
        "\"x'); DROP TABLE [Insättningspost]; --\";20240101;-5;\"0\";\"-3,5\";\"åäö ÅÄÖ €\"\r\n"
        "\r\n"
        "\"Sista\";2024-12-31 23:59:59;123456.789;\"True\";\"2147483648\";no quotes; kept?\r\n";
    toAnsiInPlace(data);
    // The conversion above left the three UTF-8 bytes of the euro sign alone, so they can still be
    // found here.
    data.replace(data.find("\xE2\x82\xAC"), 3, "\x80");  // the euro sign in Windows-1252
    m_scratch.write(file, data);
    m_scratch.write("schema.ini", m_schema);

    Error error;
    ASSERT_TRUE(import(file, error)) << narrow(error.description);
    // Empty fields become NULL even when quoted and in text columns. "-3,5" is rounded to -4 for
    // the INTEGER column, and the surplus field " kept?" is dropped.
    EXPECT_EQ(rows(),
              (Rows{
                  {"text:Insättningspost", "text:2024-03-05", "real:1234.5", "int:1", "int:12",
                   "text:rad1\r\nrad2\r\nrad3"},
                  {"text:Insättningspost", "null", "null", "null", "null", "null"},
                  // Values that are not of their column's type are kept as they were, and counted.
                  {"text:Insättningspost", "text:igår", "text:tolv", "text:kanske", "text:x", "text:He said \"hi\"; ok"},
                  {"text:x'); DROP TABLE [Insättningspost]; --", "text:2024-01-01", "int:-5", "int:0", "int:-4",
                   "text:åäö ÅÄÖ €"},
                  // Too large for its column's type; the column's affinity still stores it as a number.
                  {"text:Sista", "text:2024-12-31 23:59:59", "real:123456.789", "int:1", "int:2147483648",
                   "text:no quotes"},
              }));
    // Four come from the third record (igår, tolv, kanske, x) and one is 2147483648, which is one
    // more than a 32-bit integer holds. The rounded -3,5 is not counted.
    EXPECT_EQ(m_conn.untypedValues(), 5);
}

TEST_F(TextImportTest, PicksTheFilesSectionAndAcceptsEitherFolderEnding)
{
    // The section of another file comes first and names a column the table lacks, so taking the
    // first section instead of the matching one would show up.
    m_scratch.write("schema.ini",
                    schemaSection("import_Other.txt", {"\"PostNamn\" Text", "\"Wrong\" Text"}) + "\r\n" +
                        schemaSection("import_A.txt", {"\"PostNamn\" Text", "\"Belopp\" CURRENCY"}));
    m_scratch.write("import_A.txt", "PostNamn;Belopp\r\n\"A\";12,5\r\n");
    m_scratch.write("import_B.txt", "PostNamn,Antal\n\"B\",\"7\"\n");  // no section: comma-separated
    Error error;
    ASSERT_TRUE(import("import_A.txt", error, u"\\")) << narrow(error.description);
    ASSERT_TRUE(import("import_B.txt", error, u"/")) << narrow(error.description);
    // Values go to columns by header name, not by position: the second field of the second file
    // lands in Antal, and Belopp stays NULL.
    EXPECT_EQ(m_scratch.query("SELECT PostNamn, Belopp, Antal FROM \"Insättningspost\" ORDER BY rowid"),
              (Rows{{"text:A", "real:12.5", "null"}, {"text:B", "null", "int:7"}}));
}

TEST_F(TextImportTest, WithoutHeaderColumnsAreNumbered)
{
    Error error;
    // F1 and F2 are the names the import gives to columns without a header, so the table needs
    // fields called that. No schema.ini exists here, and the file is read as comma-separated.
    ASSERT_TRUE(m_conn.execute(u"CREATE TABLE [Numbered] ( [F1] VARCHAR, [F2] INTEGER )", error));
    m_scratch.write("plain.txt", "\"x\",1\n\"y\",2\n");
    ASSERT_TRUE(m_conn.execute(u"INSERT INTO [Numbered] SELECT * FROM [plain.txt] in \"" +
                                   u16(m_scratch.dir().string()) + u"\" \"Text;HDR=No;\"",
                               error))
        << narrow(error.description);
    EXPECT_EQ(m_scratch.query("SELECT F1, F2 FROM Numbered ORDER BY rowid"),
              (Rows{{"text:x", "int:1"}, {"text:y", "int:2"}}));
}

// Each case has to report its exact error and leave the table empty. In the unclosed quote case a
// good record comes before the bad one, so a partial import would be noticed.
TEST_F(TextImportTest, FailuresImportNothing)
{
    struct Row {
        const char* name;
        std::string schema;
        std::string data;
        std::u16string table;
        std::int32_t code;
        std::u16string description;
    };
    const std::string okSchema = schemaSection("f.txt", {"\"PostNamn\" Text", "\"Antal\" INTEGER"});
    // The expected message joins folder and file with a forward slash, although the statement ends
    // the folder with a backslash.
    const std::u16string dir = u16(m_scratch.dir().string());
    const Row rows[] = {
        {"missing file", okSchema, "", u"Insättningspost", kErrorFail,
         u"Could not find the file '" + dir + u"/f.txt'."},
        {"missing table", okSchema, "PostNamn;Antal\r\n\"a\";1\r\n", u"Nope", kErrorNoTable,
         u"Could not find the output table 'Nope'."},
        {"column the table lacks", schemaSection("f.txt", {"\"PostNamn\" Text", "\"Okänd\" Text"}),
         "PostNamn;Okänd\r\n\"a\";\"b\"\r\n", u"Insättningspost", kErrorSyntax,
         u"The table 'Insättningspost' has no field 'Okänd' for the column of that name in 'f.txt'."},
        {"unclosed quote", okSchema, "PostNamn;Antal\r\n\"a\";1\r\n\"b;2\r\n", u"Insättningspost", kErrorFail,
         u"A quoted field in 'f.txt' is not closed before the end of the file."},
        {"fixed length", "[f.txt]\r\nFormat=FixedLength\r\n", "abc\r\n", u"Insättningspost", kErrorFail,
         u"The text file format 'FixedLength' in schema.ini is not supported."},
        {"unknown character set", "[f.txt]\r\nCharacterSet=EBCDIC\r\n", "abc\r\n", u"Insättningspost",
         kErrorFail, u"The character set 'EBCDIC' in schema.ini is not supported."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The file of the previous case would otherwise still be there for a case that expects
        // none. Removing a file that does not exist is not an error.
        std::filesystem::remove(m_scratch.dir() / "f.txt");
        m_scratch.write("schema.ini", row.schema);
        // Empty data means that no file is written at all, which is how the missing file case is
        // set up.
        if (!row.data.empty()) {
            std::string data = row.data;
            toAnsiInPlace(data);
            m_scratch.write("f.txt", data);
        }
        Error error;
        EXPECT_FALSE(m_conn.execute(u"INSERT INTO [" + row.table + u"] SELECT * FROM [f.txt] in \"" + dir +
                                        u"\\\" \"Text;HDR=Yes;\"",
                                    error));
        EXPECT_EQ(error.resultCode, row.code);
        EXPECT_EQ(error.description, row.description);
        EXPECT_EQ(error.source, kErrorSource);
        // Counts the fixture's table even when the statement names another one.
        EXPECT_EQ(m_scratch.query("SELECT count(*) FROM \"Insättningspost\""), (Rows{{"int:0"}}));
    }
}

TEST_F(TextImportTest, LargeUtf8FileAcrossReadChunks)
{
    // Rows long enough that multi-byte characters straddle the reader's chunk boundaries.
    m_scratch.write("schema.ini", "[big.txt]\r\nColNameHeader=True\r\nFormat=Delimited(;)\r\n"
                                  "CharacterSet=65001\r\nCol1=\"PostNamn\" Text\r\nCol2=\"Antal\" Integer\r\n"
                                  "Col3=\"Text\" Memo\r\n");
    std::string data = "PostNamn;Antal;Text\r\n";
    // Mixes characters of one, two, three and four bytes; the last becomes a surrogate pair in
    // UTF-16.
    const std::string text = "G\xC3\xB6teborg \xE2\x82\xAC \xC3\xA5\xC3\xA4\xC3\xB6 \xF0\x9F\x98\x80";
    constexpr int kRows = 6000;
    // The growing number changes the row length, from 39 to 42 bytes, so chunk boundaries fall at
    // different places within the text.
    for (int i = 0; i < kRows; ++i)
        data += "\"Rad\";\"" + std::to_string(i) + "\";\"" + text + "\"\r\n";
    // Keeps the test meaningful if the rows are changed: the data is now about 250,000 bytes
    // against a limit of 196,608.
    ASSERT_GT(data.size(), 3u * 64 * 1024);
    m_scratch.write("big.txt", data);
    Error error;
    ASSERT_TRUE(m_conn.execute(u"INSERT INTO [Insättningspost] SELECT * FROM [big.txt] in \"" +
                                   u16(m_scratch.dir().string()) + u"\" \"Text;HDR=Yes;\"",
                               error))
        << narrow(error.description);
    // The sum of 0 to 5999 is 17,997,000, which shows that no number was lost or changed. One
    // distinct text that equals the input shows that no character was damaged in any row.
    EXPECT_EQ(m_scratch.query("SELECT count(*), sum(Antal), count(DISTINCT Text), min(Text) FROM "
                              "\"Insättningspost\""),
              (Rows{{"int:" + std::to_string(kRows), "int:" + std::to_string(kRows * (kRows - 1) / 2), "int:1",
                     "text:" + text}}));
}

}  // namespace
}  // namespace lumora::db
