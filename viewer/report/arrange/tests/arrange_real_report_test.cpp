// Filters of the BgMax data owner applied to the real report "Sorterbar rapport" of a real BgMax
// file: the rows the report keeps, with exclusive amount bounds and a quote that stays data.

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "platform/com/activation.h"
#include "viewer/overview/tests/overview_test_support.h"
#include "viewer/platform/reports/report.h"
#include "viewer/platform/reports/report_viewer.h"
#include "viewer/platform/simpleviewer/simple_viewer.h"
#include "viewer/report/arrange/data_owners.h"
#include "viewer/report/arrange/field_value_source.h"
#include "viewer/report/arrange/report_arrange_adapter.h"
#include "viewer/testing/screenshot.h"

using namespace lumora;

// The slots share one temporary folder and run in the order declared. Each run builds its own
// viewer component and report, so filters and sorting do not carry over from one data row to the
// next; only the converted files do.
class ArrangeRealReportTest : public QObject {
    Q_OBJECT

private slots:
    // Each row states the formula the picks must produce as well as the rows left over, so a
    // failure tells whether the formula was built wrongly or the report applied it differently.
    void filtersLeaveTheRightPayments_data() {
        QTest::addColumn<QStringList>("picks");     // "name=value1;value2", in the order ticked
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QStringList>("amounts");   // the amounts of the payments kept, in report order
        // bgmax_old_bgmaxfil4: nine payments of Kalles Plåt AB, Olles färg AB, Berits Garn and one
        // without name; amounts 1800, 1900, 2000, 500, 500, 500, 1400, 3000, 1000.
        QTest::newRow("one payer") << QStringList{"Avsändare=Olles färg AB"}
                                   << "({Insattningspost.BetalarensNamn} = 'Olles färg AB')"
                                   << QStringList{"1 900,00", "500,00", "3 000,00"};
        // The user picks the display text, but the record holds a code, so the formula must
        // compare with '1' and not with the text.
        QTest::newRow("payment type by its text")
            << QStringList{"Typ av betalning=Elektronisk betalning från bank"}
            << "({Insattningspost.Betalningskanalkod} = '1')"
            << QStringList{"1 900,00", "500,00", "500,00", "1 000,00"};
        // The formula uses strict comparisons, so the bounds themselves drop out: of the nine
        // amounts, the three of 500 and the 2000 go, 3000 is above the range, and 1800, 1900, 1400
        // and 1000 remain.
        QTest::newRow("amounts, bounds excluded")
            << QStringList{"Belopp=500;2000"}
            << "({Insattningspost.Betalningsbelopp} > CCur(500)) and ({Insattningspost.Betalningsbelopp} < CCur(2000))"
            << QStringList{"1 800,00", "1 900,00", "1 400,00", "1 000,00"};
        // Filters on different fields are joined with "and". The payer alone leaves 1900, 500 and
        // 3000; the bounds then remove 500 and 3000.
        QTest::newRow("payer and amounts") << QStringList{"Avsändare=Olles färg AB", "Belopp=500;3000"}
            << "({Insattningspost.BetalarensNamn} = 'Olles färg AB') and ({Insattningspost.Betalningsbelopp} > "
               "CCur(500)) and ({Insattningspost.Betalningsbelopp} < CCur(3000))"
            << QStringList{"1 900,00"};
        // Each quote in the value is doubled, so the whole text stays one string literal. No payer
        // has that name and no row is kept; had the first quote ended the literal, "1=1" would
        // have been true for every payment.
        QTest::newRow("a quote is data") << QStringList{"Avsändare=Olles' or 1=1 or '"}
            << "({Insattningspost.BetalarensNamn} = 'Olles'' or 1=1 or ''')" << QStringList{};
    }

    void filtersLeaveTheRightPayments() {
        QFETCH(QStringList, picks);
        QFETCH(QString, formula);
        QFETCH(QStringList, amounts);
        const QString samples = overview_test::samplesFolder();
        if (samples.isEmpty()) QSKIP("the real samples folder ../shared/samples is absent");
        const QString internal = m_dir.filePath("bgmaxfil4.xml");
        // The file is converted for the first data row only; the later rows, and
        // sortingOrdersTheRows, read the same result.
        if (!QFileInfo::exists(internal)) {
            const QString failure =
                overview_test::convertWithEngine(samples + "/BGMAX/bgmax_old_bgmaxfil4.txt", {"BGMAX"}, internal);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
        simpleviewer::SimpleViewer component;
        component.init();
        component.SetIndexFile(QStringLiteral(LUMORA_SOURCE_DIR "/data/rulebooks/KadoIndexFile.xml"));
        component.SetFileKado(internal, 0);
        // The report is chosen by a fixed index, so the name is checked first: a changed report
        // list then fails here and not with puzzling rows further down.
        QCOMPARE(component.GetReportName(2), QString("Sorterbar rapport"));
        component.SetReport(2);
        // The data owner and the test share this adapter, which is how the test can read back the
        // formula and the layout after the data object has been applied.
        auto report = std::make_shared<ReportArrangeAdapter>(component.GetReport());

        // The owner is a temporary that is gone after this statement; the data object has been
        // passed to the test and is used without it. File parts count from 1.
        auto data = CreateDataOwner("BGMAX", report, MakeFieldValueSource(internal, 1))->GetDataObject();
        for (const QString& pick : picks) {
            // Only the first '=' separates name and values. "Avsändare=Olles' or 1=1 or '" thus
            // gives the name "Avsändare" and keeps the second '=' inside the value.
            const qsizetype eq = pick.indexOf('=');
            data->SetFilterObject(pick.left(eq), pick.mid(eq + 1).split(';'));
        }
        data->FilterReport = true;
        // A sort is chosen and then switched off again. The expected amounts are in the report's
        // own order (1800, 1900, 1400, 1000), so a sort that was applied in spite of the flag
        // would show.
        data->SortReport = true;
        data->SetSortObject("Belopp");
        data->SortReport = false;
        data->ApplyDataObjectToReport();
        QCOMPARE(report->recordSelectionFormula(), formula);

        // The amount closes every detail line; the footer counts the payments kept.
        QStringList kept;
        // Stays -1 when no footer is found, so a missing footer fails even in the row that expects
        // no payments, where the count must be 0.
        int counted = -1;
        reports::PageLayout& layout = report->report().layout();
        // A detail line starts with a date and ends with the amount. The lazy middle part stops as
        // early as it can, so the capture takes in the thousands: "1 900,00" and not just
        // "900,00".
        static const QRegularExpression detail(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d .*?\\s((?:\\d{1,3}\\s)*\\d{1,3},\\d\\d)$"));
        static const QRegularExpression footer(QStringLiteral("^Antal betalningar:\\s+(\\d+)"));
        for (int p = 1; p <= layout.pageCount(); ++p) {
            for (const QString& line : layout.pageLines(p)) {
                // No-break spaces in the amount become ordinary ones, since the expected texts are
                // written with ordinary spaces.
                if (const auto m = detail.match(line); m.hasMatch()) kept << m.captured(1).replace(QChar(0xA0), ' ');
                if (const auto m = footer.match(line); m.hasMatch()) counted = m.captured(1).toInt();
            }
        }
        QCOMPARE(kept, amounts);
        // The footer is counted by the report itself, so this also catches a payment whose line
        // the detail pattern failed to match.
        QCOMPARE(counted, int(amounts.size()));
    }

    // Sorting by amount through the arranging interface orders the real report's rows.
    void sortingOrdersTheRows() {
        const QString samples = overview_test::samplesFolder();
        if (samples.isEmpty()) QSKIP("the real samples folder ../shared/samples is absent");
        const QString internal = m_dir.filePath("bgmaxfil4.xml");
        // The file is made by filtersLeaveTheRightPayments, which therefore has to run before this
        // slot.
        QVERIFY(QFileInfo::exists(internal));
        simpleviewer::SimpleViewer component;
        component.init();
        component.SetIndexFile(QStringLiteral(LUMORA_SOURCE_DIR "/data/rulebooks/KadoIndexFile.xml"));
        component.SetFileKado(internal, 0);
        component.SetReport(2);
        auto report = std::make_shared<ReportArrangeAdapter>(component.GetReport());
        auto data = CreateDataOwner("BGMAX", report, MakeFieldValueSource(internal, 1))->GetDataObject();
        data->SortReport = true;
        // The sort key is the payer, so the order is checked on the names and not on the amounts.
        data->SetSortObject("Avsändare");
        data->ApplyDataObjectToReport();
        QCOMPARE(report->sortFieldCount(), 1);
        QStringList names;
        // Collects the names line by line from the first page, in the order shown; the text of the
        // rest of the line does not matter.
        for (const QString& line : report->report().layout().pageLines(1))
            for (const QString& name : {"Berits Garn", "Kalles Plåt AB", "Olles färg AB"})
                if (line.contains(name)) names << name;
        // Plain QString comparison is enough, as the three names differ in their first letter and
        // no language rules come into play.
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(names, sorted);
        // Eight of the nine payments have a payer name. The count also keeps an empty list, which
        // is trivially sorted, from passing.
        QCOMPARE(names.size(), 8);

        // Filtered as well, and shown as the user sees it.
        data->SetFilterObject("Belopp", {"400", "2500"});
        data->FilterReport = true;
        data->ApplyDataObjectToReport();
        reports::ReportViewer viewer;
        viewer.resize(900, 560);
        viewer.setReportSource(report->sharedReport());
        viewer.Refresh();
        viewer.show();
        // The window must be on screen before its picture is taken.
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QVERIFY(!testing::saveScreenshot(&viewer, "arranged_bgmax_report").isEmpty());
    }

    // The sortable lists of the other file types with a data owner: the owner's filters (the
    // text ones offering the values of the file's own records) and its sort by amount applied to
    // the list of a real file keep the right rows in order.
    void ownersArrangeTheirSortableList_data() {
        QTest::addColumn<QString>("sample");   // under the shared samples, or "tests/..." in ours
        QTest::addColumn<QString>("fileType");
        // The owner is looked up by its own type name, which can differ from the type given to the
        // converter: "AG UT BET" is converted, "AG NYA UT BETSPEC" names the owner.
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QStringList>("picks");  // "name=value1;value2", in the order ticked
        QTest::addColumn<QString>("formula");
        // Listed in ascending order because the test sorts by amount. In the first row 25 and 750
        // fall on the bounds, 15 and 1250 lie outside them, and 42, 250, 350, 355 and 500 remain.
        QTest::addColumn<QStringList>("amounts");
        // Eleven payments of 750, 250, 25, 15, 355, 42, 1250, 500, 350, 25 and 25.
        QTest::newRow("AG payment specification") << "AG/ag_old_betalningsspec_2016_tabs.txt" << "AG UT BET"
            << "AG NYA UT BETSPEC" << QStringList{"Belopp=25;750"}
            << "({Betalningar.Belopp} > CCur(25)) and ({Betalningar.Belopp} < CCur(750))"
            << QStringList{"42,00", "250,00", "350,00", "355,00", "500,00"};
        // Five cancelled collections of 100 to 500.
        QTest::newRow("AG cancellation list") << "AG/ag_new_andringslista_2016.txt" << "AG UT MAK" << "AG NYA UT MAK"
            << QStringList{"Belopp=100;500"} << "({Makuleringar.Belopp} > CCur(100)) and ({Makuleringar.Belopp} < CCur(500))"
            << QStringList{"200,00", "300,00", "400,00"};
        // A payment of 1500 and a monitored credit note of -500.
        QTest::newRow("LB specified monitoring list") << "tests/formats/data/lb_spec_bev_handmade.txt" << "LB SPEC. BEV."
            << "Leverantörsbetalningar Återrapportering - Specificerad Betalningsbevakning" << QStringList{"Belopp=0;2000"}
            << "({Faktura.Belopp} > CCur(0)) and ({Faktura.Belopp} < CCur(2000))" << QStringList{"1 500,00"};
        // 38 payments to bankgiro 9912346, seven of them between 1900 and 2100.
        QTest::newRow("OCR") << "OCR/ocr_multiple_transactions_2006.txt" << "OCR" << "OCR"
            << QStringList{"Mottagarens bgnr=9912346", "Belopp=1900;2100"}
            << "({Transaktioner.TillBgNr} = '9912346') and ({Transaktioner.Belopp} > CCur(1900)) and "
               "({Transaktioner.Belopp} < CCur(2100))"
            << QStringList{"1 907,00", "1 913,00", "1 940,00", "1 981,00", "2 003,95", "2 011,00", "2 017,00"};
        // Thirteen orders to 00XXXXXXXX (two of 5280, three credit notes) beside 2300 and 1400 to
        // other bankgiro numbers.
        QTest::newRow("LB payment orders") << "LB/lb_in_example1_2006.txt" << "LB" << "Leverantörsbetalningar"
            << QStringList{"Mottagarens Bgnr=00XXXXXXXX", "Belopp=0;3000"}
            << "({Betalningar.TillBgNr} = '00XXXXXXXX') and ({Betalningar.Belopp} > CCur(0)) and "
               "({Betalningar.Belopp} < CCur(3000))"
            << QStringList{"30,00", "30,00", "210,00", "210,00", "630,00", "630,00", "980,00", "980,00"};
        // AB GRINDEN is paid 5280, then 1000.
        QTest::newRow("LB payment report") << "LB/lb_out_payment_spec_2006.txt" << "LB TRANS"
            << "Leverantörsbetalningar Återrapportering - Betalningsspecifikation"
            << QStringList{"Mottagare=AB GRINDEN", "Belopp=0;10000"}
            << "({Faktura.TillNamn1} = 'AB GRINDEN') and ({Faktura.Belopp} > CCur(0)) and "
               "({Faktura.Belopp} < CCur(10000))"
            << QStringList{"1 000,00", "5 280,00"};
        // Six salaries from 5123,46 to 10971,07, all with the same text.
        QTest::newRow("KI") << "KI/ki_loner_example_2005.txt" << "KI" << "Kontoinsättningar"
            << QStringList{"Info till mottagare=VALFRI TEXT", "Belopp=7000;8000"}
            << "({Betalningar.Text} = 'VALFRI TEXT') and ({Betalningar.Belopp} > CCur(7000)) and "
               "({Betalningar.Belopp} < CCur(8000))"
            << QStringList{"7 004,92", "7 111,47", "7 449,67"};
        // Account 10181 receives six transactions (one deduction of 525,50), account 9690017 three.
        QTest::newRow("Total-IN") << "TOTALIN/totalin_bas_example.txt" << "TOTALIN" << "TOTALIN"
            << QStringList{"Mottagarens kontonr=10181", "Belopp=0;5000"}
            << "({Insattningspost.Mottagarkontonr} = '10181') and ({Insattningspost.Transaktion_Belopp} > CCur(0)) "
               "and ({Insattningspost.Transaktion_Belopp} < CCur(5000))"
            << QStringList{"1 483,65", "2 109,00", "3 025,50", "4 297,35"};
    }

    void ownersArrangeTheirSortableList() {
        QFETCH(QString, sample);
        QFETCH(QString, fileType);
        QFETCH(QString, owner);
        QFETCH(QStringList, picks);
        QFETCH(QString, formula);
        QFETCH(QStringList, amounts);
        // Samples kept in the source tree are always there, so their rows run even when the shared
        // folder is absent.
        const bool ours = sample.startsWith("tests/");
        const QString samples = overview_test::samplesFolder();
        if (!ours && samples.isEmpty()) QSKIP("the real samples folder ../shared/samples is absent");
        const QString path = (ours ? QStringLiteral(LUMORA_SOURCE_DIR) : samples) + '/' + sample;
        // Named after the sample, so that the rows do not overwrite each other's files:
        // "ag_new_andringslista_2016.txt" becomes "ag_new_andringslista_2016.xml".
        const QString internal = m_dir.filePath(QFileInfo(path).completeBaseName() + ".xml");
        const QString failure = overview_test::convertWithEngine(path, {fileType}, internal);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        simpleviewer::SimpleViewer component;
        component.init();
        component.SetIndexFile(QStringLiteral(LUMORA_SOURCE_DIR "/data/rulebooks/KadoIndexFile.xml"));
        component.SetFileKado(internal, 0);
        // The list stands at different places for different file types, so it is found by name; -1
        // means that the file offers none.
        int sortable = -1;
        for (int i = 0; i < component.GetReportCount(); ++i)
            if (component.GetReportName(i) == "Sorterbar rapport") sortable = i;
        QVERIFY(sortable >= 0);
        component.SetReport(sortable);
        auto report = std::make_shared<ReportArrangeAdapter>(component.GetReport());

        auto data = CreateDataOwner(owner, report, MakeFieldValueSource(internal, 1))->GetDataObject();
        for (const QString& pick : picks) {
            const qsizetype eq = pick.indexOf('=');
            data->SetFilterObject(pick.left(eq), pick.mid(eq + 1).split(';'));
        }
        data->FilterReport = true;
        // The sort stays switched on here, unlike in filtersLeaveTheRightPayments, so the kept
        // amounts must come in rising order.
        data->SortReport = true;
        data->SetSortObject("Belopp");
        data->ApplyDataObjectToReport();
        QCOMPARE(report->recordSelectionFormula(), formula);

        QStringList kept;
        int counted = -1;
        reports::PageLayout& layout = report->report().layout();
        // The optional minus sign lets credit notes match too. Without it a line ending in
        // "-500,00" would be passed over, and a credit note kept by mistake would be missing from
        // the list.
        static const QRegularExpression detail(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d .*?\\s(-?(?:\\d{1,3}\\s)*\\d{1,3},\\d\\d)$"));
        // The counted noun varies between the lists, so any single word is accepted, but the total
        // must follow on the same line.
        static const QRegularExpression footer(QStringLiteral("^Antal \\S+:\\s+(\\d+)\\s+Totalt belopp:"));
        for (int p = 1; p <= layout.pageCount(); ++p) {
            for (const QString& line : layout.pageLines(p)) {
                if (const auto m = detail.match(line); m.hasMatch()) kept << m.captured(1).replace(QChar(0xA0), ' ');
                if (const auto m = footer.match(line); m.hasMatch()) counted = m.captured(1).toInt();
            }
        }
        // Compares order as well as content, which covers the filter and the sort in one check.
        QCOMPARE(kept, amounts);
        QCOMPARE(counted, int(amounts.size()));

        reports::ReportViewer viewer;
        viewer.resize(900, 560);
        viewer.setReportSource(report->sharedReport());
        viewer.Refresh();
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        // Each run of characters that are not word characters becomes one underscore, which makes
        // the type usable in a file name: "LB SPEC. BEV." gives "LB_SPEC_BEV_". The copy is needed
        // because replace changes the string in place.
        const QString shot = QStringLiteral("arranged_sortable_") + QString(fileType).replace(QRegularExpression("\\W+"), "_");
        QVERIFY(!testing::saveScreenshot(&viewer, shot).isEmpty());
    }

private:
    // Built with the test object and destroyed with it, so it spans all the slots; a local in one
    // slot would end too early for the others.
    com::ScopedCoInit m_coInit;
    // Removed with its contents when the test object goes, so converted files never carry over to
    // the next run.
    QTemporaryDir m_dir;
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// code has to be included after it.
QTEST_MAIN(ArrangeRealReportTest)
#include "arrange_real_report_test.moc"
