// A report's rows made ready for layout: the fields it uses read from the database, linked
// rows joined, the selection formula applied, rows sorted by groups then sort fields, and the
// groups found.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "viewer/platform/reports/formula.h"
#include "viewer/platform/reports/report_database.h"
#include "viewer/platform/reports/report_definition.h"
#include "viewer/platform/reports/value.h"

namespace lumora::reports {

// The column every table offers beside its own: the row's 1-based number in stored order.
inline constexpr const char* kRowNumberColumn = "@row";

// The values of the fields a report uses, by row of its main table.
class RowSource {
public:
    // Reads `fields` ("Table.Column") of the main table and of its linked tables; throws
    // ReportError for a table or column the database does not have.
    RowSource(const ReportDatabase& db, const ReportDefinition& def, const QStringList& fields);

    int rowCount() const { return m_rowCount; }
    int fieldIndex(const QString& ref) const { return int(m_names.indexOf(ref)); }
    Value value(int field, int row) const;

private:
    struct Column {
        std::vector<Value> values;
        int link = -1;  // index into m_links, or -1 for the main table
    };
    int m_rowCount = 0;
    QStringList m_names;
    std::vector<Column> m_columns;
    std::vector<std::vector<int>> m_links;  // per link: the linked row of each main row, or -1
};

// One group instance: positions [begin, end) of the report order.
struct GroupRun {
    int begin = 0;
    int end = 0;
};

struct PreparedReport {
    const ReportDefinition* definition = nullptr;
    std::unique_ptr<RowSource> rows;
    std::vector<int> order;                    // the selected rows in report order
    std::vector<std::vector<GroupRun>> groups;  // per group level, its instances in order
    std::vector<int> firstStartingLevel;       // per position: outermost level starting there (or levels)
    std::vector<int> firstEndingLevel;         // per position: outermost level ending after it (or levels)
    std::map<QString, std::vector<std::int64_t>> running;  // running totals per position

    int levels() const { return int(groups.size()); }
    // The value of "Table.Column" at a row; nothing for an unknown field or row.
    Value value(const QString& ref, int row) const;
    // Sum of a field over positions [begin, end): an amount when its values are amounts.
    Value sum(const QString& ref, int begin, int end) const;
};

// Prepares the report's rows; throws ReportError for unknown fields and a failing database.
PreparedReport prepareReport(const ReportDatabase& db, const ReportDefinition& def, const Formula& selection);

}  // namespace lumora::reports
