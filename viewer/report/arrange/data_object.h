#pragma once
// What a report can be sorted, grouped and filtered by, and the user's picks turned into changes
// of the report: one group, one sort field and a record selection formula.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "viewer/report/arrange/arrange_report.h"

namespace lumora {

enum class TFilterType { Date, Chars, Currency };
enum class TOperatorType { Equal, Interval, Lesser, Greater };

// Group condition of the report runtime that starts a group at every new value.
inline constexpr int kAnyValueCondition = 14;

// One report field.
class TNameObject {
public:
    QString DisplayName;  // shown in the dialog; the key of look-ups
    QString FieldName;    // field in the report's data source
    QString TableName;    // table in the report's data source
    QString ReportName;   // sub-report holding the field
    bool InSubreport = false;
};

// A field the report can be filtered on, with the values offered and the values chosen.
class TFilterObject {
public:
    TNameObject FilterName;
    TFilterType FilterType = TFilterType::Chars;
    TOperatorType FilterOperation = TOperatorType::Equal;
    std::optional<QStringList> DisplayValues;  // offered to the user; absent for dates and amounts
    QStringList FieldValues;                   // the data's values, position by position
    QStringList ChosenValues;                  // picked, as field values

    // Replaces every value found in DisplayValues by the field value at its position; values
    // without a match stay. Without DisplayValues nothing changes and the result is absent.
    std::optional<QStringList> ConvertDisplayValueToFieldValue(QStringList& values) const;
};

class TDataObject {
public:
    explicit TDataObject(std::shared_ptr<TArrangeReport> aReport);

    std::function<void(TDataObject&)> OnDeleteGroup;    // remove every group from the report
    std::function<void(TDataObject&)> OnHasSubreports;  // hand the report shown now to the object
    std::function<void(const QString&)> ShowMessage;    // a table that failed to be read; null: a message box

    bool SortReport = false;
    bool GroupReport = false;
    bool FilterReport = false;
    bool HasSubreports = false;

    void AddSortData(const QString& aDisplayName, const QString& aFieldName, const QString& aTableName);
    void AddGroupData(const QString& aDisplayName, const QString& aFieldName, const QString& aTableName);
    void AddFilterData(std::unique_ptr<TFilterObject> filterObj);

    const std::vector<std::unique_ptr<TNameObject>>& GetSortData() const { return m_sortData; }
    const std::vector<std::unique_ptr<TNameObject>>& GetGroupData() const { return m_groupData; }
    const std::vector<std::unique_ptr<TFilterObject>>& GetFilterData() const { return m_filterData; }

    void SetSortObject(const QString& aDisplayName);
    void SetGroupObject(const QString& aDisplayName);
    void SetFilterObject(const QString& aDisplayName, const QStringList& values);
    void RemoveFilterObject(const QString& aDisplayName);
    void RemoveAllFilters();
    void AddSubReport(std::shared_ptr<TArrangeReport> aReport);

    // Applies group, sort and filters to the current report and returns it. Runtime failures
    // and values that cannot be written into a formula are thrown as TArrangeError.
    std::shared_ptr<TArrangeReport> ApplyDataObjectToReport();

    // The record selection formula of the chosen filters ("" when none is chosen).
    QString FilterFormula() const;

    int sortIndex() const { return m_sortIndex; }
    int groupIndex() const { return m_groupIndex; }
    const std::vector<TFilterObject*>& chosenFilters() const { return m_chosenFilters; }
    std::shared_ptr<TArrangeReport> CurrentReport() const { return m_report; }

private:
    void RemoveGroup();
    void ApplyGroup();
    void RemoveAllSortFields(TArrangeReport& report);
    void ApplySort();
    std::optional<TFieldDefinition> FindFieldDefinition(TArrangeReport& report, const QString& table,
                                                        const QString& field);

    std::shared_ptr<TArrangeReport> m_report;
    int m_sortIndex = 0;
    int m_groupIndex = 0;
    std::vector<TFilterObject*> m_chosenFilters;  // not owned: entries of m_filterData
    std::vector<std::unique_ptr<TNameObject>> m_sortData;
    std::vector<std::unique_ptr<TNameObject>> m_groupData;
    std::vector<std::unique_ptr<TFilterObject>> m_filterData;
};

// One condition value as the formula writes it: 'text' with quotes doubled, DateTime(y,m,d,0,0,0)
// from a yyyy-MM-dd date, CCur(amount) from a typed amount. Throws TArrangeError for a date or
// an amount that is none.
QString FormulaValue(TFilterType type, const QString& value);

}  // namespace lumora
