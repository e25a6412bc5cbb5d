#pragma once
// The main window's menus, built in one place: "Arkiv", "Sök", "Visa", "Verktyg" and "Hjälp"
// with their items and short-cuts. Other windows hook their commands onto these actions.

class QAction;
class QMenu;
class QMenuBar;

namespace lumora {

struct MainMenu {
    // Builds the menus into the bar; every item starts enabled except "Skriv ut".
    explicit MainMenu(QMenuBar* bar);

    QMenu* mnuArkiv;
    QAction* mnuOpen;
    QMenu* mnuRecent;  // the last files opened
    QAction* mnuPrint;
    QAction* mnuExport;
    QAction* mnuClose;
    QMenu* mnuSok;
    QAction* mnuSearch;
    QAction* mnuSearchAgain;
    QMenu* mnuVisa;
    QAction* mnuVisagrupptrd;
    QMenu* mnuVerktyg;
    QAction* mnuSettings;
    QAction* mnuValidate;
    QAction* mnuInternalFile;
    QAction* mnuSorterafiltrera;
    QMenu* mnuHjalp;
    QAction* mnuAbout;
    QAction* mnuHelpFile;
};

}  // namespace lumora
