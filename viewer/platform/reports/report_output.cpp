// Print-out and export of a report: every page through PageLayout::paintPage, so paper and
// PDF show what the screen shows; CSV, HTML and plain text from the same laid-out cells.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QTextStream>

#include "viewer/platform/reports/report.h"
#include "viewer/platform/reports/report_error.h"

namespace lumora::reports {

namespace {

// Holds the setup hook in a function-local static, built on first use and shared by every report
// in the process. While it is empty, printOut takes the printer as it configured it.
std::function<bool(QPrinter&)>& printerSetup()
{
    static std::function<bool(QPrinter&)> setup;
    return setup;
}

// Empty until a print-out passes its cancel points and checks; a cancelled one leaves the previous
// record in place.
std::optional<PrintJob>& lastJob()
{
    static std::optional<PrintJob> job;
    return job;
}

// The chooser fills in format and path through its references and returns false to cancel. It
// stands in for the file dialog, so it is asked only when the user is to be prompted.
std::function<bool(ExportFormat&, QString&)>& exportChooser()
{
    static std::function<bool(ExportFormat&, QString&)> chooser;
    return chooser;
}

// TEMP is tried before TMPDIR, and a variable that is set but empty counts as missing.
QString temporaryFolder()
{
    for (const char* name : {"TEMP", "TMPDIR"}) {
        const QString v = qEnvironmentVariable(name);
        if (!v.isEmpty())
            return v;
    }
    return QStringLiteral("/tmp");
}

// A CSV value: quoted when it holds the separator, a quote or a line break; a text that a
// spreadsheet would run as a formula is written with a leading apostrophe.
QString csvValue(QString v, bool isText)
{
    if (isText && !v.isEmpty() && QStringLiteral("=+@").contains(v[0]))
        v.prepend(QLatin1Char('\''));
    // The apostrophe is added before this test, so it ends up inside the quotes. Quotes are
    // doubled before the outer pair is put on, or that pair would be doubled too: =A;"b" becomes
    // "'=A;""b""".
    if (v.contains(QLatin1Char(';')) || v.contains(QLatin1Char('"')) || v.contains(QLatin1Char('\n'))
        || v.contains(QLatin1Char('\r'))) {
        v.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        v = QLatin1Char('"') + v + QLatin1Char('"');
    }
    return v;
}

// QSaveFile writes to a temporary file and puts it in place at commit, so a failed open, short
// write or failed commit leaves an earlier file at the path as it was. All three end in the same
// ReportError.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ReportError(QStringLiteral("Filen %1 kunde inte skrivas.").arg(path));
}

}  // namespace

void Report::setPrinterSetup(std::function<bool(QPrinter&)> setup)
{
    printerSetup() = std::move(setup);
}

const std::function<bool(QPrinter&)>& Report::printerSetupHook()
{
    return printerSetup();
}

std::optional<PrintJob> Report::lastPrintJob()
{
    return lastJob();
}

void Report::setExportChooser(std::function<bool(ExportFormat&, QString&)> chooser)
{
    exportChooser() = std::move(chooser);
}

// Draws the pages firstPage to lastPage, both included, on a device whose size and margins the
// caller has already set. The range is used as given, so callers clamp it first; a copy count
// below 1 counts as 1.
void Report::render(QPagedPaintDevice& device, int firstPage, int lastPage, int copies, bool collated)
{
    PageLayout& pages = layout();
    QPainter painter;
    if (!painter.begin(&device))
        throw ReportError(QStringLiteral("Utskriften kunde inte startas."));
    // Pages are painted in points, 72 to the inch, so a 600 dpi device gets a scale of about 8.33.
    const double scale = device.logicalDpiX() / 72.0;
    std::vector<int> sequence;
    for (int c = 0; c < std::max(1, copies); ++c)
        for (int p = firstPage; p <= lastPage; ++p)
            sequence.push_back(p);
    // The sequence is built copy by copy: pages 1-2 in two copies give 1, 2, 1, 2. Sorting turns
    // that into 1, 1, 2, 2 for uncollated output.
    if (!collated)
        std::stable_sort(sequence.begin(), sequence.end());
    bool first = true;
    for (int page : sequence) {
        // Starting the painter already opens the first page; a newPage before it would put out a
        // blank sheet.
        if (!first)
            device.newPage();
        first = false;
        // Save and restore keep the scale from multiplying up from one page to the next.
        painter.save();
        painter.scale(scale, scale);
        pages.paintPage(page, painter);
        painter.restore();
    }
    painter.end();
}

// Settles printer, range and copies in turn, from the arguments, then the hook, then the dialog,
// and hands the result to render. Cancelling in the hook or the dialog returns quietly; failures
// are thrown as ReportError.
void Report::printOut(bool promptUser, int copies, bool collated, int firstPage, int lastPage, QWidget* parent)
{
    const int pageCount = layout().pageCount();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(m_def.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // Puts the origin at the corner of the paper instead of the printable area, matching the zero
    // margins of the PDF export.
    printer.setFullPage(true);
    printer.setDocName(m_def.displayName);
    int first = std::clamp(firstPage, 1, pageCount);
    // Zero or less means through the last page. An end before the start is raised to it: of 12
    // pages, first 5 and last 3 print page 5 alone.
    int last = lastPage <= 0 ? pageCount : std::clamp(lastPage, first, pageCount);
    // Runs after the page setup, so the hook can override it, for instance by sending the output
    // to a file.
    if (printerSetup() && !printerSetup()(printer))
        return;
    // Checked only for a native printer with neither hook nor dialog.
    if (!printerSetup() && printer.outputFormat() == QPrinter::NativeFormat && QPrinterInfo::availablePrinters().isEmpty()
        && !promptUser)
        throw ReportError(QStringLiteral("Ingen skrivare är installerad. Rapporten kan inte skrivas ut."));
    if (promptUser) {
        printer.setFromTo(first, last);
        printer.setCopyCount(std::max(1, copies));
        printer.setCollateCopies(collated);
        QPrintDialog dialog(&printer, parent);
        dialog.setMinMax(1, pageCount);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // Other choices in the dialog keep the range worked out from the arguments.
        if (printer.printRange() == QPrinter::PageRange) {
            first = std::clamp(printer.fromPage(), 1, pageCount);
            last = std::clamp(printer.toPage(), first, pageCount);
        }
        // Must be read before the printer's own count is set to 1 below, or the user's number of
        // copies would be lost.
        copies = printer.copyCount();
        collated = printer.collateCopies();
    }
    // Copies are made here, not left to the printer, so a PDF gets them too.
    printer.setCopyCount(1);
    // Recorded before rendering, with the values after the dialog, so a job that fails while being
    // drawn is recorded as well.
    lastJob() = PrintJob{m_def.name, promptUser, std::max(1, copies), collated, first, last};
    render(printer, first, last, copies, collated);
}

// Returns the path written, or an empty string when the user cancels; a failed write throws from
// exportTo. Without a prompt the result is a PDF in the temporary folder, named after the report,
// so exporting the same report again replaces it.
QString Report::exportReport(bool promptUser, QWidget* parent)
{
    ExportFormat format = ExportFormat::Pdf;
    QString path;
    if (!promptUser) {
        path = QDir(temporaryFolder()).filePath(m_def.name + QStringLiteral(".pdf"));
    } else if (exportChooser()) {
        if (!exportChooser()(format, path))
            return QString();
    } else {
        const QStringList filters{QStringLiteral("PDF (*.pdf)"), QStringLiteral("CSV, semikolonseparerad (*.csv)"),
                                  QStringLiteral("HTML (*.html)"), QStringLiteral("Text (*.txt)")};
        QString chosen;
        path = QFileDialog::getSaveFileName(parent, QStringLiteral("Exportera rapport"),
                                            QDir::home().filePath(m_def.name + QStringLiteral(".pdf")),
                                            filters.join(QStringLiteral(";;")), &chosen);
        if (path.isEmpty())
            return QString();
        // The filter's position is cast straight to the format, so filters, kSuffixes and
        // ExportFormat must keep the same order: the CSV filter is index 1 and takes ".csv". An
        // unrecognised filter gives -1, which becomes 0, PDF. The format follows the filter, not a
        // suffix typed by the user.
        format = ExportFormat(std::max<qsizetype>(0, filters.indexOf(chosen)));
        static const char* const kSuffixes[] = {".pdf", ".csv", ".html", ".txt"};
        if (!path.contains(QLatin1Char('.')))
            path += QLatin1String(kSuffixes[int(format)]);
    }
    exportTo(format, path);
    return path;
}

void Report::exportTo(ExportFormat format, const QString& path)
{
    switch (format) {
    case ExportFormat::Pdf: {
        // Laying out comes before the writer is made, so a report that fails here leaves no
        // partial file behind.
        const int pages = layout().pageCount();
        const QString partial = path + QStringLiteral(".part");
        {
            // The inner block destroys the writer, and so closes the file, before it is renamed.
            QPdfWriter writer(partial);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageOrientation(m_def.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            writer.setTitle(m_def.title);
            writer.setCreator(QStringLiteral("Lumora Presentation"));
            render(writer, 1, pages);
        }
        // The finished file replaces an earlier one only when it is whole.
        QFile::remove(path);
        // QFile::rename does not overwrite, hence the removal just before it.
        if (!QFile::rename(partial, path)) {
            QFile::remove(partial);
            throw ReportError(QStringLiteral("Filen %1 kunde inte skrivas.").arg(path));
        }
        break;
    }
    case ExportFormat::Csv:
        writeCsv(path);
        break;
    case ExportFormat::Html:
        writeHtml(path);
        break;
    case ExportFormat::Text:
        writeText(path);
        break;
    }
}

void Report::writeCsv(const QString& path)
{
    PageLayout& pages = layout();
    // One line per detail row of the main report, with the detail fields' headings first.
    QString out;
    // Pointers into m_def.details, flattened over its Cells lines. The rows below walk the same
    // lines in the same order, which keeps values under their headings.
    std::vector<const CellDefinition*> cells;
    for (const auto& line : m_def.details.lines) {
        if (line.kind != LineDefinition::Kind::Cells)
            continue;
        for (const auto& c : line.cells)
            cells.push_back(&c);
    }
    QStringList header;
    for (const auto* c : cells)
        header << csvValue(c->label.isEmpty() ? c->field : c->label, true);
    out += header.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    int lastPosition = -1;
    for (const Band& band : pages.bands()) {
        // A detail with several lines has one band per line, all with the same position; only the
        // first starts a CSV row, so positions 0, 0, 1, 1 give two rows. Comparing the data
        // pointer leaves out sub-report details.
        if (band.scope != Band::Scope::Detail || band.data != m_prepared.get() || band.position == lastPosition)
            continue;
        lastPosition = band.position;
        QStringList row;
        // A copy whose line is moved through the definition, so one band serves to fetch the cells
        // of every line of the detail.
        Band whole = band;
        for (int li = 0; li < int(m_def.details.lines.size()); ++li) {
            if (m_def.details.lines[std::size_t(li)].kind != LineDefinition::Kind::Cells)
                continue;
            whole.line = li;
            for (const auto& c : m_def.details.lines[std::size_t(li)].cells) {
                QString v = pages.cellText(whole, c, 0);
                // Grouping spaces would make a spreadsheet read the amount as text: "1 234,50" is
                // written as "1234,50".
                if (c.format == QLatin1String("amount"))
                    v.remove(QLatin1Char(' '));
                row << csvValue(v, c.format == QLatin1String("text"));
            }
        }
        out += row.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }
    // The byte order mark tells spreadsheet programs that the file is UTF-8, so å, ä and ö come
    // out right.
    writeAll(path, out.toUtf8().prepend("\xEF\xBB\xBF"));
}

void Report::writeHtml(const QString& path)
{
    PageLayout& pages = layout();
    QString out;
    out += QStringLiteral("<!DOCTYPE html>\n<html lang=\"sv\"><head><meta charset=\"utf-8\"><title>%1</title>\n"
                          "<style>body{font-family:sans-serif;font-size:10pt}table{border-collapse:collapse}"
                          "td{padding:1px 4px;white-space:nowrap}.r{text-align:right}.c{text-align:center}"
                          ".b{font-weight:bold}.s{background:#ebeff5}</style></head><body>\n<table>\n")
               .arg(m_def.title.toHtmlEscaped());
    // Writes one band as one table row. A rule has no cells and becomes a row of its own.
    auto addRow = [&](const Band& band) {
        const LineDefinition& line = band.section->lines[std::size_t(band.line)];
        if (line.kind == LineDefinition::Kind::Rule) {
            out += QStringLiteral("<tr><td colspan=\"20\"><hr></td></tr>\n");
            return;
        }
        out += band.section->shaded ? QStringLiteral("<tr class=\"s\">") : QStringLiteral("<tr>");
        for (const CellDefinition& c : pages.cellsOf(band)) {
            QStringList classes;
            if (c.align == Align::Right)
                classes << QStringLiteral("r");
            else if (c.align == Align::Center)
                classes << QStringLiteral("c");
            if (c.bold || line.bold)
                classes << QStringLiteral("b");
            // The cell text is filled in last, so a "%1" or "%2" in the data is not taken for a
            // placeholder.
            out += QStringLiteral("<td class=\"%1\" style=\"width:%2mm\">%3</td>")
                       .arg(classes.join(QLatin1Char(' ')))
                       .arg(c.width)
                       .arg(pages.cellText(band, c, 1).toHtmlEscaped());
        }
        out += QStringLiteral("</tr>\n");
    };
    // The page header is written once at the top, from bands built by hand, instead of once per
    // page.
    for (int i = 0; i < int(m_def.pageHeader.lines.size()); ++i) {
        Band b;
        b.data = m_prepared.get();
        b.section = &m_def.pageHeader;
        b.line = i;
        // Only the first cell is examined, and the empty test must come first because a line such
        // as a rule can have no cells.
        if (!m_def.pageHeader.lines[std::size_t(i)].cells.empty()
            && m_def.pageHeader.lines[std::size_t(i)].cells.front().text.contains(QLatin1String("{Page}")))
            continue;  // page numbers mean nothing in one long page
        addRow(b);
    }
    for (const Band& band : pages.bands())
        addRow(band);
    out += QStringLiteral("</table>\n</body></html>\n");
    writeAll(path, out.toUtf8());
}

void Report::writeText(const QString& path)
{
    PageLayout& pages = layout();
    QString out;
    const int count = pages.pageCount();
    for (int p = 1; p <= count; ++p) {
        // The form feed goes between pages, not after the last: three pages get two.
        if (p > 1)
            out += QStringLiteral("\f\n");
        out += pages.pageLines(p).join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    writeAll(path, out.toUtf8());
}

}  // namespace lumora::reports
