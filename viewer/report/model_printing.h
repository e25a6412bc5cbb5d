// The model's print and export commands: the shown report through the report viewer in report
// mode, the file itself as text in text mode, and a file part printed whole from its link.
#pragma once

#include <memory>

class QWidget;

namespace lumora {

class TModel;
class TReportView;

// "Skriv ut": the report viewer's report with its print dialog while the viewer is visible;
// otherwise the model's file as text, or a dialog when the file is missing.
void Print(TModel& model, TReportView* crviewer, QWidget* owner);

// "Exportera": the shown report, the runtime asking for format and place; nothing without one.
void ExportReport(TModel& model, QWidget* parent);

// Text mode with the file printed as text (when it exists).
void PrintInTextMode(TModel& model, QWidget* owner);

// The print link of a file part, after the part has been selected: its report printed whole,
// without a dialog. False when there is no report (the caller falls back to text); a failure of
// the print-out is thrown as ReportError.
bool PrintFilePart(TModel& model, TReportView* crviewer);

}  // namespace lumora
