#include "viewer/forms/tool_commands.h"

#include <QAction>

#include "viewer/forms/about_box.h"
#include "viewer/forms/main_menu.h"
#include "viewer/forms/main_window.h"
#include "viewer/forms/not_available.h"
#include "viewer/forms/scanned_form_link.h"
#include "viewer/forms/tool_windows.h"
#include "viewer/model/model.h"
#include "viewer/report/crviewer.h"
#include "viewer/settings/message_dialog.h"

namespace lumora {

ToolCommands::ToolCommands(TfrmVXMain& window)
    : QObject(&window), m_window(window), m_windows(std::make_unique<forms::TToolWindows>(&window))
{
    // A click on a BgMax payment's serial number opens its scanned form.
    if (auto* viewer = dynamic_cast<TCRViewer*>(window.reportView())) {
        TModel& model = window.model();
        m_scannedForms = new forms::TScannedFormLink(
            viewer->viewer(), *m_windows, [&model] { return model.CurrentFilePartName(); },
            [&model] { return model.GetFileName(); }, this);
    }
    const MainMenu& menu = window.menu();
    connect(menu.mnuSettings, &QAction::triggered, this, &ToolCommands::settings);
    connect(menu.mnuValidate, &QAction::triggered, this, &ToolCommands::validate);
    connect(menu.mnuInternalFile, &QAction::triggered, this, &ToolCommands::showInternalFile);
    connect(menu.mnuSorterafiltrera, &QAction::triggered, this, &ToolCommands::sortAndFilter);
    connect(menu.mnuHelpFile, &QAction::triggered, this, &ToolCommands::help);
    connect(menu.mnuAbout, &QAction::triggered, this, &ToolCommands::about);
    connect(menu.mnuClose, &QAction::triggered, &window, &QWidget::close);
}

void ToolCommands::settings() { m_window.model().ShowSettings(); }

ToolCommands::~ToolCommands() = default;

void ToolCommands::validate()
{
    const TModel& model = m_window.model();
    const QString failure = m_windows->Validate(model.GetFileName(), model.GetIndexFile());
    if (!failure.isEmpty()) ShowDialog(failure, DialogKind::Error);
}

void ToolCommands::showInternalFile()
{
    const TModel& model = m_window.model();
    const QString internalFile = model.GetIsInternalFileAvailable() ? model.GetKadoInternalFile() : QString();
    if (!m_windows->ShowKadoInternalFile(internalFile, model.GetFileName()))
        ShowDialog(forms::TToolWindows::kNoInternalFileText, DialogKind::Information);
}

void ToolCommands::sortAndFilter() { notYetAvailable(QStringLiteral("Sortera/filtrera data")); }

void ToolCommands::help()
{
    if (!m_windows->ShowHelp(9)) ShowDialog(forms::TToolWindows::kNoHelpFileText, DialogKind::Information);
}

void ToolCommands::about()
{
    if (!m_about) m_about = new TfrmAbout(&m_window);
    m_about->exec();
}

}  // namespace lumora
