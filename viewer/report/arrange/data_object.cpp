/*
 * Holds what a report can be sorted, grouped and filtered by, and applies the user's picks to it.
 * The Add methods fill the lists, the Set methods record picks by display name, and
 * ApplyDataObjectToReport carries them out according to the three switches. Grouping runs first
 * because its callbacks may replace m_report, the report that the later steps change. Picked
 * filters become one formula through FilterFormula and FormulaValue; a value that does not fit its
 * type stops the application with TArrangeError.
 */
#include "viewer/report/arrange/data_object.h"

#include <QDate>
#include <QMessageBox>
#include <QRegularExpression>
#include <utility>

namespace lumora {

namespace {

// Returns the first match as a non-owning pointer. It stays valid when the list grows, since the
// list moves its unique_ptrs and not the objects they hold.
template <class T>
T* findByDisplayName(const std::vector<std::unique_ptr<T>>& list, const QString& name,
                     const std::function<const QString&(const T&)>& displayName) {
    for (const auto& entry : list)
        if (displayName(*entry) == name) return entry.get();
    return nullptr;
}

// Gives the first match when names repeat, and -1 when there is none, which ApplySort and
// ApplyGroup take as no pick.
int indexOfName(const std::vector<std::unique_ptr<TNameObject>>& list, const QString& name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->DisplayName == name) return int(i);
    return -1;
}

// InSubreport stays false and ReportName empty, so the entry refers to the main report until
// someone changes it through GetSortData or GetGroupData.
std::unique_ptr<TNameObject> nameObject(const QString& display, const QString& field, const QString& table) {
    auto name = std::make_unique<TNameObject>();
    name->DisplayName = display;
    name->FieldName = field;
    name->TableName = table;
    return name;
}

// A typed amount as a number of the formula: digits with an optional sign, blanks between
// thousands, and a decimal comma or point (written as a point).
std::optional<QString> amountLiteral(const QString& typed) {
    QString text = typed.trimmed();
    text.remove(QLatin1Char(' '));
    // The no-break space is a common thousands separator in Swedish number formats and has to go
    // as well: "1 234,50" becomes "1234.50" with either kind of blank.
    text.remove(QChar(0x00A0));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    // Digits are required on both sides of the point, so "5," and ",5" fail. "1.234,50" fails too,
    // as it has two points after the replacement.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    if (!number.match(text).hasMatch()) return std::nullopt;
    return text;
}

}  // namespace

// ----- TFilterObject ---------------------------------------------------------------------------

std::optional<QStringList> TFilterObject::ConvertDisplayValueToFieldValue(QStringList& values) const {
    if (!DisplayValues) return std::nullopt;
    for (QString& value : values) {
        const qsizetype at = DisplayValues->indexOf(value);
        // With display values "Autogiro", "7" and field values "4", "7", the pick "Autogiro"
        // becomes "4". The upper bound guards against a FieldValues list shorter than
        // DisplayValues; such a value stays as it was.
        if (at >= 0 && at < FieldValues.size()) value = FieldValues.at(at);
    }
    return values;
}

// ----- TDataObject -----------------------------------------------------------------------------

TDataObject::TDataObject(std::shared_ptr<TArrangeReport> aReport) : m_report(std::move(aReport)) {}

// The order of adding matters: m_sortIndex starts at 0, so the first entry is the pick until
// SetSortObject is called. Groups work the same way.
void TDataObject::AddSortData(const QString& aDisplayName, const QString& aFieldName, const QString& aTableName) {
    m_sortData.push_back(nameObject(aDisplayName, aFieldName, aTableName));
}

void TDataObject::AddGroupData(const QString& aDisplayName, const QString& aFieldName, const QString& aTableName) {
    m_groupData.push_back(nameObject(aDisplayName, aFieldName, aTableName));
}

void TDataObject::AddFilterData(std::unique_ptr<TFilterObject> filterObj) {
    if (filterObj) m_filterData.push_back(std::move(filterObj));
}

// An unknown name sets the index to -1, and applying then removes the sort fields without adding
// one.
void TDataObject::SetSortObject(const QString& aDisplayName) { m_sortIndex = indexOfName(m_sortData, aDisplayName); }

void TDataObject::SetGroupObject(const QString& aDisplayName) {
    m_groupIndex = indexOfName(m_groupData, aDisplayName);
}

void TDataObject::SetFilterObject(const QString& aDisplayName, const QStringList& values) {
    // The pointer kept in m_chosenFilters refers into m_filterData, so entries there must outlive
    // the pick.
    TFilterObject* filter = findByDisplayName<TFilterObject>(
        m_filterData, aDisplayName, [](const TFilterObject& f) -> const QString& { return f.FilterName.DisplayName; });
    // An unknown name is ignored and leaves the earlier picks unchanged.
    if (!filter) return;
    filter->ChosenValues = values;
    // Converts in place, so FilterFormula later reads the data's values rather than the texts
    // shown.
    filter->ConvertDisplayValueToFieldValue(filter->ChosenValues);
    m_chosenFilters.push_back(filter);
}

void TDataObject::RemoveFilterObject(const QString& aDisplayName) {
    for (auto it = m_chosenFilters.begin(); it != m_chosenFilters.end(); ++it) {
        if ((*it)->FilterName.DisplayName == aDisplayName) {
            m_chosenFilters.erase(it);
            // Returning at once is needed because erase has invalidated the iterator; the filter
            // itself stays in m_filterData and can be picked again.
            return;
        }
    }
}

void TDataObject::RemoveAllFilters() {
    // Clears the formula in the report but keeps m_chosenFilters, so the same picks apply again
    // once FilterReport is on.
    if (m_report) m_report->setRecordSelectionFormula(QString());
}

// An OnHasSubreports handler can call this to install the rebuilt report while RemoveGroup is
// running.
void TDataObject::AddSubReport(std::shared_ptr<TArrangeReport> aReport) { m_report = std::move(aReport); }

std::shared_ptr<TArrangeReport> TDataObject::ApplyDataObjectToReport() {
    // Group comes before sort and filter: RemoveGroup, which runs in both branches, may swap
    // m_report, and settings made earlier would stay behind on the old report.
    if (GroupReport)
        ApplyGroup();
    else
        RemoveGroup();
    if (SortReport)
        ApplySort();
    else if (m_report)
        RemoveAllSortFields(*m_report);
    if (FilterReport) {
        // The formula is built before the report is touched, so an invalid date or amount throws
        // with the old formula in place, though group and sort have already been applied.
        const QString formula = FilterFormula();
        if (!formula.isEmpty() && m_report) m_report->setRecordSelectionFormula(formula);
    } else {
        RemoveAllFilters();
    }
    return m_report;
}

void TDataObject::RemoveGroup() {
    // The window rebuilds the report (no group survives) and hands the new one back.
    if (OnDeleteGroup) OnDeleteGroup(*this);
    if (OnHasSubreports) OnHasSubreports(*this);
}

void TDataObject::ApplyGroup() {
    // Clears old groups first and may replace m_report, so the report is tested and dereferenced
    // after this call.
    RemoveGroup();
    if (!m_report || m_groupIndex < 0 || m_groupIndex >= int(m_groupData.size())) return;
    const TNameObject& entry = *m_groupData[size_t(m_groupIndex)];
    // A missing sub-report throws TArrangeError, which passes through ApplyDataObjectToReport to
    // its caller.
    TArrangeReport& target = entry.InSubreport ? m_report->openSubreport(entry.ReportName) : *m_report;
    const std::optional<TFieldDefinition> field = FindFieldDefinition(target, entry.TableName, entry.FieldName);
    // A field that cannot be found leaves the report ungrouped without an error.
    if (!field) return;
    target.addGroup(0, *field, kAnyValueCondition, 0);
}

// Index 1 is deleted each time because the remaining fields move down: three fields take three
// rounds. The loop relies on deleteSortField lowering the count.
void TDataObject::RemoveAllSortFields(TArrangeReport& report) {
    while (report.sortFieldCount() >= 1) report.deleteSortField(1);
}

void TDataObject::ApplySort() {
    if (!m_report) return;
    RemoveAllSortFields(*m_report);
    if (m_sortIndex < 0 || m_sortIndex >= int(m_sortData.size())) return;
    const TNameObject& entry = *m_sortData[size_t(m_sortIndex)];
    TArrangeReport& target = entry.InSubreport ? m_report->openSubreport(entry.ReportName) : *m_report;
    if (const std::optional<TFieldDefinition> field = FindFieldDefinition(target, entry.TableName, entry.FieldName))
        target.addSortField(*field, 0);
}

std::optional<TFieldDefinition> TDataObject::FindFieldDefinition(TArrangeReport& report, const QString& table,
                                                                 const QString& field) {
    const int count = report.tableCount();
    for (int i = 1; i <= count; ++i) {
        // The try block sits inside the loop so that a failing table is reported and the next one
        // is still examined.
        try {
            if (report.tableName(i) != table) continue;
            // The first table with the right name decides, even when it lacks the field; the
            // result is then empty.
            return report.tableField(i, field);
        } catch (const TArrangeError& e) {
            // One unreadable table does not stop the search.
            if (ShowMessage)
                ShowMessage(e.text());
            else
                QMessageBox::information(nullptr, QStringLiteral("Lumora Presentation"), e.text());
        }
    }
    return std::nullopt;
}

// ----- the selection formula -------------------------------------------------------------------

QString FormulaValue(TFilterType type, const QString& value) {
    switch (type) {
        case TFilterType::Chars: {
            QString text = value;
            // Doubling keeps an apostrophe from ending the literal: O'Brien is written 'O''Brien'.
            text.replace(QLatin1Char('\''), QStringLiteral("''"));
            return QLatin1Char('\'') + text + QLatin1Char('\'');
        }
        case TFilterType::Date: {
            const QDate date = QDate::fromString(value.trimmed(), Qt::ISODate);
            // Impossible dates such as 2024-02-30 fail here as well as malformed text. 2024-02-05
            // becomes DateTime(2024,02,05,0,0,0).
            if (!date.isValid()) throw TArrangeError(QStringLiteral("Ogiltigt datum: %1").arg(value));
            return QStringLiteral("DateTime(%1,%2,%3,0,0,0)")
                .arg(date.year(), 4, 10, QLatin1Char('0'))
                .arg(date.month(), 2, 10, QLatin1Char('0'))
                .arg(date.day(), 2, 10, QLatin1Char('0'));
        }
        case TFilterType::Currency: {
            // The user's decimal comma must not reach the formula, where a comma separates
            // arguments: "1 234,50" becomes CCur(1234.50).
            const std::optional<QString> amount = amountLiteral(value);
            if (!amount) throw TArrangeError(QStringLiteral("Ogiltigt belopp: %1").arg(value));
            return QStringLiteral("CCur(") + *amount + QLatin1Char(')');
        }
    }
    return QString();
}

QString TDataObject::FilterFormula() const {
    QStringList parts;
    for (const TFilterObject* filter : m_chosenFilters) {
        const QString field =
            QLatin1Char('{') + filter->FilterName.TableName + QLatin1Char('.') + filter->FilterName.FieldName +
            QLatin1Char('}');
        const bool chars = filter->FilterType == TFilterType::Chars;
        // value() gives an empty string for a missing pick. For text that compares with '', while
        // for a date or an amount FormulaValue throws.
        const QString value1 = filter->ChosenValues.value(0);
        QString text = QLatin1Char('(') + field + (chars ? QStringLiteral(" = ") : QStringLiteral(" > ")) +
                       FormulaValue(filter->FilterType, value1);
        // An amount interval of 100 and 500 on T.Belopp gives ({T.Belopp} > CCur(100)) and
        // ({T.Belopp} < CCur(500)). The opening parenthesis comes from the line above and the last
        // closing one is added after this block.
        if (filter->FilterOperation == TOperatorType::Interval) {
            const QString value2 = filter->ChosenValues.value(1);
            text += QStringLiteral(") and (") + field + (chars ? QStringLiteral(" = ") : QStringLiteral(" < ")) +
                    FormulaValue(filter->FilterType, value2);
        }
        parts << text + QLatin1Char(')');
    }
    return parts.join(QStringLiteral(" and "));
}

}  // namespace lumora
