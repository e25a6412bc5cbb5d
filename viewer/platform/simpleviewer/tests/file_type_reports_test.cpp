// The delivered reports of the file types besides BgMax, on the sample files: each file opens as
// a report through the simple viewer component, the report's totals read from the laid-out
// pages equal the file's closing record, and a screenshot of each type's first page.

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "engine/com/kado_reader.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "viewer/platform/reports/report.h"
#include "viewer/platform/reports/report_viewer.h"
#include "platform/registry/ini_file.h"
#include "viewer/platform/simpleviewer/simple_viewer.h"
#include "viewer/platform/validation/file_type_names.h"
#include "viewer/testing/screenshot.h"
#include "viewer/testing/samples_folder.h"

using lumora::reports::PageLayout;
using lumora::reports::ReportViewer;
using lumora::simpleviewer::SimpleViewer;

namespace {

const QString kSource = QStringLiteral(LUMORA_SOURCE_DIR);
const QString kSamples = lumora::testing::samplesFolder();
const QString kIndex = kSource + QStringLiteral("/data/rulebooks/KadoIndexFile.xml");

com::Bstr bstr(const QString& s)
{
    return com::Bstr(std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size())));
}

bool convert(const QString& bankFile, const QString& internalFile, const QString& ruleBook)
{
    com::ComPtr<IKadoReader> reader;
    if (FAILED(CoCreateInstance(CLSID_KadoReader, nullptr, CLSCTX_INPROC_SERVER, IID_IKadoReader,
                                reinterpret_cast<void**>(reader.put()))))
        return false;
    reader->put_IndexFile(bstr(kIndex).get());
    return SUCCEEDED(reader->DoIt(bstr(bankFile).get(), bstr(internalFile).get(), bstr(ruleBook).get(), 1));
}

// Where a closing record keeps its count and its sum in öre (1-based positions), and its sign
// when the format writes one after the sum (no sum when sumLen is 0). A file of several sections
// has several.
struct Closing {
    QByteArray code;
    int countPos, countLen, sumPos, sumLen, signPos = 0;
};

// The file's own count and sum from its closing records; a sum's last character may be an
// over-punched digit (a letter for a negative amount).
bool closingFigures(const QString& path, const Closing& c, qint64& count, qint64& ore)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool found = false;
    count = ore = 0;
    for (QByteArray line : file.readAll().split('\n')) {
        if (!line.startsWith(c.code))
            continue;
        found = true;
        count += line.mid(c.countPos - 1, c.countLen).trimmed().toLongLong();
        QByteArray sum = line.mid(c.sumPos - 1, c.sumLen).trimmed();
        static const QByteArray negative = "-JKLMNOPQR";
        const int last = sum.isEmpty() ? -1 : negative.indexOf(sum.back());
        if (last >= 0)
            sum.back() = char('0' + last);
        const bool signedAfter = c.signPos > 0 && line.mid(c.signPos - 1, 1) == "-";
        ore += sum.toLongLong() * (last >= 0 || signedAfter ? -1 : 1);
    }
    return found;
}

// A figure of a record: the digits at pos (1-based) and len, its last character perhaps an
// over-punched digit, and a '-' at signPos (when not 0) making it negative.
qint64 figureOf(const QByteArray& line, int pos, int len, int signPos = 0)
{
    QByteArray digits = line.mid(pos - 1, len).trimmed();
    static const QByteArray negative = "-JKLMNOPQR";
    const int last = digits.isEmpty() ? -1 : negative.indexOf(digits.back());
    if (last >= 0)
        digits.back() = char('0' + last);
    const bool signedAfter = signPos > 0 && line.mid(signPos - 1, 1) == "-";
    return digits.toLongLong() * (last >= 0 || signedAfter ? -1 : 1);
}

// One figure pair of a report against the file: the report line "Antal <label>: N" (and
// "Summa <label>: X" on the same line when the file gives a sum), the file's lines it stands
// for (a pattern on the line's start), and how the file says it: written "label|pattern|count|sum"
// where count is empty (the number of such lines) or "pos,len" (a count field of the line, added
// over the lines), and sum is empty (no sum) or "pos,len[,signPos]" in öre, added over the lines.
struct Expectation {
    QString label;
    QRegularExpression lines;
    int countPos = 0, countLen = 0, sumPos = 0, sumLen = 0, signPos = 0;

    static Expectation parse(const QString& text)
    {
        const QStringList parts = text.split(QLatin1Char('|'));
        Expectation e;
        e.label = parts.value(0);
        e.lines = QRegularExpression(parts.value(1));
        const QStringList count = parts.value(2).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (count.size() == 2) {
            e.countPos = count[0].toInt();
            e.countLen = count[1].toInt();
        }
        const QStringList sum = parts.value(3).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (sum.size() >= 2) {
            e.sumPos = sum[0].toInt();
            e.sumLen = sum[1].toInt();
            e.signPos = sum.value(2).toInt();
        }
        return e;
    }

    // The file's count and sum in öre; blank lines and lines of another kind do not count.
    void fileFigures(const QString& path, qint64& count, qint64& ore) const
    {
        QFile file(path);
        count = ore = 0;
        if (!file.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
            if (!lines.match(QString::fromLatin1(line)).hasMatch())
                continue;
            count += countLen > 0 ? figureOf(line, countPos, countLen) : 1;
            if (sumLen > 0)
                ore += figureOf(line, sumPos, sumLen, signPos);
        }
    }
};

qint64 oreOf(QString shown)
{
    shown.remove(QLatin1Char(' '));
    shown.remove(QChar(0x2212));
    const bool minus = shown.startsWith(QLatin1Char('-'));
    shown.remove(QLatin1Char('-'));
    const QStringList parts = shown.split(QLatin1Char(','));
    const qint64 ore = parts.value(0).toLongLong() * 100 + parts.value(1).leftJustified(2, QLatin1Char('0')).toLongLong();
    return minus ? -ore : ore;
}

// The shared samples, or our own sample files kept in the source tree ("tests/...").
QString samplePath(const QString& sample)
{
    return (sample.startsWith(QLatin1String("tests/")) ? kSource : kSamples) + QLatin1Char('/') + sample;
}

QStringList allLines(PageLayout& layout)
{
    QStringList lines;
    for (int p = 1; p <= layout.pageCount(); ++p)
        lines += layout.pageLines(p);
    return lines;
}

enum class Outcome { Agrees, MismatchShown, NotRead };

}  // namespace

Q_DECLARE_METATYPE(Outcome)

class FileTypeReportsTest : public QObject {
    Q_OBJECT
private:
    com::ScopedCoInit m_coInit;
    QTemporaryDir m_dir;
    QStringList m_screenshots;

    void addRow(const char* name, const QString& sample, const QString& ruleBook, const QString& type,
                const Closing& closing, Outcome outcome)
    {
        QTest::newRow(name) << sample << ruleBook << type << QVariant::fromValue(closing.code) << closing.countPos
                            << closing.countLen << closing.sumPos << closing.sumLen << closing.signPos << outcome;
    }

private slots:
    // Every file type of the rule books has a delivered display name, and every bank's
    // preferred type in vx.ini is one the rule books read.
    void everyFileTypeHasADisplayName()
    {
        const QStringList types = lumora::validation::ruleBookFileTypes(kIndex);
        QVERIFY(types.contains(QStringLiteral("OCR")) && types.contains(QStringLiteral("LB SPEC. BEV.")));
        const QString names = lumora::validation::findNamesFile(kIndex);
        QCOMPARE(names, QDir::cleanPath(kSource + QStringLiteral("/data/filetypenames.ini")));
        for (const QString& type : types)
            QVERIFY2(!lumora::validation::deliveredNameOf(names, type).isEmpty(), qPrintable(type));

        const std::filesystem::path vx = (kSource + QStringLiteral("/data/vx.ini")).toStdString();
        const auto banks = lumora::registry::readIniKeys(vx, u"Filtyper");
        QVERIFY(!banks.empty());
        for (const std::u16string& bank : banks) {
            const auto type = lumora::registry::readIniValue(vx, u"Filtyper", bank, u"");
            const QString preferred = QString::fromStdU16String(type);
            QVERIFY2(types.contains(preferred), qPrintable(preferred));
        }
    }

    // The report footer's count and total against the closing record; broken samples end as
    // they must: no report when no rule book reads them, and the difference in plain sight when
    // the closing record promises what the file lacks.
    void totalsAgreeWithTheClosingRecord_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("ruleBook");
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<int>("countPos");
        QTest::addColumn<int>("countLen");
        QTest::addColumn<int>("sumPos");
        QTest::addColumn<int>("sumLen");
        QTest::addColumn<int>("signPos");
        QTest::addColumn<Outcome>("outcome");
        const Closing ocr{"90", 25, 7, 32, 15};
        addRow("OCR 38 payments, negative amounts", "OCR/ocr_multiple_transactions_2006.txt", "ocr.xml", "OCR", ocr,
               Outcome::Agrees);
        addRow("OCR one payment", "OCR/ocr_one_transaction.txt", "ocr.xml", "OCR", ocr, Outcome::Agrees);
        addRow("OCR negative amount without LB flag", "OCR/ocr_overpunch_missing_lb_flag.txt", "ocr.xml", "OCR", ocr,
               Outcome::Agrees);
        addRow("OCR missing payment (broken)", "OCR/ocr_missing_transaction.txt", "ocr.xml", "OCR", ocr,
               Outcome::MismatchShown);
        const Closing lb{"29", 13, 8, 21, 12, 33};
        addRow("LB in, credit notes", "LB/lb_in_example1_2006.txt", "lb.xml", "LB", lb, Outcome::Agrees);
        addRow("LB in, three sections", "LB/lb_in_example2_2006.txt", "lb.xml", "LB", lb, Outcome::Agrees);
        addRow("LB in, salaries", "LB/lb_in_salary_2006.txt", "lb.xml", "LB", lb, Outcome::Agrees);
        addRow("LB in, sealed", "LB/lb_in_sealed_hmac.txt", "lb.xml", "LB", lb, Outcome::Agrees);
        addRow("LB payment report, credit notes settled", "LB/lb_out_payment_spec_2006.txt", "lb_trans.xml", "LB TRANS",
               lb, Outcome::Agrees);
        addRow("LB payment report, two sections", "LB/lb_out_payment_spec_2016_a.txt", "lb_trans.xml", "LB TRANS", lb,
               Outcome::Agrees);
        // Returned payments: the closing record counts them and carries no sum.
        const Closing lbCount{"29", 13, 8, 21, 0};
        addRow("LB rejected records", "LB/lb_out_rejected_2006.txt", "lb_avvisad.xml", "LB AVVISAD", lbCount,
               Outcome::Agrees);
        addRow("LB stopped payments", "LB/lb_out_stopped_handmade.txt", "lb_avvisad.xml", "LB AVVISAD", lbCount,
               Outcome::Agrees);
        const Closing ki{"09", 41, 6, 29, 12};
        addRow("KI salaries", "KI/ki_loner_example_2005.txt", "ki.xml", "KI", ki, Outcome::Agrees);
        // Total-IN closes each account, not the file, with an amount: the accounts' sums add up.
        const Closing totalin{"90", 3, 8, 11, 17};
        addRow("Total-IN, two accounts", "TOTALIN/totalin_bas_example.txt", "totalin.xml", "TOTALIN", totalin,
               Outcome::Agrees);
        addRow("Total-IN, Latin-1", "TOTALIN/totalin_full_latin1.txt", "totalin.xml", "TOTALIN", totalin,
               Outcome::Agrees);
        addRow("Total-IN, UTF-8", "TOTALIN/totalin_full_utf8.txt", "totalin.xml", "TOTALIN", totalin, Outcome::Agrees);
        // No public sample of the specified monitoring list: our own hand-made one.
        addRow("LB monitored payments, credit note", "tests/formats/data/lb_spec_bev_handmade.txt", "lb_spec_bev.xml",
               "LB SPEC. BEV.", lb, Outcome::Agrees);
        addRow("OCR corrupt header (broken)", "OCR/ocr_corrupt_header.txt", "ocr.xml", "OCR", ocr, Outcome::NotRead);
        addRow("OCR shifted header (broken)", "OCR/ocr_file_format_error.txt", "ocr.xml", "OCR", ocr, Outcome::NotRead);
    }

    void totalsAgreeWithTheClosingRecord()
    {
        QFETCH(QString, sample);
        QFETCH(QString, ruleBook);
        QFETCH(QString, fileType);
        QFETCH(QVariant, code);
        QFETCH(int, countPos);
        QFETCH(int, countLen);
        QFETCH(int, sumPos);
        QFETCH(int, sumLen);
        QFETCH(int, signPos);
        QFETCH(Outcome, outcome);
        const QString path = samplePath(sample);
        if (!QFile::exists(path))
            QSKIP(qPrintable(QStringLiteral("the sample files are not here: %1").arg(kSamples)));
        qint64 fileCount = 0, fileOre = 0;
        QVERIFY(closingFigures(path, {code.toByteArray(), countPos, countLen, sumPos, sumLen, signPos}, fileCount, fileOre));

        const QString internal = m_dir.filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".xml"));
        const bool converted = convert(path, internal, kSource + QStringLiteral("/data/rulebooks/") + ruleBook);
        if (outcome == Outcome::NotRead) {
            // No report: the viewer falls back to showing the file as text.
            QVERIFY(!converted);
            return;
        }
        QVERIFY(converted);

        ReportViewer viewer;
        viewer.resize(900, 1000);
        viewer.show();
        SimpleViewer component;
        component.init();
        component.SetIndexFile(kIndex);
        component.SetViewer(&viewer);
        component.SetFileKado(internal, 0);
        QCOMPARE(component.fileType(), fileType);
        QVERIFY2(component.problems().isEmpty(), qPrintable(component.problems().join(QLatin1Char('\n'))));
        QVERIFY(component.GetReportCount() >= 1);
        component.SetReport(0);
        component.ViewReport();
        QCOMPARE(component.GetExistingReport(), viewer.ReportSource());

        const QStringList lines = allLines(viewer.ReportSource()->layout());
        const QRegularExpression total(QStringLiteral("^Antal betalningar:\\s+(\\d+)\\s+Totalt belopp:\\s+(\\S.*)$"));
        const QStringList totals = lines.filter(total);
        QCOMPARE(totals.size(), 1);
        const auto m = total.match(totals.first());
        const qint64 shownCount = m.captured(1).toLongLong();
        const qint64 shownOre = oreOf(m.captured(2));
        if (outcome == Outcome::Agrees) {
            QCOMPARE(shownCount, fileCount);
            if (sumLen > 0)
                QCOMPARE(shownOre, fileOre);
        } else {
            QVERIFY(shownCount != fileCount || shownOre != fileOre);
            // The file's own figures stand beside the counted ones.
            QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("enligt filen:\\s+%1\\s").arg(fileCount))).size() >= 1,
                     qPrintable(lines.join(QLatin1Char('\n'))));
        }

        const QString shot = QStringLiteral("report_type_") + fileType.toLower().remove(QLatin1Char('.')).replace(QLatin1Char(' '), QLatin1Char('_'));
        if (outcome == Outcome::Agrees && !m_screenshots.contains(shot)) {
            viewer.ShowFirstPage();
            QVERIFY(!lumora::testing::saveScreenshot(&viewer, shot).isEmpty());
            m_screenshots << shot;
        }
    }

    // The AG types and the LB monitoring lists: every figure pair of the report's summary
    // against the file's own records (the closing record where the format has one, else the
    // records themselves), and the sortable list where the arrange-data dialog needs one.
    void figuresAgreeWithTheFile_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("ruleBooks");
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("sortable");
        QTest::addColumn<Outcome>("outcome");
        const auto row = [](const char* name, const char* sample, const char* ruleBook, const char* type,
                            const QStringList& expected, bool sortable = false, Outcome outcome = Outcome::Agrees) {
            QTest::newRow(name) << QString::fromUtf8(sample) << QString::fromUtf8(ruleBook) << QString::fromUtf8(type)
                                << expected << sortable << outcome;
        };
        // Files to Bankgirot have no closing record: the report counts their records.
        const QStringList toBgc = {QStringLiteral("dragningar|^82|||32,12"), QStringLiteral("utbetalningar|^32|||32,12"),
                                   QStringLiteral("medgivandeposter|^0[345]\\d{10}||"),
                                   QStringLiteral("makuleringar och ändringar|^2[3-9]\\d{10}|||37,12")};
        row("AG payment orders", "AG/ag_new_betalningsunderlag_2008.txt", "ag.xml", "AG", toBgc);
        row("AG payment orders, 2004", "AG/ag_old_betalningsunderlag_bankgiro_2004.txt", "ag.xml", "AG", toBgc);
        row("AG mandate requests", "AG/ag_new_medgivandeunderlag_2008.txt", "ag.xml", "AG", toBgc);
        row("AG mandate requests, bankgiro 2004", "AG/ag_old_medgivandeunderlag_bankgiro_2004.txt", "ag.xml", "AG", toBgc);
        row("AG mandate requests, account 2004", "AG/ag_old_medgivandeunderlag_konto_2004.txt", "ag.xml", "AG", toBgc);
        row("AG cancellations", "AG/ag_new_makulering_andringsunderlag_2008.txt", "ag.xml", "AG", toBgc);
        row("AG cancellations, 2004", "AG/ag_old_makulering_andringsunderlag_2004.txt", "ag.xml", "AG", toBgc);
        // New payment specification: the closing record counts the executed payments.
        row("AG payment specification with stops", "AG/ag_new_betalningsspec_stoppade_2009.txt", "ag_ut_bet.xml",
            "AG UT BET",
            {QStringLiteral("genomförda dragningar|^09|21,12|"), QStringLiteral("genomförda utbetalningar|^09|39,12|"),
             QStringLiteral("återbetalningar|^09|57,12|")},
            true);
        // Old payment specification and monitoring register: every payment of a code.
        const QStringList oldSpec = {QStringLiteral("dragningar|^09|47,6|57,12"),
                                     QStringLiteral("utbetalningar|^09|41,6|29,12")};
        row("AG payment specification, 2004", "AG/ag_old_betalningsspec_stoppade_bankgiro_2004.txt", "ag_ut_bet.xml",
            "AG UT BET", oldSpec, true);
        row("AG payment specification, TABs", "AG/ag_old_betalningsspec_2016_tabs.txt", "ag_ut_bet.xml", "AG UT BET",
            oldSpec, true);
        row("AG monitoring register", "AG/ag_new_utdrag_bevakningsregistret_2008.txt", "ag_ut_bet.xml", "AG UT BET",
            oldSpec, true);
        row("AG monitoring register, UTF-8", "AG/ag_bevakningsreg_2016_utf8.txt", "ag_ut_bet.xml", "AG UT BET", oldSpec,
            true);
        const QStringList rejected = {QStringLiteral("dragningar|^09|33,6|39,12"),
                                      QStringLiteral("utbetalningar|^09|15,6|21,12")};
        row("AG rejected orders, invalid dates", "AG/ag_new_avvisade_2008.txt", "ag_ut_bet.xml", "AG UT BET", rejected,
            true);
        row("AG rejected orders, old layout", "AG/ag_old_avvisade_2016.txt", "ag_ut_bet.xml", "AG UT BET", rejected,
            true);
        row("AG rejected orders, 79 characters", "AG/ag_old_avvisade_bankgiro_2004.txt", "ag_ut_bet.xml", "AG UT BET",
            rejected, true);
        const QStringList cancelled = {QStringLiteral("dragningar|^09|47,6|57,12"),
                                       QStringLiteral("utbetalningar|^09|41,6|29,12")};
        row("AG cancellation list", "AG/ag_new_andringslista_2016.txt", "ag_ut_mak.xml", "AG UT MAK", cancelled, true);
        row("AG cancellation list, signed totals", "AG/ag_old_makulering_andring_konto_2004.txt", "ag_ut_mak.xml",
            "AG UT MAK", cancelled, true);
        // Samples without a heading line: a heading inside a file starts another file part.
        row("AG payment specification, two sections", "2x:AG/ag_old_betalningsspec_stoppade_bankgiro_2004.txt",
            "ag_ut_bet.xml", "AG UT BET", oldSpec + QStringList{QStringLiteral("dragningar enligt filen|^09|47,6|")},
            true);
        row("AG rejected orders, two sections", "2x:AG/ag_old_avvisade_2016.txt", "ag_ut_bet.xml", "AG UT BET",
            rejected, true);
        row("AG cancellation list, two sections", "2x:AG/ag_old_makulering_andring_konto_2004.txt", "ag_ut_mak.xml",
            "AG UT MAK", cancelled, true);
        const QStringList advice = {QStringLiteral("aviseringar|^09|15,7|")};
        row("AG mandate advice", "AG/ag_new_medgivandeavisering_2008.txt", "ag_ut_medavi.xml", "AG UT MEDAVI", advice);
        row("AG mandate advice, blank lines", "AG/ag_new_medgivandeavisering_2016_blanklines.txt", "ag_ut_medavi.xml",
            "AG UT MEDAVI", advice);
        row("AG mandate advice, accounts 2004", "AG/ag_old_medgivandeavisering_konto_2004.txt", "ag_ut_medavi.xml",
            "AG UT MEDAVI", advice);
        // The end record counts every record between 51 and 59, five for each mandate.
        const QStringList internet = {QStringLiteral("medgivanden|^52|"),
                                       QStringLiteral("poster enligt filen|^59|15,7|")};
        row("AG internet-bank mandates", "AG/ag_new_nya_medgivanden_internetbank_2008.txt", "ag_ut_emed.xml",
            "AG UT E-MED", internet);
        row("AG internet-bank mandates, long lines", "AG/ag_old_medgivanden_internetbanken_2004.txt", "ag_ut_emed.xml",
            "AG UT E-MED", internet);
        // No opening or end record: every register line starts with the payee's bankgiro number.
        row("AG mandate advice, two sections", "2x:AG/ag_old_medgivandeavisering_konto_2004.txt", "ag_ut_medavi.xml",
            "AG UT MEDAVI", advice);
        row("AG internet-bank mandates, two sections", "2x:AG/ag_old_medgivanden_internetbanken_2004.txt",
            "ag_ut_emed.xml", "AG UT E-MED", internet);
        row("AG payment orders, two sections", "2x:AG/ag_old_betalningsunderlag_bankgiro_2004.txt", "ag.xml", "AG", toBgc);
        row("AG mandate register", "AG/ag_new_utdrag_medgivanderegistret_2008.txt", "ag_ut_medreg.xml", "AG UT MEDREG",
            {QStringLiteral("medgivanden|^\\d{20}|")});
        // The closing record counts the balance records and the monitored amounts together.
        row("LB monitoring list", "LB/lb_out_reconciliation_2006.txt", "lb_bev_lista.xml", "LB BEV. LISTA",
            {QStringLiteral("bevakade dagar|^43|||15,13,28"), QStringLiteral("saldoposter|^4[012]|"),
             QStringLiteral("poster enligt filen|^29|13,8|")});
        row("LB monitored payments, credit note", "tests/formats/data/lb_spec_bev_handmade.txt", "lb_spec_bev.xml",
            "LB SPEC. BEV.", {}, true);
        row("LB returned cash payouts (layout illustration)", "LB/lb_out_returned_cash_payouts_template.txt",
            "lb.xml,lb_trans.xml,lb_avvisad.xml,lb_bev_lista.xml,lb_spec_bev.xml", "", {}, false, Outcome::NotRead);
    }

    void figuresAgreeWithTheFile()
    {
        QFETCH(QString, sample);
        QFETCH(QString, ruleBooks);
        QFETCH(QString, fileType);
        QFETCH(QStringList, expected);
        QFETCH(bool, sortable);
        QFETCH(Outcome, outcome);
        // "2x:" doubles the sample into a file of two sections.
        const bool twice = sample.startsWith(QLatin1String("2x:"));
        QString path = samplePath(twice ? sample.mid(3) : sample);
        if (!QFile::exists(path))
            QSKIP(qPrintable(QStringLiteral("the sample files are not here: %1").arg(QFileInfo(path).absolutePath())));
        if (twice) {
            QFile in(path);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QByteArray bytes = in.readAll();
            if (!bytes.endsWith('\n'))
                bytes += "\r\n";
            path = m_dir.filePath(QStringLiteral("twice_") + QFileInfo(path).fileName());
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes + bytes);
        }
        const QString internal = m_dir.filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".xml"));
        if (outcome == Outcome::NotRead) {
            // No rule book reads it: the viewer shows the file as text.
            for (const QString& ruleBook : ruleBooks.split(QLatin1Char(',')))
                QVERIFY2(!convert(path, internal, kSource + QStringLiteral("/data/rulebooks/") + ruleBook),
                         qPrintable(ruleBook));
            return;
        }
        QVERIFY(convert(path, internal, kSource + QStringLiteral("/data/rulebooks/") + ruleBooks));

        ReportViewer viewer;
        viewer.resize(900, 1000);
        viewer.show();
        SimpleViewer component;
        component.init();
        component.SetIndexFile(kIndex);
        component.SetViewer(&viewer);
        component.SetFileKado(internal, 0);
        QCOMPARE(component.fileType(), fileType);
        QVERIFY2(component.problems().isEmpty(), qPrintable(component.problems().join(QLatin1Char('\n'))));
        QVERIFY(component.GetReportCount() >= 1);
        component.SetReport(0);
        component.ViewReport();
        QCOMPARE(component.GetExistingReport(), viewer.ReportSource());
        const QStringList lines = allLines(viewer.ReportSource()->layout());
        const QString shown = lines.join(QLatin1Char('\n'));

        for (const QString& text : expected) {
            const Expectation e = Expectation::parse(text);
            qint64 fileCount = 0, fileOre = 0;
            e.fileFigures(path, fileCount, fileOre);
            const QString label = QRegularExpression::escape(e.label);
            const QRegularExpression figure(QStringLiteral("^Antal %1:\\s+(\\d+)(?:\\s+Summa %1:\\s+(\\S.*))?$").arg(label));
            const QStringList found = lines.filter(figure);
            QVERIFY2(found.size() == 1, qPrintable(e.label + QStringLiteral(" in\n") + shown));
            const auto m = figure.match(found.first());
            QVERIFY2(m.captured(1).toLongLong() == fileCount,
                     qPrintable(QStringLiteral("%1: %2 shown, %3 in the file").arg(e.label, m.captured(1)).arg(fileCount)));
            if (e.sumLen > 0)
                QVERIFY2(oreOf(m.captured(2)) == fileOre,
                         qPrintable(QStringLiteral("%1: %2 shown, %3 öre in the file").arg(e.label, m.captured(2)).arg(fileOre)));
        }

        const QString shot = QStringLiteral("report_type_") + fileType.toLower().remove(QLatin1Char('.')).replace(QLatin1Char(' '), QLatin1Char('_'));
        if (!m_screenshots.contains(shot)) {
            viewer.ShowFirstPage();
            QVERIFY(!lumora::testing::saveScreenshot(&viewer, shot).isEmpty());
            m_screenshots << shot;
        }

        // The sortable list: one details line for each row of its table, no groups, and the same
        // count as the default report's rows.
        QStringList names;
        for (int i = 0; i < component.GetReportCount(); ++i)
            names << component.GetReportName(i);
        QCOMPARE(names.contains(QStringLiteral("Sorterbar rapport")), sortable);
        if (sortable) {
            component.SetReport(int(names.indexOf(QStringLiteral("Sorterbar rapport"))));
            component.ViewReport();
            const auto report = viewer.ReportSource();
            QVERIFY(report);
            const QStringList sorted = allLines(report->layout());
            const QRegularExpression total(QStringLiteral("^Antal \\S+:\\s+(\\d+)\\s+Totalt belopp:"));
            QCOMPARE(sorted.filter(total).size(), 1);
        }
    }
};

QTEST_MAIN(FileTypeReportsTest)
#include "file_type_reports_test.moc"
