// The model's support steps on real files and the real registry stand-in: the command line, the
// start values and their precedence, temporary internal-file names, line ends and combination
// groups of the index file.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/registry/registry.h"
#include "viewer/model/combination_group.h"
#include "viewer/model/component_servers.h"
#include "viewer/model/gui_base.h"
#include "viewer/model/line_ends.h"
#include "viewer/model/model.h"
#include "viewer/model/switches.h"
#include "viewer/model/temp_file.h"
#include "viewer/settings/stored_values.h"
#include "viewer/testing/test_environment.h"

using namespace lumora;

namespace {

// A view that keeps what it was told, in order.
class RecordingView : public TGuiBase {
public:
    // Calls are flattened to text so that a test can compare them as strings: UpdateGUIState(3, 0)
    // is kept as "gui 3,0".
    void UpdateGUIState(int s, int v) override { calls << QStringLiteral("gui %1,%2").arg(s).arg(v); }
    void UpdateStatus(const QString& t) override { calls << QStringLiteral("status ") + t; }
    void ViewTextFile(const QString& f) override { calls << QStringLiteral("text ") + f; }
    void UpdateFileName(const QString& f) override { calls << QStringLiteral("file ") + f; }
    // The list is joined with bars and the number after it is left out of the record, here and in
    // UpdateReports.
    void UpdateFileParts(const QStringList& l, int) override { calls << QStringLiteral("parts ") + l.join('|'); }
    void UpdateReports(const QStringList& l, int) override { calls << QStringLiteral("reports ") + l.join('|'); }
    QStringList calls;
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty bytes, so the failure shows up in the caller's
    // comparison with the expected content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // By default a failing QVERIFY returns from this helper only; the test is marked as failed but
    // its own code goes on after the call.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void setStored(registry::Root root, const QString& name, const QString& value)
{
    const std::u16string key = settings::programKey(QString()).toStdU16String();
    // Null and empty differ here: a null value deletes the stored one, while an empty value is
    // written as an empty string.
    if (value.isNull())
        registry::deleteValue(root, key, name.toStdU16String());
    else
        QVERIFY(registry::writeString(root, key, name.toStdU16String(), value.toStdU16String()));
}

}  // namespace

// One test object, and so one m_env, serves all the tests, and there is no init or cleanup slot
// between them. A test therefore has to set the state it relies on, as startValues does by writing
// its three stored values again for each row, or make a temporary folder of its own.
class ModelSupportTest : public QObject {
    Q_OBJECT

private slots:
    // When this check fails Qt Test runs none of the other tests, so they can use the paths of
    // m_env without checking it again.
    void initTestCase() { QVERIFY(m_env.isValid()); }

    void switches_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");
        // Rows list the bare arguments; the program name is put in front here because InitSwitches
        // starts reading at index 1.
        const auto row = [](const char* name, QStringList args, QStringList expected) {
            args.prepend(QStringLiteral("LumoraPresentation"));
            QTest::newRow(name) << args << expected;
        };
        row("none", {}, {});
        row("dash switches", {"-bank", "SEB", "-indexfile", "/x/i.xml", "-filename", "/f.txt"},
            {"Bank=SEB", "IndexFile=/x/i.xml", "FileName=/f.txt"});
        row("slash switches", {"/filename", "a.txt", "/bank", "NDEA"}, {"FileName=a.txt", "Bank=NDEA"});
        // An argument that matches no switch is passed over without ending the list, so -bank
        // behind it is still found.
        row("debugmode is no switch", {"debugmode", "-bank", "SEB"}, {"Bank=SEB"});
        row("last switch without value", {"-bank", "SEB", "-filename"}, {"Bank=SEB", "FileName="});
        row("a value read as a switch too", {"-filename", "-bank", "SEB"}, {"FileName=-bank", "Bank=SEB"});
        // With the program name at index 0 the empty argument is number 3; the loop ends there and
        // never reaches -filename at 4.
        row("empty argument ends the list", {"-bank", "SEB", "", "-filename", "f.txt"}, {"Bank=SEB"});
        row("letter case matters", {"-Bank", "SEB", "-FILENAME", "f.txt"}, {});
        row("repeated switch kept in order", {"-bank", "A", "-bank", "B"}, {"Bank=A", "Bank=B"});
    }

    void switches()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        QCOMPARE(InitSwitches(arguments), expected);
    }

    void firstSwitchWins()
    {
        // "p" merely fills the place of the program name. Both Bank lines are in the list, and
        // switchValue returns at the first one.
        const QStringList list = InitSwitches({"p", "-bank", "A", "-bank", "B"});
        QCOMPARE(switchValue(list, "Bank"), QStringLiteral("A"));
        // A name that is not in the list gives a null QString; QCOMPARE would take an empty one as
        // equal, so the two are not told apart here.
        QCOMPARE(switchValue(list, "FileName"), QString());
    }

    // Switch values beat stored ones; a stored value comes from the user, else the machine.
    void startValues_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("userBank");
        QTest::addColumn<QString>("machineBank");
        QTest::addColumn<bool>("userIndex");  // the stored index file exists
        // The expected result of InitStartValues: true in the rows that have at least one argument
        // after the program name, even when its value is not used.
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("index");   // "stored", "switch" or "" (none)
        // Tells whether the sample becomes the file name, and with it whether "gui 3,1" must be
        // among the recorded calls.
        QTest::addColumn<bool>("fileSet");

        QTest::newRow("no arguments: stored values") << QStringList{} << "SEB" << "" << true << false << "SEB"
                                                     << "stored" << false;
        // The user's bank is stored as an empty string rather than deleted, so this row also shows
        // that an empty value gives way to the machine's.
        QTest::newRow("machine bank when the user has none")
            << QStringList{} << "" << "Nordea" << true << false << "Nordea" << "stored" << false;
        // SEB is stored as well, so the row would fail if the switch were ignored; it would also
        // fail if HAND were handed on unmapped.
        QTest::newRow("bank identifier mapped through the ini")
            << QStringList{"-bank", "HAND"} << "SEB" << "" << true << true << "Handelsbanken" << "stored" << false;
        // A switch that cannot be mapped does not fall back to the stored SEB: the bank ends up
        // empty.
        QTest::newRow("unknown bank gives none") << QStringList{"-bank", "Bank X"} << "SEB" << "" << true << true << ""
                                                 << "stored" << false;
        QTest::newRow("stored bank not a key gives none")
            << QStringList{} << "Bank X" << "" << true << false << "" << "stored" << false;
        // The switch has no argument behind it and yields "FileName=" with an empty value, which
        // leaves the file name unset but still counts as an argument given.
        QTest::newRow("-filename last: stored values stay")
            << QStringList{"-filename"} << "SEB" << "" << true << true << "SEB" << "stored" << false;
        // "@sample" and "@index" are replaced with real paths in startValues. The stored index
        // path leads nowhere in this row, so the index file can only come from the switch.
        QTest::newRow("file and index switches")
            << QStringList{"-filename", "@sample", "-indexfile", "@index"} << "SEB" << "" << false << true << "SEB"
            << "switch" << true;
        // The stored index file exists here, so the empty result shows that a switch naming a
        // missing file still displaces the stored value.
        QTest::newRow("missing index switch leaves none")
            << QStringList{"-indexfile", "/no/such/index.xml"} << "SEB" << "" << true << true << "SEB" << ""
            << false;
        QTest::newRow("missing file name is not taken")
            << QStringList{"-filename", "/no/such/file.txt"} << "SEB" << "" << true << true << "SEB" << "stored"
            << false;
    }

    void startValues()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, userBank);
        QFETCH(QString, machineBank);
        QFETCH(bool, userIndex);
        QFETCH(bool, given);
        QFETCH(QString, bank);
        QFETCH(QString, index);
        QFETCH(bool, fileSet);

        const QString sample = QStringLiteral(LUMORA_SOURCE_DIR "/data/samples/bgmax_example.txt");
        const QString storedIndex = QStringLiteral(LUMORA_SOURCE_DIR "/data/rulebooks/KadoIndexFile.xml");
        // The switch gets a copy under another path, so that GetIndexFile tells which of the two
        // sources was taken although their content is the same.
        const QString switchIndex = m_env.path() + QStringLiteral("/KadoIndexFile.xml");
        // QFile::copy does not overwrite, so the copy left by the row before has to go first or
        // the next check would fail.
        QFile::remove(switchIndex);
        QVERIFY(QFile::copy(storedIndex, switchIndex));
        // The loop runs by reference because the markers are replaced in place, before the program
        // name is put in front.
        for (QString& a : arguments) {
            if (a == "@sample") a = sample;
            if (a == "@index") a = switchIndex;
        }
        arguments.prepend(QStringLiteral("LumoraPresentation"));
        setStored(registry::Root::CurrentUser, "bank", userBank);
        setStored(registry::Root::LocalMachine, "bank", machineBank);
        // With userIndex false a path is still stored, but to a file expected not to exist; this
        // is the case of an index file that has gone missing, not of a value never set.
        setStored(registry::Root::CurrentUser, "kadoindexfile", userIndex ? storedIndex : QStringLiteral("/gone.xml"));

        TModel model;
        RecordingView view;
        // The view is attached before InitStartValues so that its record includes the first call
        // made during start-up, which is checked below.
        model.AddView(&view);
        model.setArguments(arguments);
        QCOMPARE(model.InitStartValues(), given);
        QCOMPARE(model.GetCustomerBank(), bank);
        // "stored" and "switch" select a path; the remaining word, the empty one, stands for no
        // index file.
        const QString expectedIndex = index == "stored" ? storedIndex : index == "switch" ? switchIndex : QString();
        QCOMPARE(model.GetIndexFile(), expectedIndex);
        QCOMPARE(model.GetFileName(), fileSet ? sample : QString());
        // The GUI moments of start-up: file chosen cleared first, opening allowed at the end.
        QCOMPARE(view.calls.first(), QStringLiteral("gui 3,0"));
        QVERIFY(view.calls.contains("gui 1,1"));
        // Checked in both directions: the call must be there when a file was taken and must be
        // absent when none was.
        QCOMPARE(view.calls.contains("gui 3,1"), fileSet);
    }

    // Loads within the same two seconds each get a file of their own, in any process.
    void tempFilesAreUnique()
    {
        // The stamp is read before the first file is made, so the clock may step on before
        // GetTempFile reads it; the check of the first name allows for that.
        const QString stamp = QString::number(dosDateTime(QDateTime::currentDateTime()));
        QStringList names;
        for (int i = 0; i < 5; ++i) names << GetTempFile();
        // Five equal names would shrink to one, and so would five failed calls, since each of
        // those returns an empty string.
        names.removeDuplicates();
        QCOMPARE(names.size(), 5);
        for (const QString& name : names) {
            QVERIFY2(QFileInfo(name).fileName().startsWith("KTF"), qPrintable(name));
            QVERIFY(name.endsWith(".tmp"));
            QCOMPARE(QFileInfo(name).absolutePath(), QFileInfo(m_env.tempFolder()).absoluteFilePath());
            QVERIFY(QFileInfo::exists(name));
        }
        // The first name carries the stamp alone (unless the clock moved on in between).
        const QString first = QFileInfo(names.first()).fileName();
        // A name without an underscore passes even when its stamp differs from the one read above,
        // which covers a clock that moved on.
        QVERIFY(first == "KTF" + stamp + ".tmp" || !first.contains('_'));
        // GetTempFile leaves its files on disk for the caller, so the test removes them itself.
        for (const QString& name : names) QFile::remove(name);
    }

    void dosDateTimeLayout()
    {
        // The odd second is chosen to show the halving: 31 / 2 gives 15, and the last second is
        // lost.
        const QDateTime when(QDate(2026, 12, 14), QTime(18, 45, 31));
        // Unsigned, so that the shifts below bring in zeros and never copies of a sign bit.
        const quint32 value = static_cast<quint32>(dosDateTime(when));
        QCOMPARE(value >> 25, 46u);                 // years since 1980
        // Shifting by 21 drops the 16 bits of the time and the 5 of the day; the mask then cuts
        // off the year above the four bits of the month.
        QCOMPARE((value >> 21) & 0xF, 12u);          // month
        QCOMPARE((value >> 16) & 0x1F, 14u);         // day
        QCOMPARE((value >> 11) & 0x1F, 18u);         // hour
        QCOMPARE((value >> 5) & 0x3F, 45u);          // minute
        QCOMPARE(value & 0x1F, 15u);                 // seconds halved
    }

    void lineEnds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("unix");
        QTest::addColumn<QByteArray>("converted");
        QTest::newRow("LF only") << QByteArray("01ab\n05cd\n") << true << QByteArray("01ab\r\n05cd\r\n");
        // The converted bytes stay empty in the rows that are not Unix files, because lineEnds
        // returns before it would compare them.
        QTest::newRow("CR LF") << QByteArray("01ab\r\n05cd\r\n") << false << QByteArray();
        QTest::newRow("one line with LF") << QByteArray("01ab\n") << true << QByteArray("01ab\r\n");
        QTest::newRow("no line end at all") << QByteArray("01ab05cd") << false << QByteArray();
        // The byte C5 has to come through unchanged, not re-encoded as UTF-8, and the unended last
        // line gains a CR LF. The escape ends before "k", which is no hexadecimal digit.
        QTest::newRow("LF, last line unended, Latin-1 kept")
            << QByteArray("26\xC5ke\n70") << true << QByteArray("26\xC5ke\r\n70\r\n");
        // Only the first line and ten bytes more are looked at.
        QTest::newRow("CR LF past the probe") << QByteArray("0123456789\nabcdefghijklmnop\r\n") << true
                                              << QByteArray("0123456789\r\nabcdefghijklmnop\r\n");
        // The first line takes 11 bytes and the CR LF follows within the next five, inside the ten
        // looked at. In the row above 16 letters come before it, so it lies outside and the file
        // counts as a Unix file.
        QTest::newRow("CR LF within the probe") << QByteArray("0123456789\nabc\r\n") << false << QByteArray();
    }

    void lineEnds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, unix);
        QFETCH(QByteArray, converted);
        // The source lies in a folder of its own, apart from the temporary folder, so the copy can
        // keep the name bank.txt.
        QTemporaryDir dir;
        const QString source = dir.filePath("bank.txt");
        writeFile(source, bytes);
        QCOMPARE(HasUnixLineBreaks(source), unix);
        if (!unix) return;
        const QString copy = ConvertToCRLF(source);
        QCOMPARE(copy, QDir(m_env.tempFolder()).filePath("bank.txt"));
        QCOMPARE(readAll(copy), converted);
        // The conversion must work on a copy only; the user's file keeps its line ends.
        QCOMPARE(readAll(source), bytes);
    }

    // A file that already lies in the temporary folder is not overwritten by its own copy.
    void convertingAFileInTheTempFolderKeepsIt()
    {
        // The source already has the path that a copy named after it would get, so ConvertToCRLF
        // has to choose another one.
        const QString source = QDir(m_env.tempFolder()).filePath("inside.txt");
        writeFile(source, "01\n02\n");
        const QString copy = ConvertToCRLF(source);
        QVERIFY(copy != source);
        QCOMPARE(readAll(source), QByteArray("01\n02\n"));
        QCOMPARE(readAll(copy), QByteArray("01\r\n02\r\n"));
    }

    void combinationGroups_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("own group") << "BGMAX" << QStringList{"BGMAX"};
        QTest::newRow("LB report kind, a group of its own") << "LB SPEC. BEV." << QStringList{"LB SPEC. BEV."};
        // A type that no group holds is still added, alone, so the list gains at least the type
        // asked for.
        QTest::newRow("in no group") << "NONE" << QStringList{"NONE"};
    }

    void combinationGroups()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, expected);
        // The entry put in beforehand shows that AddCombinationGroup appends and leaves what the
        // list already holds.
        QStringList list{"before"};
        AddCombinationGroup(QStringLiteral(LUMORA_SOURCE_DIR "/data/rulebooks/KadoIndexFile.xml"), type, list);
        QCOMPARE(list, QStringList{"before"} + expected);
    }

    // A group of several types is handed whole, in its order, from the first group holding the type.
    void aGroupIsHandedWholeInOrder()
    {
        QTemporaryDir dir;
        const QString index = dir.filePath("index.xml");
        // B is in both groups: taking the second would give B alone. Asking for B also shows that
        // A still comes first.
        writeFile(index, "<KadoIndex><CombinationGroup><Type File=\"A\"/><Type File=\"B\"/></CombinationGroup>"
                         "<CombinationGroup><Type File=\"B\"/></CombinationGroup></KadoIndex>");
        QStringList list;
        AddCombinationGroup(index, "B", list);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments; a list of one entry needs none.
        QCOMPARE(list, (QStringList{"A", "B"}));
    }

    void combinationGroupsOfABrokenIndexFile()
    {
        QTemporaryDir dir;
        const QString index = dir.filePath("index.xml");
        // The group is complete and the error comes after it, yet the result below is A alone: a
        // file that is not well-formed gives no groups at all.
        writeFile(index, "<KadoIndex><CombinationGroup><Type File=\"A\"/><Type File=\"B\"/></CombinationGroup><oops>");
        QStringList list;
        AddCombinationGroup(index, "A", list);
        QCOMPARE(list, QStringList{"A"});
        // A missing index file is treated like a broken one; B is added by itself behind the A
        // from the call before.
        AddCombinationGroup(dir.filePath("missing.xml"), "B", list);
        QCOMPARE(list, (QStringList{"A", "B"}));
    }

    // A first start on a registry without the servers registers them from the folders given.
    void registersMissingServers()
    {
        QTemporaryDir fresh;
        const QByteArray previous = qgetenv("LUMORA_REGISTRY_DIR");
        // Points the registry at an empty folder, so the outcome does not hang on what the shared
        // environment holds. The earlier value is kept and put back at the end.
        qputenv("LUMORA_REGISTRY_DIR", QFile::encodeName(fresh.path()));
        const QList<ComponentServer> servers = viewerServers();
        // Without this check the later one could pass on servers that had been registered all
        // along.
        for (const ComponentServer& server : servers) QVERIFY(!isRegistered(server.clsid));

        // No folder holds a library here, so each of the three servers reports a line of its own
        // instead of the first failure ending the run.
        QStringList lines = registerMissingServers(servers, {"/no/such/folder"});
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.first().startsWith("Cannot register libKadoCOM.so: not found"), qPrintable(lines.first()));

        // The missing folder stays first in the list to show that the search goes on past it.
        lines = registerMissingServers(servers,
                                       {"/no/such/folder", SERVER_DIR_ENGINE, SERVER_DIR_LOGGING, SERVER_DIR_VALIDATION});
        // The lines name the folder in which each library was found, and their order is part of
        // what is checked.
        QCOMPARE(lines, (QStringList{"Registered " + QDir(SERVER_DIR_ENGINE).filePath("libKadoCOM.so"),
                                     "Registered " + QDir(SERVER_DIR_LOGGING).filePath("libLumoraLogging.so"),
                                     "Registered " + QDir(SERVER_DIR_VALIDATION).filePath("libLumoraValidation.so")}));
        for (const ComponentServer& server : servers) QVERIFY(isRegistered(server.clsid));
        // Registered servers are left alone.
        QVERIFY(registerMissingServers(servers, {SERVER_DIR_ENGINE}).isEmpty());
        qputenv("LUMORA_REGISTRY_DIR", previous);
    }

private:
    testing::TestEnvironment m_env;
};

// Supplies main(), which runs the private slots in the order of their declaration and feeds each
// test from the slot of the same name ending in _data. The moc include has to follow because a
// class with Q_OBJECT is declared in this source file.
QTEST_MAIN(ModelSupportTest)
#include "model_support_test.moc"
