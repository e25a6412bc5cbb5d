// The main window and the model together, on real windows and the real engine and logging
// servers (created by CLSID from the build's registry): start-up, reading files with every outcome
// of a load, the choice of rule books, the GUI sections on the real controls, text mode, search,
// the file-part list and page, recent files, two viewers at once, and the diagnostic log.

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QFileDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

#include "platform/com/activation.h"
#include "platform/registry/registry.h"
#include "viewer/forms/choose_from_list.h"
#include "viewer/forms/dialog_host.h"
#include "viewer/forms/file_commands.h"
#include "viewer/forms/loading_window.h"
#include "viewer/forms/main_menu.h"
#include "viewer/forms/main_window.h"
#include "viewer/forms/report_commands.h"
#include "viewer/forms/text_panel.h"
#include "viewer/forms/tool_commands.h"
#include "viewer/forms/tool_panel.h"
#include "viewer/forms/tool_windows.h"
#include "viewer/forms/xml_view.h"
#include "viewer/help/help_window.h"
#include "viewer/log/diagnostic_log.h"
#include "viewer/model/engine_objects.h"
#include "viewer/model/model.h"
#include "viewer/model/report_view.h"
#include "viewer/platform/browser/link_tracking_page.h"
#include "viewer/platform/browser/web_browser.h"
#include "viewer/settings/settings_dialog.h"
#include "viewer/settings/stored_values.h"
#include "viewer/testing/modal_answerer.h"
#include "viewer/testing/screenshot.h"
#include "viewer/testing/test_environment.h"
#include "viewer/testing/samples_folder.h"

using namespace lumora;
using testing::ModalAnswerer;

namespace {

const QString kSample = QStringLiteral(LUMORA_SOURCE_DIR "/data/samples/bgmax_example.txt");
const QString kIndex = QStringLiteral(LUMORA_SOURCE_DIR "/data/rulebooks/KadoIndexFile.xml");
const QString kSamples = testing::samplesFolder();
const std::u16string kProgramKey = u"Software\\Orvik\\Lumora Presentation";

const QString kFallbackBox =
    QString::fromUtf8("Detta filformat är okänt för Presentation och filen kan endast visas som oformaterad text. ");

void store(const QString& name, const QString& value)
{
    registry::writeString(registry::Root::CurrentUser, kProgramKey, name.toStdU16String(), value.toStdU16String());
}

QString stored(const QString& name)
{
    std::u16string value;
    registry::readString(registry::Root::CurrentUser, kProgramKey, name.toStdU16String(), value);
    return QString::fromStdU16String(value);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return path;
}

// True once the web view has painted something other than a blank page.
bool webViewPainted(WebBrowser* browser)
{
    const QImage image = browser->view()->grab().toImage();
    if (image.isNull()) return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first) return true;
    return false;
}

QStringList comboItems(const QComboBox* combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i) list << combo->itemText(i);
    return list;
}

// A viewer as the program builds it: the model, the main window and the model's dialogs.
struct Viewer {
    explicit Viewer(const QStringList& arguments)
    {
        model.setArguments(QStringList{QStringLiteral("LumoraPresentation")} + arguments);
        model.setDialogs(&dialogs);
        model.setSplashWait(0);
    }
    // Shows the window and waits for its start-up to finish.
    bool start()
    {
        QSignalSpy started(&window, &TfrmVXMain::startupFinished);
        window.show();
        return started.count() > 0 || started.wait(10000);
    }
    bool visible(QWidget* w) const { return w->isVisibleTo(&window); }

    TModel model;
    TfrmVXMain window{model};
    TfrmSettings settings{&window};
    TfrmChooseFromList chooser{&window};
    TfrmLoading splash;
    DialogHost dialogs{&settings, &chooser, &splash};
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_env.isValid());
        QApplication::setApplicationDisplayName(QStringLiteral("Lumora Presentation"));
        // The logging service, registered by the build, as the program creates it at start.
        QVERIFY(log::createLogObject());
    }

    void init()
    {
        qunsetenv("LUMORA_VX_INI");
        registry::deleteKey(registry::Root::CurrentUser, kProgramKey);
        store("kadoindexfile", kIndex);
        store("bank", "SEB");
        m_answers.clear();
    }

    void cleanup()
    {
        m_viewer.reset();
        QVERIFY2(m_answers.pendingAnswers() == 0, "a dialog the test expected was not shown");
    }

    // Without "debugmode" nothing is logged, although every step calls the log.
    void noLogWithoutDebugMode()
    {
        m_viewer = std::make_unique<Viewer>(QStringList{"-filename", kSample, "debugmode"});
        QVERIFY(m_viewer->start());
        QCOMPARE(m_viewer->window.statusText()->text(), QString::fromUtf8("Inläsning klar"));
        QVERIFY(!QDir(log::logFolder()).exists());
    }

    // Start-up without arguments: the start page, nothing chosen, opening allowed.
    void startWithoutArguments()
    {
        m_viewer = std::make_unique<Viewer>(QStringList{});
        Viewer& v = *m_viewer;
        QSignalSpy loaded(v.window.browser(), &WebBrowser::loadFinished);
        QVERIFY(v.start());
        QVERIFY(loaded.count() > 0 || loaded.wait(10000));
        QVERIFY(v.window.browser()->url().toString().endsWith("Start_Presentation.html"));
        QTRY_VERIFY_WITH_TIMEOUT(webViewPainted(v.window.browser()), 10000);
        QVERIFY(v.visible(v.window.browserPanel()));
        QVERIFY(!v.visible(v.window.textPanel()));
        QVERIFY(v.window.menuBar()->isEnabled());
        QVERIFY(v.model.AllowedToUpdateFP());
        QCOMPARE(v.model.GetIndexFile(), kIndex);
        QCOMPARE(v.model.GetCustomerBank(), QStringLiteral("SEB"));
        QCOMPARE(v.window.tools().lblPage->text(), QStringLiteral("Sida 1 av 1"));
        QCOMPARE(v.window.fileNameText()->text(), QStringLiteral("  Aktuell fil:"));
        QCOMPARE(v.window.windowTitle(), QStringLiteral("Lumora Presentation"));
        testing::saveScreenshot(&v.window, QStringLiteral("main_window_start"));
    }

    // The GUI sections applied to the real controls, value by value.
    void guiSections()
    {
        m_viewer = std::make_unique<Viewer>(QStringList{});
        Viewer& v = *m_viewer;
        QVERIFY(v.start());
        const ToolPanel& t = v.window.tools();
        const MainMenu& m = v.window.menu();
        v.window.ShowFilePartsPage(false);
        const QList<QWidget*> paging{t.sbPages, t.cboZoom, t.bbtnExport, t.btnPagesRight, t.btnPageFirst,
                                     t.btnPageLast};
        for (int value : {1, 0}) {
            v.window.UpdateGUIState(0, value);
            for (QWidget* w : paging) QCOMPARE(w->isEnabled(), value == 1);
            QCOMPARE(m.mnuExport->isEnabled(), value == 1);
            QCOMPARE(v.visible(v.window.reportView()->widget()), value == 1);
            QCOMPARE(v.visible(v.window.textPanel()), value != 1);
        }
        for (int value : {0, 1}) {
            v.window.UpdateGUIState(1, value);
            QCOMPARE(v.visible(t.bbtnOpen), value == 1);
            QCOMPARE(m.mnuOpen->isVisible(), value == 1);
        }
        // "XML-format av fil" needs an internal file and a chosen file.
        for (const auto& [internal, chosen] : {std::pair{1, 1}, {1, 0}, {0, 1}, {0, 0}}) {
            v.window.UpdateGUIState(2, internal);
            v.window.UpdateGUIState(3, chosen);
            QCOMPARE(m.mnuInternalFile->isEnabled(), internal == 1 && chosen == 1);
            for (QAction* a : {m.mnuValidate, m.mnuSorterafiltrera}) QCOMPARE(a->isEnabled(), chosen == 1);
            QCOMPARE(t.bbtnPrint->isEnabled(), chosen == 1);
            QCOMPARE(t.cboReports->isEnabled(), chosen == 1);
        }
        // Clearing the file keeps the menu's "Skriv ut" as it was.
        v.window.UpdateGUIState(3, 1);
        QVERIFY(m.mnuPrint->isEnabled());
        v.window.UpdateGUIState(3, 0);
        QVERIFY(m.mnuPrint->isEnabled());
    }

    // A BgMax sample read from the menu: converted into a temporary internal file, one part, shown
    // as text (the report area is not in the program yet), with the sections of each moment.
    void loadsBgMaxSample()
    {
        m_viewer = std::make_unique<Viewer>(QStringList{});
        Viewer& v = *m_viewer;
        QVERIFY(v.start());
        const ToolPanel& t = v.window.tools();
        const MainMenu& m = v.window.menu();
        QVERIFY(!t.cboReports->isEnabled());
        QVERIFY(!m.mnuInternalFile->isEnabled());
        QVERIFY(!m.mnuPrint->isEnabled());

        v.window.fileCommands().openFile(kSample);
        QCOMPARE(m_answers.messages(), QStringList());
        QCOMPARE(v.window.statusText()->text(), QString::fromUtf8("Inläsning klar"));
        QCOMPARE(v.window.fileNameText()->text(), QStringLiteral("  Aktuell fil: ") + kSample);
        QVERIFY(v.model.GetIsInternalFileAvailable());
        const QString internal = v.model.GetKadoInternalFile();
        QCOMPARE(QFileInfo(internal).absolutePath(), QFileInfo(m_env.tempFolder()).absoluteFilePath());
        QVERIFY(QFileInfo(internal).fileName().startsWith("KTF"));
        QVERIFY(readAll(internal).contains("FileType=\"BGMAX\""));
        // Sections: file chosen (3,1), internal file (2,1), text view (0,0), opening allowed (1,1).
        QCOMPARE(v.window.guiState(0), 0);
        QCOMPARE(v.window.guiState(1), 1);
        QCOMPARE(v.window.guiState(2), 1);
        QCOMPARE(v.window.guiState(3), 1);
        QVERIFY(t.cboReports->isEnabled());
        QCOMPARE(comboItems(t.cboReports), QStringList{"Oformaterad text"});
        QVERIFY(m.mnuInternalFile->isEnabled());
        QVERIFY(m.mnuPrint->isEnabled() && t.bbtnPrint->isEnabled());
        QVERIFY(!t.bbtnExport->isEnabled() && !t.cboZoom->isEnabled());
        // One part: its list, label and button stay hidden; the model knows the part.
        QCOMPARE(comboItems(t.cboFileParts), QStringList{"1 BGMAX"});
        QVERIFY(!v.visible(t.cboFileParts) && !v.visible(t.lblFileParts) && !v.visible(t.btnFileparts));
        QCOMPARE(v.model.CurrentFilepart(), 1);
        QCOMPARE(v.model.CurrentFilePartName(), QStringLiteral("BGMAX"));
        // The text, decoded from Latin-1, with the caret's place below it.
        QPlainTextEdit* memo = v.window.textPanel()->memTextFile();
        QVERIFY(v.visible(memo));
        QVERIFY(memo->isReadOnly());
        QVERIFY(memo->toPlainText().startsWith("01BGMAX"));
        QVERIFY(memo->toPlainText().contains(QString::fromUtf8("Åkerlunds Trädgård AB")));
        QTextCursor cursor = memo->textCursor();
        cursor.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, 3);
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 4);
        memo->setTextCursor(cursor);
        QCOMPARE(v.window.textPanel()->lineLabel()->text(), QStringLiteral("  Rad: 4"));
        QCOMPARE(v.window.textPanel()->columnLabel()->text(), QStringLiteral("  Kolumn: 5"));
        // Stored for next time, and offered in the File menu.
        QCOMPARE(stored("filename"), kSample);
        QCOMPARE(v.window.fileCommands().recentFiles(), QStringList{kSample});
        QCOMPARE(m.mnuRecent->actions().size(), 1);
        QCOMPARE(v.window.tools().lblPage->text(), QStringLiteral("Sida 1 av 1"));
        const QString shot = testing::saveScreenshot(&v.window, QStringLiteral("main_window_bgmax"));
        QVERIFY(!shot.isEmpty());

        // Closing the window deletes the internal file.
        v.window.close();
        QVERIFY(!QFileInfo::exists(internal));
    }

    // A file named on the command line is read at start-up; its name is stored before conversion.
    void commandLineLoad()
    {
        const QString lfOnly = writeFile(QDir(m_env.path()).filePath("lf_only.txt"),
                                         readAll(kSample).replace("\r\n", "\n"));
        m_viewer = std::make_unique<Viewer>(QStringList{"-filename", lfOnly, "-bank", "HAND"});
        Viewer& v = *m_viewer;
        QVERIFY(v.start());
        QCOMPARE(m_answers.messages(), QStringList());
        QCOMPARE(v.model.GetCustomerBank(), QStringLiteral("Handelsbanken"));
        QCOMPARE(v.window.statusText()->text(), QString::fromUtf8("Inläsning klar"));
        // Read from a CR LF copy in the temporary folder; the stored name is the one given.
        QCOMPARE(v.model.GetFileName(), QDir(m_env.tempFolder()).filePath("lf_only.txt"));
        QVERIFY(readAll(v.model.GetFileName()).contains("\r\n"));
        QCOMPARE(stored("filename"), lfOnly);
        QVERIFY(v.model.CurrentRuleBook().isEmpty());
    }

    // A file of several parts: every part listed by display name, the parts page shown, and a part
    // chosen from the list or from a link of the page.
    void multiPartFile()
    {
        const QByteArray minimal = readAll(QStringLiteral(LUMORA_SOURCE_DIR "/data/samples/bgmax_example.txt"));
        const QString file = writeFile(QDir(m_env.path()).filePath("two_parts.txt"), minimal + minimal);
        m_viewer = std::make_unique<Viewer>(QStringList{});
        Viewer& v = *m_viewer;
        QVERIFY(v.start());
        QSignalSpy pageLoaded(v.window.browser(), &WebBrowser::loadFinished);
        v.window.fileCommands().openFile(file);
        QCOMPARE(m_answers.messages(), QStringList());
        const ToolPanel& t = v.window.tools();
        QCOMPARE(comboItems(t.cboFileParts), (QStringList{"1 BGMAX", "2 BGMAX"}));
        QVERIFY(v.visible(t.cboFileParts) && v.visible(t.lblFileParts) && v.visible(t.btnFileparts));
        QVERIFY(v.visible(v.window.browserPanel()));
        QVERIFY(!v.visible(v.window.textPanel()));
        QVERIFY(pageLoaded.wait(10000));
        QTRY_VERIFY_WITH_TIMEOUT(webViewPainted(v.window.browser()), 10000);
        testing::saveScreenshot(&v.window, QStringLiteral("main_window_two_parts"));

        t.cboFileParts->setCurrentIndex(1);
        emit t.cboFileParts->activated(1);
        QCOMPARE(v.model.CurrentFilepart(), 2);
        QCOMPARE(v.model.CurrentFilePartName(), QStringLiteral("BGMAX"));
        QVERIFY(!v.visible(v.window.browserPanel()));
        QVERIFY(v.visible(v.window.textPanel()));

        // Back to the page, then its link value "1" picks the first part. (BgMax parts get no
        // summary row of their own, so the link is followed as the page would report it.)
        v.window.ShowFilePartsPage(true);
        v.window.reportCommands().WebBrowserBeforeNavigate2(QUrl(), QStringLiteral("1"));
        QTRY_COMPARE_WITH_TIMEOUT(v.model.CurrentFilepart(), 1, 10000);
        QCOMPARE(t.cboFileParts->currentIndex(), 0);
        QVERIFY(v.visible(v.window.textPanel()));
    }

    // Every way a load can end, with its status line, dialogs and what is shown.
    void loadOutcomes_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("missing index file") << "index";
        QTest::newRow("no file name") << "noname";
        QTest::newRow("missing file") << "missing";
        QTest::newRow("unknown file") << "unknown";
        QTest::newRow("empty bank, nothing chosen") << "nobank";
        QTest::newRow("empty bank, bank chosen") << "bankchosen";
        QTest::newRow("conversion fails") << "parse";
    }

    void loadOutcomes()
    {
        QFETCH(QString, outcome);
        m_viewer = std::make_unique<Viewer>(QStringList{});
        Viewer& v = *m_viewer;
        QVERIFY(v.start());
        QString file = kSample;
        QString status = QString::fromUtf8("Inläsning klar");
        QStringList messages;
        bool shownAsText = true;
        if (outcome == "index") {
            v.model.SetIndexFile("/no/such/KadoIndexFile.xml");
            status = QStringLiteral("Den angivna indexfilen saknas.");
            shownAsText = false;
        } else if (outcome == "noname") {
            file.clear();
            status = QString::fromUtf8("Välkommen till Lumora Presentation.");
            shownAsText = false;
        } else if (outcome == "missing") {
            file = "/no/such/bank.txt";
            status = QString::fromUtf8("Inläsning avbruten. Inget filnamn angivet");
            shownAsText = false;
        } else if (outcome == "unknown") {
            file = writeFile(QDir(m_env.path()).filePath("hello.txt"), "Hej hej\r\nInte en bankfil\r\n");
            status = QString::fromUtf8("Kunde ej välja regelbok till aktuell filtyp. Ev saknas regelboken.");
            messages << kFallbackBox;
        } else if (outcome == "nobank" || outcome == "bankchosen") {
            v.model.SetCustomerBank(QString());
            const bool choose = outcome == "bankchosen";
            m_answers.answerNext([&v, choose](QWidget* w) {
                if (w != &v.settings) return false;
                if (choose) v.settings.bankList()->setCurrentIndex(v.settings.bankList()->findText("Swedbank"));
                v.settings.okButton()->click();
                return true;
            });
            if (!choose) {
                messages << QString::fromUtf8("Ogiltligt banknamn angivet. Välj en annan bank.");
                status = QString::fromUtf8("Inläsning avbruten pga saknade inställningar.");
                shownAsText = false;
            }
        } else if (outcome == "parse") {
            // Two file types fit; while the user chooses, the file changes under the viewer.
            file = writeFile(QDir(m_env.path()).filePath("changing.txt"), readAll(kSample));
            useIndexWithTwinType(v);
            store("bank", "Testbank");
            v.model.SetCustomerBank("Testbank");
            m_answers.answerNext([&v, file](QWidget* w) {
                if (w != &v.chooser) return false;
                writeFile(file, "01BGMAX               01\r\nXXgarbage\r\n");
                v.chooser.choiceList()->setCurrentRow(0);
                v.chooser.okButton()->click();
                return true;
            });
            status = QString::fromUtf8("Kan ej bestämma vilken regelbok som skall användas.");
            messages << QStringLiteral("*") << kFallbackBox;  // the engine's message, then the box
        }
        if (QFileInfo(file).isFile()) {
            v.window.fileCommands().openFile(file);
        } else {
            v.model.SetFileName(file);
            v.model.Init(v.window.reportView(), false, false);
        }
        QCOMPARE(v.window.statusText()->text(), status);
        QCOMPARE(m_answers.messages().size(), messages.size());
        for (int i = 0; i < messages.size(); ++i) {
            if (messages.at(i) != "*") QCOMPARE(m_answers.messages().at(i), messages.at(i));
        }
        if (outcome == "parse") QVERIFY2(m_answers.messages().first().contains("En enhet kunde inte hittas"), qPrintable(m_answers.messages().first()));
        if (shownAsText) {
            QVERIFY(v.visible(v.window.textPanel()));
            QCOMPARE(comboItems(v.window.tools().cboReports), QStringList{"Oformaterad text"});
            QCOMPARE(v.window.textPanel()->memTextFile()->toPlainText(), QString::fromLatin1(readAll(file)).replace("\r\n", "\n"));
        }
        if (outcome == "bankchosen") {
            QCOMPARE(v.model.GetCustomerBank(), QStringLiteral("Swedbank"));
            QCOMPARE(stored("bank"), QStringLiteral("Swedbank"));
        }
        const bool converted = outcome == "bankchosen";
        QCOMPARE(v.model.GetIsInternalFileAvailable(), converted);
        QCOMPARE(v.window.guiState(2), converted ? 1 : 0);
    }

    // Which rule books the engine gets: the single fit, the bank's preferred type, the earlier pick,
    // the chooser; "LB" with the bank's type; a whole combination group.
    void ruleBookChoices()
    {
        m_viewer = std::make_unique<Viewer>(QStringList{});
        Viewer& v = *m_viewer;
        QVERIFY(v.start());
        const auto load = [&v](const QString& file) {
            v.model.SetFileName(file);
            v.model.Init(v.window.reportView(), false, false);
            return ToStringList(v.model.GetRuleBookList());
        };
        // One fit with the delivered rule books.
        QCOMPARE(load(kSample), (QStringList{"BGMAX", "BGMAX"}));

        useIndexWithTwinType(v);
        // The bank prefers BGMAX, which is among the two: no question asked.
        QCOMPARE(load(kSample), (QStringList{"BGMAX", "BGMAX"}));
        QVERIFY(v.model.CurrentRuleBook().isEmpty());

        // A bank without a preference: the user picks the twin in the chooser.
        v.model.SetCustomerBank("Testbank");
        QStringList offered;
        m_answers.answerNext([&](QWidget* w) {
            if (w != &v.chooser) return false;
            for (int i = 0; i < v.chooser.choiceList()->count(); ++i) offered << v.chooser.choiceList()->item(i)->text();
            v.chooser.choiceList()->setCurrentRow(offered.indexOf("BGMAX TVILLING"));
            v.chooser.okButton()->click();
            return true;
        });
        QCOMPARE(load(kSample), QStringList{"BGMAX TVILLING"});
        QCOMPARE(offered.size(), 2);
        QCOMPARE(v.chooser.windowTitle(), QStringLiteral("Ange filtyp"));
        QCOMPARE(v.model.CurrentRuleBook(), QStringLiteral("BGMAX TVILLING"));
        QCOMPARE(v.window.statusText()->text(), QString::fromUtf8("Inläsning klar"));

        // The earlier pick is used again without asking.
        QCOMPARE(load(kSample), QStringList{"BGMAX TVILLING"});

        // Forgotten (the "Öppna" button), and the chooser cancelled: the file is shown as text.
        v.model.setCurrentRuleBook(QString());
        m_answers.clear();
        m_answers.answerNext([&v](QWidget* w) {
            if (w != &v.chooser) return false;
            v.chooser.reject();
            return true;
        });
        v.model.SetFileName(kSample);
        v.model.Init(v.window.reportView(), false, false);
        QCOMPARE(v.window.statusText()->text(),
                 QString::fromUtf8("Kunde ej välja regelbok till aktuell filtyp. Ev saknas regelboken."));
        QCOMPARE(m_answers.messages(), QStringList{kFallbackBox});

        // LB goes alone with the bank's type, and so does each LB report kind: the engine reads
        // with the first type it is given.
        v.model.SetIndexFile(kIndex);
        v.model.SetCustomerBank("SEB");
        if (kSamples.isEmpty()) QSKIP(qPrintable(testing::missingSamplesNote()));
        QCOMPARE(load(kSamples + "/LB/lb_in_example1_2006.txt"), (QStringList{"LB", "BGMAX"}));
        QCOMPARE(load(kSamples + "/LB/lb_out_rejected_2006.txt"), (QStringList{"LB AVVISAD", "BGMAX"}));
    }

    // Two viewers reading in the same second each keep an internal file of their own.
    void twoViewersSameSecond()
    {
        Viewer first(QStringList{});
        Viewer second(QStringList{});
        QVERIFY(first.start());
        QVERIFY(second.start());
        first.window.fileCommands().openFile(kSample);
        second.window.fileCommands().openFile(kSample);
        const QString a = first.model.GetKadoInternalFile();
        const QString b = second.model.GetKadoInternalFile();
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        QVERIFY(a != b);
        // The second load's conversion did not touch the first one's file.
        QVERIFY(readAll(a).contains("FileType=\"BGMAX\""));
        QCOMPARE(readAll(a), readAll(b));
        first.window.close();
        QVERIFY(!QFileInfo::exists(a));
        QVERIFY(QFileInfo::exists(b));
        second.window.close();
        QVERIFY(!QFileInfo::exists(b));
    }

    // Search in text mode, the group-tree toggle, the zoom list, and the tool windows' commands.
    void commands()
    {
        m_viewer = std::make_unique<Viewer>(QStringList{});
        Viewer& v = *m_viewer;
        QVERIFY(v.start());
        v.window.fileCommands().openFile(kSample);
        m_answers.answerNext([](QWidget* w) {
            auto* input = w->findChild<QLineEdit*>();
            if (!input) return false;
            input->setText("Storgatan");
            QMetaObject::invokeMethod(w, "accept");
            return true;
        });
        v.window.menu().mnuSearch->trigger();
        QCOMPARE(v.window.reportCommands().searchString(), QStringLiteral("Storgatan"));
        QPlainTextEdit* memo = v.window.textPanel()->memTextFile();
        QCOMPARE(memo->textCursor().selectedText(), QStringLiteral("Storgatan"));
        QCOMPARE(v.window.textPanel()->lineLabel()->text(), QStringLiteral("  Rad: 16"));
        v.window.menu().mnuSearchAgain->trigger();
        QCOMPARE(memo->textCursor().selectedText(), QStringLiteral("Storgatan"));

        QAction* tree = v.window.menu().mnuVisagrupptrd;
        tree->trigger();
        QVERIFY(tree->isChecked());
        tree->trigger();
        QVERIFY(!tree->isChecked());

        QCOMPARE(ToolPanel::zoomValue(0, "Anpassa sidbredd"), 1);
        QCOMPARE(ToolPanel::zoomValue(1, "Hela sidan"), 2);
        QCOMPARE(ToolPanel::zoomValue(2, "Faktisk storlek"), 100);
        QCOMPARE(ToolPanel::zoomValue(9, "200%"), 200);
        QCOMPARE(v.window.tools().cboZoom->count(), 14);

        // The tool windows: the check of the file, its internal file as XML, the help.
        m_answers.clear();
        QString checkCaption;
        m_answers.answerNext([&checkCaption](QWidget* w) {
            checkCaption = w->windowTitle();
            QMetaObject::invokeMethod(w, "accept");
            return true;
        });
        v.window.menu().mnuValidate->setEnabled(true);
        v.window.menu().mnuValidate->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!checkCaption.isEmpty(), 10000);
        QCOMPARE(m_answers.messages(), QStringList());

        v.window.menu().mnuInternalFile->setEnabled(true);
        v.window.menu().mnuInternalFile->trigger();
        QVERIFY(v.window.toolCommands().toolWindows().xmlView()->isVisible());
        v.window.toolCommands().toolWindows().xmlView()->close();

        v.window.menu().mnuHelpFile->setEnabled(true);
        v.window.menu().mnuHelpFile->trigger();
        QVERIFY(v.window.toolCommands().toolWindows().helpWindow()->isVisible());
        v.window.toolCommands().toolWindows().helpWindow()->close();
        QCOMPARE(m_answers.messages(), QStringList());
    }

    // Dropping a file on the window opens it; the window's place and size are remembered.
    void dropAndGeometry()
    {
        m_viewer = std::make_unique<Viewer>(QStringList{});
        Viewer& v = *m_viewer;
        QVERIFY(v.start());
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(kSample)});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&v.window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&v.window, &drop);
        QTRY_COMPARE_WITH_TIMEOUT(v.model.GetFileName(), kSample, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(v.window.statusText()->text(), QString::fromUtf8("Inläsning klar"), 10000);

        v.window.setGeometry(40, 50, 700, 500);
        const QSize size = v.window.size();
        v.window.close();
        m_viewer.reset();
        m_viewer = std::make_unique<Viewer>(QStringList{});
        QCOMPARE(m_viewer->window.size(), size);
    }

    // The log of a run in debug mode ("debugmode" first, in any letter case): every line of a read.
    void debugModeLog()
    {
        m_viewer = std::make_unique<Viewer>(QStringList{"DEBUGMODE", "-filename", kSample});
        Viewer& v = *m_viewer;
        QVERIFY(v.start());
        m_answers.answerNext([&v](QWidget* w) {
            if (w != v.window.fileCommands().openDialog()) return false;
            v.window.fileCommands().openDialog()->reject();
            return true;
        });
        v.window.fileCommands().Open();
        const QString logFile =
            QDir(log::logFolder()).filePath(QDate::currentDate().toString("'log_'yyyy-MM-dd'.txt'"));
        const QString text = QString::fromLatin1(readAll(logFile));
        const QStringList expected = {
            "TfrmVXMain::FormShow()",      "Application start",
            "TfrmVXMain::FormShow()",      "Parse params",
            "TModel::Init()",              "Filename: " + v.model.GetFileName() + ", Indexfile: " + kIndex + ", Bank: SEB",
            "TModel::InitKado()",          "Entering",
            "TModel::InitKado()",          "Leaving",
            "TModel::InitViewer(crviewer)", "Entering",
            "TModel::InitRulebooks()",     "Leaving",
            "TModel::ParseFile()",         "Temporary file: " + v.model.GetKadoInternalFile(),
            "TModel::ParseFile()",         "Leaving",
            "TModel::InitFilePart()",      "Create instance to KadoXML",
            "TModel::InitFilePart()",      "Call KadoXml.Init()",
            "TModel::InitFilePart()",      "FileParts to process: 1",
            "TModel::InitFilePart()",      "FileParts added: 1",
            "TfrmVXMain::FormShow()",      "Leaving",
            "TfrmVXMain::Open()",          "Opening file: " + kSample,
        };
        const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
        int at = 0;
        for (int i = 0; i < expected.size(); i += 2) {
            const QString cls = expected.at(i);
            const QString message = expected.at(i + 1);
            while (at < lines.size() && !(lines.at(at).contains("[ " + cls) && lines.at(at).endsWith("]  " + message)))
                ++at;
            QVERIFY2(at < lines.size(), qPrintable("missing in order: " + cls + " " + message + "\n" + text));
        }
        QVERIFY2(text.contains("[ TRACE    ]"), qPrintable(text));

        // An error line: a file no rule book reads.
        v.model.SetFileName(writeFile(QDir(m_env.path()).filePath("plain.txt"), "text\r\n"));
        v.model.Init(v.window.reportView(), false, false);
        QVERIFY(QString::fromLatin1(readAll(logFile)).contains(
            QRegularExpression("\\[ ERROR    \\] \\[ TModel::Init\\(\\) +\\]  Failed to init rulebooks")));
    }

private:
    // An index folder of the delivered rule books plus a twin of BgMax ("BGMAX TVILLING") that reads
    // the same files, and an ini whose "Testbank" prefers no type; the model uses both.
    void useIndexWithTwinType(Viewer& v)
    {
        const QString folder = QDir(m_env.path()).filePath("twin_rulebooks");
        if (!QFileInfo::exists(folder)) {
            QDir().mkpath(folder);
            const QDir delivered(QStringLiteral(LUMORA_SOURCE_DIR "/data/rulebooks"));
            for (const QString& name : delivered.entryList({"*.xml"}))
                QFile::copy(delivered.filePath(name), QDir(folder).filePath(name));
            QByteArray twin = readAll(delivered.filePath("bgmax.xml"));
            twin.replace("FileType=\"BGMAX\"", "FileType=\"BGMAX TVILLING\"");
            writeFile(QDir(folder).filePath("bgmax_twin.xml"), twin);
            QByteArray index = readAll(kIndex);
            index.replace("<Combination File=\"BGMAX\"/>",
                          "<Combination File=\"BGMAX\"/>\n  <Combination File=\"BGMAX TVILLING\"/>");
            writeFile(QDir(folder).filePath("KadoIndexFile.xml"), index);
            QByteArray ini = readAll(QStringLiteral(LUMORA_SOURCE_DIR "/data/vx.ini"));
            ini.replace("[Banknamn]\n", "[Banknamn]\nTestbank=Testbank\n");
            writeFile(QDir(m_env.path()).filePath("vx.ini"), ini);
        }
        qputenv("LUMORA_VX_INI", QFile::encodeName(QDir(m_env.path()).filePath("vx.ini")));
        v.model.SetIndexFile(QDir(folder).filePath("KadoIndexFile.xml"));
    }

    testing::TestEnvironment m_env;
    com::ScopedCoInit m_coInit;  // the thread's component runtime, as the program's
    ModalAnswerer m_answers;
    std::unique_ptr<Viewer> m_viewer;
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
