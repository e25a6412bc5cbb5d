// The simple viewer component on real BgMax files through the engine's components: the
// deposit sums of the report against the file's own closing records, paging, search and clicks
// on a generated file of 2,000 payments, PDF export read back, and its temporary databases.

#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "engine/com/kado_reader.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "viewer/platform/reports/report.h"
#include "viewer/platform/reports/report_viewer.h"
#include "viewer/platform/simpleviewer/simple_viewer.h"
#include "viewer/testing/screenshot.h"
#include "viewer/testing/samples_folder.h"

using lumora::reports::ExportFormat;
using lumora::reports::PageLayout;
using lumora::reports::ReportViewer;
using lumora::simpleviewer::SimpleViewer;
using lumora::simpleviewer::ViewFileError;

namespace {

// Runs payment files through conversion, report building and viewing, and checks what comes out. A
// bank file, either a sample or one written by generateBgMax, is turned into an internal file by
// convert. The fixture's open then hands that file to a SimpleViewer, whose selected report is
// read back as text lines from its page layout. Expected values come from the bank file's own
// columns or from the generator's formulas, so the generator and the literals in the tests must
// change together. Engine calls need the COM initialisation that the fixture holds for its
// lifetime.
const QString kSource = QStringLiteral(LUMORA_SOURCE_DIR);
const QString kSamples = lumora::testing::samplesFolder() + QStringLiteral("/BGMAX");
// Built from kSource, which has to stay defined above it: objects at namespace scope in one file
// are initialised in order of definition.
const QString kIndex = kSource + QStringLiteral("/data/rulebooks/KadoIndexFile.xml");
const QString kRuleBook = kSource + QStringLiteral("/data/rulebooks/bgmax.xml");

// The length is passed explicitly, in UTF-16 units. Callers use the result as a temporary whose
// get() pointer is valid until the end of the full expression, which covers the engine call it is
// passed to.
com::Bstr bstr(const QString& s)
{
    return com::Bstr(std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size())));
}

// Converts a bank file with the BgMax rule book into an internal file through the engine.
bool convert(const QString& bankFile, const QString& internalFile)
{
    com::ComPtr<IKadoReader> reader;
    if (FAILED(CoCreateInstance(CLSID_KadoReader, nullptr, CLSCTX_INPROC_SERVER, IID_IKadoReader,
                                reinterpret_cast<void**>(reader.put()))))
        return false;
    reader->put_IndexFile(bstr(kIndex).get());
    return SUCCEEDED(reader->DoIt(bstr(bankFile).get(), bstr(internalFile).get(), bstr(kRuleBook).get(), 1));
}

// A BgMax line: fields placed at their 1-based positions, blanks elsewhere, 80 characters.
QByteArray record(std::initializer_list<std::pair<int, QByteArray>> fields)
{
    QByteArray line(80, ' ');
    // Overwrites as many columns as the text is long, so the line keeps its 80 characters while
    // fields end by column 80: {3, "BGMAX"} fills columns 3 to 7. Where fields overlap, the later
    // one wins.
    for (const auto& [pos, text] : fields)
        line.replace(pos - 1, text.size(), text);
    return line + "\r\n";
}

// Pads with zeros on the left, so digits(1, 5) is "00001". A value wider than the field is not cut
// and would overwrite the columns after it in record.
QByteArray digits(qint64 value, int width)
{
    return QByteArray::number(value).rightJustified(width, '0');
}

// A valid BgMax file of `deposits` deposits of `perDeposit` payments; payment i has BGC serial
// number 700000000000 + i, payer "Betalare <i % 9>" (Latin-1), except payment `special`, whose
// payer is "Zäta Unik Handelsbolag".
QByteArray generateBgMax(int deposits, int perDeposit, int special)
{
    QByteArray out = record({{1, "01"}, {3, "BGMAX"}, {23, "01"}, {25, "20240301123456000000"}, {45, "P"}});
    // Runs on across deposits instead of restarting, which keeps serial numbers and references
    // unique in the whole file.
    int payment = 0;
    for (int d = 0; d < deposits; ++d) {
        out += record({{1, "05"}, {3, "0009912346"}, {23, "SEK"}});
        qint64 sum = 0;
        for (int p = 0; p < perDeposit; ++p, ++payment) {
            // Amounts run from 1000 to 900999 öre: payment 0 gets 1000, payment 1 gets 8919, and
            // payment 114 wraps round to 3766. As 7919 and 900000 share no factor, the first
            // 900000 payments would all differ, so a payment placed in the wrong deposit changes
            // its sum. The product is an int and fits up to payment 271181.
            const qint64 ore = 1000 + (payment * 7919) % 900000;
            sum += ore;
            out += record({{1, "20"}, {3, "0005551236"}, {13, "REF" + QByteArray::number(payment)}, {38, digits(ore, 18)},
                           {56, "1"}, {57, "1"}, {58, digits(700000000000 + payment, 12)}, {70, "0"}});
            // A special of -1 matches no payment. Latin-1 below keeps "ä" at one byte, so byte
            // offsets and column numbers stay the same.
            const QString name = payment == special ? QStringLiteral("Zäta Unik Handelsbolag")
                                                    : QStringLiteral("Betalare %1").arg(payment % 9);
            out += record({{1, "26"}, {3, name.toLatin1()}});
        }
        // The deposit's closing record follows its payments because it carries their sum and
        // count. The day d % 28 + 1 stays a valid March date for any number of deposits: deposit 0
        // gives 20240301, and so does deposit 28.
        out += record({{1, "15"}, {3, digits(58410000010098232LL, 35)}, {38, "202403" + digits(d % 28 + 1, 2)},
                       {46, digits(d + 1, 5)}, {51, digits(sum, 18)}, {69, "SEK"}, {72, digits(perDeposit, 8)}});
    }
    out += record({{1, "70"}, {3, digits(payment, 8)}, {11, digits(0, 8)}, {19, digits(0, 8)}, {27, digits(deposits, 8)}});
    return out;
}

// Turns a displayed amount into whole öre: "1 234,50" becomes 1234.50 and then 123450. Rounding
// matters because a product such as 0.29 * 100 falls just below 29 in binary and would be cut to
// 28. Text that is not a number gives 0.
qint64 oreOf(QString shown)
{
    shown.remove(QLatin1Char(' '));
    shown.replace(QLatin1Char(','), QLatin1Char('.'));
    return qRound64(shown.toDouble() * 100.0);
}

QStringList allLines(PageLayout& layout)
{
    QStringList lines;
    // Page numbers in the layout start at 1, so the last page is included.
    for (int p = 1; p <= layout.pageCount(); ++p)
        lines += layout.pageLines(p);
    return lines;
}

}  // namespace

// Qt Test calls the private slots on one shared object, so the temporary folder lives across all
// tests and files written there need names that do not clash.
class SimpleViewerTest : public QObject {
    Q_OBJECT
private:
    // Declared before m_dir and so destroyed after it; COM stays initialised for every test
    // function.
    com::ScopedCoInit m_coInit;
    QTemporaryDir m_dir;

    // The component on file part 0 of a converted bank file.
    std::unique_ptr<SimpleViewer> open(const QString& bankFile, ReportViewer* viewer)
    {
        // The internal file takes the bank file's base name: bgmax2000.txt gives bgmax2000.xml.
        // Opening the same bank file twice therefore writes to the same internal path.
        const QString internal = m_dir.filePath(QFileInfo(bankFile).completeBaseName() + QStringLiteral(".xml"));
        // Null stands for a failed conversion only; a ViewFileError from SetFileKado below passes
        // through to the test.
        if (!convert(bankFile, internal))
            return nullptr;
        auto component = std::make_unique<SimpleViewer>();
        component->init();
        component->SetIndexFile(kIndex);
        // The viewer goes in as a raw pointer and may be null. Tests that have one declare it
        // before the component, so the component is destroyed first.
        component->SetViewer(viewer);
        component->SetFileKado(internal, 0);
        return component;
    }

private slots:
    // Each deposit's count and sum in the report equal the deposit's closing record in the file.
    void depositTotalsEqualTheFile_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::newRow("official example 1") << QStringLiteral("bgmax_official_example_1.txt");
        QTest::newRow("official example 3, EUR") << QStringLiteral("bgmax_official_example_3_with_eur.txt");
        QTest::newRow("old file 4") << QStringLiteral("bgmax_old_bgmaxfil4.txt");
    }

    void depositTotalsEqualTheFile()
    {
        QFETCH(QString, sample);
        const QString path = kSamples + QLatin1Char('/') + sample;
        if (!QFile::exists(path))
            QSKIP(qPrintable(QStringLiteral("the sample files are not here: %1").arg(kSamples)));
        // The file's own figures: amount in öre at 51-68 and count at 72-79 of each 15 record.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<qint64> fileSums;
        QStringList fileCounts;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // Column 51 is offset 50 and column 72 is offset 71. Going through toInt drops the
            // leading zeros, so "00000050" becomes "50", the form the report's footer is compared
            // in.
            if (line.startsWith("15")) {
                fileSums << line.mid(50, 18).toLongLong();
                fileCounts << QString::number(line.mid(71, 8).toInt());
            }
        }
        // Without this, a file in which no closing record was recognised could pass by comparing
        // empty lists. Two or more deposits also make the order of the sums count.
        QVERIFY(fileSums.size() >= 2);

        ReportViewer viewer;
        auto component = open(path, &viewer);
        QVERIFY(component);
        QCOMPARE(component->fileType(), QStringLiteral("BGMAX"));
        QCOMPARE(component->GetReportCount(), 3);
        QCOMPARE(component->GetReportName(0), QStringLiteral("Betalningar per insättning"));
        QCOMPARE(component->GetReportName(1), QStringLiteral("Betalningar per betalare"));
        QCOMPARE(component->GetReportName(2), QStringLiteral("Sorterbar rapport"));
        QCOMPARE(component->GetReportName(3), QString());
        component->SetReport(0);
        component->ViewReport();
        // The component and the viewer must hold the very same report object, whereas GetReport
        // makes a separate one.
        QCOMPARE(component->GetExistingReport(), viewer.ReportSource());
        QVERIFY(component->GetReport() != component->GetExistingReport());

        // Captures the count and then the rest of the line as the amount, which may contain spaces
        // between digit groups. Lines with a count but no deposit sum do not match.
        const QRegularExpression footer(QStringLiteral("^Antal betalningar:\\s+(\\d+)\\s+Summa insättning:\\s+(.+)$"));
        QList<qint64> sums;
        QStringList counts;
        for (const QString& line : allLines(viewer.ReportSource()->layout())) {
            if (const auto m = footer.match(line); m.hasMatch()) {
                counts << m.captured(1);
                sums << oreOf(m.captured(2));
            }
        }
        // Lists are compared element by element, so the report must also keep the deposits in file
        // order.
        QCOMPARE(counts, fileCounts);
        QCOMPARE(sums, fileSums);
    }

    // 2,000 payments: paging, zoom, search, a click on a serial number, PDF.
    void generatedFileOfTwoThousandPayments()
    {
        const QString bank = m_dir.filePath(QStringLiteral("bgmax2000.txt"));
        QFile file(bank);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Payment 1377 lies in the 28th of the 40 deposits (1377 / 50 = 27, remainder 27), far
        // from the first pages. Its serial number is 700000001377, which the click below looks
        // for.
        file.write(generateBgMax(40, 50, 1377));
        file.close();
        ReportViewer viewer;
        viewer.resize(900, 1000);
        viewer.show();
        auto component = open(bank, &viewer);
        QVERIFY(component);
        component->SetReport(0);
        component->ViewReport();
        PageLayout& layout = viewer.ReportSource()->layout();

        int last = 0;
        bool known = false;
        // The comma expression asks for the page number again on each retry and then tests known,
        // while events are processed in between. The inner parentheses keep the macro from taking
        // the comma as an argument separator.
        QTRY_VERIFY((viewer.GetLastPageNumber(last, known), known));
        QCOMPARE(last, layout.pageCount());
        QVERIFY(last >= 40);
        viewer.ShowLastPage();
        QCOMPARE(viewer.GetCurrentPageNumber(), last);
        // The grand total may stand on the last page or, failing that, exactly once in the whole
        // report. The closing \s keeps a longer number such as 20001 from matching.
        QVERIFY(layout.pageLines(last).filter(QRegularExpression(QStringLiteral("^Antal betalningar:\\s+2000\\s"))).size() == 1
                || allLines(layout).filter(QRegularExpression(QStringLiteral("^Antal betalningar:\\s+2000\\s"))).size() == 1);
        viewer.ShowFirstPage();
        viewer.ShowNextPage();
        QCOMPARE(viewer.GetCurrentPageNumber(), 2);
        viewer.Zoom(2);
        // Zoom(2) must scale the page so that its full height fits the page area, whereas 75 below
        // is a percentage. Page sizes are in points, 72 to the inch: at 96 dpi, 75 percent gives a
        // scale of 0.75 * 96 / 72 = 1.0.
        QVERIFY(layout.pageSize().height() * viewer.scale() <= viewer.pageArea()->height());
        viewer.Zoom(75);
        QCOMPARE(viewer.scale(), 0.75 * viewer.logicalDpiX() / 72.0);
        viewer.Zoom(1);

        // The payer's name is found on the page that holds it.
        int expected = 0;
        // Finds the page from the layout's text, independently of the viewer's search, and stops
        // at the first hit because expected is then no longer 0.
        for (int p = 1; p <= last && !expected; ++p)
            if (layout.pageLines(p).join(QLatin1Char('\n')).contains(QStringLiteral("Zäta Unik Handelsbolag")))
                expected = p;
        // The viewer was last moved to page 2, so a later page proves that the search really
        // changed the page.
        QVERIFY(expected > 2);
        QVERIFY(viewer.SearchForText(QStringLiteral("Zäta Unik")));
        QCOMPARE(viewer.GetCurrentPageNumber(), expected);

        // A click on the payment's serial number.
        QSignalSpy clicks(&viewer, &ReportViewer::OnClicked);
        const auto cell = layout.find(QStringLiteral("700000001377"), {});
        QVERIFY(cell.has_value());
        // The cell's page has to be showing before the click, since pageToView gives a position in
        // the page area for the page on display.
        viewer.showPage(layout.pageOfBand(cell->band));
        QTest::mouseClick(viewer.pageArea(), Qt::LeftButton, {}, viewer.pageToView(layout.cellRect(*cell).center()));
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks[0][0].toString(), QStringLiteral("Field: Insattningspost.BGClopnummer"));
        QCOMPARE(clicks[0][1].toString(), QStringLiteral("700000001377"));
        QVERIFY(!lumora::testing::saveScreenshot(&viewer, QStringLiteral("report_bgmax_2000_search")).isEmpty());

        // PDF export: every page, and page 1 as laid out.
        const QString pdfPath = m_dir.filePath(QStringLiteral("bgmax2000.pdf"));
        component->GetExistingReport()->exportTo(ExportFormat::Pdf, pdfPath);
        QPdfDocument pdf;
        QCOMPARE(pdf.load(pdfPath), QPdfDocument::Error::None);
        QCOMPARE(pdf.pageCount(), last);
        // QPdfDocument counts pages from 0, so index 0 is page 1. The texts expected there follow
        // from the generator: deposit 0 is dated 2024-03-01, and payment 0 has payer 0 % 9 = 0 and
        // reference REF0.
        const QString page1 = pdf.getAllText(0).text();
        QVERIFY(page1.contains(QStringLiteral("Insättning nr 00001 Bankgiro 0009912346 Datum 2024-03-01")));
        QVERIFY(page1.contains(QStringLiteral("700000000000 Betalare 0 REF0")));
        QVERIFY(page1.contains(QStringLiteral("Sida 1 av %1").arg(last)));
    }

    // Temporary databases: a name of its own per component, gone when the component is.
    void temporaryDatabasesAreUniqueAndRemoved()
    {
        const QString sample = kSamples + QStringLiteral("/bgmax_official_example_2.txt");
        if (!QFile::exists(sample))
            QSKIP(qPrintable(QStringLiteral("the sample files are not here: %1").arg(kSamples)));
        auto first = open(sample, nullptr);
        // Made while the first component is still alive and from the same internal path, so
        // different database names cannot come from different input.
        auto second = open(sample, nullptr);
        QVERIFY(first && second);
        // The paths are copied out now because the components that report them are destroyed
        // before the files are checked again.
        const QString a = first->databasePath();
        const QString b = second->databasePath();
        QVERIFY(a != b);
        QVERIFY(QFile::exists(a) && QFile::exists(b));
        QVERIFY(first->GetSupportedFileTypes().split(QLatin1Char(';')).contains(QStringLiteral("BGMAX")));
        first->SetReport(2);
        first->ViewReport();  // without a viewer the report is made all the same
        QVERIFY(first->GetExistingReport());
        QCOMPARE(first->GetExistingReport()->displayName(), QStringLiteral("Sorterbar rapport"));
        first.reset();
        second.reset();
        QVERIFY(!QFile::exists(a));
        QVERIFY(!QFile::exists(b));
    }

    // One component goes through both failures. After the first it must offer no reports and
    // refuse to select or show one, yet still accept another SetFileKado call.
    void failuresCarryMessageAndCode()
    {
        SimpleViewer component;
        component.init();
        component.SetIndexFile(kIndex);
        try {
            component.SetFileKado(m_dir.filePath(QStringLiteral("finns-inte.xml")), 0);
            QFAIL("no error");
        } catch (const ViewFileError& e) {
            QVERIFY(FAILED(e.code()));
            QVERIFY2(!e.message().isEmpty(), "no message");
        }
        QCOMPARE(component.GetReportCount(), 0);
        QVERIFY_THROWS_EXCEPTION(ViewFileError, component.SetReport(0));
        QVERIFY_THROWS_EXCEPTION(ViewFileError, component.ViewReport());
        QVERIFY(!component.GetExistingReport());

        // A part beyond the file's last: the engine's message and its code.
        const QString bank = m_dir.filePath(QStringLiteral("liten.txt"));
        QFile file(bank);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One deposit of two payments is enough here, and -1 leaves both with ordinary payer
        // names.
        file.write(generateBgMax(1, 2, -1));
        file.close();
        const QString internal = m_dir.filePath(QStringLiteral("liten.xml"));
        QVERIFY(convert(bank, internal));
        try {
            component.SetFileKado(internal, 4);
            QFAIL("no error");
        } catch (const ViewFileError& e) {
            QVERIFY(FAILED(e.code()));
            // Parts are counted from 0 in the call but from 1 in the message, so part 4 has to
            // appear as 5.
            QVERIFY2(e.message().contains(QStringLiteral("5")), qPrintable(e.message()));
        }
        // A failed SetFileKado must not leave the component naming a database.
        QVERIFY(component.databasePath().isEmpty());
    }
};

// Supplies main with the application object that the viewer widgets need. The moc output is
// included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(SimpleViewerTest)
#include "simple_viewer_test.moc"
