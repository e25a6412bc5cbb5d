/*
 * Creates the XML, help and TIFF windows on first request and returns the same ones afterwards.
 * The Show methods fetch their window through these accessors, fill it and report success as a
 * bool, leaving messages to the caller. Only the help folder is remembered between calls.
 */
#include "viewer/forms/tool_windows.h"

#include "viewer/forms/multi_tiff.h"
#include "viewer/forms/xml_view.h"
#include "viewer/help/help_window.h"
#include "viewer/platform/validation/validation_client.h"

namespace lumora::forms {

const QString TToolWindows::kNoInternalFileText = QStringLiteral(
    "Det har inte skapats någon XML-fil för den aktuella filen.\r\n"
    "Programmet har ej kunnat skapa en XML-fil då stöd för filtypen saknas.");
const QString TToolWindows::kNoHelpFileText =
    QStringLiteral("Aktuell hjälpfil saknas\r\nKontakta support för ny hjälpfil");

// The XML view has both a unique_ptr here and the owner as Qt parent, so this object must be
// destroyed before the owner deletes its remaining children.
TToolWindows::TToolWindows(QWidget* owner) : m_owner(owner) {}

TToolWindows::~TToolWindows() = default;

TfrmXmlView* TToolWindows::xmlView() {
    // A tool window of the main window: it stays above it and closes with it.
    if (!m_xmlView) m_xmlView = std::make_unique<TfrmXmlView>(m_owner);
    return m_xmlView.get();
}

help::THelpWindow* TToolWindows::helpWindow() {
    if (!m_help) m_help = std::make_unique<help::THelpWindow>();
    return m_help.get();
}

TfrmMultiTiff* TToolWindows::tiffViewer() {
    if (!m_tiff) m_tiff = std::make_unique<TfrmMultiTiff>();
    return m_tiff.get();
}

bool TToolWindows::ShowKadoInternalFile(const QString& internalFile, const QString& fileName) {
    // Checked first, so that no window is created when there is nothing to show.
    if (internalFile.isEmpty()) return false;
    TfrmXmlView* view = xmlView();
    view->Init(internalFile, fileName);
    view->show();
    // A reused view may already be open behind other windows; show alone would not bring it
    // forward.
    view->raise();
    return true;
}

QString TToolWindows::Validate(const QString& fileName, const QString& indexFile) {
    return validation::validateWithComponent(fileName, indexFile);
}

bool TToolWindows::InitHelpFile() {
    m_helpFolder = help::findHelpFolder();
    return !m_helpFolder.isEmpty();
}

bool TToolWindows::ShowHelp(int nHelpContext) {
    // A folder once found is kept, while a failed search is repeated at the next call, so help
    // pages added meanwhile are found.
    if (m_helpFolder.isEmpty() && !InitHelpFile()) return false;
    help::THelpWindow* window = helpWindow();
    // Pages are loaded only when the window's book comes from another folder; otherwise the call
    // just changes the context.
    if (window->book().folder() != m_helpFolder && !window->load(m_helpFolder)) return false;
    window->showContext(nHelpContext);
    return true;
}

bool TToolWindows::ShowScannedForm(const QString& bankFile, const QString& pageName) {
    return tiffViewer()->showFormOfBankFile(bankFile, pageName);
}

}  // namespace lumora::forms
