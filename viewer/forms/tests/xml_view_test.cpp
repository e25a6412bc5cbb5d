// The XML view on a sample converted by the engine (through the component runtime, as the
// viewer does it): its caption, the browser's XML tree, and the note for a large file.

#include <QApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "engine/com/kado_reader.h"
#include "engine/com/string_list.h"
#include "platform/com/activation.h"
#include "viewer/forms/xml_view.h"
#include "viewer/platform/browser/link_tracking_page.h"
#include "viewer/platform/browser/web_browser.h"
#include "viewer/testing/screenshot.h"

using lumora::forms::TfrmXmlView;

namespace {

// The macro is a string literal, so the compiler joins it with the path that follows. The data is
// read from the source tree, whatever the working directory is.
const QString kIndexFile = QStringLiteral(LUMORA_SOURCE_DIR "/data/rulebooks/KadoIndexFile.xml");
const QString kSample = QStringLiteral(LUMORA_SOURCE_DIR "/data/samples/bgmax_example.txt");

}  // namespace

class XmlViewTest : public QObject {
    Q_OBJECT
public:
    // Sharing OpenGL contexts has to be chosen before the application object exists, and this is
    // the hook that runs before it.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase() {
        // COM has to be started on this thread before convert creates the reader. cleanupTestCase
        // makes the matching call, after convert has released its interfaces on return.
        QVERIFY(SUCCEEDED(CoInitialize(nullptr)));
        m_internalFile = m_dir.filePath("bgmax_example.xml");
        // A failed check inside convert leaves only convert, but it still marks initTestCase as
        // failed, so the tests do not run on a missing file.
        convert(kSample, m_internalFile);
    }
    void cleanupTestCase() { CoUninitialize(); }

    void showsTheInternalFileWithItsCaption() {
        TfrmXmlView view;
        QCOMPARE(view.windowTitle(), QStringLiteral("Lumora Presentation"));
        QCOMPARE(view.size(), QSize(641, 584));
        view.show();
        QSignalSpy loaded(view.browser(), &lumora::WebBrowser::loadFinished);
        view.Init(m_internalFile, kSample);
        QVERIFY(loaded.wait(20000));
        // The first argument of the first loadFinished signal tells whether the load succeeded.
        // The wait alone would also accept a failed one.
        QVERIFY(loaded.first().first().toBool());
        QCOMPARE(view.windowTitle(), QStringLiteral("Lumora XML-format av ") + kSample);
        QVERIFY(!view.showsPart());
        // A file shown whole is loaded from its own address, not through a generated page.
        QCOMPARE(view.browser()->url(), QUrl::fromLocalFile(m_internalFile));
        // The browser's own XML tree shows the file's records.
        const QString text = evaluate(view, "document.documentElement.textContent");
        QVERIFY2(text.contains(QStringLiteral("Insattningspost")), qPrintable(text.left(300)));
        QVERIFY(!lumora::testing::saveScreenshot(&view, "xml_view").isEmpty());
    }

    void aLargeFileIsShownInPartWithANote() {
        TfrmXmlView view;
        // Set before Init, and low enough for the small sample to count as large. The second
        // number bounds the preview, as the 1500 byte check below shows.
        view.setLargeFileLimit(2000, 1500);
        view.show();
        QSignalSpy loaded(view.browser(), &lumora::WebBrowser::loadFinished);
        view.Init(m_internalFile, kSample);
        QVERIFY(loaded.wait(20000));
        QVERIFY(view.showsPart());
        const QString note = evaluate(view, "document.getElementById('note').textContent");
        QVERIFY2(note.contains(QStringLiteral("för stor för att visas i sin helhet")), qPrintable(note));
        QVERIFY(note.contains(m_internalFile));
        // The beginning is shown as text, one element per line, cut after a tag within the
        // preview size.
        const QString shown = evaluate(view, "document.getElementById('xml').textContent");
        QVERIFY2(shown.startsWith(QStringLiteral("<?xml version=\"1.0\"")), qPrintable(shown.left(100)));
        QVERIFY(shown.contains(QStringLiteral("\n  <file FileType=\"BGMAX\">\n    <record Line=\"1\" N=\"Startpost\">")));
        QVERIFY(shown.trimmed().endsWith(u'>'));
        // The view adds line breaks and indentation between the tags, which are not part of the
        // preview size. They are taken out first, so ">\n  <" becomes "><".
        const QString compact = QString(shown.trimmed()).replace(QRegularExpression(QStringLiteral(">\\s+<")), QStringLiteral("><"));
        // The limit is in bytes, and a letter such as ö takes two in UTF-8, so the string length
        // would count too little.
        QVERIFY(compact.toUtf8().size() <= 1500);
        QVERIFY(!lumora::testing::saveScreenshot(&view, "xml_view_large").isEmpty());
    }

    void theWindowKeepsItsDocumentUntilGivenAnother() {
        TfrmXmlView view;
        view.show();
        QSignalSpy loaded(view.browser(), &lumora::WebBrowser::loadFinished);
        view.Init(m_internalFile, kSample);
        QVERIFY(loaded.wait(20000));
        const QString other = m_dir.filePath("other.xml");
        // The copy has the same content under another name, so only the title and the address can
        // show that the view changed documents.
        QVERIFY(QFile::copy(m_internalFile, other));
        // The second path serves the title here and names no file that the test creates.
        view.Init(other, QStringLiteral("/data/andra.txt"));
        QVERIFY(loaded.wait(20000));
        QCOMPARE(view.windowTitle(), QStringLiteral("Lumora XML-format av /data/andra.txt"));
        QCOMPARE(view.browser()->url(), QUrl::fromLocalFile(other));
    }

private:
    // Turns a bank file into the internal XML file. The reader gets its index file first, then
    // lists the possible rule books, and that list is handed on to Parse.
    void convert(const QString& bankFile, const QString& internalFile) {
        com::ComPtr<IKadoReader> reader;
        QCOMPARE(CoCreateInstance(CLSID_KadoReader, nullptr, CLSCTX_INPROC_SERVER, IID_IKadoReader,
                                  reader.putVoid()),
                 S_OK);
        QCOMPARE(reader->put_IndexFile(com::Bstr(kIndexFile.toStdU16String()).get()), S_OK);
        com::ComPtr<IStringList> types;
        const com::Bstr in(bankFile.toStdU16String());
        QCOMPARE(reader->GetPossibleRuleBooks(in.get(), types.put()), S_OK);
        QCOMPARE(reader->Parse(in.get(), com::Bstr(internalFile.toStdU16String()).get(), types.get(), 1), S_OK);
    }

    // Runs a script in the page and returns its result as text. runJavaScript answers later
    // through the callback, so the event loop is run until done is set, for at most 10 seconds. On
    // a timeout the returned marker fails the caller's check and shows up in its message.
    QString evaluate(TfrmXmlView& view, const char* script) {
        QString result;
        bool done = false;
        view.browser()->page()->runJavaScript(QString::fromUtf8(script), [&](const QVariant& v) {
            result = v.toString();
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10000)) return QStringLiteral("<timeout>");
        return result;
    }

    QTemporaryDir m_dir;
    QString m_internalFile;
};

QTEST_MAIN(XmlViewTest)
#include "xml_view_test.moc"
