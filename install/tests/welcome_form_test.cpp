// The welcome-page launcher on a real browser page: every link command of the page, refusals of
// names that leave the medium's folder, and the delivered welcome page.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "install/welcome_form.h"
#include "viewer/platform/browser/link_tracking_page.h"
#include "viewer/platform/browser/web_browser.h"
#include "viewer/testing/screenshot.h"

using lumora::install::TForm1;

namespace {

// Plain literals: moc does not read raw strings.
const char* const kPage =
    "<!DOCTYPE html>\n"
    "<html><head><meta charset=\"utf-8\"><script>function doit(x) { document.linktracker = x; }</script></head>\n"
    "<body><h1>Test</h1>\n"
    "<a id=\"cmd\" href=\"#\" onclick=\"doit(window.nextCommand)\">Kommando</a>\n"
    "<a id=\"exit\" href=\"#\" onclick=\"doit('exit')\">Avsluta</a>\n"
    "<a id=\"plain\" href=\"#\">Inget</a>\n"
    "<a id=\"other\" href=\"second.html\">Annan sida</a>\n"
    "</body></html>\n";

// This page has no doit function and no commands. It serves only as the target of the "other"
// link, to show that an ordinary link is followed inside the browser.
const char* const kSecondPage = "<html><body><p id=\"second\">Sida 2</p></body></html>\n";

// The parent folders are made first because QFile::open does not create them: "tools/setup.txt"
// needs tools/ to exist. WriteOnly truncates, so a file of the same name is replaced.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

}  // namespace

// Each test builds a medium in a temporary folder, makes that the current folder and shows a form
// there. The form's message sink and file opener are replaced by recorders, so a test clicks a
// link through JavaScript and then looks at what was recorded. The browser answers asynchronously,
// which is why expectations are polled with a time limit instead of being checked straight after
// the click.
class WelcomeFormTest : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls this before it constructs the application object. The attribute has to be
    // set by then, as it also is in the launcher's own main.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    // Qt Test runs this before each test function and again before each data row, so every row
    // gets two new folders and empty records. The start folder is saved first because the tests
    // change the current folder of the whole process.
    void init() {
        m_startFolder = QDir::currentPath();
        m_medium = std::make_unique<QTemporaryDir>();
        m_outside = std::make_unique<QTemporaryDir>();
        QVERIFY(m_medium->isValid() && m_outside->isValid());
        m_messages.clear();
        m_opened.clear();
        m_openedIn.clear();
        m_openResult = true;
    }

    // The form goes while its folder still exists. The current folder is then moved out of the
    // medium, before the next init replaces, and thereby deletes, the temporary folder.
    void cleanup() {
        m_form.reset();
        QDir::setCurrent(m_startFolder);
    }

    // FormShow finds no page, reports it and returns before it navigates, so the window is visible
    // while the browser's address is still empty.
    void withoutThePageTheWindowStaysEmpty() {
        QDir::setCurrent(m_medium->path());
        makeForm();
        m_form->show();
        QCOMPARE(m_messages, QStringList{QStringLiteral("installation.html saknas")});
        QVERIFY(m_form->isVisible());
        QVERIFY(m_form->browser()->url().isEmpty());
    }

    void windowLooksAsItShould() {
        loadTestPage();
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Välkommen"));
        QCOMPARE(m_form->size(), QSize(505, 505));
        // The canonical path is used because the temporary folder may itself be reached through a
        // symbolic link. The slash is the one FormShow appends.
        QCOMPARE(m_form->baseFolder(), QDir(m_medium->path()).canonicalPath() + u'/');
        // The page's body scrolls only where needed and draws no border.
        QTRY_COMPARE_WITH_TIMEOUT(
            evaluate("document.body.style.overflowY + ',' + document.body.style.overflowX + ',' +"
                     " document.body.style.borderStyle"),
            QStringLiteral("auto,auto,none"), 10000);
    }

    // An empty "opened" means that the opener must not be called, and an empty "message" that
    // nothing is reported. An empty "openedIn" beside a file name stands for the medium's top
    // folder.
    void linkCommands_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("openerSucceeds");
        QTest::addColumn<QString>("opened");   // relative to the medium, "" when nothing opens
        QTest::addColumn<QString>("openedIn"); // current folder at opening, relative
        QTest::addColumn<QString>("message");
        QTest::newRow("file beside the page") << "readme.txt" << true << "readme.txt" << "" << "";
        QTest::newRow("file in a sub-folder") << "tools/setup.txt" << true << "tools/setup.txt" << "tools" << "";
        QTest::newRow("backslash separators") << "tools\\setup.txt" << true << "tools/setup.txt" << "tools" << "";
        QTest::newRow("file that does not exist") << "nothing.txt" << true << "" << ""
                                                  << "nothing.txt kunde inte hittas";
        // The one row with both a file and a message: the name resolves and the opener is called,
        // but it returns false, which is reported with the same text as a missing file.
        QTest::newRow("handler fails") << "readme.txt" << false << "readme.txt" << ""
                                       << "readme.txt kunde inte hittas";
        // No secret.txt exists in the medium's parent folder, yet the expected message is the
        // refusal and not "kunde inte hittas". This pins the order in resolveLinkCommand, which
        // judges the name before it looks at the disk.
        QTest::newRow("parent folder") << "../secret.txt" << true << "" << ""
                                       << "../secret.txt ligger utanför installationsmappen och öppnas inte";
        // Going down one folder and up two ends one level above the medium, so a check for a
        // leading ".." alone would not catch this name.
        QTest::newRow("parent inside a path") << "tools/../../secret.txt" << true << "" << ""
                                              << "tools/../../secret.txt ligger utanför installationsmappen och öppnas inte";
        // The outside folder's path is known only at run time, so the row holds a placeholder that
        // linkCommands replaces in both the command and the message.
        QTest::newRow("absolute path") << "@OUTSIDE@/secret.txt" << true << "" << ""
                                       << "@OUTSIDE@/secret.txt ligger utanför installationsmappen och öppnas inte";
        // The second character ':' marks the name as absolute on every platform. The message
        // repeats the command as the page gave it, with its backslash.
        QTest::newRow("drive letter") << "C:\\secret.txt" << true << "" << ""
                                      << "C:\\secret.txt ligger utanför installationsmappen och öppnas inte";
        // The name itself lies inside the medium and the file exists, so only the check of the
        // canonical path can refuse it.
        QTest::newRow("symbolic link out") << "escape.txt" << true << "" << ""
                                           << "escape.txt ligger utanför installationsmappen och öppnas inte";
    }
    void linkCommands() {
        QFETCH(QString, command);
        QFETCH(bool, openerSucceeds);
        QFETCH(QString, opened);
        QFETCH(QString, openedIn);
        QFETCH(QString, message);
        command.replace(QStringLiteral("@OUTSIDE@"), m_outside->path());
        message.replace(QStringLiteral("@OUTSIDE@"), m_outside->path());
        writeFile(m_medium->filePath("readme.txt"), "läs mig");
        writeFile(m_medium->filePath("tools/setup.txt"), "verktyg");
        writeFile(m_outside->filePath("secret.txt"), "hemligt");
        // escape.txt in the medium points to the existing secret.txt outside it. With a dangling
        // link the row would end as a missing file instead.
        QFile::link(m_outside->filePath("secret.txt"), m_medium->filePath("escape.txt"));
        m_openResult = openerSucceeds;
        loadTestPage();

        clickCommand(command);
        // resolveLinkCommand returns canonical paths, so the expected ones are built on the
        // canonical base.
        const QString base = QDir(m_medium->path()).canonicalPath();
        if (!message.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 10000);
            QCOMPARE(m_messages.first(), message);
        }
        if (!opened.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, 10000);
            QCOMPARE(m_opened.first(), base + u'/' + opened);
            // cleanPath drops the trailing slash that an empty openedIn leaves: base + "/" + ""
            // becomes base, while "tools" gives base/tools.
            QCOMPARE(m_openedIn.first(), QDir::cleanPath(base + u'/' + openedIn));
        }
        // Nothing more happens: one message at most, and nothing opened for a refusal.
        QTest::qWait(200);
        // The counts are compared again after the wait, so a second, late opening or message also
        // fails the row.
        QCOMPARE(m_opened.size(), opened.isEmpty() ? 0 : 1);
        QCOMPARE(m_messages.size(), message.isEmpty() ? 0 : 1);
        QVERIFY(m_form->isVisible());
    }

    void laterLinksResolveAgainstTheBaseFolder() {
        writeFile(m_medium->filePath("tools/setup.txt"), "verktyg");
        writeFile(m_medium->filePath("readme.txt"), "läs mig");
        loadTestPage();
        clickCommand(QStringLiteral("tools/setup.txt"));
        QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, 10000);
        // The current folder is now tools/, but the next name is still read from the base.
        clickCommand(QStringLiteral("readme.txt"));
        QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 2, 10000);
        // Read from tools/, the name would give tools/readme.txt, which does not exist. A message
        // would then appear and the count would stay at 1.
        QCOMPARE(m_opened.last(), QDir(m_medium->path()).canonicalPath() + QStringLiteral("/readme.txt"));
        QVERIFY(m_messages.isEmpty());
    }

    // Closing only hides the form here. The test still owns it, so its visibility can be polled
    // afterwards.
    void exitClosesTheWindowAndStartsNothing() {
        loadTestPage();
        clickLink("exit");
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->isVisible(), 10000);
        QVERIFY(m_opened.isEmpty());
        QVERIFY(m_messages.isEmpty());
    }

    void linksWithoutCommandOrHashAreLeftToTheBrowser() {
        loadTestPage();
        // The spy is created before the click so that the signal cannot be missed. "plain" never
        // calls doit, so the form receives an empty command and does nothing.
        QSignalSpy followed(m_form->browser(), &lumora::WebBrowser::beforeNavigate);
        clickLink("plain");
        QTRY_COMPARE_WITH_TIMEOUT(followed.count(), 1, 10000);
        QTest::qWait(100);
        QVERIFY(m_opened.isEmpty() && m_messages.isEmpty());

        // A new spy counts from this point, so the load of the test page is not mistaken for that
        // of second.html.
        QSignalSpy loaded(m_form->browser(), &lumora::WebBrowser::loadFinished);
        clickLink("other");
        QVERIFY(loaded.wait(10000));
        QCOMPARE(m_form->browser()->url().fileName(), QStringLiteral("second.html"));
        QVERIFY(m_opened.isEmpty() && m_messages.isEmpty());
    }

    void deliveredWelcomePage() {
        QVERIFY(QFile::copy(QStringLiteral(LUMORA_SOURCE_DIR "/data/installation.html"),
                            m_medium->filePath("installation.html")));
        writeFile(m_medium->filePath("LumoraPresentation"), "program");
        writeFile(m_medium->filePath("README.md"), "# Lumora");
        writeFile(m_medium->filePath("help/index.html"), "<html></html>");
        QDir::setCurrent(m_medium->path());
        makeForm();
        QSignalSpy loaded(m_form->browser(), &lumora::WebBrowser::loadFinished);
        m_form->show();
        QVERIFY(loaded.wait(20000));
        QVERIFY(loaded.first().first().toBool());
        // The style is set by a script that runs after loading. Waiting for it means the
        // screenshot shows the page in its final form.
        QTRY_COMPARE_WITH_TIMEOUT(evaluate("document.body.style.overflowY"), QStringLiteral("auto"), 10000);
        QVERIFY(!lumora::testing::saveScreenshot(m_form.get(), "install_welcome").isEmpty());

        const QString base = QDir(m_medium->path()).canonicalPath() + u'/';
        const char* const links[][2] = {
            {"start", "LumoraPresentation"}, {"readme", "README.md"}, {"help", "help/index.html"}};
        for (const auto& link : links) {
            // The records add up over the loop, so each click is awaited as one more entry: 0 to
            // 1, 1 to 2, 2 to 3. This also finishes one link before the next is clicked.
            const int before = m_opened.size();
            clickLink(link[0]);
            QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), before + 1, 10000);
            QCOMPARE(m_opened.last(), base + QLatin1String(link[1]));
        }
        QVERIFY(m_messages.isEmpty());
        // This link comes last because it closes the window the others need.
        clickLink("exit");
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->isVisible(), 10000);
    }

private:
    // Both replacements must be in place before show(), since the first show may already report a
    // missing page. The default sink would open a modal box and hold up the test.
    void makeForm() {
        m_form = std::make_unique<TForm1>();
        m_form->setMessageSink([this](const QString& text) { m_messages << text; });
        m_form->setFileOpener([this](const QString& path) {
            m_opened << path;
            // The folder is recorded at the moment of the call, which shows that the form changed
            // it before opening the file.
            m_openedIn << QDir::current().canonicalPath();
            return m_openResult;
        });
    }

    // The order matters: the form takes its base folder from the current folder on first show, and
    // loading starts there too. The files, the current folder and the spy must therefore be ready
    // before show().
    void loadTestPage() {
        writeFile(m_medium->filePath("installation.html"), kPage);
        writeFile(m_medium->filePath("second.html"), kSecondPage);
        QDir::setCurrent(m_medium->path());
        makeForm();
        QSignalSpy loaded(m_form->browser(), &lumora::WebBrowser::loadFinished);
        m_form->show();
        QVERIFY(loaded.wait(20000));
        QVERIFY(loaded.first().first().toBool());
    }

    void clickCommand(const QString& command) {
        QString quoted = command;
        // Backslashes are doubled first; in the other order, those added before apostrophes would
        // be doubled as well. For tools\setup.txt the script holds tools\\setup.txt, which
        // JavaScript reads back as the original.
        quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
        m_form->browser()->page()->runJavaScript(
            QStringLiteral("window.nextCommand = '%1'; document.getElementById('cmd').click();").arg(quoted));
    }

    void clickLink(const char* id) {
        m_form->browser()->page()->runJavaScript(
            QStringLiteral("document.getElementById('%1').click();").arg(QLatin1String(id)));
    }

    // Turns the asynchronous script call into a plain return value by running the event loop until
    // the callback has fired. If no answer comes in 10 seconds the result is "<timeout>", which
    // then shows in the failed comparison.
    QString evaluate(const char* script) {
        QString result;
        bool done = false;
        m_form->browser()->page()->runJavaScript(QString::fromUtf8(script), [&](const QVariant& v) {
            result = v.toString();
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10000)) return QStringLiteral("<timeout>");
        return result;
    }

    QString m_startFolder;
    std::unique_ptr<QTemporaryDir> m_medium;   // the installation medium
    std::unique_ptr<QTemporaryDir> m_outside;  // a folder beside it that links must not reach
    std::unique_ptr<TForm1> m_form;
    QStringList m_messages;
    // Entries at the same index in m_opened and m_openedIn belong to the same call of the opener.
    QStringList m_opened;
    QStringList m_openedIn;
    // The opener reads this when it is called, so a test may set it before the form exists.
    bool m_openResult = true;
};

QTEST_MAIN(WelcomeFormTest)
#include "welcome_form_test.moc"
