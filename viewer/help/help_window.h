#pragma once
// The help window: the contents and a search on the left, the page on the right. It stands in
// for the system's help viewer: opened at a help context, it runs beside the program.

#include <QWidget>

#include "viewer/help/help_book.h"

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTreeWidget;

namespace lumora {
class WebBrowser;
}

namespace lumora::help {

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent = nullptr);

    // Loads the help of a folder (see HelpBook). False when it has no contents.
    bool load(const QString& folder);
    // Shows the page of a help context, or the contents for one the help does not know, and
    // brings the window forward.
    void showContext(int context);
    // Runs a search and lists the topics found under the search tab.
    void search(const QString& query);

    const HelpBook& book() const { return m_book; }
    lumora::WebBrowser* browser() const { return wbPage; }
    QTreeWidget* contents() const { return tvContents; }
    QListWidget* searchResults() const { return lbResults; }

private:
    void fillContents();
    void showPage(const QString& path);

    HelpBook m_book;
    QTabWidget* tabNavigation;   // "Innehåll" and "Sök"
    QTreeWidget* tvContents;     // the contents page, then every topic
    QLineEdit* edtSearch;        // the words looked for
    QListWidget* lbResults;      // topics found
    lumora::WebBrowser* wbPage;  // the page shown
};

}  // namespace lumora::help
