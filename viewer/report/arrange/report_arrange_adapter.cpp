/*
 * Forwards the arranging calls to the report runtime and converts field definitions in both
 * directions. A ReportError from a call wrapped in guarded comes out as a TArrangeError, so
 * callers of those meet one error type. Sub-reports get adapters of their own, created on demand
 * and held by the parent adapter.
 */
#include "viewer/report/arrange/report_arrange_adapter.h"

#include "viewer/platform/reports/report_error.h"

namespace lumora {

namespace {

// Runs a call of the runtime; its failures become arrangement errors with the same text.
template <class F>
auto guarded(F call) -> decltype(call()) {
    try {
        return call();
    } catch (const reports::ReportError& e) {
        throw TArrangeError(e.message());
    }
}

reports::FieldDefinition runtimeField(const TFieldDefinition& field) { return {field.table, field.field}; }

}  // namespace

// m_owner is declared before m_report and so is set first; m_report must read it, because the
// parameter has been moved from by then.
ReportArrangeAdapter::ReportArrangeAdapter(std::shared_ptr<reports::Report> report)
    : m_owner(std::move(report)), m_report(m_owner.get()) {}

ReportArrangeAdapter::ReportArrangeAdapter(reports::Report& subreport) : m_report(&subreport) {}

void ReportArrangeAdapter::setRecordSelectionFormula(const QString& formula) {
    guarded([&] { m_report->setRecordSelectionFormula(formula); });
}

QString ReportArrangeAdapter::recordSelectionFormula() const { return m_report->recordSelectionFormula(); }

int ReportArrangeAdapter::sortFieldCount() {
    return guarded([&] { return m_report->sortFields().count(); });
}

void ReportArrangeAdapter::deleteSortField(int index) {
    guarded([&] { m_report->sortFields().remove(index); });
}

void ReportArrangeAdapter::addSortField(const TFieldDefinition& field, int direction) {
    guarded([&] { m_report->sortFields().add(runtimeField(field), direction); });
}

void ReportArrangeAdapter::addGroup(int groupNumber, const TFieldDefinition& field, int condition, int direction) {
    guarded([&] { m_report->addGroup(groupNumber, runtimeField(field), condition, direction); });
}

TArrangeReport& ReportArrangeAdapter::openSubreport(const QString& name) {
    // When opening throws, an empty entry stays in the map, and the null test makes the next call
    // try again.
    auto& sub = m_subreports[name];
    // The explicit return type keeps the lambda from returning the report by value. Plain new is
    // used because make_unique cannot reach the private constructor.
    if (!sub) sub.reset(new ReportArrangeAdapter(guarded([&]() -> reports::Report& { return m_report->openSubreport(name); })));
    return *sub;
}

int ReportArrangeAdapter::tableCount() {
    return guarded([&] { return m_report->tables().count(); });
}

QString ReportArrangeAdapter::tableName(int index) {
    return guarded([&] { return m_report->tables().item(index).name(); });
}

std::optional<TFieldDefinition> ReportArrangeAdapter::tableField(int index, const QString& name) {
    return guarded([&]() -> std::optional<TFieldDefinition> {
        const std::optional<reports::FieldDefinition> field = m_report->tables().item(index).field(name);
        if (!field) return std::nullopt;
        return TFieldDefinition{field->table, field->column};
    });
}

}  // namespace lumora
