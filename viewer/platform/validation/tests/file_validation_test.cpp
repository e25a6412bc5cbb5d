// The validation component through the component runtime, as the viewer uses it: a good and a
// broken bank file checked by the engine with the dialog's text read back, and the file types'
// display names written into the registry and read back.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/registry/ini_file.h"
#include "platform/registry/registry.h"
#include "viewer/platform/validation/ifile_validation.h"
#include "viewer/platform/validation/validation_client.h"
#include "viewer/testing/screenshot.h"


namespace {

// LUMORA_SOURCE_DIR has to be a string literal, as it is joined with the path at compile time.
const QString kIndexFile = QStringLiteral(LUMORA_SOURCE_DIR "/data/rulebooks/KadoIndexFile.xml");
const QString kGoodFile = QStringLiteral(LUMORA_SOURCE_DIR "/data/samples/bgmax_example.txt");

std::u16string u16(const QString& text) { return text.toStdU16String(); }

// How the dialog names a BgMax file: the name the delivered names file gives the type, if any.
QString bgmaxShown() {
    // Reads the delivered file directly, not through the component, so the expected text does not
    // depend on the code under test.
    const QString delivered = QString::fromStdU16String(lumora::registry::readIniValue(
        std::filesystem::path(LUMORA_SOURCE_DIR "/data/filetypenames.ini"), u"FTMappningar", u"BGMAX", u""));
    return QStringLiteral("Filtyp: ") + (delivered.isEmpty() ? QStringLiteral("BGMAX") : delivered);
}

// What runWithDialog read from the dialog before closing it; line stays empty when the dialog does
// not show its line box.
struct Shown {
    QString summary;
    QString line;
};

}  // namespace

// The order of the test functions matters, since QTest runs them as declared and they share one
// registry. The outcome rows expect the delivered BGMAX name and so come before the refresh test
// stores another one; the last test deletes the component's registration, after which create() can
// no longer succeed.
class FileValidationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A private copy of the build's registry: the component's registration comes along,
        // and what the tests write stays here.
        QVERIFY(m_registry.isValid());
        // The variable has to be read here, before it is pointed at the private copy below; read
        // afterwards, it would name the copy itself.
        const QDir built(qEnvironmentVariable("LUMORA_REGISTRY_DIR"));
        for (const QString& name : built.entryList(QDir::Files)) {
            QVERIFY(QFile::copy(built.filePath(name), m_registry.filePath(name)));
        }
        qputenv("LUMORA_REGISTRY_DIR", m_registry.path().toUtf8());
        // Comes after the variable is set, so that what the component runtime looks up from here
        // on is found in the copy.
        QVERIFY(SUCCEEDED(CoInitialize(nullptr)));
    }

    void cleanupTestCase() { CoUninitialize(); }

    // QTest calls this before the first row runs, so brokenFile() and textFile() have written
    // their files to m_work by then.
    void validateFileShowsTheOutcome_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("index");
        QTest::addColumn<QStringList>("expected");  // parts of the summary, in order
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("screenshot");

        QTest::newRow("good file") << kGoodFile << kIndexFile
            << QStringList{"Filen följer filtypens format. Inga fel hittades.", "Fil: bgmax_example.txt",
                           bgmaxShown()}
            << QString() << QString();
        QTest::newRow("broken file") << brokenFile() << kIndexFile
            << QStringList{"Filen följer inte filtypens format.", "Fil: broken.txt",
                           bgmaxShown(), "Rad 6: Ogiltig startpost hittad"}
            << QStringLiteral("99 DETTA ÄR INGEN POST I EN BGMAX-FIL") << QStringLiteral("validation_dialog");
        QTest::newRow("no file type") << textFile() << kIndexFile
            << QStringList{"Filen kunde inte kontrolleras: ingen filtyp som programmet känner till passar filen.",
                           "Fil: letter.txt"}
            << QString() << QString();
        // Expects just "missing" from the engine's message, because the folder in front of it is
        // temporary and differs from run to run.
        QTest::newRow("no index file") << kGoodFile << m_work.filePath("missing/KadoIndexFile.xml")
            << QStringList{"Filen kunde inte kontrolleras.", "Fil: bgmax_example.txt", "missing"}
            << QString() << QString();
    }
    void validateFileShowsTheOutcome() {
        QFETCH(QString, file);
        QFETCH(QString, index);
        QFETCH(QStringList, expected);
        QFETCH(QString, line);
        QFETCH(QString, screenshot);

        com::ComPtr<IFileValidation> component = create();
        QVERIFY(component);
        // ValidateFile returns after the dialog has closed, so the call runs inside runWithDialog,
        // which closes it.
        const Shown shown = runWithDialog(screenshot, [&] {
            return component->ValidateFile(com::Bstr(u16(file)).get(), com::Bstr(u16(index)).get());
        });
        // Start of the next search. It moves past each part found, so the parts must appear in the
        // given order without overlapping: "Fil: broken.txt" has 15 characters, and if it is found
        // at 40 the next part is looked for from 55.
        qsizetype at = 0;
        for (const QString& part : expected) {
            const qsizetype found = shown.summary.indexOf(part, at);
            QVERIFY2(found >= 0, qPrintable(QStringLiteral("'%1' missing from:\n%2").arg(part, shown.summary)));
            at = found + part.size();
        }
        // For rows with an empty line this also proves that the dialog kept its line box hidden.
        QCOMPARE(shown.line, line);
    }

    void validateFileWithoutFileNameIsRefused() {
        com::ComPtr<IFileValidation> component = create();
        QVERIFY(component);
        // Called without runWithDialog, because the file name is tested before any dialog is made.
        QCOMPARE(component->ValidateFile(nullptr, com::Bstr(u16(kIndexFile)).get()), E_INVALIDARG);
    }

    void refreshMappingsWritesEveryFileTypesName() {
        using lumora::registry::Root;
        // A medium of our own: three rule books and their index, with the names file beside the
        // rule books' folder. TOTALIN has no delivered name and gets none.
        const QDir medium(m_work.path());
        QVERIFY(medium.mkpath("rulebooks"));
        for (const char* file : {"KadoIndexFile.xml", "bgmax.xml", "lb_spec_bev.xml", "ag_ut_emed.xml", "totalin.xml"}) {
            QVERIFY(QFile::copy(QStringLiteral(LUMORA_SOURCE_DIR "/data/rulebooks/") + file,
                                medium.filePath(QStringLiteral("rulebooks/") + file)));
        }
        // Lies one level above the index file, where findNamesFile looks last, after the places
        // around the program and the rule books' own folder.
        QFile names(medium.filePath("filetypenames.ini"));
        QVERIFY(names.open(QIODevice::WriteOnly));
        names.write("; display names\r\n[FTMappningar]\r\nBGMAX=BGMAX\r\n"
                    "LB SPEC. BEV.=LB - specificerad bevakningslista\r\n"
                    "AG UT E-MED=Autogiro - nya medgivanden via Internetbank\r\n");
        // Closed before the component runs, so that buffered text is on disk when the file is
        // read.
        names.close();
        // RefreshMappings takes no path and asks viewerIndexFile, which looks at this value under
        // the current user first. Key and value name must match the ones used there.
        QVERIFY(lumora::registry::writeString(Root::CurrentUser, u"Software\\Orvik\\Lumora Presentation",
                                              u"kadoindexfile", u16(medium.filePath("rulebooks/KadoIndexFile.xml"))));
        // A name the user gave a type of their own stays.
        QVERIFY(lumora::registry::writeString(Root::CurrentUser, lumora::validation::kFileTypeNamesKey,
                                              u"EGEN TYP", u"Min egen filtyp"));
        com::ComPtr<IFileValidation> component = create();
        QVERIFY(component);
        // S_OK although TOTALIN has no name: a type without a delivered name is skipped and does
        // not count as a failed write.
        QCOMPARE(component->RefreshMappings(), S_OK);

        const struct {
            const char16_t* type;
            const char* name;
        } rows[] = {{u"BGMAX", "BGMAX"},
                    {u"LB SPEC. BEV.", "LB - specificerad bevakningslista"},
                    {u"AG UT E-MED", "Autogiro - nya medgivanden via Internetbank"},
                    {u"EGEN TYP", "Min egen filtyp"}};
        for (const auto& row : rows) {
            std::u16string value;
            QVERIFY(lumora::registry::readString(Root::CurrentUser, lumora::validation::kFileTypeNamesKey,
                                                 row.type, value));
            QCOMPARE(QString::fromStdU16String(value), QString::fromUtf8(row.name));
        }
        std::vector<std::u16string> values;
        QVERIFY(lumora::registry::enumValues(Root::CurrentUser, lumora::validation::kFileTypeNamesKey, values));
        // Three names from the names file plus the user's EGEN TYP. A fifth value would mean that
        // TOTALIN was written without a name.
        QCOMPARE(values.size(), std::size_t(4));

        // The dialog shows a checked file's type by its stored name.
        QVERIFY(lumora::registry::writeString(Root::CurrentUser, lumora::validation::kFileTypeNamesKey,
                                              u"BGMAX", u"BGMAX (Bankgiro Inbetalningar)"));
        // The stored name now differs from the delivered "BGMAX", so finding it in the summary
        // shows that the registry is asked before the names file.
        const Shown shown = runWithDialog(QString(), [&] {
            return component->ValidateFile(com::Bstr(u16(kGoodFile)).get(), com::Bstr(u16(kIndexFile)).get());
        });
        QVERIFY2(shown.summary.contains(QStringLiteral("Filtyp: BGMAX (Bankgiro Inbetalningar)")), qPrintable(shown.summary));
    }

    void aMissingComponentIsReported() {
        // The viewer's call, first with the component in place, then without its registration.
        QString failure = QStringLiteral("<not run>");
        // The starting text of failure differs from the empty text of a success, so the comparison
        // below also fails if the call never ran. The lambda returns S_OK because runWithDialog
        // expects a result code.
        runWithDialog(QString(), [&] {
            failure = lumora::validation::validateWithComponent(kGoodFile, kIndexFile);
            return S_OK;
        });
        QCOMPARE(failure, QString());
        // The key must spell the same identifier as CLSID_FileValidation. It is removed from the
        // private copy, so the build's own registration stays.
        QVERIFY(lumora::registry::deleteKey(lumora::registry::Root::ClassesRoot,
                                            u"CLSID\\{3FBE7775-FCD1-4616-839F-C46AB46AD473}"));
        // No dialog can open without the component, so this call needs no runWithDialog.
        QCOMPARE(lumora::validation::validateWithComponent(kGoodFile, kIndexFile),
                 QStringLiteral("Komponenten för filkontroll är inte registrerad (0x80040154)."));
    }

private:
    // Gives null on failure and leaves the check to the caller: QVERIFY returns without a value
    // and cannot be used in a function that returns one. The warning keeps the code, which the
    // null pointer would lose.
    com::ComPtr<IFileValidation> create() {
        com::ComPtr<IFileValidation> component;
        const HRESULT hr = CoCreateInstance(lumora::validation::CLSID_FileValidation, nullptr,
                                            CLSCTX_INPROC_SERVER, lumora::validation::IID_IFileValidation,
                                            component.putVoid());
        if (FAILED(hr)) qWarning("FileValidation not created: 0x%08x", static_cast<unsigned>(hr));
        return component;
    }

    // Runs call, which shows the component's modal dialog; reads the dialog and closes it.
    template <class Call>
    Shown runWithDialog(const QString& screenshot, Call call) {
        Shown shown;
        // call blocks in the dialog's own event loop, so nothing after it can read the dialog. The
        // timer fires inside that loop, reads the texts while the dialog is open and then closes
        // it, which lets call return.
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            // The dialog lives in the component's module: found by name, not by class.
            QWidget* dialog = QApplication::activeModalWidget();
            // Ticks that come before the dialog is up, or while another modal window is active, do
            // nothing; the next one follows 20 ms later.
            if (!dialog || dialog->objectName() != QLatin1String("ValidationDialog")) return;
            // Stopped at the first hit, so that a later tick cannot handle the same dialog again.
            poll.stop();
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Kontrollera fil"));
            const auto* line = dialog->findChild<QPlainTextEdit*>(QStringLiteral("memLine"));
            // isVisibleTo asks whether the box would show within the dialog, so a box the dialog
            // has hidden gives an empty line whatever text it holds.
            shown = {dialog->findChild<QLabel*>(QStringLiteral("lblSummary"))->text(),
                     line->isVisibleTo(dialog) ? line->toPlainText() : QString()};
            // Taken before accept, while the dialog is still on the screen.
            if (!screenshot.isEmpty()) lumora::testing::saveScreenshot(dialog, screenshot);
            // accept is called by its slot name, which needs no knowledge of the dialog's class;
            // it ends the modal loop.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        poll.start();
        const HRESULT hr = call();
        // Needed when call returned without showing a dialog: the timer is then still running. The
        // result stays empty in that case and the caller's comparison fails.
        poll.stop();
        if (hr != S_OK) qWarning("ValidateFile returned 0x%08x", static_cast<unsigned>(hr));
        return shown;
    }

    QString brokenFile() {
        QFile good(kGoodFile);
        if (!good.open(QIODevice::ReadOnly)) return {};
        // Splitting at '\n' leaves a '\r' at the end of a line that had one, and joining with '\n'
        // below restores the line ends unchanged.
        QList<QByteArray> lines = good.readAll().split('\n');
        // Line 6 is no record of the format.
        lines.insert(5, QByteArray("99 DETTA \xC4R INGEN POST I EN BGMAX-FIL\r"));
        QFile broken(m_work.filePath("broken.txt"));
        if (!broken.open(QIODevice::WriteOnly)) return {};
        broken.write(lines.join('\n'));
        return broken.fileName();
    }

    // Plain prose that no rule book should recognise, for the outcome without a file type.
    QString textFile() {
        QFile text(m_work.filePath("letter.txt"));
        if (!text.open(QIODevice::WriteOnly)) return {};
        text.write("Hej!\r\nDetta är ett brev, ingen bankfil.\r\n");
        return text.fileName();
    }

    // Holds the copied registry. Both folders belong to the test object and are removed when it is
    // destroyed, so they last through all test functions.
    QTemporaryDir m_registry;
    QTemporaryDir m_work;
};

// Creates a QApplication, without which ValidateFile would answer E_UNEXPECTED and show no dialog.
QTEST_MAIN(FileValidationTest)
#include "file_validation_test.moc"
