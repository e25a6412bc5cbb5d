#pragma once
// A click on the BGC serial number of a payment in a BgMax report opens the scanned paper form
// of that payment: the TIFF page named by the number, among the files beside the bank file.

#include <QObject>
#include <QString>
#include <functional>

namespace lumora::reports {
class ReportViewer;
}

namespace lumora::forms {

class TToolWindows;

class TScannedFormLink : public QObject {
    Q_OBJECT
public:
    // The report object whose value names a scanned page.
    static const QString kSerialNumberField;

    // filePartName: the current file part's type name as shown (the model's
    // CurrentFilePartName); bankFile: the opened bank file. Both are asked at each click.
    TScannedFormLink(reports::ReportViewer* viewer, TToolWindows& windows,
                     std::function<QString()> filePartName, std::function<QString()> bankFile,
                     QObject* parent = nullptr);

    // Handles a click on a report object; true when a scanned form was shown.
    bool onClicked(const QString& objectName, const QString& value);

private:
    TToolWindows& m_windows;
    std::function<QString()> m_filePartName;
    std::function<QString()> m_bankFile;
};

}  // namespace lumora::forms
