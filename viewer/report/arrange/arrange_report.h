#pragma once
// What arranging needs of a report: its record selection formula, its sort fields, a group, its
// sub-reports and the fields of its database's tables. The report runtime is reached through
// this interface, so the data arrangement knows nothing of how reports are drawn.

#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

namespace lumora {

// A field of a table of the report's database.
struct TFieldDefinition {
    QString table;  // table name
    QString field;  // field name
};

// A failure of the report runtime, or an arrangement that cannot be applied; text is shown.
class TArrangeError : public std::runtime_error {
public:
    explicit TArrangeError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

class TArrangeReport {
public:
    virtual ~TArrangeReport() = default;
    virtual void setRecordSelectionFormula(const QString& formula) = 0;
    virtual QString recordSelectionFormula() const = 0;
    virtual int sortFieldCount() = 0;
    virtual void deleteSortField(int index) = 0;  // 1-based
    virtual void addSortField(const TFieldDefinition& field, int direction) = 0;
    virtual void addGroup(int groupNumber, const TFieldDefinition& field, int condition, int direction) = 0;
    // The sub-report of that name; throws TArrangeError when there is none.
    virtual TArrangeReport& openSubreport(const QString& name) = 0;
    virtual int tableCount() = 0;
    virtual QString tableName(int index) = 0;  // 1-based
    // The field of that name in table `index` (1-based), if it has one.
    virtual std::optional<TFieldDefinition> tableField(int index, const QString& name) = 0;
};

}  // namespace lumora
