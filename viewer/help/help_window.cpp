/*
 * Joins a HelpBook to three widgets: a contents tree, a result list and a browser. load fills the
 * tree from the book, and search fills the list. Every entry that stands for a page carries its
 * full path as item data, so choosing one in either widget leads to showPage and on to the
 * browser. Code that changes the widgets itself blocks their signals, so that only the user's
 * choices, or an outside caller's, navigate through the connections.
 */
#include "viewer/help/help_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "viewer/platform/browser/web_browser.h"

namespace lumora::help {

namespace {
constexpr int kPathRole = Qt::UserRole;  // item data: the page's full path
}

THelpWindow::THelpWindow(QWidget* parent)
    : QWidget(parent),
      tabNavigation(new QTabWidget(this)),
      tvContents(new QTreeWidget(this)),
      edtSearch(new QLineEdit(this)),
      lbResults(new QListWidget(this)),
      wbPage(new lumora::WebBrowser(this)) {
    setWindowFlags(Qt::Window);
    setWindowTitle(QStringLiteral("Lumora Presentation – hjälp"));
    resize(900, 620);

    tvContents->setHeaderHidden(true);
    tvContents->setRootIsDecorated(false);
    tabNavigation->addTab(tvContents, QStringLiteral("Innehåll"));

    auto* searchPage = new QWidget(this);
    auto* searchButton = new QPushButton(QStringLiteral("Sök"), searchPage);
    edtSearch->setPlaceholderText(QStringLiteral("Ord att söka efter"));
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(edtSearch, 1);
    searchRow->addWidget(searchButton);
    auto* searchLayout = new QVBoxLayout(searchPage);
    searchLayout->addLayout(searchRow);
    searchLayout->addWidget(lbResults, 1);
    tabNavigation->addTab(searchPage, QStringLiteral("Sök"));

    auto* splitter = new QSplitter(this);
    splitter->addWidget(tabNavigation);
    splitter->addWidget(wbPage);
    // Index 1 is the page, so it takes the extra width when the window grows.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 660});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // Reacts to the current item, so arrow keys open pages as well as clicks. The item is null
    // when the tree loses its current entry, for instance on clearing.
    connect(tvContents, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) showPage(item->data(0, kPathRole).toString());
    });
    const auto runSearch = [this] { search(edtSearch->text()); };
    connect(edtSearch, &QLineEdit::returnPressed, this, runSearch);
    connect(searchButton, &QPushButton::clicked, this, runSearch);
    connect(lbResults, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item) showPage(item->data(kPathRole).toString());
    });
}

bool THelpWindow::load(const QString& folder) {
    const bool ok = m_book.load(folder);
    // Runs after a failed load too: the book is then empty, and the old entries must go with it.
    fillContents();
    return ok;
}

void THelpWindow::fillContents() {
    // Clearing and refilling can move the current item, which would otherwise open a page during
    // the rebuild.
    const QSignalBlocker quiet(tvContents);
    tvContents->clear();
    // Old results hold paths into the previous book.
    lbResults->clear();
    if (m_book.contentsPage().isEmpty()) return;
    // The contents page takes position 0, so topic n of the book stands at n + 1. Passing the tree
    // as parent both appends the item and hands over its ownership.
    auto* contents = new QTreeWidgetItem(tvContents, {QStringLiteral("Innehåll")});
    contents->setData(0, kPathRole, m_book.contentsPage());
    for (const HelpTopic& topic : m_book.topics()) {
        auto* item = new QTreeWidgetItem(tvContents, {topic.title});
        item->setData(0, kPathRole, m_book.pagePath(topic));
    }
}

void THelpWindow::showContext(int context) {
    const QString page = m_book.pageForContext(context);
    tabNavigation->setCurrentIndex(0);
    for (int i = 0; i < tvContents->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tvContents->topLevelItem(i);
        // Both paths come from the same HelpBook, built the same way, so plain text comparison is
        // enough. If topics share a page, the first entry is selected.
        if (item->data(0, kPathRole).toString() == page) {
            // Selecting with signals on would load the page here and again in showPage below. The
            // explicit call is the one to keep, because an item that is already current sends no
            // signal.
            const QSignalBlocker quiet(tvContents);
            tvContents->setCurrentItem(item);
            break;
        }
    }
    showPage(page);
    show();
    raise();
    activateWindow();
}

void THelpWindow::search(const QString& query) {
    const QSignalBlocker quiet(lbResults);
    // Shows the words when the search comes from a caller. setText does not emit returnPressed, so
    // the search is not started again.
    edtSearch->setText(query);
    lbResults->clear();
    const QList<HelpTopic> found = m_book.search(query);
    for (const HelpTopic& topic : found) {
        auto* item = new QListWidgetItem(topic.title, lbResults);
        item->setData(kPathRole, m_book.pagePath(topic));
    }
    // A blank query leaves the list empty without the message. The message has no flags, so the
    // user cannot select it, and no path.
    if (found.isEmpty() && !query.trimmed().isEmpty()) {
        auto* none = new QListWidgetItem(QStringLiteral("Inga ämnen hittades."), lbResults);
        none->setFlags(Qt::NoItemFlags);
    }
    tabNavigation->setCurrentIndex(1);
}

void THelpWindow::showPage(const QString& path) {
    // The path is empty when the book is: pageForContext then has no contents page to fall back
    // on.
    if (!path.isEmpty()) wbPage->navigateToFile(path);
}

}  // namespace lumora::help
