// The embedded browser on a real Qt WebEngine page: "#" links report document.linktracker each
// time they are followed, and nothing outside the machine is ever loaded.

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include "viewer/platform/browser/link_tracking_page.h"
#include "viewer/platform/browser/web_browser.h"
#include "viewer/testing/screenshot.h"

using lumora::LinkTrackingPage;
using lumora::WebBrowser;

namespace {

// Plain literals: moc does not read raw strings.
const char* const kPage =
    "<!DOCTYPE html>\n"
    "<html><head><meta charset=\"utf-8\"><script>function doit(x) { document.linktracker = x; }</script></head>\n"
    "<body><h1>Filens delar</h1>\n"
    "<a id=\"show\" href=\"#\" onclick=\"doit('show1')\">Visa del 1</a>\n"
    "<a id=\"print\" href=\"#\" onclick=\"doit('print2')\">Skriv ut del 2</a>\n"
    "<a id=\"plain\" href=\"#\">Utan värde</a>\n"
    "<a id=\"remote\" href=\"http://example.invalid/\">Extern</a>\n"
    "</body></html>\n";

}  // namespace

// Each test starts with a newly created browser that has just loaded the page, so a tracker value
// set by one test cannot reach the next.
class WebBrowserTest : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls this before it constructs the application, which is when the shared OpenGL
    // context attribute has to be set.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    // Qt Test runs this before each test function and each data row, and skips the test if a check
    // in here fails.
    void init() {
        QVERIFY(m_dir.isValid());
        QFile file(m_dir.filePath("page.html"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kPage);
        file.close();
        m_browser = std::make_unique<WebBrowser>();
        m_browser->resize(640, 400);
        m_browser->show();
        // The spy is attached before navigation starts, so the signal cannot slip by unseen.
        QSignalSpy loaded(m_browser.get(), &WebBrowser::loadFinished);
        QVERIFY(m_browser->navigateToFile(file.fileName()));
        QVERIFY(loaded.wait(20000));
        // The signal also arrives for a failed load; its argument tells the two apart.
        QVERIFY(loaded.first().first().toBool());
    }

    void cleanup() { m_browser.reset(); }

    void hashLinksReportTheirTrackerEveryTime() {
        struct Click {
            const char* id;
            const char* tracker;
        };
        // The same link twice in a row must be reported twice: the page's protocol relies on it.
        const Click clicks[] = {{"show", "show1"}, {"print", "print2"}, {"show", "show1"}, {"show", "show1"}};
        QSignalSpy spy(m_browser.get(), &WebBrowser::beforeNavigate);
        for (const Click& click : clicks) {
            // The click is carried out asynchronously, so the count is taken first and the test
            // then waits for it to grow by one. With 2 reports so far, the third click must bring
            // it to 3.
            const int before = spy.count();
            clickLink(click.id);
            QTRY_COMPARE_WITH_TIMEOUT(spy.count(), before + 1, 10000);
            QCOMPARE(spy.last().at(1).toString(), QString::fromUtf8(click.tracker));
            // The links have href "#", so the reported target has an empty fragment and only the
            // tracker tells them apart.
            QCOMPARE(spy.last().at(0).toUrl().fragment(QUrl::FullyDecoded), QString());
        }
        QVERIFY(!lumora::testing::saveScreenshot(m_browser.get(), "browser_page").isEmpty());
    }

    // Nothing has assigned document.linktracker on this fresh page, so the injected script still
    // holds its initial empty string.
    void aLinkWithoutTrackerReportsAnEmptyValue() {
        QSignalSpy spy(m_browser.get(), &WebBrowser::beforeNavigate);
        clickLink("plain");
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 10000);
        QCOMPARE(spy.last().at(1).toString(), QString());
    }

    void remotePagesAreNeverLoaded() {
        // Two routes are checked: a direct call, which navigate turns down itself, and a click
        // inside the page, which the page has to refuse.
        QVERIFY(!m_browser->navigate(QUrl("https://example.invalid/")));
        QSignalSpy refused(m_browser->page(), &LinkTrackingPage::remoteNavigationRefused);
        clickLink("remote");
        QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, 10000);
        QCOMPARE(refused.first().first().toUrl().host(), QStringLiteral("example.invalid"));
        // After the refusal the view still stands on the test page.
        QVERIFY(m_browser->url().isLocalFile());
    }

    // Each row runs localUrlSchemes once, with the expected answer in the second column.
    void localUrlSchemes_data() {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("local");
        QTest::newRow("file") << QUrl::fromLocalFile("/tmp/x.html") << true;
        QTest::newRow("about") << QUrl("about:blank") << true;
        QTest::newRow("qrc") << QUrl("qrc:/start.html") << true;
        QTest::newRow("http") << QUrl("http://example.invalid/") << false;
        QTest::newRow("https") << QUrl("https://example.invalid/") << false;
        QTest::newRow("ftp") << QUrl("ftp://example.invalid/") << false;
        QTest::newRow("javascript") << QUrl("javascript:alert(1)") << false;
    }
    void localUrlSchemes() {
        QFETCH(QUrl, url);
        QFETCH(bool, local);
        QCOMPARE(LinkTrackingPage::isLocal(url), local);
    }

private:
    // Returns before the script has run, so callers wait on a signal spy. The id must exist in
    // kPage.
    void clickLink(const char* id) {
        m_browser->page()->runJavaScript(
            QStringLiteral("document.getElementById('%1').click();").arg(QLatin1String(id)));
    }

    // Declared before the browser and therefore destroyed after it, so the page file outlasts the
    // view that shows it.
    QTemporaryDir m_dir;
    std::unique_ptr<WebBrowser> m_browser;
};

QTEST_MAIN(WebBrowserTest)
#include "web_browser_test.moc"
