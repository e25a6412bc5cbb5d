// The tool windows as the model's operations use them: the XML view only for an internal file,
// the help at a context, the scanned-form viewer only when a page is found.

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "viewer/forms/multi_tiff.h"
#include "viewer/forms/tool_windows.h"
#include "viewer/forms/xml_view.h"
#include "viewer/help/help_window.h"
#include "viewer/platform/browser/web_browser.h"

using lumora::forms::TToolWindows;

class ToolWindowsTest : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls this before it creates the application object, and the attribute has no
    // effect if it is set later.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void theXmlViewNeedsAnInternalFile() {
        TToolWindows windows;
        // A bank file path alone is not enough: with an empty internal file name the call fails,
        // and the window keeps its first title.
        QVERIFY(!windows.ShowKadoInternalFile(QString(), QStringLiteral("/data/bgmax.txt")));
        QVERIFY(!windows.xmlView()->isVisible());
        QCOMPARE(windows.xmlView()->windowTitle(), QStringLiteral("Lumora Presentation"));

        QTemporaryDir dir;
        QFile xml(dir.filePath("internal.xml"));
        QVERIFY(xml.open(QIODevice::WriteOnly));
        xml.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><KadoInternalFile/>");
        xml.close();
        // Made before the load starts, so that its end cannot be missed.
        QSignalSpy loaded(windows.xmlView()->browser(), &lumora::WebBrowser::loadFinished);
        QVERIFY(windows.ShowKadoInternalFile(xml.fileName(), QStringLiteral("/data/bgmax.txt")));
        QVERIFY(windows.xmlView()->isVisible());
        QCOMPARE(windows.xmlView()->windowTitle(), QStringLiteral("Lumora XML-format av /data/bgmax.txt"));
        QVERIFY(loaded.wait(20000));
    }

    void helpOpensAtItsContext() {
        TToolWindows windows;
        QVERIFY(windows.InitHelpFile());
        QSignalSpy loaded(windows.helpWindow()->browser(), &lumora::WebBrowser::loadFinished);
        // Context 9 leads to valkommen.html, while 777 below falls back to index.html.
        QVERIFY(windows.ShowHelp(9));
        QVERIFY(windows.helpWindow()->isVisible());
        QVERIFY(loaded.wait(20000));
        QCOMPARE(windows.helpWindow()->browser()->url().fileName(), QStringLiteral("valkommen.html"));
        QVERIFY(windows.ShowHelp(777));
        // Each wait needs a new signal, so the first page's load cannot satisfy this one.
        QVERIFY(loaded.wait(20000));
        QCOMPARE(windows.helpWindow()->browser()->url().fileName(), QStringLiteral("index.html"));
    }

    void noScannedFormNoWindow() {
        QTemporaryDir dir;
        TToolWindows windows;
        // The folder is empty and the bank file does not exist. The call must report failure
        // without showing the viewer.
        QVERIFY(!windows.ShowScannedForm(dir.filePath("bgmax.txt"), QStringLiteral("000000000001")));
        QVERIFY(!windows.tiffViewer()->isVisible());
    }
};

QTEST_MAIN(ToolWindowsTest)
#include "tool_windows_test.moc"
