// The data behind reports: a read-only connection to the SQLite database that the engine's
// database export made for one file part, with its tables, their columns and declared types.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "viewer/platform/reports/value.h"

struct sqlite3;

namespace lumora::reports {

struct TableInfo {
    QString name;
    QStringList columns;
    std::vector<ColumnType> types;  // by column
    int columnIndex(const QString& column) const { return int(columns.indexOf(column)); }
};

class ReportDatabase {
public:
    // Opens the database read-only; throws ReportError when it cannot be read.
    explicit ReportDatabase(const QString& path);
    ~ReportDatabase();
    ReportDatabase(const ReportDatabase&) = delete;
    ReportDatabase& operator=(const ReportDatabase&) = delete;

    const QString& path() const { return m_path; }
    const std::vector<TableInfo>& tables() const { return m_tables; }
    // The table of that name (exact), or nothing.
    const TableInfo* table(const QString& name) const;

    // Every row of the given columns of a table, in stored order, column by column. The names
    // must be the table's own (checked here); they are quoted, and no value enters a statement.
    std::vector<std::vector<Value>> readColumns(const QString& table, const QStringList& columns) const;

    // Number of rows of a table; throws ReportError for a table that does not exist.
    int rowCount(const QString& table) const;

private:
    QString m_path;
    sqlite3* m_db = nullptr;
    std::vector<TableInfo> m_tables;
};

}  // namespace lumora::reports
