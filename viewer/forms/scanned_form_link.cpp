/*
 * Listens for clicks in the report viewer and asks the tool windows for the scanned form when the
 * serial-number field of a BGMAX part is hit. m_windows is a reference, so the tool windows must
 * outlive this object.
 */
#include "viewer/forms/scanned_form_link.h"

#include "viewer/forms/tool_windows.h"
#include "viewer/platform/reports/report_viewer.h"

namespace lumora::forms {

const QString TScannedFormLink::kSerialNumberField = QStringLiteral("Field: Insattningspost.BGClopnummer");

TScannedFormLink::TScannedFormLink(reports::ReportViewer* viewer, TToolWindows& windows,
                                   std::function<QString()> filePartName,
                                   std::function<QString()> bankFile, QObject* parent)
    : QObject(parent),
      m_windows(windows),
      m_filePartName(std::move(filePartName)),
      m_bankFile(std::move(bankFile)) {
    // With this object as context, the connection ends when it is destroyed.
    connect(viewer, &reports::ReportViewer::OnClicked, this,
            [this](const QString& name, const QString& value) { onClicked(name, value); });
}

bool TScannedFormLink::onClicked(const QString& objectName, const QString& value) {
    // Only BgMax parts carry serial numbers of paper forms.
    if (m_filePartName() != QLatin1String("BGMAX") || objectName != kSerialNumberField) return false;
    // A blank field names no page. The search below uses the trimmed value, so " 123 " looks for
    // "123".
    if (value.trimmed().isEmpty()) return false;
    return m_windows.ShowScannedForm(m_bankFile(), value.trimmed());
}

}  // namespace lumora::forms
