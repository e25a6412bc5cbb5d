#pragma once
// The window in which the validation component tells the user how the check of a file went:
// passed, or the first line that breaks the file type's layout with the engine's message.

#include <QDialog>
#include <QString>
#include <QStringList>

#include "viewer/platform/validation/file_check.h"

class QLabel;
class QPlainTextEdit;

namespace lumora::validation {

class ValidationDialog : public QDialog {
    Q_OBJECT
public:
    // fileTypeNames: how the checked types are shown (display names), in the result's order.
    ValidationDialog(const QString& fileName, const FileCheckResult& result,
                     const QStringList& fileTypeNames, QWidget* parent = nullptr);

    // The summary shown above the line (for tests and screen readers alike).
    QString summaryText() const;
    // The offending line as shown, empty when there is none.
    QString lineText() const;

    // The summary for a result, in Swedish.
    static QString summaryFor(const QString& fileName, const FileCheckResult& result,
                              const QStringList& fileTypeNames);

private:
    QLabel* lblSummary;          // outcome, file, types, line number and message
    QPlainTextEdit* memLine;     // the offending line, in a fixed-width font; hidden when none
};

}  // namespace lumora::validation
