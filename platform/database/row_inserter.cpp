/*
 * Inserts rows through one prepared statement that is bound anew for each row. Preparing looks up
 * the table's columns, matches the requested names against them and keeps each column's kind by
 * its position in the request; setting a value uses that kind to convert it, and inserting runs
 * the statement and resets it. A successful prepare must come before any other call, and the
 * connection must outlive that use, because untyped values are counted on it.
 */
#include "platform/database/row_inserter.h"

#include <sqlite3.h>

#include "platform/database/internal/value_binding.h"
#include "platform/database/internal/set_error.h"
#include "platform/text/char_class.h"
#include "platform/text/utf.h"

namespace lumora::db {

namespace {

using internal::setError;

}  // namespace

// Finalizing a null statement does nothing, so an inserter that was never prepared can be
// destroyed too.
RowInserter::~RowInserter() { sqlite3_finalize(m_statement); }

bool RowInserter::prepare(Connection& connection, std::u16string_view table, const std::vector<std::u16string>& columns,
                          Error& error)
{
    // Drops the state of an earlier prepare first, so an object can be reused for another table
    // and a failed prepare leaves no old statement behind.
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
    m_kinds.clear();
    m_connection = &connection;
    sqlite3* db = connection.handle();
    if (!db) {
        setError(error, kErrorObjectClosed, u"The connection is not open.");
        return false;
    }

    struct Target {
        std::u16string name;
        internal::ColumnKind kind;
    };
    std::vector<Target> target;
    sqlite3_stmt* info = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?1)", -1, &info, nullptr) == SQLITE_OK) {
        const std::string name = text::toUtf8(table);
        sqlite3_bind_text(info, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(info) == SQLITE_ROW) {
            const auto* column = reinterpret_cast<const char*>(sqlite3_column_text(info, 0));
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
            // The column pointers are valid only until the next step, so the texts are converted
            // within the loop. A type name that is not recognised is treated as text.
            target.push_back({text::fromUtf8(column ? column : ""),
                              internal::kindFromTypeName(text::fromUtf8(type ? type : ""))
                                  .value_or(internal::ColumnKind::Text)});
        }
    }
    sqlite3_finalize(info);
    if (target.empty()) {
        setError(error, kErrorNoTable, u"Could not find the output table '" + std::u16string(table) + u"'.");
        return false;
    }

    std::string sql = "INSERT INTO " + quoteSqliteName(table) + " (";
    std::string values;
    std::vector<std::size_t> used;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        std::size_t found = target.size();
        for (std::size_t t = 0; t < target.size(); ++t)
            if (text::compareNoCase(target[t].name, columns[k]) == 0) found = t;
        if (found == target.size()) {
            setError(error, kErrorSyntax,
                     u"The table '" + std::u16string(table) + u"' has no field '" + columns[k] + u"'.");
            return false;
        }
        // Positions are compared rather than names, so "Name" and "NAME" in one list count as the
        // same column.
        for (std::size_t u : used)
            if (u == found) {
                setError(error, kErrorSyntax, u"The column '" + columns[k] + u"' is named twice.");
                return false;
            }
        used.push_back(found);
        // The table's own spelling goes into the statement, not the caller's. The name, the
        // question mark and the kind are added together, so entry k of the request is parameter k
        // + 1 and m_kinds[k]; two columns give "?, ?".
        sql += (k ? ", " : "") + quoteSqliteName(target[found].name);
        values += k ? ", ?" : "?";
        m_kinds.push_back(target[found].kind);
    }
    if (columns.empty()) {
        setError(error, kErrorSyntax, u"No columns to insert into '" + std::u16string(table) + u"'.");
        return false;
    }
    sql += ") VALUES (" + values + ")";
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &m_statement, nullptr) != SQLITE_OK) {
        setError(error, kErrorFail, text::fromUtf8(sqlite3_errmsg(db)));
        m_statement = nullptr;
        return false;
    }
    return true;
}

void RowInserter::set(std::size_t column, std::string_view value)
{
    // SQLite numbers parameters from 1, the prepare list from 0.
    const int index = static_cast<int>(column) + 1;
    if (!internal::bindUtf8(m_statement, index, value, m_kinds[column], u'.', m_scratch))
        ++m_connection->m_untypedValues;
}

void RowInserter::setNull(std::size_t column) { sqlite3_bind_null(m_statement, static_cast<int>(column) + 1); }

bool RowInserter::insert(Error& error)
{
    const int rc = sqlite3_step(m_statement);
    // Reset runs after success and failure alike, because SQLite refuses new bindings on a
    // statement that has been stepped and not reset. It does not clear the bindings: a column left
    // unset would carry the previous row's value into the next one.
    sqlite3_reset(m_statement);
    if (rc != SQLITE_DONE) {
        setError(error, kErrorFail, text::fromUtf8(sqlite3_errmsg(m_connection->handle())));
        return false;
    }
    return true;
}

}  // namespace lumora::db
