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
        const QString path = kSamples + QLatin1Char('/') + sample;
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
};

QTEST_MAIN(FileTypeReportsTest)
#include "file_type_reports_test.moc"
