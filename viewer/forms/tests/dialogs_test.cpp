// The settings dialog, the file-type chooser with its display names, the About box and the ini
// file's warnings, on real windows and the real registry stand-in.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "platform/com/activation.h"
#include "platform/registry/registry.h"
#include "viewer/forms/about_box.h"
#include "viewer/forms/choose_from_list.h"
#include "viewer/forms/dialog_host.h"
#include "viewer/settings/bank_settings.h"
#include "viewer/platform/validation/file_type_names.h"
#include "viewer/platform/validation/ifile_validation.h"
#include "viewer/platform/validation/validation_client.h"
#include "viewer/settings/settings_dialog.h"
#include "viewer/settings/stored_values.h"
#include "viewer/testing/modal_answerer.h"
#include "viewer/testing/screenshot.h"
#include "viewer/testing/test_environment.h"

using namespace lumora;
using testing::ModalAnswerer;

namespace {

// The key the tests wipe and write directly. It has to be the one the settings code uses, or the
// checks would look in the wrong place.
const std::u16string kProgramKey = u"Software\\Orvik\\Lumora Presentation";

// The result of readString is ignored: a value that is not stored comes back as an empty string,
// which the first-run test relies on.
QString storedBank(registry::Root root)
{
    std::u16string value;
    registry::readString(root, kProgramKey, u"bank", value);
    return QString::fromStdU16String(value);
}

// The file type is the value's name and the display name its content.
void setFileTypeName(const QString& type, const QString& name)
{
    registry::writeString(registry::Root::CurrentUser, validation::kFileTypeNamesKey,
                          type.toStdU16String(), name.toStdU16String());
}

QStringList items(const QComboBox* combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i) list << combo->itemText(i);
    return list;
}

}  // namespace

// The dialogs block in exec, so each test queues a handler with answerNext before it opens one.
// The handler looks at the widget it is given, returns false when that is not the awaited window,
// and otherwise acts on it and returns true. init clears the stored state, so the tests do not
// depend on their order.
class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    // The display name set here is the caption that missingIniWarns expects on the message box.
    void initTestCase()
    {
        QVERIFY(m_env.isValid());
        QApplication::setApplicationDisplayName(QStringLiteral("Lumora Presentation"));
    }

    // Runs before each test. Two tests point LUMORA_VX_INI at their own path, so it is unset here,
    // and the keys are emptied in both roots because settings are read from the user and the
    // machine.
    void init()
    {
        qunsetenv("LUMORA_VX_INI");
        registry::deleteKey(registry::Root::CurrentUser, kProgramKey);
        registry::deleteKey(registry::Root::LocalMachine, kProgramKey);
        registry::deleteKey(registry::Root::CurrentUser, validation::kFileTypeNamesKey);
        // The validation component names the types of the index file the viewer uses.
        registry::writeString(registry::Root::CurrentUser, kProgramKey, u"kadoindexfile",
                              QStringLiteral(LUMORA_SOURCE_DIR "/data/rulebooks/KadoIndexFile.xml").toStdU16String());
        m_answers.clear();
    }

    // First run: "Välj bank" leads the list; OK on it is refused and nothing is stored.
    void settingsFirstRun()
    {
        TfrmSettings dialog;
        // The host gets just the dialog this test opens.
        DialogHost host(&dialog, nullptr, nullptr);
        QString shownFirst;
        m_answers.answerNext([&shownFirst](QWidget* w) {
            auto* d = qobject_cast<TfrmSettings*>(w);
            if (!d) return false;
            // The text is kept and compared after the call: QCOMPARE leaves its function with a
            // plain return, which a handler returning bool does not allow.
            shownFirst = d->bankList()->currentText();
            testing::saveScreenshot(d, QStringLiteral("settings_dialog_first_run"));
            d->okButton()->click();
            return true;
        });
        // A refused OK gives no bank at all, so the optional is empty rather than holding the
        // "Välj bank" text.
        QCOMPARE(host.showSettings(QString()), std::optional<QString>());
        QCOMPARE(shownFirst, QString::fromUtf8("Välj bank"));
        // Comparing the whole list also proves that the refusal is shown once.
        QCOMPARE(m_answers.messages(), QStringList{QString::fromUtf8("Ogiltligt banknamn angivet. Välj en annan bank.")});
        QCOMPARE(dialog.bankList()->itemText(0), QString::fromUtf8("Välj bank"));
        QCOMPARE(storedBank(registry::Root::CurrentUser), QString());
    }

    // A chosen bank is kept by the dialog and stored for the user and the machine.
    void settingsChoosesBank()
    {
        TfrmSettings dialog;
        DialogHost host(&dialog, nullptr, nullptr);
        m_answers.answerNext([](QWidget* w) {
            auto* d = qobject_cast<TfrmSettings*>(w);
            if (!d) return false;
            // findText gives -1 for a name that is not offered; nothing would then be selected and
            // the comparisons below would fail.
            d->bankList()->setCurrentIndex(d->bankList()->findText("Nordea"));
            d->okButton()->click();
            return true;
        });
        QCOMPARE(host.showSettings(QString()), std::optional<QString>(QStringLiteral("Nordea")));
        // Both roots are read directly, since a lookup through the settings code could not tell
        // which of them answered.
        QCOMPARE(storedBank(registry::Root::CurrentUser), QStringLiteral("Nordea"));
        QCOMPARE(storedBank(registry::Root::LocalMachine), QStringLiteral("Nordea"));
        QVERIFY(m_answers.messages().isEmpty());
    }

    // The offered names: each once (letter case ignored, first spelling kept); a stored bank that
    // is gone is not preselected and "Välj bank" is not offered; a stored bank is preselected.
    void settingsListFromIni()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("vx.ini");
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Four entries give two names: B differs from A only in letter case, and the last entry
        // repeats A's name. Beta also has a file type, for the lookup below.
        file.write("[Banknamn]\nA=Alfa Bank\nB=ALFA BANK\nC=Beta\nAlfa Bank=Alfa Bank\n[Filtyper]\nBeta=OCR\n");
        // Closing writes out the buffered text before the settings code reads the file.
        file.close();
        qputenv("LUMORA_VX_INI", QFile::encodeName(ini));
        QCOMPARE(settings::GetBankNames(), (QStringList{"Alfa Bank", "Beta"}));
        // The lookup by key is not affected by the merging: B still gives its own spelling.
        QCOMPARE(settings::GetBankName("B"), QStringLiteral("ALFA BANK"));
        QCOMPARE(settings::GetBankFileType("Beta"), QStringLiteral("OCR"));

        TfrmSettings dialog;
        // One dialog serves both cases, so the second also shows that a new SetBankName replaces
        // the earlier one. The missing bank expects -1, no selection, and Beta expects 1, the
        // second entry.
        for (const auto& [stored, expectedIndex] : {std::pair{QStringLiteral("Gone Bank"), -1}, {"Beta", 1}}) {
            dialog.SetBankName(stored);
            QStringList offered;
            // currentIndex never gives -2, so a handler that did not run cannot pass for "nothing
            // selected", which is -1.
            int selected = -2;
            m_answers.answerNext([&](QWidget* w) {
                if (w != &dialog) return false;
                offered = items(dialog.bankList());
                selected = dialog.bankList()->currentIndex();
                // Leaving by reject means no bank was chosen, even where Beta was preselected;
                // BankChoosed is checked for that below.
                dialog.reject();
                return true;
            });
            dialog.exec();
            // Shows that the handler was used, so the values compared next come from the open
            // dialog.
            QCOMPARE(m_answers.pendingAnswers(), 0);
            QCOMPARE(offered, (QStringList{"Alfa Bank", "Beta"}));
            QCOMPARE(selected, expectedIndex);
            QVERIFY(!dialog.BankChoosed());
        }
    }

    // Without an ini file every lookup warns, and there is nothing to choose from.
    void missingIniWarns()
    {
        qputenv("LUMORA_VX_INI", "/no/such/vx.ini");
        QVERIFY(settings::GetBankNames().isEmpty());
        QCOMPARE(settings::GetBankFileType("SEB"), QString());
        const QString warning =
            QString::fromUtf8("Saknar inifil.\r\nDet är inte säkert att programmet kommer att fungera normalt.");
        // Two lookups must give two equal warnings; a warning shown just once per run would fail
        // here.
        QCOMPARE(m_answers.messages(), (QStringList{warning, warning}));
        QCOMPARE(m_answers.captions().first(), QStringLiteral("Lumora Presentation"));
    }

    // Checks which root answers a lookup: the machine's value while the user has none, and the
    // user's value once it is set.
    void storedValuesPrecedence()
    {
        using registry::Root;
        registry::writeString(Root::LocalMachine, kProgramKey, u"bank", u"Machine");
        QCOMPARE(settings::ReadRegValue(QString(), "bank"), QStringLiteral("Machine"));
        registry::writeString(Root::CurrentUser, kProgramKey, u"bank", u"");
        QCOMPARE(settings::ReadRegValue(QString(), "bank"), QStringLiteral("Machine"));
        registry::writeString(Root::CurrentUser, kProgramKey, u"bank", u"User");
        QCOMPARE(settings::ReadRegValue(QString(), "bank"), QStringLiteral("User"));
        settings::WriteRegValue(QString(), "filename", "/a/b.txt");
        // Storing another value must leave the bank as it was.
        QCOMPARE(storedBank(Root::CurrentUser), QStringLiteral("User"));
        std::u16string machine;
        // Read straight from the machine's root, to prove that WriteRegValue writes there.
        QVERIFY(registry::readString(Root::LocalMachine, kProgramKey, u"filename", machine));
        QCOMPARE(QString::fromStdU16String(machine), QStringLiteral("/a/b.txt"));
    }

    // Display names: none before the validation component has written them; then every file type
    // of the delivered rule books has one, BgMax keeping the name the viewer recognises it by.
    void fileTypeNames()
    {
        // init has deleted the names key, so nothing is stored until the refresh below.
        QCOMPARE(validation::storedFileTypeName("BGMAX"), QString());
        QVERIFY(validation::refreshFileTypeNames());
        QCOMPARE(validation::storedFileTypeName("BGMAX"), QStringLiteral("BGMAX"));
        QCOMPARE(validation::storedFileTypeName("KI"), QString::fromUtf8("Kontoinsättningar"));
        // A type without a stored name gives an empty string, not the type itself.
        QCOMPARE(validation::storedFileTypeName("UNKNOWN"), QString());
        const QDir rulebooks(QStringLiteral(LUMORA_SOURCE_DIR "/data/rulebooks"));
        for (const QString& name : rulebooks.entryList({"*.xml"})) {
            QFile file(rulebooks.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            const qsizetype at = text.indexOf("FileType=\"");
            // Files without the attribute are skipped; in the others the first occurrence is the
            // one tested.
            if (at < 0) continue;
            // 10 is the length of the searched text, quote included. Found at 5, FileType="KI"
            // starts its value at 15 and has the closing quote at 17, so two characters are taken.
            const qsizetype from = at + 10;
            const QString type = QString::fromUtf8(text.mid(from, text.indexOf('"', from) - from));
            // The message names the type, as the loop covers many files.
            QVERIFY2(!validation::storedFileTypeName(type).isEmpty(), qPrintable(type));
        }
    }

    void chooserSingleSelection()
    {
        // The display name differs from the type on purpose, so that the test can tell which of
        // the two is shown and which is returned.
        setFileTypeName("EGEN TYP", "Egen visad");
        TfrmChooseFromList chooser;
        DialogHost host(nullptr, &chooser, nullptr);
        QStringList seen;  // caption, OK at first, shown row 2, OK after picking
        m_answers.answerNext([&](QWidget* w) {
            if (w != &chooser) return false;
            // The flag is stored as "0" or "1" to fit the string list: OK must be disabled before
            // a row is picked and enabled after.
            seen << chooser.windowTitle() << QString::number(chooser.okButton()->isEnabled())
                 << chooser.choiceList()->item(1)->text();
            chooser.choiceList()->setCurrentRow(1);
            seen << QString::number(chooser.okButton()->isEnabled());
            testing::saveScreenshot(&chooser, QStringLiteral("file_type_chooser"));
            chooser.okButton()->click();
            return true;
        });
        const auto chosen = host.chooseFromList({"BGMAX", "EGEN TYP"}, "Ange filtyp", "Info");
        QCOMPARE(seen, (QStringList{"Ange filtyp", "0", "Egen visad", "1"}));
        QVERIFY(chosen.has_value());
        // The engine's name, not the shown one.
        QCOMPARE(*chosen, QStringList{"EGEN TYP"});
    }

    void chooserOutcomes()
    {
        // Just T2 and T4 get display names, so the cases cover types with and without one.
        setFileTypeName("T2", "Två");
        setFileTypeName("T4", "Fyra");
        TfrmChooseFromList chooser;
        // act is what the user does in the open chooser; ok, choice and messages are what must be
        // found once it has closed.
        struct Case {
            const char* name;
            bool multi;
            std::function<void()> act;
            bool ok;
            QStringList choice;
            QStringList messages;
        };
        const QStringList types{"T1", "T2", "T3", "T4"};
        const Case cases[] = {
            {"cancel", false, [&] { chooser.reject(); }, false, {}, {}},
            {"close button", false, [&] { chooser.close(); }, false, {}, {}},
            {"double-click returns the row at once", false,
             [&] {
                 QListWidget* list = chooser.choiceList();
                 list->setCurrentRow(2);
                 // Emitting the list's signal stands in for a mouse double-click; OK is not
                 // pressed, so the signal alone must close the chooser with T3.
                 emit list->itemDoubleClicked(list->item(2));
             },
             true, {"T3"}, {}},
            {"multiple selection gives shown texts", true,
             [&] {
                 chooser.choiceList()->item(1)->setSelected(true);
                 chooser.choiceList()->item(3)->setSelected(true);
                 chooser.okButton()->click();
             },
             true, {QString::fromUtf8("Två"), "Fyra"}, {}},
            {"OK without a row", false,
             [&] {
                 // OK is disabled while no row is selected, so it is enabled by force to reach the
                 // check behind it.
                 chooser.okButton()->setEnabled(true);
                 chooser.okButton()->click();
             },
             false, {}, {QString::fromUtf8("Du har inte valt någon filtyp")}},
        };
        // The cases share one chooser, so Init has to clear the last outcome: the final case
        // follows a successful choice and must still end with an empty one.
        for (const Case& c : cases) {
            // Drops the messages of the case before, so that the comparison sees this case's own.
            m_answers.clear();
            chooser.Init(types, "Ange filtyp", "Info", c.multi);
            m_answers.answerNext([&](QWidget* w) {
                if (w != &chooser) return false;
                c.act();
                return true;
            });
            chooser.exec();
            // QVERIFY2 is used instead of QCOMPARE because it can print the name of the failing
            // case.
            QVERIFY2(chooser.Ok() == c.ok, c.name);
            QVERIFY2(chooser.GetChoice() == c.choice, c.name);
            QVERIFY2(m_answers.messages() == c.messages, c.name);
        }
    }

    void aboutBoxShowsVersion()
    {
        QCoreApplication::setApplicationVersion(QString());
        QCOMPARE(TfrmAbout::versionText(), QString::fromUtf8("Version: Ingen versionsinformation hittad."));
        // Set before the box is built, so the version is in place whenever the box reads it.
        QCoreApplication::setApplicationVersion("1.2.3");
        TfrmAbout about;
        QString shown;
        m_answers.answerNext([&](QWidget* w) {
            if (w != &about) return false;
            shown = about.versionLabel()->text();
            testing::saveScreenshot(&about, QStringLiteral("about_box"));
            about.accept();
            return true;
        });
        about.exec();
        QCOMPARE(m_answers.pendingAnswers(), 0);
        QCOMPARE(shown, QStringLiteral("Version: 1.2.3"));
        // The title carries the display name that initTestCase set.
        QCOMPARE(about.windowTitle(), QStringLiteral("Om Lumora Presentation"));
    }

private:
    // Members are built in this order and destroyed in reverse, so the test environment is there
    // before the component runtime starts and until after it has ended.
    testing::TestEnvironment m_env;
    com::ScopedCoInit m_coInit;  // the thread's component runtime, as the program's
    ModalAnswerer m_answers;
};

// Creates the application object before the test object, so the members above are built with an
// application already running.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
