// The model's report operations that do not depend on the model itself: printing the shown
// report, printing one file part's report without asking, exporting, and printing a file as
// text through its copy "lumorautskrift.txt".
#pragma once

#include <QString>
#include <memory>

class QWidget;

namespace lumora::reports {
class Report;
class ReportViewer;
}  // namespace lumora::reports

namespace lumora {

// The print copy: the system's temporary folder + "lumorautskrift.txt".
QString printCopyPath();

enum class TextPrintResult {
    Printed,     // the copy was made and printed
    CopyFailed,  // the copy could not be made: nothing printed
    PrintFailed  // the copy was made but could not be printed (no printer)
};

// Replaces the print copy by a copy of fileName and prints the copy as plain text, page after
// page in a fixed-pitch font, without a dialog.
TextPrintResult PrintTextFile(QWidget* ownerWindow, const QString& fileName);

// Report mode printing: the viewer's report gets the call with 0, then the viewer prints it
// with its print dialog. False when the viewer shows no report.
bool PrintShownReport(reports::ReportViewer& crviewer);

// A file part's print link: every page of the report, one copy, collated, no dialog. While the
// viewer is still counting pages the rest is laid out first, so the last page is always known
// and every page printed. False when there is no report. Throws ReportError when printing fails.
bool PrintWholeReport(reports::ReportViewer& crviewer, const std::shared_ptr<reports::Report>& report);

// Export: the report runtime asks for format and place. Nothing happens without a report.
void ExportShownReport(const std::shared_ptr<reports::Report>& report, QWidget* parent);

}  // namespace lumora
