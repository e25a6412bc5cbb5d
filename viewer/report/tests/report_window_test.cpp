// The main window with the report runtime in its report area and the simple viewer component in
// its model: a BgMax file shown as a report, export only with a report, printing in report mode,
// in text mode (even when a report exists) and from a file part's print link.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPdfDocument>
#include <QPrinter>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "platform/com/activation.h"
#include "platform/registry/registry.h"
#include "viewer/forms/choose_from_list.h"
#include "viewer/forms/dialog_host.h"
#include "viewer/forms/file_commands.h"
#include "viewer/forms/loading_window.h"
#include "viewer/forms/main_menu.h"
#include "viewer/forms/main_window.h"
#include "viewer/forms/report_commands.h"
#include "viewer/forms/tool_panel.h"
#include "viewer/model/model.h"
#include "viewer/platform/browser/link_tracking_page.h"
#include "viewer/platform/browser/web_browser.h"
#include "viewer/platform/reports/report.h"
#include "viewer/platform/validation/file_type_names.h"
#include "viewer/report/crviewer.h"
#include "viewer/report/report_printing.h"
#include "viewer/report/simple_viewer_engine.h"
#include "viewer/settings/settings_dialog.h"
#include "viewer/testing/modal_answerer.h"
#include "viewer/testing/samples_folder.h"
#include "viewer/testing/screenshot.h"
#include "viewer/testing/test_environment.h"

using namespace lumora;

namespace {

// LUMORA_SOURCE_DIR is a string literal joined to the rest of the path when compiling, so the
// tests find the file from whatever folder they are started in.
const QString kSample = QStringLiteral(LUMORA_SOURCE_DIR "/data/samples/bgmax_example.txt");
const QString kIndex = QStringLiteral(LUMORA_SOURCE_DIR "/data/rulebooks/KadoIndexFile.xml");
// The key under the current user where initTestCase() stores the index file and the bank, before a
// window is started.
const std::u16string kProgramKey = u"Software\\Orvik\\Lumora Presentation";

// The model, the main window and its dialogs put together for one test. The order of the members
// matters: the window takes the model, the dialogs take the window as parent and the dialog host
// takes the dialogs' addresses, so each must exist before the next. They are destroyed the other
// way round, which keeps the model alive until the window is gone.
struct Viewer {
    Viewer()
    {
        // The body runs after all members are made, so the dialog host can be given to the model
        // here, before start() shows the window.
        model.setArguments({QStringLiteral("LumoraPresentation")});
        model.setDialogs(&dialogs);
        model.setSplashWait(0);
        // The engines come from the real simple viewer component, so the tests cover the whole way
        // from file to report.
        model.setViewEngineFactory(simpleViewerFactory());
    }
    // Shows the window and waits up to 10 seconds for its start to finish; false means that it did
    // not.
    bool start()
    {
        // The spy must exist before show(), because the signal can come while show() is still
        // running. The count catches that case, and wait() a signal that comes later.
        QSignalSpy started(&window, &TfrmVXMain::startupFinished);
        window.show();
        return started.count() > 0 || started.wait(10000);
    }
    // The cast is unchecked: it holds only while the window's report area is a TCRViewer. The
    // pointer belongs to the window, so it must not be used after the Viewer is gone.
    reports::ReportViewer* reportViewer() { return static_cast<TCRViewer*>(window.reportView())->viewer(); }

    TModel model;
    TfrmVXMain window{model};
    TfrmSettings settings{&window};
    TfrmChooseFromList chooser{&window};
    TfrmLoading splash;
    DialogHost dialogs{&settings, &chooser, &splash};
};

// Returns the entries in the order shown, so that one comparison checks texts, order and number.
QStringList comboItems(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

}  // namespace

// The environment, the COM scope and the answers to dialogs are shared by all tests, while each
// test builds a Viewer of its own. Messages gathered in one test are therefore still there in the
// next.
class ReportWindowTest : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls this before it makes the application object. The attribute has no effect
    // when set later, and the web engine behind the browser needs it.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private:
    // Members are destroyed in reverse order, so the environment outlives both the COM scope and
    // the answerer.
    testing::TestEnvironment m_env;
    com::ScopedCoInit m_coInit;
    testing::ModalAnswerer m_answers;
    QString m_pdf;

private slots:
    void initTestCase()
    {
        QVERIFY(m_env.isValid());
        // Runs once before the first test, so that each window started later finds the index file
        // and the bank already stored.
        registry::writeString(registry::Root::CurrentUser, kProgramKey, u"kadoindexfile", kIndex.toStdU16String());
        registry::writeString(registry::Root::CurrentUser, kProgramKey, u"bank", u"SEB");
        m_pdf = m_env.path() + QStringLiteral("/printed.pdf");
        // Prints in all the tests of this class end in the same PDF. The hook holds this object's
        // pointer, which is why cleanupTestCase() takes it out.
        reports::Report::setPrinterSetup([this](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_pdf);
            return true;
        });
    }

    void cleanupTestCase() { reports::Report::setPrinterSetup(nullptr); }

    void bgmaxFileShownPrintedAndExported()
    {
        Viewer v;
        QVERIFY(v.start());
        // No component before the first file: no report, no file types.
        QVERIFY(!v.model.GetExistingReport());
        QVERIFY(v.model.GetSupportedFileTypes().isEmpty());
        const ToolPanel& t = v.window.tools();
        v.window.fileCommands().openFile(kSample);
        // The messages are joined into the failure text, so a failed load tells what the window
        // had to say about it.
        QVERIFY2(m_answers.messages().isEmpty(), qPrintable(m_answers.messages().join(QLatin1Char('|'))));
        // State 0 holds 1 while a report is shown and 0 in text mode, as the switches further down
        // check.
        QCOMPARE(v.window.guiState(0), 1);
        // The order counts: further down index 3 picks the plain text entry and index 0 the first
        // report.
        QCOMPARE(comboItems(t.cboReports), (QStringList{"Betalningar per insättning", "Betalningar per betalare",
                                                         "Sorterbar rapport", "Oformaterad text"}));
        reports::ReportViewer* viewer = v.reportViewer();
        // Asks whether the viewer would show if the window did, so the result does not depend on
        // the state of the window itself.
        QVERIFY(viewer->isVisibleTo(&v.window));
        QVERIFY(viewer->ReportSource());
        // The model hands out the report shown, a fresh one of the selected report, and the file
        // types of the report definitions.
        QCOMPARE(v.model.GetExistingReport(), viewer->ReportSource());
        const auto fresh = v.model.GetReport();
        // GetReport() has to give another object than the one on screen. Only the names are
        // compared next, to show that both are the same kind of report.
        QVERIFY(fresh && fresh != viewer->ReportSource());
        QCOMPARE(fresh->name(), viewer->ReportSource()->name());
        const QStringList types = v.model.GetSupportedFileTypes();
        QVERIFY2(types.contains(QStringLiteral("BGMAX")) && types.contains(QStringLiteral("OCR")),
                 qPrintable(types.join(QLatin1Char(';'))));
        QVERIFY(t.bbtnExport->isEnabled());
        // The page text can arrive after the file has opened, so it is polled. Only the start is
        // compared, as the number of pages may still change.
        QTRY_VERIFY(t.lblPage->text().startsWith(QStringLiteral("Sida 1 av ")));
        v.window.resize(1000, 800);
        QVERIFY(!testing::saveScreenshot(&v.window, QStringLiteral("report_main_window")).isEmpty());

        // Export with a report: the runtime asks for format and place.
        const QString csv = m_env.path() + QStringLiteral("/export.csv");
        // Stays in place until the end of the test and refers to the local csv, so it has to be
        // taken out before the test returns.
        reports::Report::setExportChooser([&](reports::ExportFormat& format, QString& path) {
            format = reports::ExportFormat::Csv;
            path = csv;
            return true;
        });
        v.window.menu().mnuExport->trigger();
        QVERIFY(QFile::exists(csv));

        // Report mode: the viewer's print dialog, then every page printed.
        m_answers.answerNext([](QWidget* dialog) {
            // The handler gets a plain QWidget, so the dialog's accept slot is called by name.
            QMetaObject::invokeMethod(dialog, "accept");
            return true;
        });
        // The PDF is removed before each print, so that finding it afterwards proves that this
        // print wrote it and not an earlier one.
        QFile::remove(m_pdf);
        v.window.menu().mnuPrint->trigger();
        QTRY_VERIFY(QFile::exists(m_pdf));
        // The job's prompted flag is what tells this print from the one through the link below,
        // since both write the same PDF.
        QVERIFY(reports::Report::lastPrintJob()->prompted);
        QPdfDocument printed;
        QCOMPARE(printed.load(m_pdf), QPdfDocument::Error::None);
        QVERIFY(printed.getAllText(0).text().contains(QStringLiteral("Insättning nr")));

        // A part's print link: the whole report at once, no dialog.
        QFile::remove(m_pdf);
        // Calls the window's link handler directly with the link's target, so this step needs no
        // loaded page and no click.
        v.window.reportCommands().WebBrowserBeforeNavigate2(QUrl(), QStringLiteral("print1"));
        QVERIFY(!reports::Report::lastPrintJob()->prompted);
        // No polling here: the print has to be finished when the handler returns.
        QVERIFY(QFile::exists(m_pdf));
        QCOMPARE(m_answers.messages(), QStringList());

        // Text mode: export off, and "Skriv ut" prints the file itself although reports exist.
        t.cboReports->setCurrentIndex(3);
        // The handler is called by hand, so the step does not rely on a change made in code
        // reaching it.
        v.window.reportCommands().cboReportsChange();
        QCOMPARE(v.window.guiState(0), 0);
        QVERIFY(!t.bbtnExport->isEnabled() && !v.window.menu().mnuExport->isEnabled());
        // Removes the copy too, because the comparison below must read one made by this print.
        QFile::remove(printCopyPath());
        QFile::remove(m_pdf);
        v.window.menu().mnuPrint->trigger();
        QFile copy(printCopyPath());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QFile original(kSample);
        QVERIFY(original.open(QIODevice::ReadOnly));
        // Equal bytes show that the menu command printed the opened file through the print copy
        // and not the report.
        QCOMPARE(copy.readAll(), original.readAll());
        QVERIFY(QFile::exists(m_pdf));
        // Back to a report: export on again.
        t.cboReports->setCurrentIndex(0);
        v.window.reportCommands().cboReportsChange();
        QCOMPARE(v.window.guiState(0), 1);
        QVERIFY(t.bbtnExport->isEnabled());
        // The chooser refers to the local csv, which is gone once the test returns.
        reports::Report::setExportChooser(nullptr);
    }

    // A file of two OCR parts: the overview page's "Visa" of part 2 shows part 2's report, and its
    // "Skriv ut" prints that part without a dialog.
    void overviewLinksShowAndPrintThePart()
    {
        const QString samples = testing::samplesFolder();
        if (samples.isEmpty()) QSKIP(qPrintable(testing::missingSamplesNote()));
        QByteArray both;
        for (const char* name : {"/OCR/ocr_one_transaction.txt", "/OCR/ocr_multiple_transactions_2006.txt"}) {
            QFile part(samples + QLatin1String(name));
            QVERIFY(part.open(QIODevice::ReadOnly));
            // The raw bytes are joined in the order of the list, so the file with one transaction
            // becomes part 1 and the one with several becomes part 2.
            both += part.readAll();
        }
        const QString bank = m_env.path() + QStringLiteral("/two_ocr.txt");
        QFile out(bank);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(both);
        // The file object lives on to the end of the test, so it is closed here to get all bytes
        // on disk before the window reads them.
        out.close();

        Viewer v;
        QVERIFY(v.start());
        QSignalSpy loaded(v.window.browser(), &WebBrowser::loadFinished);
        v.window.fileCommands().openFile(bank);
        QVERIFY2(m_answers.messages().isEmpty(), qPrintable(m_answers.messages().join(QLatin1Char('|'))));
        QCOMPARE(v.window.tools().cboFileParts->count(), 2);
        QVERIFY(v.window.filePartsPageShown());
        // The page loads on its own time, and its links can be clicked only once they are there.
        QVERIFY(loaded.wait(20000));
        v.window.resize(1000, 700);
        // Gives the page time to repaint at its new size before the picture is taken.
        QTest::qWait(300);
        testing::saveScreenshot(&v.window, QStringLiteral("main_window_overview_ocr"));

        // Clicks a link inside the page: it gathers the links whose trimmed text equals the given
        // one and takes the one at the index, counted from 0. With "Visa" and 1 that is the second
        // such link. The script runs asynchronously, so callers must poll for its effect.
        const auto clickLink = [&v](const char* text, int index) {
            v.window.browser()->page()->runJavaScript(
                QStringLiteral("Array.from(document.querySelectorAll('a')).filter(a => a.textContent.trim() == '%1')[%2].click()")
                    .arg(QString::fromUtf8(text))
                    .arg(index));
        };
        clickLink("Visa", 1);
        // The model counts parts from 1, so the link at index 1 leads to part 2.
        QTRY_COMPARE_WITH_TIMEOUT(v.model.CurrentFilepart(), 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(v.window.guiState(0), 1, 20000);
        QVERIFY(v.reportViewer()->ReportSource());
        QVERIFY(!v.window.filePartsPageShown());

        // The first click replaced the overview by the report, so the overview is brought back
        // before its other link is clicked.
        v.window.ShowFilePartsPage(true);
        QFile::remove(m_pdf);
        clickLink("Skriv ut", 1);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_pdf), 20000);
        QVERIFY(!reports::Report::lastPrintJob()->prompted);
        QPdfDocument printed;
        QCOMPARE(printed.load(m_pdf), QPdfDocument::Error::None);
        // Looks at the last page only, which also requires that the print went all the way to the
        // end.
        QString text = printed.getAllText(printed.pageCount() - 1).text();
        // Drops spaces of all kinds, among them the no-break and narrow no-break space, so that an
        // amount printed as "47 093,00" is found as "47093,00" however its digits are grouped.
        text.remove(QRegularExpression(QStringLiteral("[\\s\\x{00A0}\\x{202F}]")));
        QVERIFY2(text.contains(QStringLiteral("47093,00")), qPrintable(text));
        QCOMPARE(m_answers.messages(), QStringList());
    }

    // The LB report files open in the window as reports of their own type, whichever of the LB
    // report kinds they are.
    void lbReportFilesOpenAsReports_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("type");
        // Without a samples folder this becomes "/LB/", where the files are not found, so the test
        // skips those rows instead of failing.
        const QString lb = testing::samplesFolder() + QStringLiteral("/LB/");
        QTest::newRow("payment report") << lb + "lb_out_payment_spec_2016_a.txt" << "LB TRANS";
        QTest::newRow("rejected payments") << lb + "lb_out_rejected_2006.txt" << "LB AVVISAD";
        QTest::newRow("monitoring list") << lb + "lb_out_reconciliation_2006.txt" << "LB BEV. LISTA";
        // This file lies in the source tree, so its row does not depend on the samples folder.
        QTest::newRow("specified monitoring list")
            << QStringLiteral(LUMORA_SOURCE_DIR "/tests/formats/data/lb_spec_bev_handmade.txt") << "LB SPEC. BEV.";
    }

    void lbReportFilesOpenAsReports()
    {
        QFETCH(QString, file);
        QFETCH(QString, type);
        // Skips only the current row; the others still run.
        if (!QFile::exists(file))
            QSKIP(qPrintable(QStringLiteral("the sample files are not here: %1").arg(QFileInfo(file).absolutePath())));
        Viewer v;
        QVERIFY(v.start());
        v.window.fileCommands().openFile(file);
        QVERIFY2(v.reportViewer()->ReportSource(), qPrintable(m_answers.messages().join(QLatin1Char('|'))));
        // The name is compared in the form that storedFileTypeName() gives, not with the bare type
        // in the table.
        QCOMPARE(v.model.CurrentFilePartName(), validation::storedFileTypeName(type));
    }

    // "Sortera/filtrera data" on the report shown: the dialog of the file type's owner opens with
    // the file's values, and confirming it leaves a report on screen without an error.
    void arrangeDataOnTheShownReport_data()
    {
        QTest::addColumn<QString>("file");
        // Lies in the source tree, while the other rows need the samples folder and are skipped
        // without it.
        QTest::newRow("BgMax") << kSample;
        QTest::newRow("AG payment specification")
            << testing::samplesFolder() + QStringLiteral("/AG/ag_old_betalningsspec_2016_tabs.txt");
        QTest::newRow("AG cancellation list")
            << testing::samplesFolder() + QStringLiteral("/AG/ag_new_andringslista_2016.txt");
        QTest::newRow("OCR") << testing::samplesFolder() + QStringLiteral("/OCR/ocr_multiple_transactions_2006.txt");
        QTest::newRow("LB payment orders") << testing::samplesFolder() + QStringLiteral("/LB/lb_in_example1_2006.txt");
        QTest::newRow("LB payment report")
            << testing::samplesFolder() + QStringLiteral("/LB/lb_out_payment_spec_2006.txt");
        QTest::newRow("KI") << testing::samplesFolder() + QStringLiteral("/KI/ki_loner_example_2005.txt");
        QTest::newRow("Total-IN") << testing::samplesFolder() + QStringLiteral("/TOTALIN/totalin_bas_example.txt");
    }

    void arrangeDataOnTheShownReport()
    {
        QFETCH(QString, file);
        if (!QFile::exists(file))
            QSKIP(qPrintable(QStringLiteral("the sample files are not here: %1").arg(QFileInfo(file).absolutePath())));
        Viewer v;
        QVERIFY(v.start());
        v.window.fileCommands().openFile(file);
        QVERIFY2(v.reportViewer()->ReportSource(), qPrintable(m_answers.messages().join(QLatin1Char('|'))));
        // Doubles as a sign that the dialog came up: it stays empty until the handler below has
        // run.
        QString caption;
        m_answers.answerNext([&caption](QWidget* dialog) {
            caption = dialog->windowTitle();
            testing::saveScreenshot(dialog, QStringLiteral("arrange_data_main_window"));
            QMetaObject::invokeMethod(dialog, "accept");
            return true;
        });
        // Triggering a disabled action does nothing, so the command is enabled first, whatever
        // state the window gave it.
        v.window.menu().mnuSorterafiltrera->setEnabled(true);
        v.window.menu().mnuSorterafiltrera->trigger();
        // The dialog may open only after trigger() has returned, so its caption is polled.
        QTRY_VERIFY(!caption.isEmpty());
        QVERIFY2(m_answers.messages().isEmpty(), qPrintable(m_answers.messages().join(QLatin1Char('|'))));
        QVERIFY(v.reportViewer()->ReportSource());
    }
};

QTEST_MAIN(ReportWindowTest)
#include "report_window_test.moc"
