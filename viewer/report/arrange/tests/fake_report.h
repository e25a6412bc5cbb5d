/*
 * Stands in for a report in the arrange tests, keeping formula, sort fields and groups as plain
 * text that a test can compare. Tests fill or read the public members directly, while the data
 * object works through the overridden methods. Special table and field names bring out the error
 * paths.
 */
#pragma once
// A report that records what arranging does to it: formula, sort fields, groups, sub-reports.

#include <QStringList>
#include <map>
#include <memory>

#include "viewer/report/arrange/arrange_report.h"

namespace arrange_test {

class FakeReport : public lumora::TArrangeReport {
public:
    explicit FakeReport(QStringList tables = {"Betalningar", "Insattningspost"}) : m_tables(std::move(tables)) {}

    void setRecordSelectionFormula(const QString& formula) override { formula_ = formula; }
    QString recordSelectionFormula() const override { return formula_; }
    int sortFieldCount() override { return int(sorts.size()); }
    // Indexes count from 1, as for the tables below: index 1 removes the first entry.
    void deleteSortField(int index) override { sorts.removeAt(index - 1); }
    void addSortField(const lumora::TFieldDefinition& field, int direction) override {
        sorts << field.table + "." + field.field + (direction ? " desc" : " asc");
    }
    void addGroup(int number, const lumora::TFieldDefinition& field, int condition, int direction) override {
        groups << QStringLiteral("%1 %2.%3 %4 %5").arg(number).arg(field.table, field.field).arg(condition).arg(direction);
    }
    lumora::TArrangeReport& openSubreport(const QString& name) override {
        // The first call for a name creates the sub-report and later calls return the same one, so
        // what was recorded stays.
        auto& sub = subreports[name];
        if (!sub) sub = std::make_unique<FakeReport>(m_tables);
        return *sub;
    }
    int tableCount() override { return int(m_tables.size()); }
    QString tableName(int index) override {
        // Lets a test meet a table that fails while being read.
        if (m_tables.value(index - 1) == "broken") throw lumora::TArrangeError("table cannot be read");
        return m_tables.value(index - 1);
    }
    std::optional<lumora::TFieldDefinition> tableField(int index, const QString& name) override {
        if (name.startsWith("Missing")) return std::nullopt;
        return lumora::TFieldDefinition{m_tables.value(index - 1), name};
    }

    QString formula_;
    QStringList sorts;
    QStringList groups;
    std::map<QString, std::unique_ptr<FakeReport>> subreports;

private:
    QStringList m_tables;
};

}  // namespace arrange_test
