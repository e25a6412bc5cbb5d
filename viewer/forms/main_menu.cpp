/*
 * Builds the menu bar from left to right through two helpers, one for menus and one for items, and
 * keeps the pointers so that other code can connect, enable or hide the entries. Qt owns the menus
 * and actions through their parents; MainMenu only points to them. No command is connected here.
 */
#include "viewer/forms/main_menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace lumora {

namespace {

QAction* item(QMenu* menu, const char* name, const char* caption, const QKeySequence& shortcut = {})
{
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QLatin1String(name));
    // The default empty sequence leaves an item without a short-cut, as with mnuAbout.
    action->setShortcut(shortcut);
    return action;
}

QMenu* menu(QMenuBar* bar, const char* name, const char* caption)
{
    QMenu* m = bar->addMenu(QString::fromUtf8(caption));
    m->setObjectName(QLatin1String(name));
    return m;
}

}  // namespace

MainMenu::MainMenu(QMenuBar* bar)
{
    // Ctrl+A belongs to "Avsluta"; the menu title is reached with Alt+A.
    mnuArkiv = menu(bar, "mnuArkiv", "&Arkiv");
    mnuOpen = item(mnuArkiv, "mnuOpen", "Öppna fil", QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuPrint = item(mnuArkiv, "mnuPrint", "Skriv ut", QKeySequence(Qt::CTRL | Qt::Key_S));
    // The window's UpdateGUIState() enables this once section 3 is 1.
    mnuPrint->setEnabled(false);
    mnuExport = item(mnuArkiv, "mnuExport", "Exportera", QKeySequence(Qt::CTRL | Qt::Key_E));
    mnuArkiv->addSeparator();
    // Created empty to fix its place between the separators; FileCommands fills it.
    mnuRecent = mnuArkiv->addMenu(QStringLiteral("Senaste filer"));
    mnuRecent->setObjectName(QStringLiteral("mnuRecent"));
    mnuArkiv->addSeparator();
    mnuClose = item(mnuArkiv, "mnuClose", "Avsluta", QKeySequence(Qt::CTRL | Qt::Key_A));

    mnuSok = menu(bar, "mnuSok", "&Sök");
    mnuSearch = item(mnuSok, "mnuSearch", "Sök efter...", QKeySequence(Qt::CTRL | Qt::Key_F));
    mnuSearchAgain = item(mnuSok, "mnuSearchAgain", "Sök igen", QKeySequence(Qt::Key_F3));

    mnuVisa = menu(bar, "mnuVisa", "&Visa");
    mnuVisagrupptrd = item(mnuVisa, "mnuVisagrupptrd", "Visa navigeringsträd",
                           QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
    // Qt flips the tick before it emits triggered, so a handler sees the new state.
    mnuVisagrupptrd->setCheckable(true);

    // Alt+V already belongs to "Visa", so the mnemonic here is E.
    mnuVerktyg = menu(bar, "mnuVerktyg", "V&erktyg");
    mnuSettings = item(mnuVerktyg, "mnuSettings", "Inställningar", QKeySequence(Qt::CTRL | Qt::Key_I));
    mnuValidate = item(mnuVerktyg, "mnuValidate", "Kontrollera fil", QKeySequence(Qt::CTRL | Qt::Key_K));
    mnuInternalFile = item(mnuVerktyg, "mnuInternalFile", "XML-format av fil", QKeySequence(Qt::CTRL | Qt::Key_X));
    mnuSorterafiltrera = item(mnuVerktyg, "mnuSorterafiltrera", "Sortera/filtrera data",
                              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));

    mnuHjalp = menu(bar, "mnuHjalp", "&Hjälp");
    mnuAbout = item(mnuHjalp, "mnuAbout", "Om Lumora Presentation");
    mnuHelpFile = item(mnuHjalp, "mnuHelpFile", "Hjälp", QKeySequence(Qt::Key_F1));
}

}  // namespace lumora
