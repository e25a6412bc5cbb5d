// The file-parts page of a real multi-part file, shown in the embedded browser: every part with
// the values of its internal file, read back from the page's DOM, and its links' values.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "platform/com/activation.h"
#include "viewer/overview/file_part_summaries.h"
#include "viewer/overview/file_parts_page.h"
#include "viewer/overview/html_creator.h"
#include "viewer/overview/kado_xml_reader.h"
#include "viewer/overview/page_folder.h"
#include "viewer/overview/tests/overview_test_support.h"
#include "viewer/platform/browser/web_browser.h"
#include "viewer/testing/screenshot.h"

using lumora::WebBrowser;

class FilePartsPageTest : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase() {
        QVERIFY(SUCCEEDED(m_coInit.result()));
        lumora::setViewerTempFolder(m_dir.filePath(QStringLiteral("page")));
    }

    // Two real OCR files in one: two parts, each row with the values its internal file holds.
    void aMultiPartFileListsEveryPart() {
        const QString samples = overview_test::samplesFolder();
        if (samples.isEmpty()) QSKIP("the real samples folder ../shared/samples is absent");
        const QString bank = m_dir.filePath(QStringLiteral("two_ocr.txt"));
        concatenate({samples + "/OCR/ocr_one_transaction.txt", samples + "/OCR/ocr_multiple_transactions_2006.txt"},
                    bank);
        const QString internal = m_dir.filePath(QStringLiteral("two_ocr.xml"));
        const QString failure = overview_test::convertWithEngine(bank, {"OCR"}, internal);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        lumora::KadoXmlReader reader(internal);
        QStringList types;
        for (int i = 1; i <= reader.filePartCount(); ++i) types << reader.filePart(i);
        QCOMPARE(types, (QStringList{"OCR", "OCR"}));

        lumora::TFilePartSummaries summaries(internal, [](const QString& text) { QFAIL(qPrintable(text)); });
        const lumora::FilePartsOverview overview =
            lumora::buildFilePartsOverview(types, [](const QString&) { return QString(); }, summaries,
                                           lumora::programHtmlFolder());
        QCOMPARE(overview.listEntries, (QStringList{"1 OCR", "2 OCR"}));

        // Every row as the page shows it, against the values read from the internal file.
        const QStringList rows = showAndReadRows(overview.page);
        QCOMPARE(rows.size(), 2);
        for (int part = 1; part <= 2; ++part) {
            const QStringList facts = summaries.GetOCRValues(part);
            QString expected = QStringLiteral("Fildel %1:\nOCR").arg(part);
            for (int k = 0; k + 1 < facts.size(); k += 2) expected += "\n" + facts[k] + " " + facts[k + 1];
            expected += "\tVisa\tSkriv ut";
            QCOMPARE(rows[part - 1], expected);
        }
        QCOMPARE(reader.fieldValue(2, "Slutsumma", "Summa"), QStringLiteral("47093,00"));
        QVERIFY(rows[1].contains(QStringLiteral("Summa 47093,00")));
        // Background pictures arrive after the load: wait until the banner's is drawn.
        // Its right end is a light blue, neither the flat colour behind it nor an empty white page.
        QTRY_VERIFY_WITH_TIMEOUT(bannerDrawn(), 10000);
        QVERIFY(!lumora::testing::saveScreenshot(m_browser.get(), "overview_file_parts").isEmpty());

        // The links hand their part to the window: show part 2, print part 1.
        QSignalSpy spy(m_browser.get(), &WebBrowser::beforeNavigate);
        runJs("document.querySelectorAll('table table tr')[1].querySelectorAll('a')[1].click()");
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 10000);
        lumora::FilePartLink link = lumora::parseFilePartLink(spy.last().at(1).toString());
        QVERIFY(link.valid && !link.print && link.part == 2);
        runJs("document.querySelectorAll('table table tr')[0].querySelectorAll('a')[2].click()");
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 10000);
        link = lumora::parseFilePartLink(spy.last().at(1).toString());
        QVERIFY(link.valid && link.print && link.part == 1);
    }

    // A payer's name with markup characters shows as written and adds no element to the page.
    void valuesFromTheFileStayText() {
        lumora::THTMLCreator creator;
        creator.AddFilePart(1, QStringLiteral("OCR"), {QStringLiteral("Namn"), QStringLiteral("A&B <X> \"Å\"")});
        const QStringList rows = showAndReadRows(creator.GetFilePartsPage());
        QCOMPARE(rows.size(), 1);
        QVERIFY2(rows[0].contains(QString::fromUtf8("Namn A&B <X> \"Å\"")), qPrintable(rows[0]));
        QCOMPARE(runJs("document.getElementsByTagName('x').length").toInt(), 0);
    }

    // The window's call: the page of a broken internal file is not shown, its parts are listed.
    void aBrokenInternalFileIsToldAndItsPartsListed() {
        const QString broken = m_dir.filePath(QStringLiteral("broken.xml"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<KadoInternalFile><file FileType=\"KI\"><record N=\"Slutsumma\"><f N=\"Summa\">1</f>");
        file.close();
        QStringList messages;
        const lumora::FilePartsOverview overview = lumora::ShowFilePartsOverview(
            nullptr, broken, {"OCR", "KI"}, [](const QString&) { return QString(); },
            [&](const QString& text) { messages << text; });
        QCOMPARE(overview.listEntries, (QStringList{"1 OCR", "2 KI"}));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(QStringLiteral("536")) || messages[0].contains(QStringLiteral("XML")),
                 qPrintable(messages[0]));
    }

    void cleanupTestCase() {
        m_browser.reset();
        lumora::setViewerTempFolder(QString());
    }

private:
    static void concatenate(const QStringList& files, const QString& target) {
        QFile out(target);
        QVERIFY(out.open(QIODevice::WriteOnly));
        for (const QString& name : files) {
            QFile in(name);
            QVERIFY(in.open(QIODevice::ReadOnly));
            out.write(in.readAll());
        }
    }

    bool bannerDrawn() const {
        const QColor c = QColor(m_browser->grab().toImage().pixel(700, 10));
        return c.red() > 60 && c.red() < 200 && c.blue() > c.red();
    }

    // Shows the page through displayHtml and returns the text of each row of the parts table.
    QStringList showAndReadRows(const QString& page) {
        if (!m_browser) {
            m_browser = std::make_unique<WebBrowser>();
            m_browser->resize(760, 560);
            m_browser->show();
        }
        lumora::THTMLCreator creator;
        QSignalSpy loaded(m_browser.get(), &WebBrowser::loadFinished);
        if (!creator.displayHtml(m_browser.get(), page)) return {};
        if (!loaded.wait(20000)) return {};
        const QVariant rows = runJs("Array.from(document.querySelectorAll('table table tr')).map(r => r.innerText)");
        return rows.toStringList();
    }

    QVariant runJs(const QString& script) {
        QVariant result;
        bool done = false;
        m_browser->view()->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        // Not a QTRY macro: it would return from this function without a value.
        QElapsedTimer timer;
        timer.start();
        while (!done && timer.elapsed() < 10000) QTest::qWait(10);
        return result;
    }

    com::ScopedCoInit m_coInit;
    QTemporaryDir m_dir;
    std::unique_ptr<WebBrowser> m_browser;
};

QTEST_MAIN(FilePartsPageTest)
#include "file_parts_page_test.moc"
