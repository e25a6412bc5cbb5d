// Printing and exporting for the model: the text print through "lumorautskrift.txt" (replaced
// every time), a part's report printed whole without asking, and export only with a report.

#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include "viewer/platform/reports/report.h"
#include "viewer/platform/reports/report_viewer.h"
#include "viewer/platform/reports/tests/report_fixture.h"
#include "viewer/report/report_printing.h"

using namespace lumora;
using lumora::reports::Report;

// One object runs all the tests, so they share the folder and its files. init() and cleanup() run
// around each test and set the temporary folder and the printer hook anew.
class ReportPrintingTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_pdf;

    QString write(const QString& name, const QByteArray& bytes)
    {
        // The file is closed when f goes out of scope, so the bytes are on disk before the caller
        // uses the path.
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

private slots:
    void init()
    {
        // Moves the print copy into the test's own folder. Setting it before each test also undoes
        // the change that the text print test makes at its end.
        qputenv("TEMP", QFile::encodeName(m_dir.path()));
        m_pdf = m_dir.filePath(QStringLiteral("printed.pdf"));
        QFile::remove(m_pdf);
        // The hook sends the output to a PDF that the tests can read back, so no printer is
        // needed.
        Report::setPrinterSetup([this](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_pdf);
            return true;
        });
    }

    // The hook is static and holds this object's pointer, so it must not outlive the test.
    void cleanup() { Report::setPrinterSetup(nullptr); }

    void textPrintGoesThroughAFreshCopy()
    {
        QCOMPARE(printCopyPath(), m_dir.filePath(QStringLiteral("lumorautskrift.txt")));
        // The byte 0xD6 is Ö in Windows-1252. As the file has no byte-order mark, printing it
        // takes the path without a detected encoding.
        const QString first = write(QStringLiteral("first.txt"), "0120040525 F\xD6RSTA FILEN\r\n");
        const QString second = write(QStringLiteral("second.txt"), "0120040526 ANDRA FILEN\r\n");
        QCOMPARE(PrintTextFile(nullptr, first), TextPrintResult::Printed);
        // An old copy that is read-only is replaced all the same.
        QFile::setPermissions(printCopyPath(), QFile::ReadOwner);
        QCOMPARE(PrintTextFile(nullptr, second), TextPrintResult::Printed);
        QFile copy(printCopyPath());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // Compares raw bytes: decoding happens only for the printed page, never for the copy.
        QCOMPARE(copy.readAll(), QByteArray("0120040526 ANDRA FILEN\r\n"));
        QPdfDocument pdf;
        QCOMPARE(pdf.load(m_pdf), QPdfDocument::Error::None);
        // Both prints write to the same PDF, so the second file's text shows that the later print
        // replaced the earlier one.
        QVERIFY(pdf.getAllText(0).text().contains(QStringLiteral("ANDRA FILEN")));

        // A missing file, or a temporary folder that cannot take the copy: nothing printed.
        QFile::remove(m_pdf);
        QCOMPARE(PrintTextFile(nullptr, m_dir.filePath(QStringLiteral("saknas.txt"))), TextPrintResult::CopyFailed);
        // The folder does not exist and QFile::copy makes no folders, so the copy fails although
        // the source file is there.
        qputenv("TEMP", QFile::encodeName(m_dir.filePath(QStringLiteral("finns-inte"))));
        QCOMPARE(PrintTextFile(nullptr, first), TextPrintResult::CopyFailed);
        // Both calls return before a printer is set up, so the PDF removed above must still be
        // missing.
        QVERIFY(!QFile::exists(m_pdf));
    }

    void partPrintLinkPrintsEveryPageWithoutAsking()
    {
        const QString db = m_dir.filePath(QStringLiteral("data.db"));
        reports::testing::makeBgMaxDatabase(db, {10, 20});
        auto report = Report::open(reports::testing::bgmaxReport(QStringLiteral("bgmaxreport")), db);
        reports::ReportViewer viewer;
        viewer.setReportSource(report);
        // Printed at once, before the viewer has counted the pages.
        QVERIFY(PrintWholeReport(viewer, report));
        const auto job = Report::lastPrintJob();
        QVERIFY(job && !job->prompted);
        QCOMPARE(job->copies, 1);
        QVERIFY(job->collated);
        QCOMPARE(job->firstPage, 1);
        // The expected last page comes from the report's own layout, so the check holds whether or
        // not the viewer had finished counting.
        QCOMPARE(job->lastPage, report->layout().pageCount());
        QPdfDocument pdf;
        QCOMPARE(pdf.load(m_pdf), QPdfDocument::Error::None);
        QCOMPARE(pdf.pageCount(), report->layout().pageCount());
        // Without a report the answer is false, even though the viewer still shows one.
        QVERIFY(!PrintWholeReport(viewer, nullptr));
    }

    void exportNeedsAReport()
    {
        ExportShownReport(nullptr, nullptr);  // nothing happens, nothing asked
        const QString db = m_dir.filePath(QStringLiteral("export.db"));
        reports::testing::makeBgMaxDatabase(db, {2, 3});
        auto report = Report::open(reports::testing::bgmaxReport(QStringLiteral("sorterbar")), db);
        const QString target = m_dir.filePath(QStringLiteral("export.csv"));
        // Answers the question for format and place in the user's stead. It refers to the local
        // target, so it is taken out again before the test ends.
        Report::setExportChooser([&](reports::ExportFormat& format, QString& path) {
            format = reports::ExportFormat::Csv;
            path = target;
            return true;
        });
        ExportShownReport(report, nullptr);
        Report::setExportChooser(nullptr);
        QVERIFY(QFile::exists(target));
    }
};

QTEST_MAIN(ReportPrintingTest)
#include "report_printing_test.moc"
