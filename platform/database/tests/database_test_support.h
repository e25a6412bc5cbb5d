// A scratch folder with an empty database file, and a way to look at what the database holds.
#pragma once

#include "platform/database/connection.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <stdlib.h>

namespace lumora::db::testing {

// Owns a uniquely named folder from construction to destruction, so the database and whatever
// write() adds are removed together. Tests put data in through the connection under test and read
// it back with query(), which does not share that connection.
class ScratchDatabase {
public:
    ScratchDatabase()
    {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string and not a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "lumora-db-XXXXXX").string();
        m_dir = ::mkdtemp(pattern.data());
        m_db = m_dir / "export.mdb";
        std::ofstream(m_db, std::ios::binary);  // an empty file is an empty SQLite database
    }
    ~ScratchDatabase()
    {
        // With an error code, remove_all reports a failed delete through ec instead of throwing a
        // filesystem error out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    const std::filesystem::path& dir() const { return m_dir; }
    const std::filesystem::path& db() const { return m_db; }

    std::u16string connectionString() const
    {
        // Each byte of the path becomes one UTF-16 unit, which is right only as long as the
        // temporary path is ASCII.
        const std::string p = m_db.string();
        return u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + std::u16string(p.begin(), p.end()) +
               u";User ID=;Password=;";
    }

    void write(const std::string& name, const std::string& bytes) const
    {
        // Replaces an existing file of that name. Binary mode keeps CR LF and code page bytes as
        // given, and the temporary stream closes at the end of the statement, so an import can
        // read the file straight away.
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
    }

    // Rows of a query as text: each value as "type:value" ("null" for NULL).
    std::vector<std::vector<std::string>> query(const std::string& sql) const
    {
        std::vector<std::vector<std::string>> rows;
        sqlite3* db = nullptr;
        // A separate read-only connection sees only what the connection under test has committed.
        sqlite3_open_v2(m_db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                std::vector<std::string> row;
                for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                    // This is the type of the stored value, not the declared type of the column,
                    // so text kept in an INTEGER column shows as "text:x".
                    switch (sqlite3_column_type(stmt, i)) {
                    case SQLITE_NULL: row.push_back("null"); break;
                    case SQLITE_INTEGER: row.push_back("int:" + std::to_string(sqlite3_column_int64(stmt, i))); break;
                    case SQLITE_FLOAT: {
                        char buf[64];
                        // Ten significant digits without trailing zeros: 1234.50 becomes
                        // "real:1234.5".
                        std::snprintf(buf, sizeof buf, "real:%.10g", sqlite3_column_double(stmt, i));
                        row.push_back(buf);
                        break;
                    }
                    default:
                        row.push_back(std::string("text:") +
                                      reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
                    }
                }
                rows.push_back(std::move(row));
            }
        } else {
            // A statement that does not compile gives a single row with the message, so the
            // caller's comparison fails and shows the reason.
            rows.push_back({std::string("error:") + sqlite3_errmsg(db)});
        }
        // The statement goes first, because sqlite3_close refuses to close a connection that still
        // has one.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return rows;
    }

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_db;
};

using Rows = std::vector<std::vector<std::string>>;

}  // namespace lumora::db::testing
