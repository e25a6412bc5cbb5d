// The data object: the selection formula of the chosen filters, sorting and grouping applied to a
// report, and the choices kept in the registry.

#include <QTemporaryDir>
#include <QTest>

#include "platform/registry/registry.h"
#include "viewer/report/arrange/arrange_settings.h"
#include "viewer/report/arrange/data_object.h"
#include "viewer/report/arrange/tests/fake_report.h"

using arrange_test::FakeReport;
using lumora::TDataObject;
using lumora::TFilterObject;
using lumora::TFilterType;
using lumora::TOperatorType;

namespace {

// Leaves DisplayValues and FieldValues untouched; a filter that shows texts in place of codes gets
// both lists afterwards, as "Typ" does in examples().
std::unique_ptr<TFilterObject> filter(const QString& name, const QString& table, const QString& field,
                                      TFilterType type, TOperatorType op) {
    auto f = std::make_unique<TFilterObject>();
    f->FilterName.DisplayName = name;
    f->FilterName.TableName = table;
    f->FilterName.FieldName = field;
    f->FilterType = type;
    f->FilterOperation = op;
    return f;
}

// A data object with the filters of the examples.
std::unique_ptr<TDataObject> examples(std::shared_ptr<FakeReport> report) {
    // Five filters, two sort entries and two group entries. The tests pick them by display name,
    // so a renamed entry here must be renamed in the tests' picks too, and the filter count of
    // five is checked in removingAFilterKeepsTheOthers().
    auto data = std::make_unique<TDataObject>(report);
    data->AddFilterData(filter("Kund", "Faktura", "TillNamn1", TFilterType::Chars, TOperatorType::Equal));
    data->AddFilterData(filter("Datum", "Faktura", "BetalningsDatum", TFilterType::Date, TOperatorType::Interval));
    data->AddFilterData(filter("Belopp", "Faktura", "Belopp", TFilterType::Currency, TOperatorType::Interval));
    data->AddFilterData(filter("Bgnr", "Betalningar", "TillBgNr", TFilterType::Chars, TOperatorType::Equal));
    auto typ = filter("Typ", "Insattningspost", "Betalningskanalkod", TFilterType::Chars, TOperatorType::Equal);
    // The two lists are matched by position: the text at index 1, "Elektronisk betalning från
    // bank", stands for the code at index 1, "1". Both are filled before the move, since typ is
    // empty after it.
    typ->DisplayValues = QStringList{"Elektronisk leverantörsbetalning", "Elektronisk betalning från bank"};
    typ->FieldValues = QStringList{"2", "1"};
    data->AddFilterData(std::move(typ));
    data->AddSortData("Belopp", "Betalningsbelopp", "Insattningspost");
    data->AddSortData("Avsändare", "BetalarensNamn", "Insattningspost");
    data->AddGroupData("Mottagarens Bgnr", "TillBgNr", "Insattningspost");
    // FakeReport::tableField() finds no field whose name starts with "Missing", so this entry can
    // be chosen but can't become a group.
    data->AddGroupData("Saknas", "MissingField", "Insattningspost");
    return data;
}

}  // namespace

// Each test builds its own FakeReport and data object and then reads what was recorded in the
// fake, so the tests can run in any order. The fake stands in for the report runtime, which is not
// needed here.
class DataObjectTest : public QObject {
    Q_OBJECT

private slots:
    void formulas_data() {
        QTest::addColumn<QStringList>("picks");  // "name=value1;value2", in the order chosen
        QTest::addColumn<QString>("formula");
        // An interval gives two conditions with strict comparisons, so 100 and 5000 themselves
        // fall outside. The filter's type decides how a value is written: quoted text,
        // DateTime(...) with the month and day still in two digits, or CCur(...).
        QTest::newRow("three filters")
            << QStringList{"Kund=Kund 1", "Datum=2013-11-01;2013-11-30", "Belopp=100;5000"}
            << "({Faktura.TillNamn1} = 'Kund 1') and ({Faktura.BetalningsDatum} > DateTime(2013,11,01,0,0,0)) and "
               "({Faktura.BetalningsDatum} < DateTime(2013,11,30,0,0,0)) and ({Faktura.Belopp} > CCur(100)) and "
               "({Faktura.Belopp} < CCur(5000))";
        QTest::newRow("one text") << QStringList{"Bgnr=ACME"} << "({Betalningar.TillBgNr} = 'ACME')";
        QTest::newRow("amount interval") << QStringList{"Belopp=100;200"}
                                         << "({Faktura.Belopp} > CCur(100)) and ({Faktura.Belopp} < CCur(200))";
        // The space between thousands is dropped and the comma becomes a point, so "1 000,50" is
        // written as 1000.50, while "2000.5" passes through unchanged.
        QTest::newRow("decimal comma") << QStringList{"Belopp=1 000,50;2000.5"}
                                       << "({Faktura.Belopp} > CCur(1000.50)) and ({Faktura.Belopp} < CCur(2000.5))";
        // The quote in the value is doubled, which keeps the whole text, with its brackets and its
        // "or", inside one string literal.
        QTest::newRow("quote is data") << QStringList{"Kund=O'Brien') or (1=1"}
                                       << "({Faktura.TillNamn1} = 'O''Brien'') or (1=1')";
        QTest::newRow("order of ticking") << QStringList{"Bgnr=B", "Kund=A"}
                                          << "({Betalningar.TillBgNr} = 'B') and ({Faktura.TillNamn1} = 'A')";
        // Both picks keep their place in the order, but the filter holds one set of values. The
        // second pick replaces "1" with "2", and the condition is then written twice with "2".
        QTest::newRow("same filter twice") << QStringList{"Bgnr=1", "Bgnr=2"}
                                           << "({Betalningar.TillBgNr} = '2') and ({Betalningar.TillBgNr} = '2')";
        // The formula compares with the code stored in the field, not with the text the user sees.
        QTest::newRow("display text to code") << QStringList{"Typ=Elektronisk betalning från bank"}
                                              << "({Insattningspost.Betalningskanalkod} = '1')";
        // With filtering on and nothing picked, the formula the report had before must be replaced
        // by an empty one.
        QTest::newRow("none chosen") << QStringList{} << "";
    }

    void formulas() {
        QFETCH(QStringList, picks);
        QFETCH(QString, formula);
        auto report = std::make_shared<FakeReport>();
        // An earlier formula that must not survive in any row; without it the "none chosen" row
        // would pass even if nothing were written to the report.
        report->formula_ = "({Old.Formula} = 'x')";
        auto data = examples(report);
        for (const QString& pick : picks) {
            // The pick is split at its first '=', so a value may hold one itself: "Kund=O'Brien')
            // or (1=1" gives the name "Kund" and the value "O'Brien') or (1=1".
            const qsizetype eq = pick.indexOf('=');
            data->SetFilterObject(pick.left(eq), pick.mid(eq + 1).split(';'));
        }
        data->FilterReport = true;
        // The picks made above still reach the formula after this call, so it must not drop what
        // SetFilterObject() has chosen.
        data->RemoveAllFilters();  // as the dialog does on confirming
        data->ApplyDataObjectToReport();
        QCOMPARE(report->formula_, formula);
    }

    void valuesThatAreNoDateOrAmountAreRefused() {
        // Amounts and dates stand in the formula without quotes, so doubling quotes can't contain
        // them; the text has to be a real number or date. Here "100) or (1=1" is no amount and
        // month 13 does not exist. A new data object for each pick keeps the first refusal from
        // affecting the second.
        for (const QString& pick : {QString("Belopp=100) or (1=1;5"), QString("Datum=2013-13-01;2013-11-30")}) {
            auto data = examples(std::make_shared<FakeReport>());
            const qsizetype eq = pick.indexOf('=');
            data->SetFilterObject(pick.left(eq), pick.mid(eq + 1).split(';'));
            data->FilterReport = true;
            QVERIFY_THROWS_EXCEPTION(lumora::TArrangeError, data->ApplyDataObjectToReport());
        }
    }

    void removingAFilterKeepsTheOthers() {
        auto report = std::make_shared<FakeReport>();
        auto data = examples(report);
        data->SetFilterObject("Bgnr", {"1"});
        data->SetFilterObject("Kund", {"K"});
        // Takes back the pick, not the filter: "Bgnr" leaves the formula, while the list of
        // available filters still has all five entries.
        data->RemoveFilterObject("Bgnr");
        QCOMPARE(data->FilterFormula(), QString("({Faktura.TillNamn1} = 'K')"));
        QCOMPARE(data->GetFilterData().size(), size_t(5));
    }

    // All switches off: the group goes (the report is rebuilt), sort fields and formula are emptied.
    void switchesOffUndoEverything() {
        auto report = std::make_shared<FakeReport>();
        report->sorts = {"a", "b"};
        report->formula_ = "x";
        auto data = examples(report);
        QStringList calls;
        auto rebuilt = std::make_shared<FakeReport>();
        // The callbacks must run in this order: the first asks for the report to be loaded anew,
        // the second hands the new report over through AddSubReport(). ApplyDataObjectToReport()
        // then goes on with that report and returns it instead of the one given at construction.
        data->OnDeleteGroup = [&](TDataObject&) { calls << "reload"; };
        data->OnHasSubreports = [&](TDataObject& d) {
            calls << "report";
            d.AddSubReport(rebuilt);
        };
        // The new report starts with a sort field and a formula of its own, which shows that the
        // emptying is done after the exchange and on the new report.
        rebuilt->sorts = {"c"};
        rebuilt->formula_ = "y";
        QCOMPARE(data->ApplyDataObjectToReport().get(), rebuilt.get());
        QCOMPARE(calls, (QStringList{"reload", "report"}));
        QVERIFY(rebuilt->sorts.isEmpty());
        QCOMPARE(rebuilt->formula_, QString());
    }

    void sortingAndGrouping() {
        auto report = std::make_shared<FakeReport>();
        report->sorts = {"earlier"};
        auto data = examples(report);
        data->SortReport = data->GroupReport = true;
        data->SetSortObject("Avsändare");
        data->SetGroupObject("Mottagarens Bgnr");
        data->ApplyDataObjectToReport();
        // The field "earlier" is gone, so old sort fields are deleted before the chosen one is
        // added. The display name "Avsändare" has been turned into table and field, and direction
        // 0 is recorded as "asc".
        QCOMPARE(report->sorts, QStringList{"Insattningspost.BetalarensNamn asc"});
        QCOMPARE(report->groups, QStringList{"0 Insattningspost.TillBgNr 14 0"});

        // A name not in the list: sorting is on but nothing is added, and earlier fields are gone.
        data->SetSortObject("Okänd");
        QCOMPARE(data->sortIndex(), -1);
        // No callbacks are set in this test, so switching grouping off must also work without them
        // and carry on with the same report.
        data->GroupReport = false;
        data->ApplyDataObjectToReport();
        QVERIFY(report->sorts.isEmpty());

        // A field the report does not have: no group.
        auto other = std::make_shared<FakeReport>();
        auto data2 = examples(other);
        data2->GroupReport = true;
        data2->SetGroupObject("Saknas");
        data2->ApplyDataObjectToReport();
        QVERIFY(other->groups.isEmpty());
    }

    void fieldsOfASubreport() {
        auto report = std::make_shared<FakeReport>();
        auto data = std::make_unique<TDataObject>(report);
        data->AddSortData("Belopp", "Belopp", "Betalningar");
        auto& entry = const_cast<lumora::TNameObject&>(*data->GetSortData().front());
        // A sort entry marked this way is applied to the sub-report named in ReportName, opened
        // through openSubreport(), and the main report gets no sort field.
        entry.InSubreport = true;
        entry.ReportName = "Poster";
        data->SortReport = true;
        data->SetSortObject("Belopp");
        data->ApplyDataObjectToReport();
        QVERIFY(report->sorts.isEmpty());
        QCOMPARE(report->subreports.at("Poster")->sorts, QStringList{"Betalningar.Belopp asc"});
    }

    void anUnreadableTableIsToldAndSkipped() {
        // FakeReport::tableName() throws for the table called "broken". It comes first in the
        // list, so the sort field can be found only if the search goes on to the second table
        // after the message.
        auto report = std::make_shared<FakeReport>(QStringList{"broken", "Insattningspost"});
        auto data = examples(report);
        QStringList messages;
        data->ShowMessage = [&](const QString& text) { messages << text; };
        data->SortReport = true;
        data->SetSortObject("Belopp");
        data->ApplyDataObjectToReport();
        QCOMPARE(messages, QStringList{"table cannot be read"});
        QCOMPARE(report->sorts, QStringList{"Insattningspost.Betalningsbelopp asc"});
    }

    void choicesKeptInTheRegistry() {
        using namespace lumora;
        // A registry of this test's own, not the build's shared one.
        QTemporaryDir registryDir;
        // The old value is saved before the variable is changed, and Restore puts it back even
        // when a failing QVERIFY leaves the function early. Restore is declared after registryDir
        // and so runs before the folder is removed.
        const QByteArray buildRegistry = qgetenv("LUMORA_REGISTRY_DIR");
        qputenv("LUMORA_REGISTRY_DIR", registryDir.path().toLocal8Bit());
        struct Restore {
            QByteArray value;
            ~Restore() { qputenv("LUMORA_REGISTRY_DIR", value); }
        } restore{buildRegistry};
        QVERIFY(WriteArrangeSetting("Sort", "OCR", "Setting", "Belopp"));
        QVERIFY(SetArrangeActive("Sort", true));
        QCOMPARE(ReadArrangeSetting("Sort", "OCR", "Setting"), QString("Belopp"));
        // A setting never written reads as an empty string. "Belopp" was stored for sorting and
        // OCR, so neither another file type nor grouping may see it.
        QCOMPARE(ReadArrangeSetting("Sort", "KI", "Setting"), QString());
        QCOMPARE(ReadArrangeSetting("Group", "OCR", "Setting"), QString());
        QVERIFY(IsArrangeActive("Sort"));
        std::u16string raw;
        // Read past the settings functions to pin the place in the registry: the kind and then the
        // file type form the key, and "Setting" is the value's name. Changing this layout would
        // lose choices that users have already stored.
        QVERIFY(registry::readString(registry::Root::CurrentUser,
                                     u"Software\\Orvik\\Lumora Presentation\\ArrangeData\\Sort\\OCR", u"Setting", raw));
        QVERIFY(raw == u"Belopp");
        QVERIFY(registry::writeString(registry::Root::CurrentUser,
                                      u"Software\\Orvik\\Lumora Presentation\\ArrangeData\\Group", u"Active", u"True"));
        // The text "True" does not count as switched on.
        QVERIFY(!IsArrangeActive("Group"));
        QVERIFY(SetArrangeActive("Sort", false));
        QVERIFY(!IsArrangeActive("Sort"));
    }
};

// Defined in this file because the class is local to it. qExec() returns the number of failed
// tests, which main() adds to that of the other class.
int runDataObjectTests(int argc, char** argv) {
    DataObjectTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "data_object_test.moc"
