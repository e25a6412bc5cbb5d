#include "viewer/forms/tool_commands.h"

#include <QAction>

#include "viewer/forms/about_box.h"
#include "viewer/forms/main_menu.h"
#include "viewer/forms/main_window.h"
#include "viewer/forms/not_available.h"
#include "viewer/model/model.h"

namespace lumora {

ToolCommands::ToolCommands(TfrmVXMain& window) : QObject(&window), m_window(window)
{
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

void ToolCommands::validate() { notYetAvailable(QStringLiteral("Kontrollera fil")); }

void ToolCommands::showInternalFile() { notYetAvailable(QStringLiteral("XML-format av fil")); }

void ToolCommands::sortAndFilter() { notYetAvailable(QStringLiteral("Sortera/filtrera data")); }

void ToolCommands::help() { notYetAvailable(QString::fromUtf8("Hjälp")); }

void ToolCommands::about()
{
    if (!m_about) m_about = new TfrmAbout(&m_window);
    m_about->exec();
}

}  // namespace lumora
