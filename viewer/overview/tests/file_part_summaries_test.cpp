// The file-part summaries read through the engine's KadoXML component: every summary on a small
// internal file, the rules for currencies, empty values and the Autogiro fallbacks, failures of
// the reader, and the values of real converted samples.

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "platform/com/activation.h"
#include "viewer/overview/file_part_summaries.h"
#include "viewer/overview/file_parts_page.h"
#include "viewer/overview/kado_xml_reader.h"
#include "viewer/overview/tests/overview_test_support.h"

using lumora::TFilePartSummaries;
using overview_test::Part;

namespace {

using Summary = QStringList (TFilePartSummaries::*)(int);

}  // namespace

// Lets a QTest data column hold a pointer to one of the summary methods, so that a table row can
// name the method to call and QFETCH can hand it back. It has to stand at file scope, ahead of the
// first addColumn that uses the type.
Q_DECLARE_METATYPE(Summary)

class FilePartSummariesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, and a failed check here keeps them from
    // running. COM has to be up on this thread before a summary opens the reader, and parts.xml is
    // written once because the summaries() rows only read it.
    void initTestCase() {
        QVERIFY(SUCCEEDED(m_coInit.result()));
        QVERIFY(m_dir.isValid());
        // One part per case; the part number is the row's position + 1.
        overview_test::writeInternalFile(m_dir.filePath(QStringLiteral("parts.xml")), parts());
    }

    // Each row holds a summary method, a part number counted from 1 and the expected list, which
    // is flat: label, value, label, value. The methods are called directly, so a row may use a
    // part whose own type is another one.
    void summaries_data() {
        QTest::addColumn<Summary>("summary");
        QTest::addColumn<int>("part");
        QTest::addColumn<QStringList>("expected");
        using S = TFilePartSummaries;
        // Valuta is present but empty here, and the sum still gets SEK. The part's Öppningspost
        // also has a FrånBgNr, with the value x, so the expected number shows that the
        // Slutsummapost is the record read.
        QTest::newRow("LB, empty currency") << Summary(&S::GetLBValues) << 1
            << QStringList{"Bgnr", "0001234566", "Datum", "2017-05-01", "Antal poster", "2", "Summa", "1500,00 SEK"};
        // The part says Valuta=EUR, yet the sum is expected as a bare 885,00: this summary shows
        // no currency.
        QTest::newRow("LB TRANS") << Summary(&S::GetLBTransListaValues) << 2
            << QStringList{"Bgnr", "0002407617", "Fil skapad datum", "2016-02-22", "Betalningsdatum", "2016-02-23",
                           "Antal poster", "1", "Summa", "885,00"};
        QTest::newRow("LB SPEC. BEV.") << Summary(&S::GetLBSpecBevListaValues) << 2
            << QStringList{"Bgnr", "0002407617", "Fil skapad datum", "2016-02-22", "Betalningsdatum", "2016-02-23",
                           "Antal poster", "1", "Summa", "885,00"};
        QTest::newRow("LB BEV. LISTA") << Summary(&S::GetLBBevListaValues) << 2
            << QStringList{"Bgnr", "0002407617", "Antal poster", "1"};
        QTest::newRow("LM in EUR") << Summary(&S::GetLMValues) << 3
            << QStringList{"Bgnr", "991", "Datum", "2020-01-02", "Valuta", "EUR", "Antal poster", "4", "Summa",
                           "10,00 EUR"};
        // With Valuta absent, its own line stays blank while the sum falls back to SEK. Missing
        // date and count keep their labels with empty values, so the pairs stay aligned.
        QTest::newRow("LM without currency") << Summary(&S::GetLMValues) << 4
            << QStringList{"Bgnr", "992", "Datum", "", "Valuta", "", "Antal poster", "", "Summa", "7,00 SEK"};
        // Reads the same LM part as the EUR row above and gives the same values, but without a
        // separate Valuta pair.
        QTest::newRow("GI") << Summary(&S::GetGIValues) << 3
            << QStringList{"Bgnr", "991", "Datum", "2020-01-02", "Antal poster", "4", "Summa", "10,00 EUR"};
        QTest::newRow("KI") << Summary(&S::GetKIValues) << 5
            << QStringList{"Datum", "2005-04-07", "Summa", "44481,30", "Antal poster", "6"};
        // The part has two Transaktion records, but the expected 38 is the Antal field of
        // Slutsumma: the count is read, not made by counting records.
        QTest::newRow("OCR without date") << Summary(&S::GetOCRValues) << 6
            << QStringList{"Datum", "", "Antal poster", "38", "Summa", "47093,00"};
        // A missing payment date drops the whole pair here, label included, unlike the OCR row,
        // which keeps Datum with an empty value. The date comes from the opening record and the
        // sum from the closing one.
        QTest::newRow("UTLI without payment date") << Summary(&S::GetUTLIBankpostValues) << 7
            << QStringList{"Skrivdatum", "2021-03-04", "Summa", "12,00"};
        QTest::newRow("SPISU, names with an asterisk") << Summary(&S::GetUtlandFSBValues) << 8
            << QStringList{"Skrivdatum", "2021-03-05", "Betalningsdatum", "2021-03-06", "Summa", "13,00"};
        // Nothing found gives an empty list, not labels with blanks.
        QTest::newRow("SISU via BGC without its fields") << Summary(&S::GetSisuBgcValues) << 9 << QStringList{};
        // Part 10 has no Medgivande. Its first Betalning lacks Skrivdatum and is passed over, so
        // the second supplies all three values. The 2000-01-01 in Öppningspost and the later
        // Mak/Ändring record are not used.
        QTest::newRow("AG from the first Betalning with a date") << Summary(&S::GetAGValues) << 10
            << QStringList{"Datum", "2008-06-11", "Bgnr", "0009902346", "Kundnr", "471117"};
        // In the file the Betalning comes before the Medgivande, yet the date is 2004-10-15 and
        // not 2008-06-11: the kind of record decides, not its position.
        QTest::newRow("AG Medgivande first") << Summary(&S::GetAGValues) << 11
            << QStringList{"Datum", "2004-10-15", "Bgnr", "0009912346", "Kundnr", "1"};
        // The Medgivande in part 12 spells its field SkrivDatum, while this summary wants
        // Skrivdatum. Field names are matched by case, so that record counts as undated and
        // Mak/Ändring is used.
        QTest::newRow("AG from Mak/Ändring") << Summary(&S::GetAGValues) << 12
            << QStringList{"Datum", "2008-06-12", "Bgnr", "3", "Kundnr", "4"};
        QTest::newRow("AG without its records") << Summary(&S::GetAGValues) << 9
            << QStringList{"Datum", "", "Bgnr", "", "Kundnr", ""};
        // Part 13 holds three lists at once, each with its own date, so a summary that took the
        // wrong record would show the wrong day. These records spell the field SkrivDatum, unlike
        // the AG ones.
        QTest::newRow("AG UT E-MED") << Summary(&S::GetAGAterEMedValues) << 13 << QStringList{"Datum", "2008-06-13"};
        QTest::newRow("AG UT MAK") << Summary(&S::GetAGAterMakAndValues) << 13 << QStringList{"Datum", "2016-07-14"};
        QTest::newRow("AG UT MEDAVI") << Summary(&S::GetAGAterMedValues) << 13
            << QStringList{"Datum", "2008-06-15", "Bgnr", "0009912346"};
        QTest::newRow("AG UT BET") << Summary(&S::GetAGAterBetUppValues) << 13 << QStringList{};
        QTest::newRow("MT940E") << Summary(&S::GetMT940EValues) << 14
            << QStringList{"Datum", "2022-01-31", "Summa", "99,50 NOK"};
        QTest::newRow("invoices") << Summary(&S::GetBgcInvoiceValues) << 14
            << QStringList{"Antal fakturor", "5", "Antal godkända fakturor", "4", "Antal avvisade fakturor", "1",
                           "Antal utskrivna fakturor", "3"};
        // Part 1 does have a date, a sum and a count, but in Slutsummapost. KI looks for
        // Slutsumma, so a record name must match in full and not just at its start.
        QTest::newRow("a part without the records") << Summary(&S::GetKIValues) << 1
            << QStringList{"Datum", "", "Summa", "", "Antal poster", ""};
    }

    void summaries() {
        QFETCH(Summary, summary);
        QFETCH(int, part);
        QFETCH(QStringList, expected);
        TFilePartSummaries summaries(m_dir.filePath(QStringLiteral("parts.xml")), failOnError());
        // The inner parentheses are required: a call binds tighter than the member-pointer
        // operator.
        QCOMPARE((summaries.*summary)(part), expected);
    }

    // Three parts LB, XYZ and KI: three list entries, two rows (parts 1 and 3).
    void onlyKnownTypesGetARow() {
        const QString file = m_dir.filePath(QStringLiteral("three.xml"));
        // XYZ gets a record with a sum, so its missing row can only be due to the unknown type and
        // not to a lack of data.
        overview_test::writeInternalFile(
            file, {{"LB", {"Slutsummapost|FrånBgNr=1|Summa=1500,00"}}, {"XYZ", {"Slutsumma|Summa=1"}},
                   {"KI", {"Slutsumma|Summa=2"}}});
        TFilePartSummaries summaries(file, failOnError());
        // Only KI gets a display name from the lookup. The empty string returned for the others
        // makes the list entry fall back to the type code, as in "1 LB".
        const lumora::FilePartsOverview overview = lumora::buildFilePartsOverview(
            {"LB", "XYZ", "KI"}, [](const QString& type) { return type == "KI" ? QStringLiteral("Kontoinsättningar") : QString(); },
            summaries, m_dir.path());
        QCOMPARE(overview.listEntries, (QStringList{"1 LB", "2 XYZ", QString::fromUtf8("3 Kontoinsättningar")}));
        QCOMPARE(overview.rows, 2);
        // An unknown type gives no value at all, and the lookup is case-sensitive, so lb is
        // unknown too. That differs from a known type without facts, which gives a list that is
        // present but empty, as the last check shows.
        QVERIFY(!summaries.summaryForFileType(QStringLiteral("XYZ"), 2));
        QVERIFY(!summaries.summaryForFileType(QStringLiteral("lb"), 1));
        QCOMPARE(*summaries.summaryForFileType(QStringLiteral("NORDEA Bankpost-ny"), 2), QStringList());
    }

    // The reader's own failures reach the caller; a reader that cannot be made is shown instead.
    void readerFailures() {
        // Construction stands outside the try block because the missing file is expected to
        // surface at the first read. The sink fails the test if the error arrives as a message
        // instead of an exception.
        TFilePartSummaries missing(m_dir.filePath(QStringLiteral("none.xml")), failOnError());
        try {
            missing.GetKIValues(1);
            QFAIL("no failure");
        } catch (const lumora::KadoXmlError& e) {
            QVERIFY2(e.text().contains(QStringLiteral("none.xml")), qPrintable(e.text()));
            // The low part 0x216 is 2*256 + 22 = 534. The cast to HRESULT turns the unsigned
            // literal into the negative number that the exception's code holds.
            QCOMPARE(e.code(), long(HRESULT(0x80040216)));  // 534: cannot be opened
        }
        const QString broken = m_dir.filePath(QStringLiteral("broken.xml"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The text stops after the first field, leaving record, file and root element open.
        file.write("<KadoInternalFile><file FileType=\"KI\"><record N=\"Slutsumma\"><f N=\"Summa\">1</f>");
        file.close();
        TFilePartSummaries truncated(broken, failOnError());
        // Only one part has begun before the cut, so looking for part 2 takes the reader on to the
        // point where the XML breaks off.
        QVERIFY_THROWS_EXCEPTION(lumora::KadoXmlError, truncated.GetKIValues(2));
    }

    // The summaries of real files converted by the engine, as the page shows them.
    void realSamples_data() {
        // The sample path is relative to the samples folder. The type is used twice: it tells the
        // engine what to convert and picks the summary to compare.
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("LB") << "LB/lb_in_sealed_hmac.txt" << "LB"
            << QStringList{"Bgnr", "0001234566", "Datum", "2017-05-01", "Antal poster", "2", "Summa", "1190,00 SEK"};
        QTest::newRow("LB TRANS") << "LB/lb_out_payment_spec_2016_a.txt" << "LB TRANS"
            << QStringList{"Bgnr", "0002407617", "Fil skapad datum", "2016-02-22", "Betalningsdatum", "2016-02-22",
                           "Antal poster", "1", "Summa", "885,00"};
        QTest::newRow("LB BEV. LISTA") << "LB/lb_out_reconciliation_2006.txt" << "LB BEV. LISTA"
            << QStringList{"Bgnr", "00XXXXXXXX", "Antal poster", "17"};
        QTest::newRow("LB AVVISAD") << "LB/lb_out_rejected_2006.txt" << "LB AVVISAD"
            << QStringList{"Bgnr", "00XXXXXXXX", "Antal poster", "5"};
        QTest::newRow("KI") << "KI/ki_loner_example_2005.txt" << "KI"
            << QStringList{"Datum", "2005-04-07", "Summa", "44481,30", "Antal poster", "6"};
        QTest::newRow("OCR") << "OCR/ocr_multiple_transactions_2006.txt" << "OCR"
            << QStringList{"Datum", "2006-06-20", "Antal poster", "38", "Summa", "47093,00"};
        QTest::newRow("AG payments") << "AG/ag_new_betalningsunderlag_2008.txt" << "AG"
            << QStringList{"Datum", "2008-06-11", "Bgnr", "0009902346", "Kundnr", "471117"};
        QTest::newRow("AG mandates") << "AG/ag_old_medgivandeunderlag_konto_2004.txt" << "AG"
            << QStringList{"Datum", "2004-10-15", "Bgnr", "0009912346", "Kundnr", "471117"};
        QTest::newRow("AG changes") << "AG/ag_new_makulering_andringsunderlag_2008.txt" << "AG"
            << QStringList{"Datum", "2008-06-11", "Bgnr", "0009912346", "Kundnr", "471117"};
        QTest::newRow("AG UT E-MED") << "AG/ag_new_nya_medgivanden_internetbank_2008.txt" << "AG UT E-MED"
            << QStringList{"Datum", "2008-06-11"};
        QTest::newRow("AG UT MAK") << "AG/ag_new_andringslista_2016.txt" << "AG UT MAK"
            << QStringList{"Datum", "2016-07-14"};
        QTest::newRow("AG UT MEDAVI") << "AG/ag_old_medgivandeavisering_konto_2004.txt" << "AG UT MEDAVI"
            << QStringList{"Datum", "2004-01-18", "Bgnr", "0009912346"};
        QTest::newRow("AG UT BET") << "AG/ag_old_avvisade_bankgiro_2004.txt" << "AG UT BET" << QStringList{};
    }

    void realSamples() {
        QFETCH(QString, sample);
        QFETCH(QString, type);
        QFETCH(QStringList, expected);
        const QString samples = overview_test::samplesFolder();
        if (samples.isEmpty()) QSKIP("the real samples folder ../shared/samples is absent");
        // The internal file is named after the sample, for example ki_loner_example_2005.xml, so
        // that rows do not overwrite each other in the shared folder.
        const QString internal = m_dir.filePath(QFileInfo(sample).completeBaseName() + QStringLiteral(".xml"));
        const QString failure = overview_test::convertWithEngine(samples + "/" + sample, {type}, internal);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        TFilePartSummaries summaries(internal, failOnError());
        const std::optional<QStringList> summary = summaries.summaryForFileType(type, 1);
        // Returns from the test when the type has no summary, so the dereference below is reached
        // only with a value.
        QVERIFY(summary);
        QCOMPARE(*summary, expected);
    }

private:
    // QFAIL marks the test as failed but returns only from the lambda, so the summary that
    // reported the message runs on.
    static TFilePartSummaries::ErrorSink failOnError() {
        return [](const QString& text) { QFAIL(qPrintable(QStringLiteral("unexpected message: ") + text)); };
    }

    // Each string is a record name followed by its fields, split by bars: "Slutsumma|Summa=2" is
    // one record with one field. The rows of summaries_data refer to these entries by position,
    // from LB as 1 to MT940E as 14, so add new parts at the end or renumber the rows.
    static QList<Part> parts() {
        return {
            {"LB", {"Öppningspost|FrånBgNr=x",
                    "Slutsummapost|FrånBgNr=0001234566|FilSkapadDatum=2017-05-01|Valuta=|AntalPoster=2|Summa=1500,00"}},
            {"LB TRANS", {"Slutsummapost|FrånBgNr=0002407617|FilSkapadDatum=2016-02-22|BetalningsDatum=2016-02-23|"
                          "AntalPoster=1|Summa=885,00|Valuta=EUR"}},
            {"LM", {"Slutsummapost|TillBgNr=991|FilSkapadDatum=2020-01-02|Valuta=EUR|AntalPoster=4|Summa=10,00"}},
            {"LM", {"Slutsummapost|TillBgNr=992|Summa=7,00"}},
            {"KI", {"Slutsumma|FilSkapadDatum=2005-04-07|Summa=44481,30|PostAntal=6"}},
            {"OCR", {"Transaktion|Belopp=1", "Transaktion|Belopp=2", "Slutsumma|Antal=38|Summa=47093,00"}},
            {"UTLI Bankpost-ny", {"Öppningspost|SkrivDatum=2021-03-04", "Slutpost|Summa=12,00"}},
            {"SPISU", {"Öppningspost|*SkrivDatum=2021-03-05|*BetalningsDatum=2021-03-06", "Slutpost|*Summa=13,00"}},
            {"SISU via BGC", {"Annan|Datum=1"}},
            // AG: no mandates; the first payment has no date, the second has.
            {"AG", {"Öppningspost|Skrivdatum=2000-01-01", "Betalning|Belopp=1",
                    "Betalning|Skrivdatum=2008-06-11|TillBgNr=0009902346|TillKundNr=471117",
                    "Mak/Ändring|Skrivdatum=2008-06-12|TillBgNr=3|TillKundNr=4"}},
            {"AG", {"Betalning|Skrivdatum=2008-06-11|TillBgNr=2|TillKundNr=2",
                    "Medgivande|Skrivdatum=2004-10-15|TillBgNr=0009912346|TillKundNr=1"}},
            {"AG", {"Medgivande|SkrivDatum=wrong case", "Mak/Ändring|Skrivdatum=2008-06-12|TillBgNr=3|TillKundNr=4"}},
            {"AG UT", {"E-Medgivande|SkrivDatum=2008-06-13", "Makuleringar och Ändringar|SkrivDatum=2016-07-14",
                       "Medgivandeavisering|SkrivDatum=2008-06-15|TillBgNr=0009912346"}},
            {"MT940E", {"Closing Post|Closing Post: Date=2022-01-31|Closing Post: Amount=99,50|Closing Post: Currency=NOK",
                        "batch|TotalDocuments=5|ApprovedDocuments=4|RejectedDocuments=1|PrintedDocuments=3"}},
        };
    }

    // Declared before the folder and therefore destroyed after it, which keeps COM initialised for
    // the whole life of the test object.
    com::ScopedCoInit m_coInit;
    QTemporaryDir m_dir;
};

QTEST_MAIN(FilePartSummariesTest)
#include "file_part_summaries_test.moc"
