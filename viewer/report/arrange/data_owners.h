#pragma once
// The data owners: per kind of file part, which report fields can be sorted, grouped and filtered
// and under which Swedish names, with the values that occur in the current file part.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "viewer/report/arrange/data_object.h"

namespace lumora {

// The values of field `field` of every record named `record` in the current file part, in file
// order (the engine's GetAllFieldValues).
using TFieldValueSource = std::function<QStringList(const QString& record, const QString& field)>;

// Makes the data object of one report.
class IDataOwner {
public:
    virtual ~IDataOwner() = default;
    // The data object made for the report; it passes to the caller (the arrange-data dialog).
    virtual std::unique_ptr<TDataObject> GetDataObject() = 0;
};

// The owner for a file part whose type is shown under typeName (exact comparison), or null when
// no owner supports it. Text filters collect their values through `values`.
std::unique_ptr<IDataOwner> CreateDataOwner(const QString& typeName, std::shared_ptr<TArrangeReport> report,
                                            const TFieldValueSource& values);
// The type names that have an owner, in the order of the owners.
QStringList DataOwnerTypeNames();
// The owner class name for a type name ("TBGMAX"), or "" when there is none.
QString DataOwnerClassName(const QString& typeName);

// True when an entry of list equals text exactly.
bool ContainsText(const QStringList& list, const QString& text);
// Appends every value that is not empty and not yet in list, in order.
void AddDistinctValues(QStringList& list, const QStringList& values);

// The display text of a BgMax payment channel code ("" for a code without one).
QString PaymentChannelText(const QString& code);

}  // namespace lumora
