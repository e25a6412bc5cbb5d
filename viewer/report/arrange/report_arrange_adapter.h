/*
 * Lets arranging code work on a runtime report through the TArrangeReport interface. The top
 * adapter shares ownership of its report, while a sub-report's adapter holds a bare pointer and
 * must not outlive its parent.
 */
#pragma once
// The report runtime's report as arranging sees it.

#include <map>
#include <memory>

#include "viewer/platform/reports/report.h"
#include "viewer/report/arrange/arrange_report.h"

namespace lumora {

class ReportArrangeAdapter : public TArrangeReport {
public:
    // The adapter keeps the report alive.
    explicit ReportArrangeAdapter(std::shared_ptr<reports::Report> report);
    reports::Report& report() const { return *m_report; }
    // Null for a sub-report's adapter; only the top adapter can hand out shared ownership.
    std::shared_ptr<reports::Report> sharedReport() const { return m_owner; }

    void setRecordSelectionFormula(const QString& formula) override;
    QString recordSelectionFormula() const override;
    int sortFieldCount() override;
    void deleteSortField(int index) override;
    void addSortField(const TFieldDefinition& field, int direction) override;
    void addGroup(int groupNumber, const TFieldDefinition& field, int condition, int direction) override;
    TArrangeReport& openSubreport(const QString& name) override;
    int tableCount() override;
    QString tableName(int index) override;
    std::optional<TFieldDefinition> tableField(int index, const QString& name) override;

private:
    explicit ReportArrangeAdapter(reports::Report& subreport);
    std::shared_ptr<reports::Report> m_owner;  // null for a sub-report (its parent owns it)
    reports::Report* m_report;
    // Opening a name again gives the same adapter, and the returned reference stays valid as long
    // as this adapter lives.
    std::map<QString, std::unique_ptr<ReportArrangeAdapter>> m_subreports;
};

}  // namespace lumora
