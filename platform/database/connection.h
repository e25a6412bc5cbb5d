// The database connection of the export: an SQLite 3 file opened from an OLE DB-style
// connection string, executing the statements the export issues in the SQL dialect of the
// desktop database it stands in for:
//
//   CREATE TABLE [name] ( [col] TYPE, ... )  types DATETIME, CURRENCY, BOOLEAN (YESNO, BIT),
//                                             INTEGER (LONG, INT), MEMO (LONGTEXT),
//                                             VARCHAR/TEXT [(n)], DOUBLE (FLOAT), SMALLINT
//   DROP TABLE [name]
//   INSERT INTO [t] SELECT * FROM [file] IN "folder" "Text;HDR=Yes;"
//                                             the text-driver import (see text_import.h)
//
// Names in brackets may hold any character; "]]" inside brackets stands for one "]". Names are
// re-quoted for SQLite and values never enter SQL text: the import binds them to a prepared
// statement. Column types in the SQLite file: DATETIME (text "YYYY-MM-DD[ hh:mm:ss]"),
// CURRENCY (a number rounded to four decimals), BOOLEAN (1/0), INTEGER, LONGTEXT for MEMO,
// VARCHAR, DOUBLE.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;

namespace lumora::db {

// Result codes the connection reports (the values the desktop database's providers use).
constexpr std::int32_t kErrorFail = static_cast<std::int32_t>(0x80004005);          // general
constexpr std::int32_t kErrorSyntax = static_cast<std::int32_t>(0x80040E14);        // bad statement
constexpr std::int32_t kErrorNoTable = static_cast<std::int32_t>(0x80040E37);       // no such table
constexpr std::int32_t kErrorProviderNotFound = static_cast<std::int32_t>(0x800A0E7A); // unknown provider
constexpr std::int32_t kErrorObjectClosed = static_cast<std::int32_t>(0x800A0E78);  // not open
constexpr std::int32_t kErrorObjectOpen = static_cast<std::int32_t>(0x800A0E79);    // already open

// The error of a failed call, as the database's error object reports it.
struct Error {
    std::u16string description; // what went wrong, in English
    std::u16string source;      // the component that failed
    std::int32_t resultCode = 0; // HRESULT
};

// The providers a connection string may name (letter case ignored).
constexpr std::u16string_view kProviderJet = u"Microsoft.Jet.OLEDB.4.0";
constexpr std::u16string_view kProviderAce = u"Microsoft.ACE.OLEDB.12.0";

// An open database file and the statements run on it. A connection, its handle and its
// inserters are used by one thread at a time (SQLite does not lock them for us).
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the existing database named by "Data Source" with one of the providers above.
    bool open(std::u16string_view connectionString, Error& error);

    // Runs one statement (see the list at the top of this file).
    bool execute(std::u16string_view statement, Error& error);

    // Closes the database; nothing happens when it is not open.
    void close();

    // True between a successful open and close.
    bool isOpen() const { return m_db != nullptr; }

    // The database file given as data source.
    const std::filesystem::path& dataSource() const { return m_path; }

    // The SQLite handle, for readers in this process (nullptr when closed).
    sqlite3* handle() const { return m_db; }

    // Values of the text imports so far that were not of their column's type (a date that is
    // no date, a number that is no number) and went in as the text they were.
    long untypedValues() const { return m_untypedValues; }

    // Readies a database that is being filled from nothing for many rows: no journal on disk,
    // no waiting for the disk, a large page cache, the file locked for this connection until it
    // closes, and one transaction until commitBulkLoad. Only for a new file that is private to
    // its maker and thrown away when filling it fails.
    bool beginBulkLoad(Error& error);
    // Commits what was inserted since beginBulkLoad.
    bool commitBulkLoad(Error& error);

private:
    friend class RowInserter;  // counts the untyped values of its rows
    sqlite3* m_db = nullptr;
    long m_untypedValues = 0;
    std::filesystem::path m_path;
};

// The source name the connection's errors carry.
constexpr std::u16string_view kErrorSource = u"Lumora.Database";

// Quotes a name for SQLite ("..." with doubled double quotes).
std::string quoteSqliteName(std::u16string_view name);

// A name in brackets for a statement given to execute: "[" + name with "]" doubled + "]".
std::u16string bracketName(std::u16string_view name);

// A text between double quotes for a statement (the folder of an import), '"' doubled.
std::u16string quoteText(std::u16string_view text);

}  // namespace lumora::db
