/*
 * Opens an existing SQLite file from a connection string and runs parsed statements on it. The
 * handle m_db is the state the calls depend on: open sets it last, execute and the bulk-load calls
 * refuse to work without it, and close resets it. A statement passes through
 * internal::parseStatement first, and the kind that comes back decides whether SQL is built here
 * and given to run, or the work goes to internal::importTextFile. Failures are reported as a false
 * return with the details in the Error argument. A bulk load needs the order open, beginBulkLoad,
 * inserts, commitBulkLoad.
 */
#include "platform/database/connection.h"

#include "platform/database/connection_string.h"
#include "platform/database/internal/jet_sql.h"
#include "platform/database/internal/set_error.h"
#include "platform/database/internal/text_import.h"
#include "platform/text/char_class.h"
#include "platform/text/utf.h"

#include <sqlite3.h>

namespace lumora::db {

namespace {

using internal::setError;

// Reads the table names one by one and compares them here instead of in SQL, so the match follows
// text::compareNoCase. A query that cannot be prepared counts as "not found".
bool tableExists(sqlite3* db, const std::u16string& table)
{
    sqlite3_stmt* stmt = nullptr;
    // Names compare without letter case, as the desktop database compares them.
    const char* sql = "SELECT name FROM sqlite_master WHERE type = 'table'";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    bool found = false;
    while (!found && sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        // The text belongs to SQLite and lasts only until the next step or finalize, so it is
        // converted and compared at once. It can be null.
        found = name && text::compareNoCase(text::fromUtf8(name), table) == 0;
    }
    // Needed also after an early hit: a SELECT left unfinished would make a following DROP TABLE
    // fail because the database is locked.
    sqlite3_finalize(stmt);
    return found;
}

// Executes SQL that returns no rows needed here; several statements separated by ';' run in order
// and stop at the first failure.
bool run(sqlite3* db, const std::string& sql, Error& error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    // The message is converted to a string of its own before sqlite3_free releases it. When SQLite
    // supplied none, the handle's last error is used, and freeing null does nothing.
    setError(error, kErrorFail, text::fromUtf8(message ? message : sqlite3_errmsg(db)));
    sqlite3_free(message);
    return false;
}

}  // namespace

std::string quoteSqliteName(std::u16string_view name)
{
    // Working on UTF-8 bytes is enough, since the byte of '"' never occurs inside a multi-byte
    // character. The name a"b becomes "a""b".
    std::string out = "\"";
    for (char c : text::toUtf8(name)) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::u16string bracketName(std::u16string_view name)
{
    // Only the closing bracket could end the name early, so only it is doubled: a]b becomes
    // [a]]b].
    std::u16string out = u"[";
    for (char16_t c : name) {
        if (c == u']')
            out.push_back(u']');
        out.push_back(c);
    }
    out.push_back(u']');
    return out;
}

std::u16string quoteText(std::u16string_view text)
{
    std::u16string out = u"\"";
    for (char16_t c : text) {
        if (c == u'"')
            out.push_back(u'"');
        out.push_back(c);
    }
    out.push_back(u'"');
    return out;
}

Connection::Connection() = default;

Connection::~Connection()
{
    close();
}

// Closing during a bulk load that was not committed rolls it back. m_path and the count of untyped
// values keep their last state.
void Connection::close()
{
    if (m_db) {
        // With statements still unfinalized, the v2 form defers freeing the handle until the last
        // of them is finalized. Clearing m_db makes a second call, such as the destructor's, do
        // nothing.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

// Checks go from the string to the provider, the file and its contents. Members are set only after
// the last one, so a failed open leaves the connection closed and open can be tried again.
bool Connection::open(std::u16string_view connectionString, Error& error)
{
    if (m_db) {
        setError(error, kErrorObjectOpen, u"The connection is already open.");
        return false;
    }
    ConnectionProperties props;
    std::size_t errorAt = 0;
    if (!parseConnectionString(connectionString, props, &errorAt)) {
        // errorAt counts from 0 and the message from 1: for the text "abc", which has no '=',
        // errorAt is 3 and the message says character 4.
        setError(error, kErrorFail,
                 u"The connection string is malformed at character " +
                     text::fromUtf8(std::to_string(errorAt + 1)) + u".");
        return false;
    }
    // Points into props, which therefore has to outlive its use.
    const std::u16string* provider = findProperty(props, u"Provider");
    if (!provider || (text::compareNoCase(*provider, kProviderJet) != 0 &&
                      text::compareNoCase(*provider, kProviderAce) != 0)) {
        setError(error, kErrorProviderNotFound,
                 u"The provider '" + (provider ? *provider : std::u16string()) +
                     u"' cannot be found.");
        return false;
    }
    const std::u16string* source = findProperty(props, u"Data Source");
    const std::u16string dataSource = source ? *source : std::u16string();
    const std::filesystem::path path = text::toUtf8(dataSource);
    std::error_code ec;
    // An empty name has to be stopped here, because SQLite would open a temporary database for it.
    // The error_code overload reports a missing or unreadable path as false instead of throwing.
    if (dataSource.empty() || !std::filesystem::is_regular_file(path, ec)) {
        setError(error, kErrorFail, u"Could not find the file '" + dataSource + u"'.");
        return false;
    }
    sqlite3* db = nullptr;
    // One thread at a time uses a connection, so SQLite's own locking of every call is saved.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the message and must be
        // closed after it is read. It is null only when memory ran out, and closing null is
        // harmless.
        setError(error, kErrorFail,
                 u"Could not open the database '" + dataSource + u"': " +
                     text::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory") + u".");
        sqlite3_close_v2(db);
        return false;
    }
    // Opening is lazy; reading the schema shows whether the file is a database at all.
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        setError(error, kErrorFail, u"Unrecognized database format '" + dataSource + u"'.");
        sqlite3_close_v2(db);
        return false;
    }
    // Later statements wait up to 5000 ms for a lock held by another connection before they fail
    // as busy.
    sqlite3_busy_timeout(db, 5000);
    m_db = db;
    m_path = path;
    return true;
}

bool Connection::execute(std::u16string_view sql, Error& error)
{
    if (!m_db) {
        setError(error, kErrorObjectClosed, u"The connection is not open.");
        return false;
    }
    internal::Statement statement;
    std::u16string description;
    if (!internal::parseStatement(sql, statement, description)) {
        setError(error, kErrorSyntax, description);
        return false;
    }
    // The checks for an existing or absent table come before SQLite sees the statement, so the
    // caller gets this layer's own code and wording.
    if (auto* create = std::get_if<internal::CreateTable>(&statement)) {
        if (tableExists(m_db, create->table)) {
            setError(error, kErrorSyntax, u"Table '" + create->table + u"' already exists.");
            return false;
        }
        std::string ddl = "CREATE TABLE " + quoteSqliteName(create->table) + " (";
        for (std::size_t i = 0; i < create->columns.size(); ++i) {
            const auto& col = create->columns[i];
            // The separator goes before each column except the first, so columns a and b give ("a"
            // ..., "b" ...) with their declarations after the names.
            ddl += (i ? ", " : "") + quoteSqliteName(col.name) + " " +
                   internal::sqliteDeclaration(col.kind, col.size);
        }
        ddl += ")";
        return run(m_db, ddl, error);
    }
    if (auto* drop = std::get_if<internal::DropTable>(&statement)) {
        if (!tableExists(m_db, drop->table)) {
            setError(error, kErrorNoTable, u"Table '" + drop->table + u"' does not exist.");
            return false;
        }
        return run(m_db, "DROP TABLE " + quoteSqliteName(drop->table), error);
    }
    // Reached only when the statement is neither of the two above. std::get throws if the variant
    // holds something else, so a new statement kind needs its own branch before this line.
    return internal::importTextFile(m_db, std::get<internal::TextImport>(statement), error, m_untypedValues);
}

bool Connection::beginBulkLoad(Error& error)
{
    if (!m_db) {
        setError(error, kErrorObjectClosed, u"The connection is not open.");
        return false;
    }
    // The file is private to its maker until it is complete, and thrown away when filling it
    // fails: no other process needs to read it meanwhile (exclusive lock, taken once), nothing
    // waits for the disk, and the pages being filled stay in a large cache rather than going out
    // and coming back. The journal stays in memory so that a failed statement still rolls back.
    return run(m_db,
               "PRAGMA locking_mode = EXCLUSIVE; PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF; "
               "PRAGMA cache_size = -65536; BEGIN IMMEDIATE",
               error);
}

bool Connection::commitBulkLoad(Error& error)
{
    if (!m_db) {
        setError(error, kErrorObjectClosed, u"The connection is not open.");
        return false;
    }
    return run(m_db, "COMMIT", error);
}

}  // namespace lumora::db
