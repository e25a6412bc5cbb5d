// The report runtime and the report viewer over a database shaped like a BgMax export, with the
// delivered BgMax report definitions: totals read from the laid-out pages, the selection
// formula on real data, sorting, grouping, sub-reports, the viewer's paging, zoom, search,
// clicks and group tree, print-out, and export to PDF (read back with Qt PDF), CSV, HTML, text.

#include <QApplication>
#include <QFile>
#include <QPdfDocument>
#include <QPrinter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "report_fixture.h"
#include "viewer/platform/reports/report.h"
#include "viewer/platform/reports/report_error.h"
#include "viewer/platform/reports/report_viewer.h"
#include "viewer/testing/screenshot.h"

using namespace lumora::reports;
using namespace lumora::reports::testing;

namespace {

// "1 234,56" or "-12,00" as read from a page, as a number of öre.
qint64 oreOf(QString shown)
{
    // For "1 234,56" the space goes and the comma becomes a point, giving 1234.56 and then 123456.
    // Rounding is needed because such decimals times 100 may land just beside the whole number.
    shown.remove(QLatin1Char(' '));
    shown.replace(QLatin1Char(','), QLatin1Char('.'));
    return qRound64(shown.toDouble() * 100.0);
}

// Every line of every page.
QStringList allLines(PageLayout& layout)
{
    QStringList lines;
    // Pages count from 1, up to and including pageCount.
    for (int p = 1; p <= layout.pageCount(); ++p)
        lines += layout.pageLines(p);
    return lines;
}

// The first page whose lines hold the text, or 0.
int pageHolding(PageLayout& layout, const QString& text)
{
    // The lines are joined with line breaks, so a text without one cannot match across two lines.
    for (int p = 1; p <= layout.pageCount(); ++p)
        if (layout.pageLines(p).join(QLatin1Char('\n')).contains(text))
            return p;
    return 0;
}

}  // namespace

// Each test makes its own database in a temporary directory that goes away with the test object.
// Expected figures come mostly from SQL on that database or from the fixture's arithmetic, and are
// compared with what the report laid out, showed or exported.
class ReportTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // Gives each database a new file name. The fixture creates its tables unconditionally, so a
    // second run on the same file would fail.
    int m_count = 0;

    // Kept out of the private slots, since Qt Test would otherwise treat such a function as part
    // of the run.
    QString database(const FixtureOptions& options)
    {
        const QString path = m_dir.filePath(QStringLiteral("data%1.db").arg(++m_count));
        makeBgMaxDatabase(path, options);
        return path;
    }

private slots:
    // Qt Test runs this after each test function. The printer setup is shared by all reports, and
    // the one set in the print test refers to a local variable of that test, so it must not
    // outlive it.
    void cleanup() { Report::setPrinterSetup(nullptr); }

    // The deposit sums under each group are those of the file, read off the pages.
    void groupFootersShowTheDepositSums()
    {
        // Five deposits of nine payments, 45 in all; both numbers are looked for in the footers
        // below.
        const QString db = database({5, 9});
        auto report = Report::open(bgmaxReport(QStringLiteral("bgmaxreport")), db);
        const QStringList lines = allLines(report->layout());
        // Row order is the order the fixture wrote the deposits in, so the list can be compared
        // with the group footers index by index.
        const QStringList fileSums = queryColumn(db, QStringLiteral("SELECT Insattningsbelopp FROM Insattningssummering ORDER BY rowid"));
        // The cells of a line are separated by a varying number of spaces, so the patterns accept
        // any run of them.
        const QRegularExpression header(QStringLiteral("^Insättning nr\\s+(\\d+)\\s+Bankgiro\\s+0009912346"));
        const QRegularExpression footer(QStringLiteral("^Antal betalningar:\\s+(\\d+)\\s+Summa insättning:\\s+(.+)$"));
        QStringList serials;
        QList<qint64> sums;
        for (const QString& line : lines) {
            if (const auto m = header.match(line); m.hasMatch())
                serials << m.captured(1);
            if (const auto m = footer.match(line); m.hasMatch()) {
                QCOMPARE(m.captured(1), QStringLiteral("9"));
                sums << oreOf(m.captured(2));
            }
        }
        // The exact list also shows that each group header is printed once and in order; one
        // repeated on a later page would add an entry.
        QCOMPARE(serials, (QStringList{"00001", "00002", "00003", "00004", "00005"}));
        QCOMPARE(sums.size(), fileSums.size());
        qint64 total = 0;
        for (int i = 0; i < sums.size(); ++i) {
            // Both sides are turned into whole öre, so neither the decimal comma nor binary
            // fractions can upset the comparison.
            QCOMPARE(sums[i], qRound64(fileSums[i].toDouble() * 100.0));
            total += sums[i];
        }
        // The file's totals, and the list of deposits of the sub-report.
        const QRegularExpression grand(QStringLiteral("^Antal betalningar:\\s+45\\s+Totalt belopp:\\s+(.+)$"));
        // The count of 45 and the words Totalt belopp set this line apart from the group footers,
        // which start in the same way but say Summa insättning.
        const auto grandLine = lines.filter(grand);
        QCOMPARE(grandLine.size(), 1);
        // The group sums were just matched with the file, so their total is a sound check on the
        // grand total.
        QCOMPARE(oreOf(grand.match(grandLine.first()).captured(1)), total);
        // This line comes from the sub-report, which counts the five deposits and not the
        // payments.
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Insättningar:\\s+5\\s+Summa enligt filen:"))).size(), 1);
        QVERIFY(lines.filter(QStringLiteral("Layout:")).first().contains(QStringLiteral("BGMAX")));
        const int pages = report->layout().pageCount();
        // The page number is the last line of a page, so the last line of the last page must show
        // the page count twice.
        QVERIFY2(lines.last().contains(QStringLiteral("Sida %1 av %1").arg(pages)), qPrintable(lines.join('\n')));
    }

    // Payments that find no deposit, by key or by count, are never dropped: they form a group
    // of their own.
    void paymentsWithoutTheirDepositStayInTheReport()
    {
        // The second deposit's summary has key 999, so its five payments match no deposit.
        auto byKey = Report::open(bgmaxReport(QStringLiteral("bgmaxreport")), database({2, 5, -1, {}, false, true}));
        QStringList lines = allLines(byKey->layout());
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Antal betalningar:\\s+10\\s+Totalt"))).size(), 1);
        // One footer belongs to the deposit that was found and one to the five payments without a
        // deposit; together they make the ten above.
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Antal betalningar:\\s+5\\s+Summa"))).size(), 2);
        // The group without a deposit has only the header's fixed words, with no serial number,
        // bankgiro or date between them.
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Insättning nr\\s+Bankgiro\\s+Datum\\s+Valuta$"))).size(), 1);

        // Here the link has no key: each deposit takes as many of the following payments as its
        // AntalBetalningar says. Grouping on the deposit's row keeps the payments left over in a
        // group of their own.
        const QByteArray byCount =
            "<report table='Insattningspost'><link table='Insattningssummering' count='AntalBetalningar'/>"
            "<group field='Insattningssummering.@row'><footer><line><text>Grupp</text><count/>"
            "<sum ref='Insattningspost.Betalningsbelopp'/></line></footer></group></report>";
        // The report is put together from a parsed definition and a database instead of
        // Report::open, so the small definition can stand beside what is expected of it.
        Report report(parseReportDefinition(byCount, QStringLiteral("x")),
                      std::make_shared<ReportDatabase>(database({2, 5, -1, {}, true})));
        lines = allLines(report.layout());
        // The ten payments split as 5, 3 and 2: the first deposit claims five, the last claims
        // three of its five, and two remain.
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Grupp\\s+\\d+"))).size(), 3);
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Grupp\\s+5\\s"))).size(), 1);
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Grupp\\s+3\\s"))).size(), 1);
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Grupp\\s+2\\s"))).size(), 1);
    }

    // The formula filters on the data in C++: quotes and SQL words are values.
    void selectionFormulaFiltersRows()
    {
        const QString hostile = QStringLiteral("x'; DROP TABLE Insattningspost; --");
        // Payment 17 of the 60 gets the awkward name, and its serial number is 9000017.
        const QString db = database({6, 10, 17, hostile});
        auto report = Report::open(bgmaxReport(QStringLiteral("sorterbar")), db);
        // The same name as in the database, with its quote doubled as the formula syntax asks.
        report->setRecordSelectionFormula(QStringLiteral("{Insattningspost.BetalarensNamn} = 'x''; DROP TABLE Insattningspost; --'"));
        QStringList lines = allLines(report->layout());
        QCOMPARE(lines.filter(QStringLiteral("9000017")).size(), 1);
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Antal betalningar:\\s+1\\s"))).size(), 1);
        // The table still holds all 60 payments after the formula was used, so nothing in it was
        // run as SQL.
        QCOMPARE(queryColumn(db, QStringLiteral("SELECT count(*) FROM Insattningspost")), QStringList{"60"});

        // Amounts and dates with exclusive bounds, counted independently by SQL.
        report->setRecordSelectionFormula(QStringLiteral(
            "({Insattningspost.Betalningsbelopp} > CCur(1000)) and ({Insattningspost.Betalningsbelopp} < CCur(3000)) and "
            "({Insattningssummering.Betalningsdatum} > DateTime(2024,03,01,0,0,0))"));
        // The SQL states the date condition as rowid > 10: the first ten payments belong to the
        // deposit of 2024-03-01, which an exclusive bound leaves out.
        const QString expected = queryColumn(db, QStringLiteral(
            "SELECT count(*) FROM Insattningspost WHERE Betalningsbelopp > 1000 AND Betalningsbelopp < 3000 AND rowid > 10"))[0];
        lines = allLines(report->layout());
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Antal betalningar:\\s+%1\\s").arg(expected))).size(), 1);

        // A faulty formula keeps the one before.
        const QString before = report->recordSelectionFormula();
        // The text is never closed, so the setter throws; the formula in force must be the same
        // afterwards.
        QVERIFY_THROWS_EXCEPTION(ReportError, report->setRecordSelectionFormula(QStringLiteral("{Insattningspost.Referens} = 'a")));
        QCOMPARE(report->recordSelectionFormula(), before);
        // An empty formula lifts the filter, and all 60 payments return.
        report->setRecordSelectionFormula(QString());
        QCOMPARE(allLines(report->layout()).filter(QRegularExpression(QStringLiteral("^Antal betalningar:\\s+60\\s"))).size(), 1);
        // A field of a table the report does not read is named.
        report->setRecordSelectionFormula(QStringLiteral("{Startpost.Layoutnamn} = 'BGMAX'"));
        // The formula itself is well formed and the setter takes it. Whether the table is part of
        // the report is found out only when the report is laid out.
        QVERIFY_THROWS_EXCEPTION(ReportError, report->layout());
    }

    void sortFieldsGroupsAndSubreports()
    {
        const QString db = database({4, 6});
        auto report = Report::open(bgmaxReport(QStringLiteral("sorterbar")), db);
        const DatabaseTables tables = report->tables();
        QCOMPARE(tables.count(), 2);
        // Tables are numbered from 1, so item 3 of two tables is out of range and throws.
        QCOMPARE(tables.item(1).name(), QStringLiteral("Insattningspost"));
        QCOMPARE(tables.item(2).name(), QStringLiteral("Insattningssummering"));
        QVERIFY_THROWS_EXCEPTION(ReportError, tables.item(3));
        // An unknown column gives an empty optional, unlike an unknown table number, which throws.
        QVERIFY(!tables.item(1).field(QStringLiteral("Finns")).has_value());
        const FieldDefinition amount = *tables.item(1).field(QStringLiteral("Betalningsbelopp"));
        const FieldDefinition payer = *tables.item(1).field(QStringLiteral("BetalarensNamn"));

        // Largest amount first.
        QCOMPARE(report->sortFields().count(), 0);
        // Direction 1 sorts downwards, as the first payment on the page shows below.
        report->sortFields().add(amount, 1);
        QCOMPARE(report->sortFields().count(), 1);
        // The amount column is numeric in SQLite, so this order is by size and not by text.
        const QString largest = queryColumn(db, QStringLiteral("SELECT BGClopnummer FROM Insattningspost ORDER BY Betalningsbelopp DESC LIMIT 1"))[0];
        const QStringList page1 = report->layout().pageLines(1);
        QVERIFY2(page1[3].startsWith(QStringLiteral("2024-03-")) && page1[3].contains(largest), qPrintable(page1[3]));
        // Sort fields also count from 1. Once the only one is removed, number 1 no longer exists
        // and a second removal throws.
        report->sortFields().remove(1);
        QCOMPARE(report->sortFields().count(), 0);
        QVERIFY_THROWS_EXCEPTION(ReportError, report->sortFields().remove(1));

        // A group per payer, with count and sums under it.
        report->addGroup(0, payer, 14, 0);
        const auto tree = report->layout().groupTree();
        // 24 payments share seven payer names, so there are seven groups, ordered by name.
        QCOMPARE(int(tree.size()), 7);
        QCOMPARE(tree[0].label, QStringLiteral("BetalarensNamn: Betalare 0"));
        // Payments 3, 10 and 17 are those of Betalare 3, the fourth name.
        const QString payer3 = queryColumn(db, QStringLiteral("SELECT sum(Betalningsbelopp) FROM Insattningspost WHERE BetalarensNamn = 'Betalare 3'"))[0];
        // A group tree entry holds the index of the band where its group starts, so the search for
        // the footer begins just after it.
        const int band = tree[3].band;
        PageLayout& l = report->layout();
        // The footer of the fourth group follows its rows; its last cell is the sum.
        int footer = band + 1;
        // The bounds check comes first, so the loop cannot read past the last band if no footer
        // follows.
        while (footer < int(l.bands().size()) && l.bands()[footer].scope == Band::Scope::Detail)
            ++footer;
        const auto& cells = l.cellsOf(l.bands()[footer]);
        QCOMPARE(oreOf(l.cellText(l.bands()[footer], cells.back(), 1)), qRound64(payer3.toDouble() * 100.0));

        // Sub-reports are opened by name and change the report that holds them.
        auto main = Report::open(bgmaxReport(QStringLiteral("bgmaxreport")), db);
        // The sub-report is returned by reference and belongs to the main report, so it must not
        // be used after that report is gone.
        Report& deposits = main->openSubreport(QStringLiteral("Insättningar"));
        const quint64 revision = main->revision();
        deposits.setRecordSelectionFormula(QStringLiteral("{Insattningssummering.Insattningslopnummer} = '00003'"));
        // A change in a sub-report has to change the main report's revision, or the pages already
        // laid out would pass for current.
        QVERIFY(main->revision() != revision);
        // The sub-report's own formula narrows its list from four deposits to one.
        QCOMPARE(allLines(main->layout()).filter(QRegularExpression(QStringLiteral("^Insättningar:\\s+1\\s"))).size(), 1);
        QVERIFY_THROWS_EXCEPTION(ReportError, main->openSubreport(QStringLiteral("Finns inte")));
        // The two operations known only by their place change nothing that is shown.
        main->setPrintPreparation(0);
        main->setArrangeFlag(false);
        QCOMPARE(main->layout().pageCount(), 1);
    }

    // Paging, zoom, search, clicks and the group tree on 2,000 payments.
    void viewerPagesZoomsSearchesAndClicks()
    {
        // 40 deposits of 50 payments. Payment 1234 has the unique payer and serial number 9001234,
        // and lies in the 25th deposit.
        auto report = Report::open(bgmaxReport(QStringLiteral("bgmaxreport")), database({40, 50, 1234}));
        ReportViewer viewer;
        viewer.resize(900, 1000);
        viewer.show();
        viewer.setReportSource(report);
        QCOMPARE(viewer.GetCurrentPageNumber(), 1);
        int last = 0;
        bool known = false;
        // The pages are laid out bit by bit from the event loop, which this macro keeps running
        // until the last page is known. The inner parentheses keep the comma expression together
        // as one macro argument: the call fills both variables, then known is tested.
        QTRY_VERIFY((viewer.GetLastPageNumber(last, known), known));
        QCOMPARE(last, report->layout().pageCount());
        QVERIFY(last > 40);

        // No page opens with a group's totals: the last payment goes along.
        for (int p = 2; p <= last; ++p)
            QVERIFY2(!report->layout().pageLines(p)[3].startsWith(QStringLiteral("Antal betalningar:")), qPrintable(QString::number(p)));

        viewer.ShowNextPage();
        QCOMPARE(viewer.GetCurrentPageNumber(), 2);
        viewer.ShowLastPage();
        QCOMPARE(viewer.GetCurrentPageNumber(), last);
        // Going forward from the last page stays there and does not run past the end.
        viewer.ShowNextPage();
        QCOMPARE(viewer.GetCurrentPageNumber(), last);
        viewer.ShowPreviousPage();
        QCOMPARE(viewer.GetCurrentPageNumber(), last - 1);
        viewer.ShowFirstPage();
        // Going back from the first page likewise stays on page 1.
        viewer.ShowPreviousPage();
        QCOMPARE(viewer.GetCurrentPageNumber(), 1);

        // The scale is in pixels per point, so page size times scale can be compared with this
        // size in pixels.
        const QSize area = viewer.pageArea()->size();
        const QSizeF page = report->layout().pageSize();
        viewer.Zoom(1);
        // The page must fill the width but for less than 40 pixels.
        QVERIFY(page.width() * viewer.scale() <= area.width() && page.width() * viewer.scale() > area.width() - 40);
        viewer.Zoom(2);
        // The whole page has to fit in both directions, whichever of them is the tighter.
        QVERIFY(page.height() * viewer.scale() <= area.height() && page.width() * viewer.scale() <= area.width());
        viewer.Zoom(200);
        // A point is 1/72 inch, so at 96 dots per inch 200 percent gives 2 * 96 / 72, about 2.67
        // pixels per point.
        QCOMPARE(viewer.scale(), 2.0 * viewer.logicalDpiX() / 72.0);
        viewer.Zoom(1);

        // Search: the payer's page, then round again to the same single match.
        const QString payer = QStringLiteral("Zäta Unik Handelsbolag");
        // The page is found from the laid-out lines and not through the viewer, so it can serve to
        // check the viewer's search.
        const int expected = pageHolding(report->layout(), payer);
        // Were the payer on page 1, the search could succeed without turning a page.
        QVERIFY(expected > 1);
        // Lower case on purpose: the search must find the name whatever its case.
        QVERIFY(viewer.SearchForText(QStringLiteral("zäta unik")));
        QCOMPARE(viewer.GetCurrentPageNumber(), expected);
        viewer.ShowFirstPage();
        // The search goes on after the last match, and there is only one, so it has to pass the
        // end of the report and start again from the top.
        QVERIFY(viewer.SearchForText(QStringLiteral("zäta unik")));
        QCOMPARE(viewer.GetCurrentPageNumber(), expected);
        QVERIFY(!viewer.SearchForText(QStringLiteral("Finns ingenstans")));

        // A click on a payment's serial number names the field and gives its value.
        QSignalSpy clicks(&viewer, &ReportViewer::OnClicked);
        // The empty position makes the search start at the beginning of the report.
        const auto cell = report->layout().find(QStringLiteral("9001234"), {});
        QVERIFY(cell.has_value());
        // The click lands on the page being shown, so the payment's page must be opened first.
        viewer.showPage(report->layout().pageOfBand(cell->band));
        const QRectF rect = report->layout().cellRect(*cell);
        // The cell's rectangle is in points on the page; pageToView turns its centre into pixels
        // of the page area for the current zoom.
        QTest::mouseClick(viewer.pageArea(), Qt::LeftButton, {}, viewer.pageToView(rect.center()));
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks[0][0].toString(), QStringLiteral("Field: Insattningspost.BGClopnummer"));
        QCOMPARE(clicks[0][1].toString(), QStringLiteral("9001234"));

        // The group tree lists the deposits and leads to their pages.
        viewer.setDisplayGroupTree(true);
        QCOMPARE(viewer.groupTree()->topLevelItemCount(), 40);
        // Top-level entries follow the deposits and count from 0, so entry 30 is serial number
        // 00031.
        QTreeWidgetItem* item = viewer.groupTree()->topLevelItem(30);
        QVERIFY(item->text(0).startsWith(QStringLiteral("Insättning nr 00031 Bankgiro 0009912346")));
        // The tree's signal is sent directly instead of clicking with the mouse, so the test does
        // not depend on where the entry is drawn or scrolled to.
        emit viewer.groupTree()->itemClicked(item, 0);
        QVERIFY(report->layout().pageLines(viewer.GetCurrentPageNumber()).filter(QStringLiteral("Insättning nr 00031")).size() == 1);
        viewer.setDisplayGroupTree(false);

        // Changing the report's data and refreshing lays it out anew.
        report->setRecordSelectionFormula(QStringLiteral("{Insattningssummering.Insattningslopnummer} = '00002'"));
        viewer.Refresh();
        QTRY_VERIFY((viewer.GetLastPageNumber(last, known), known));
        // The viewer stood on the page of deposit 31, far beyond the end of the shortened report,
        // so its page number must have been brought back within range.
        QVERIFY(viewer.GetCurrentPageNumber() <= last);
        QCOMPARE(report->layout().pageLines(1).filter(QStringLiteral("Insättning nr")).size(), 1);
        // One deposit of 50 payments is left of the 40, so only a few pages may remain.
        QVERIFY(last < 4);
    }

    void screenshotOfAPage()
    {
        // Payment 4 lies in the first of three deposits and has the unique payer.
        auto report = Report::open(bgmaxReport(QStringLiteral("bgmaxreport")), database({3, 6, 4}));
        ReportViewer viewer;
        viewer.resize(900, 1100);
        viewer.show();
        viewer.setReportSource(report);
        viewer.setDisplayGroupTree(true);
        viewer.Zoom(1);
        // Besides finding the page, the search leaves its match highlighted, so the picture shows
        // that as well.
        QVERIFY(viewer.SearchForText(QStringLiteral("Zäta")));
        // The window must be on screen before it is captured.
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QVERIFY(!lumora::testing::saveScreenshot(&viewer, QStringLiteral("report_bgmax_page1")).isEmpty());
    }

    void pdfExportHasEveryPage()
    {
        auto report = Report::open(bgmaxReport(QStringLiteral("bgmaxreport")), database({12, 20}));
        const QString path = m_dir.filePath(QStringLiteral("rapport.pdf"));
        report->exportTo(ExportFormat::Pdf, path);
        QPdfDocument pdf;
        // The file is read back with Qt PDF, so the test looks at the finished document and not at
        // the report's own pages.
        QCOMPARE(pdf.load(path), QPdfDocument::Error::None);
        const int pages = report->layout().pageCount();
        QVERIFY(pages > 3);
        QCOMPARE(pdf.pageCount(), pages);
        // Qt PDF counts pages from 0, the report from 1, so index 0 is Sida 1.
        const QString text = pdf.getAllText(0).text();
        QVERIFY2(text.contains(QStringLiteral("Bankgiro Inbetalningar - betalningar per insättning")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Insättning nr")), qPrintable(text));
        // 9000000 is the serial number of the very first payment.
        QVERIFY(text.contains(QStringLiteral("9000000")));
        QVERIFY(text.contains(QStringLiteral("Sida 1 av %1").arg(pages)));
        // The deposit list of the sub-report closes the report, so its total stands on the last
        // page.
        QVERIFY(pdf.getAllText(pages - 1).text().contains(QStringLiteral("Summa enligt filen")));
    }

    void printOutWithoutPromptPrintsTheRange()
    {
        auto report = Report::open(bgmaxReport(QStringLiteral("bgmaxreport")), database({12, 20}));
        const QString path = m_dir.filePath(QStringLiteral("utskrift.pdf"));
        // Sends the print job to a PDF file instead of a printer, so that its pages can be counted
        // and read.
        Report::setPrinterSetup([&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return true;
        });
        // Without a dialog, two copies of pages 2 to 3, not collated.
        report->printOut(false, 2, false, 2, 3);
        const auto job = Report::lastPrintJob();
        QVERIFY(job.has_value());
        QCOMPARE(job->copies, 2);
        QCOMPARE(job->collated, false);
        QCOMPARE(job->firstPage, 2);
        QCOMPARE(job->lastPage, 3);
        QPdfDocument pdf;
        QCOMPARE(pdf.load(path), QPdfDocument::Error::None);
        // Two pages in two copies make four printed pages.
        QCOMPARE(pdf.pageCount(), 4);
        const int pages = report->layout().pageCount();
        // Uncollated copies come page by page, as 2, 2, 3, 3. The printed total is still that of
        // the whole report and not of the chosen range.
        QVERIFY(pdf.getAllText(0).text().contains(QStringLiteral("Sida 2 av %1").arg(pages)));
        QVERIFY(pdf.getAllText(1).text().contains(QStringLiteral("Sida 2 av %1").arg(pages)));
        QVERIFY(pdf.getAllText(3).text().contains(QStringLiteral("Sida 3 av %1").arg(pages)));
        // The last page 0 means the report's last; pages beyond it are cut to it.
        report->printOut(false, 1, true, 1, 0);
        QCOMPARE(Report::lastPrintJob()->lastPage, pages);
        // Starts on the last page but one and asks for five pages too many, so the end of the
        // range is cut while its start stays valid.
        report->printOut(false, 1, true, pages - 1, pages + 5);
        QCOMPARE(Report::lastPrintJob()->lastPage, pages);
    }

    void exportsCsvHtmlAndText()
    {
        // Payment 4 of the six gets a name with an equals sign first, quotes, a semicolon and
        // markup, so that one value tries the rules of both CSV and HTML.
        const QString db = database({2, 3, 4, QStringLiteral("=HYPERLINK(\"x\"); <b>&</b>")});
        auto report = Report::open(bgmaxReport(QStringLiteral("bgmaxreport")), db);
        const QString csv = m_dir.filePath(QStringLiteral("r.csv"));
        const QString html = m_dir.filePath(QStringLiteral("r.html"));
        const QString text = m_dir.filePath(QStringLiteral("r.txt"));
        report->exportTo(ExportFormat::Csv, csv);
        report->exportTo(ExportFormat::Html, html);
        report->exportTo(ExportFormat::Text, text);
        auto read = [](const QString& p) {
            QFile f(p);
            f.open(QIODevice::ReadOnly);
            return QString::fromUtf8(f.readAll());
        };
        const QStringList rows = read(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // One heading row and six payments; group headers, totals and page numbers are left out of
        // the CSV.
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rows[0], QStringLiteral("BGC löpnummer;Betalare;Referens;Från bankgiro;Belopp"));
        // The file is opened again for its raw bytes, because decoding it as UTF-8 drops the byte
        // order mark; that is why the heading row above matches without one.
        QFile bytes(csv);
        QVERIFY(bytes.open(QIODevice::ReadOnly));
        QVERIFY(bytes.read(3) == "\xEF\xBB\xBF");  // so spreadsheets read the letters as UTF-8
        // Row 5 is payment 4, since row 0 is the heading. The apostrophe makes a spreadsheet take
        // the value as text and not as a formula. The semicolon and quotes in the name call for
        // quotes around the field, with those inside doubled.
        QVERIFY2(rows[5].startsWith(QStringLiteral("9000004;\"'=HYPERLINK(\"\"x\"\"); <b>&</b>\";REF4;0005551234;")), qPrintable(rows[5]));
        const QString page = read(html);
        // Quotes, angle brackets and ampersands are escaped, so the name appears as written and
        // does not turn into bold text.
        QVERIFY(page.contains(QStringLiteral("=HYPERLINK(&quot;x&quot;); &lt;b&gt;&amp;&lt;/b&gt;")));
        QVERIFY(!page.contains(QStringLiteral("<b>&</b>")));
        QVERIFY(page.contains(QStringLiteral("Summa insättning:")));
        const QString plain = read(text);
        QVERIFY(plain.contains(QStringLiteral("Sida 1 av 1")));
        QVERIFY(plain.contains(QRegularExpression(QStringLiteral("Antal betalningar:\\s+6\\s+Totalt belopp:"))));
    }

    void definitionFaultsAreNamed_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("message");
        // The line break puts the fault on the second line, which shows that XML errors carry the
        // line where reading stopped.
        QTest::newRow("not XML") << QStringLiteral("<report table='T'>\n<details>") << QStringLiteral("(rad 2)");
        QTest::newRow("other root") << QStringLiteral("<rapport/>") << QStringLiteral("rotelementet ska vara <report>");
        QTest::newRow("no table") << QStringLiteral("<report name='x'/>") << QStringLiteral("attributet table saknas");
        QTest::newRow("unknown element") << QStringLiteral("<report table='T'>\n<fooder/></report>")
                                         << QStringLiteral("(rad 2): okänt element <fooder>");
        // A field reference needs its table as well as its column, since a report can read from
        // several tables.
        QTest::newRow("field without table") << QStringLiteral("<report table='T'><details><line><field ref='Belopp'/></line></details></report>")
                                             << QStringLiteral("'Belopp' ska skrivas Tabell.Kolumn");
        QTest::newRow("bad width") << QStringLiteral("<report table='T'><details><line><text width='bred'/></line></details></report>")
                                   << QStringLiteral("attributet width ska vara ett tal");
        QTest::newRow("bad format") << QStringLiteral("<report table='T'><details><line><field ref='T.A' format='pengar'/></line></details></report>")
                                    << QStringLiteral("okänt format 'pengar'");
        // The XML is well formed; what fails is the reference to a sub-report that the definition
        // does not contain.
        QTest::newRow("missing sub-report") << QStringLiteral("<report table='T'><reportFooter><subreport name='S'/></reportFooter></report>")
                                            << QStringLiteral("underrapporten 'S' finns inte");
        QTest::newRow("bad direction") << QStringLiteral("<report table='T'><sort field='T.A' direction='upp'/></report>")
                                       << QStringLiteral("direction ska vara ascending eller descending");
    }

    void definitionFaultsAreNamed()
    {
        QFETCH(QString, xml);
        QFETCH(QString, message);
        try {
            // The second argument is only a name for the messages, and each of them has to begin
            // with it.
            parseReportDefinition(xml.toUtf8(), QStringLiteral("prov.xml"));
            QFAIL("no error");
        } catch (const ReportError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Rapportfilen prov.xml är felaktig (rad ")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    void missingDataIsNamed()
    {
        // A missing database file is refused on opening and not first when pages are asked for.
        QVERIFY_THROWS_EXCEPTION(ReportError, Report::open(bgmaxReport(QStringLiteral("bgmaxreport")), m_dir.filePath(QStringLiteral("saknas.db"))));
        // A report on a table the database lacks fails when laid out, and the viewer says so.
        auto report = std::make_shared<Report>(parseReportDefinition("<report table='Saknas'/>", QStringLiteral("x")),
                                               std::make_shared<ReportDatabase>(database({1, 1})));
        // The viewer takes the report without throwing: the layout error ends up in errorText,
        // readable as soon as the report is set.
        ReportViewer viewer;
        viewer.setReportSource(report);
        QCOMPARE(viewer.errorText(), QStringLiteral("Tabellen Saknas finns inte i rapportens data."));
        // With no pages to look through, a search answers false instead of throwing.
        QVERIFY(!viewer.SearchForText(QStringLiteral("x")));
    }
};

// The viewer is a widget and printing needs fonts, so this test runs with a full application.
QTEST_MAIN(ReportTest)
#include "report_test.moc"
