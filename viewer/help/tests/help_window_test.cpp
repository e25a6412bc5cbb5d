// The delivered help in its window: contexts, the contents for an unknown context, every page
// reached from the contents in the real browser, no broken link, and the search.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWebEngineView>

#include "viewer/help/help_window.h"
#include "viewer/platform/browser/link_tracking_page.h"
#include "viewer/platform/browser/web_browser.h"
#include "viewer/testing/screenshot.h"

using lumora::help::HelpBook;
using lumora::help::THelpWindow;

namespace {

const QString kHelpFolder = QStringLiteral(LUMORA_SOURCE_DIR "/data/help");

// An unreadable file gives an empty text, which noLinkIsBroken reports as a failure of that page.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// True when the widget shows anything but its background colour.
bool showsInk(QWidget* widget) {
    // Takes the bottom right pixel as the background and compares every fourth pixel in both
    // directions with it. A 600 by 400 image needs at most 150 × 100 = 15,000 reads instead of
    // 240,000.
    const QImage image = widget->grab().toImage();
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            if (image.pixel(x, y) != background) return true;
        }
    }
    return false;
}

}  // namespace

// Apart from the last test, these run on the help folder of the source tree, so they check the
// pages as well as the code. Each test builds its own book or window, and nothing carries over
// between them.
class HelpWindowTest : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls this before it creates the application. Qt WebEngine needs the shared
    // contexts, and the attribute has no effect once the application exists.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void theDeliveredHelpIsFound() {
        // Holds only if no help folder with a toc.xml stands beside the test program or in
        // ../share/lumora/help, since findHelpFolder tries those first.
        QCOMPARE(lumora::help::findHelpFolder(), QDir(kHelpFolder).absolutePath());
        HelpBook book;
        QVERIFY(book.load(kHelpFolder));
        // Catches a toc.xml that is well formed but has lost most of its topics.
        QVERIFY(book.topics().size() >= 10);
        // Every page of the folder is in the contents, and every topic has a page.
        QStringList listed{QFileInfo(book.contentsPage()).fileName()};
        for (const auto& topic : book.topics()) {
            QVERIFY2(QFileInfo::exists(book.pagePath(topic)), qPrintable(topic.file));
            listed << topic.file;
        }
        // Looks from the folder's side, to find a page that was added without a topic. The
        // contents page is no topic itself, which is why listed starts with it.
        const QStringList pages = QDir(kHelpFolder).entryList({QStringLiteral("*.html")}, QDir::Files);
        for (const QString& page : pages) QVERIFY2(listed.contains(page), qPrintable(page + " is not in the contents"));
    }

    void noLinkIsBroken() {
        HelpBook book;
        QVERIFY(book.load(kHelpFolder));
        // Captures the target of each link or image. Only values in double quotes are seen, so the
        // pages have to keep to that style.
        const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
        const QString contents = readText(book.contentsPage());
        for (const QString& page : QDir(kHelpFolder).entryList({QStringLiteral("*.html")}, QDir::Files)) {
            const QString html = readText(QDir(kHelpFolder).filePath(page));
            QVERIFY2(!html.isEmpty(), qPrintable(page));
            QVERIFY2(html.contains(QStringLiteral("lang=\"sv\"")), qPrintable(page));
            for (auto match = link.globalMatch(html); match.hasNext();) {
                // Cuts off the fragment: "index.html#top" becomes "index.html", and "#top" becomes
                // empty.
                const QString target = match.next().captured(1).section(u'#', 0, 0);
                // A colon means a scheme such as "https:" or "mailto:", which would lead out of
                // the help folder.
                QVERIFY2(!target.contains(u':'), qPrintable(page + ": " + target + " leaves the help"));
                // A link within the same page has no file to look for.
                if (target.isEmpty()) continue;
                QVERIFY2(QFileInfo::exists(QDir(kHelpFolder).filePath(target)),
                         qPrintable(page + ": broken link " + target));
            }
            // The contents page links to every topic.
            if (page != QFileInfo(book.contentsPage()).fileName()) {
                // Compares the whole attribute, so a link with a fragment, such as
                // "sida.html#del", does not count as the link to that page.
                QVERIFY2(contents.contains(QStringLiteral("href=\"%1\"").arg(page)), qPrintable(page));
            }
        }
    }

    // 9 and 15 have to be contexts in toc.xml, with these files. 4711 must stay unused there, as
    // it stands for an unknown number, and 0 means no context. Both of these end at the contents
    // page.
    void contextsOpenTheirPage_data() {
        QTest::addColumn<int>("context");
        QTest::addColumn<QString>("page");
        QTest::newRow("menu item Hjälp") << 9 << "valkommen.html";
        QTest::newRow("checking a file") << 15 << "kontrollera-fil.html";
        QTest::newRow("unknown context") << 4711 << "index.html";
        QTest::newRow("zero") << 0 << "index.html";
    }
    void contextsOpenTheirPage() {
        QFETCH(int, context);
        QFETCH(QString, page);
        THelpWindow window;
        QVERIFY(window.load(kHelpFolder));
        // The spy has to exist before showContext starts the load, or it could miss the signal.
        QSignalSpy loaded(window.browser(), &lumora::WebBrowser::loadFinished);
        window.showContext(context);
        QVERIFY(window.isVisible());
        QVERIFY(loaded.wait(20000));
        QVERIFY(loaded.first().first().toBool());
        QCOMPARE(window.browser()->url().fileName(), page);
        // showContext selects the entry with the tree's signals blocked, so the selection is
        // checked apart from the page.
        QVERIFY(window.contents()->currentItem());
        QCOMPARE(window.contents()->currentItem()->data(0, Qt::UserRole).toString(),
                 QDir(kHelpFolder).filePath(page));
        // One row is enough for the screenshot; the others end once page and selection are right.
        if (context == 15) {
            // The page is painted a moment after it has loaded: wait until the browser shows ink.
            QTRY_VERIFY_WITH_TIMEOUT(showsInk(window.browser()), 10000);
            QVERIFY(!lumora::testing::saveScreenshot(&window, "help_page").isEmpty());
        }
    }

    void everyPageOpensFromTheContents() {
        THelpWindow window;
        QVERIFY(window.load(kHelpFolder));
        // Makes the contents page the current entry. Item 1 is then a real change, which is what
        // makes the tree emit its signal and open the page.
        window.showContext(0);
        window.resize(900, 620);
        QTreeWidget* contents = window.contents();
        // One more than the topics, for the contents page at position 0. The loop below starts at
        // 1 for the same reason.
        QCOMPARE(contents->topLevelItemCount(), window.book().topics().size() + 1);
        for (int i = 1; i < contents->topLevelItemCount(); ++i) {
            // A new spy in each round, so that first() is not a result left from an earlier round.
            QSignalSpy loaded(window.browser(), &lumora::WebBrowser::loadFinished);
            contents->setCurrentItem(contents->topLevelItem(i));
            QVERIFY(loaded.wait(20000));
            QVERIFY(loaded.first().first().toBool());
            // The title may reach the view after loadFinished, so it is polled for up to 10
            // seconds. This also ties each page's title to its topic's title in toc.xml.
            QTRY_COMPARE_WITH_TIMEOUT(window.browser()->view()->title(), contents->topLevelItem(i)->text(0), 10000);
        }
    }

    // The rows with hits name a topic that must be among them, so other pages may come to use the
    // same words. The word in the last row must not occur in any title or page.
    void searchFindsTopicsByTheirWords_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("includes");
        QTest::addColumn<bool>("none");
        QTest::newRow("one word") << "BGC-löpnummer" << QStringList{"Bilder av blankettbetalningar"} << false;
        QTest::newRow("letter case") << "KADO CONVERT" << QStringList{"Kommandoradsverktyget kado"} << false;
        QTest::newRow("every word") << "radnumret felmeddelandet" << QStringList{"Kontrollera en fil"} << false;
        QTest::newRow("nothing") << "valutaterminer" << QStringList{} << true;
    }
    void searchFindsTopicsByTheirWords() {
        QFETCH(QString, query);
        QFETCH(QStringList, includes);
        QFETCH(bool, none);
        THelpWindow window;
        QVERIFY(window.load(kHelpFolder));
        window.search(query);
        QStringList titles;
        for (int i = 0; i < window.searchResults()->count(); ++i) titles << window.searchResults()->item(i)->text();
        if (none) {
            // The message is an ordinary list item, so a search without hits gives a list of one,
            // not an empty one.
            QCOMPARE(titles, QStringList{QStringLiteral("Inga ämnen hittades.")});
        } else {
            for (const QString& title : includes) QVERIFY2(titles.contains(title), qPrintable(titles.join(", ")));
        }
    }

    // The new temporary folder holds no toc.xml, so load fails on opening it. The tree must then
    // lack even its "Innehåll" entry, because the book has no contents page.
    void aFolderWithoutContentsIsRefused() {
        QTemporaryDir empty;
        THelpWindow window;
        QVERIFY(!window.load(empty.path()));
        QCOMPARE(window.contents()->topLevelItemCount(), 0);
    }
};

QTEST_MAIN(HelpWindowTest)
#include "help_window_test.moc"
