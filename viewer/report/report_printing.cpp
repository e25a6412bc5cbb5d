/*
 * Prints reports and plain text files, and hands exports to the report. A text file is printed
 * from one fixed copy in the temporary folder: the old copy is removed, the new one made, its
 * bytes decoded and then laid out on A4 by a text document. The printer is set up by the hook
 * shared through Report or, without a hook, left as the system's default. The report functions
 * only check that there is a report and pass the work on; their result says whether there was one.
 */
#include "viewer/report/report_printing.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStringDecoder>
#include <QTextDocument>

#include "viewer/platform/reports/report.h"
#include "viewer/platform/reports/report_error.h"
#include "viewer/platform/reports/report_viewer.h"

namespace lumora {

namespace {

// TEMP wins over TMPDIR, and a variable that is set but empty counts as unset.
QString temporaryFolder()
{
    for (const char* name : {"TEMP", "TMPDIR"}) {
        const QString v = qEnvironmentVariable(name);
        if (!v.isEmpty())
            return v;
    }
    return QStringLiteral("/tmp");
}

// The file's text: a byte-order mark picks its encoding, otherwise Windows-1252, the code page
// of the systems the bank files come from.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    if (auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        return decoder.decode(bytes);
    }
    QStringDecoder decoder("windows-1252");
    // A Qt build can lack the windows-1252 decoder. Latin-1 differs from it only in the bytes 0x80
    // to 0x9F, so a byte such as 0xD6 still reads as Ö.
    return decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromLatin1(bytes);
}

}  // namespace

QString printCopyPath()
{
    return QDir(temporaryFolder()).filePath(QStringLiteral("lumorautskrift.txt"));
}

TextPrintResult PrintTextFile(QWidget* /*ownerWindow*/, const QString& fileName)
{
    const QString target = printCopyPath();
    // An old copy goes first, read-only or not; a failure shows up as a failed copy below.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    // QFile::copy never overwrites, so a copy left in place here would make the next step fail.
    QFile::remove(target);
    if (!QFile::copy(fileName, target))
        return TextPrintResult::CopyFailed;

    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(QStringLiteral("lumorautskrift.txt"));
    const auto& setup = reports::Report::printerSetupHook();
    // With a hook the search for installed printers is skipped, since the hook may send the output
    // to a file and need no printer.
    if (setup) {
        if (!setup(printer))
            return TextPrintResult::Printed;
    } else if (QPrinterInfo::availablePrinters().isEmpty()) {
        return TextPrintResult::PrintFailed;
    }
    QTextDocument document;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(9);
    document.setDefaultFont(font);
    document.setPlainText(readText(target));
    document.print(&printer);
    return printer.printerState() == QPrinter::Error ? TextPrintResult::PrintFailed : TextPrintResult::Printed;
}

bool PrintShownReport(reports::ReportViewer& crviewer)
{
    const std::shared_ptr<reports::Report> report = crviewer.ReportSource();
    if (!report)
        return false;
    report->setPrintPreparation(0);
    crviewer.PrintReport();
    return true;
}

bool PrintWholeReport(reports::ReportViewer& crviewer, const std::shared_ptr<reports::Report>& report)
{
    if (!report)
        return false;
    int last = 0;
    bool known = false;
    crviewer.GetLastPageNumber(last, known);
    // The viewer's number counts only for the report it shows. If it shows one of 3 pages and
    // another of 8 is to be printed, the 8 comes from that report's own layout.
    if (!known || crviewer.ReportSource() != report)
        last = report->layout().pageCount();
    report->printOut(false, 1, true, 1, last);
    return true;
}

void ExportShownReport(const std::shared_ptr<reports::Report>& report, QWidget* parent)
{
    if (report)
        report->exportReport(true, parent);
}

}  // namespace lumora
