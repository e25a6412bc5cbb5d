// The data owners on real samples converted by the engine: their sort, group and filter lists,
// the distinct values of the text filters, and BgMax payment channels shown as texts.

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "viewer/overview/tests/overview_test_support.h"
#include "viewer/report/arrange/data_owners.h"
#include "viewer/report/arrange/field_value_source.h"
#include "viewer/report/arrange/tests/fake_report.h"

using namespace lumora;

namespace {

// One string per entry, "display name/field/table", so that a single QCOMPARE checks names,
// fields, tables and their order.
QStringList names(const std::vector<std::unique_ptr<TNameObject>>& list) {
    QStringList out;
    for (const auto& n : list) out << n->DisplayName + "/" + n->FieldName + "/" + n->TableName;
    return out;
}

// "name: v1|v2|..." for a text filter, "name (date)" or "name (amount)" for the others.
QStringList filters(const TDataObject& data) {
    QStringList out;
    for (const auto& f : data.GetFilterData()) {
        // Relies on the owner having set DisplayValues for every text filter, as it is read here
        // without a test. Dates and amounts have no list of values to show, so their type is
        // written instead.
        if (f->FilterType == TFilterType::Chars)
            out << f->FilterName.DisplayName + ": " + f->DisplayValues->join('|');
        else
            out << f->FilterName.DisplayName + (f->FilterType == TFilterType::Date ? " (date)" : " (amount)");
    }
    return out;
}

}  // namespace

// The sample tests go through ownerOn(), which converts a real file with the engine and builds the
// owner on the result. The others give CreateDataOwner() a value source that returns nothing and
// need no samples.
class DataOwnersTest : public QObject {
    Q_OBJECT

private slots:
    void listOperations() {
        QStringList list{"a"};
        // The empty string, the "a" already in the list and the second "b" are dropped. "B" stays,
        // because letter case counts, and new values are added in the order they first occur.
        AddDistinctValues(list, {"", "b", "a", "B", "b", "c"});
        QCOMPARE(list, (QStringList{"a", "b", "B", "c"}));
        QVERIFY(ContainsText(list, "B"));
        QVERIFY(!ContainsText(list, "C"));
        QCOMPARE(DataOwnerClassName("BGMAX"), QString("TBGMAX"));
        // The display name must match exactly: "bgmax" finds no class and gives an empty name.
        QCOMPARE(DataOwnerClassName("bgmax"), QString());
        // An unknown name gives a null owner, so callers must test the result before using it.
        QVERIFY(!CreateDataOwner("XYZ", nullptr, {}));
    }

    // "Sortera/filtrera data" picks its owner by the display name of the file part's type: every
    // file type with a delivered sortable list has a delivered name that picks an owner of the
    // list's table.
    void everySortableListHasItsOwner() {
        QFile ini(QStringLiteral(LUMORA_SOURCE_DIR "/data/filetypenames.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QHash<QString, QString> shown;
        for (const QString& line : QString::fromUtf8(ini.readAll()).split('\n')) {
            const qsizetype eq = line.indexOf('=');
            // Needs at least one character before the '='; this passes over blank lines and lines
            // without a key, and those starting with ';' are comments. The key is the file type,
            // the same as the folder name under data/reports, and the value is the name shown to
            // the user.
            if (eq > 0 && !line.startsWith(';')) shown.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
        }
        const QDir reports(QStringLiteral(LUMORA_SOURCE_DIR "/data/reports"));
        int lists = 0;
        for (const QString& type : reports.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile list(reports.filePath(type + "/sorterbar.xml"));
            // A type without a sorterbar.xml has no sortable list and is passed over without
            // failing.
            if (!list.open(QIODevice::ReadOnly)) continue;
            ++lists;
            const QString text = QString::fromUtf8(list.readAll());
            const QRegularExpression table(QStringLiteral("<report [^>]*table=\"([^\"]+)\""));
            // Table of the first report element that has one; it is empty when nothing matches,
            // and the comparison with the owner's tables below then fails.
            const QString listTable = table.match(text).captured(1);
            const QString name = shown.value(type);
            // Must come before CreateDataOwner(), whose result is used at once: QVERIFY2 leaves
            // the function for a name without an owner, where the pointer would be null.
            QVERIFY2(!DataOwnerClassName(name).isEmpty(), qPrintable(type + " shown as " + name));
            // The sort list does not depend on the values in a file, so no report and an empty
            // value source are enough. The owner is a temporary that is gone after this statement,
            // while the data object lives on by itself.
            const auto data = CreateDataOwner(name, nullptr, [](const QString&, const QString&) { return QStringList(); })
                                  ->GetDataObject();
            for (const auto& sort : data->GetSortData()) QCOMPARE(sort->TableName, listTable);
        }
        // Without this check the test would pass with nothing examined if the reports folder were
        // missing or empty.
        QVERIFY(lists >= 4);
    }

    // Channel codes 2, 1 and 3 in that order of first occurrence; picking the second text filters
    // on code 1.
    void bgmaxPaymentTypes() {
        const auto data = ownerOn("BGMAX", "BGMAX/bgmax_old_bgmaxfil4.txt", "BGMAX");
        // ownerOn() has already recorded the skip or the failure; the test just has to stop before
        // using the null pointer.
        if (!data) return;
        // The sixth filter, which holds only while the five before it have values in this sample,
        // since text filters without values are left out. The name is checked next to catch a
        // shift.
        const TFilterObject* type = data->GetFilterData()[5].get();
        QCOMPARE(type->FilterName.DisplayName, QString::fromUtf8("Typ av betalning"));
        QCOMPARE(*type->DisplayValues, (QStringList{"Elektronisk leverantörsbetalning", "Elektronisk betalning från bank",
                                                    "Blankettbetalning"}));
        QCOMPARE(type->FieldValues, (QStringList{"2", "1", "3"}));
        QStringList picked{"Elektronisk betalning från bank"};
        // Changes the list in place: the picked text is at index 1 of DisplayValues, so it is
        // replaced by FieldValues at index 1, which is "1".
        type->ConvertDisplayValueToFieldValue(picked);
        QCOMPARE(picked, QStringList{"1"});
    }

    void listsOfEveryOwnerOnASample_data() {
        // typeName is the display name that picks the owner and fileType the name the engine
        // converts by. They can differ, as in "Kontoinsättningar" and "KI".
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<QStringList>("sorts");
        QTest::addColumn<QStringList>("expectedFilters");
        // The last text filter shows texts although its field holds channel codes. The amount
        // filter comes at the end of the filters, but "Belopp" is fourth among the sort fields:
        // the two lists have their own order.
        QTest::newRow("BGMAX") << "BGMAX" << "BGMAX/bgmax_official_example_5.txt" << "BGMAX"
            << QStringList{"Mottagarens Bgnr/TillBgNr/Insattningspost", "Avsändare/BetalarensNamn/Insattningspost",
                           "Referens/Referens/Insattningspost", "Belopp/Betalningsbelopp/Insattningspost",
                           "Typ av betalning/Betalningskanalkod/Insattningspost"}
            << QStringList{"Insättningslöpnummer: 00005", "Avsändare: Kalles Plåt AB|Olles färg AB|Lisas bullar AB",
                           "Mottagarens Bgnr: 0009912346", "Avsändarens Bgnr: 0003783511|0009701233|0000000000",
                           "Referens: 65598|524963|23554",
                           "Typ av betalning: Elektronisk leverantörsbetalning|Blankettbetalning", "Belopp (amount)"};
        QTest::newRow("OCR, one recipient") << "OCR" << "OCR/ocr_multiple_transactions_2006.txt" << "OCR"
            << QStringList{"Mottagarens bgnr/TillBgNr/Transaktioner", "Löpnummer/LöpNr/Transaktioner",
                           "Belopp/Belopp/Transaktioner", "Referens/ReferensNr/Transaktioner"}
            << QStringList{"Mottagarens bgnr: 9912346", "Behandlingsdag (date)", "Referens: *", "Belopp (amount)"};
        QTest::newRow("KI") << "Kontoinsättningar" << "KI/ki_loner_example_2005.txt" << "KI"
            << QStringList{"Utbetalningsdatum/UtbetalningsDatum/Betalningar", "Belopp/Belopp/Betalningar",
                           "Kontonummer/TillBankKontoNr/Betalningar", "Anställningsinfo/Info/Betalningar",
                           "Info till mottagare/Text/Betalningar"}
            << QStringList{"Betalningsdatum (date)",
                           "Kontonummer: 3300003232323232|5841000001009955|3300001111111116|6561000123456789|"
                           "8357001112223332|6001000334223113",
                           "Anställningsinfo: 0000000000", "Info till mottagare: VALFRI TEXT", "Belopp (amount)"};
        // Values are kept as they stand in the converted file, so a reference of zeros alone
        // counts as a value like the others. Their order is that of first occurrence, not sorted.
        QTest::newRow("TOTALIN") << "TOTALIN" << "TOTALIN/totalin_full_utf8.txt" << "TOTALIN"
            << QStringList{"Mottagarens kontonummer/Mottagarkontonr/Insattningspost",
                           "Avsändarens kontonummer/Avsandar_Konto/Insattningspost",
                           "Referens/Referens1/Insattningspost", "Belopp/Transaktion_Belopp/Insattningspost"}
            << QStringList{"Fakturanr (OCR): 38952344444|0000000000000000000000000|38952345555|987654123|"
                           "38952678900|38952678888",
                           "Mottagarens kontonr: 10181|9690017",
                           "Avsändarens kontonr: 1234567|99999999|98765433|1222211|2232567|54321|98765555",
                           "Referens: 38952345678|38952345999", "Belopp (amount)"};
        QTest::newRow("LB") << "Leverantörsbetalningar" << "LB/lb_in_example2_2006.txt" << "LB"
            << QStringList{"Mottagarens Bgnr/TillBgNr/Betalningar",
                           "Referens (faktura, kundnr, etc.)/BetalningsInfo/Betalningar", "Belopp/Belopp/Betalningar"}
            << QStringList{"Mottagarens Bgnr: 00XXXXXXXX|000099004|000099006|0000990010|000099003|0000990028",
                           "Referens: *", "Betalningsdatum (date)", "Belopp (amount)"};
        QTest::newRow("AG rejected payments") << "Autogiro Återrapportering - Transaktionslista"
            << "AG/ag_old_avvisade_bankgiro_2004.txt" << "AG UT BET"
            << QStringList{"Betalningsdatum/Betalningsdatum/Betalningar", "Betalarnummer/BetalarNummer/Betalningar",
                           "Belopp/Belopp/Betalningar", "Referens/Referens/Betalningar"}
            // No rejected payment carries a reference: that filter is left out.
            << QStringList{"Bgnr: 0009912346",
                           "Betalarnummer: 0000000002222101|0000000003333102|0000000004444103|0000000005555104",
                           "Betalningsdatum (date)", "Belopp (amount)"};
    }

    void listsOfEveryOwnerOnASample() {
        QFETCH(QString, typeName);
        QFETCH(QString, sample);
        QFETCH(QString, fileType);
        QFETCH(QStringList, sorts);
        QFETCH(QStringList, expectedFilters);
        const auto data = ownerOn(typeName, sample, fileType);
        if (!data) return;
        QCOMPARE(names(data->GetSortData()), sorts);
        const QStringList found = filters(*data);
        // Compared first so that the index below stays within both lists; QCOMPARE leaves the
        // function when the sizes differ.
        QCOMPARE(found.size(), expectedFilters.size());
        for (int i = 0; i < found.size(); ++i) {
            // "name: *": some values, not spelled out here.
            if (expectedFilters[i].endsWith(": *"))
                QVERIFY2(found[i].startsWith(expectedFilters[i].chopped(1)) && found[i].size() > expectedFilters[i].size(),
                         qPrintable(found[i]));
            else
                QCOMPARE(found[i], expectedFilters[i]);
        }
    }

    // A text filter without any value in the part is left out; amounts and dates stay.
    void aFilterWithoutValuesIsLeftOut() {
        // The value source answers every question with an empty list, so each text filter of this
        // owner disappears and only the amount, which needs no values, remains.
        const auto owner = CreateDataOwner("Leverantörsbetalningar (LM)", std::make_shared<arrange_test::FakeReport>(),
                                           [](const QString&, const QString&) { return QStringList{}; });
        const auto data = owner->GetDataObject();
        QCOMPARE(filters(*data), QStringList{"Belopp (amount)"});
        QVERIFY(data->HasSubreports);
    }

private:
    // Returns null after recording a skip or a failure, and callers must then return at once.
    // qSkip() and qFail() are called directly because the usual macros end in a plain return,
    // which a function with a result can't use.
    std::unique_ptr<TDataObject> ownerOn(const QString& typeName, const QString& sample, const QString& fileType) {
        const QString samples = overview_test::samplesFolder();
        if (samples.isEmpty()) {
            QTest::qSkip("the real samples folder ../shared/samples is absent", __FILE__, __LINE__);
            return nullptr;
        }
        // Named after the sample without its folder, so "BGMAX/bgmax_old_bgmaxfil4.txt" becomes
        // "bgmax_old_bgmaxfil4.xml". Two samples with the same base name would share one file.
        const QString internal = m_dir.filePath(QFileInfo(sample).completeBaseName() + ".xml");
        // An empty string means that the conversion succeeded; otherwise it holds the reason,
        // which becomes the test's failure text.
        const QString failure = overview_test::convertWithEngine(samples + "/" + sample, {fileType}, internal);
        if (!failure.isEmpty()) {
            QTest::qFail(qPrintable(failure), __FILE__, __LINE__);
            return nullptr;
        }
        // The text filters get their values from the converted file through the value source; the
        // report is a fake, as these tests read the lists and apply nothing to it.
        auto owner = CreateDataOwner(typeName, std::make_shared<arrange_test::FakeReport>(),
                                     MakeFieldValueSource(internal, 1));
        if (!owner) {
            QTest::qFail("no owner", __FILE__, __LINE__);
            return nullptr;
        }
        // The data object is handed to the caller and outlives the owner, which is destroyed here.
        return owner->GetDataObject();
    }

    // Holds the converted files for as long as the test object lives, and removes them with it.
    QTemporaryDir m_dir;
};

int runDataOwnersTests(int argc, char** argv) {
    DataOwnersTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "data_owners_test.moc"
