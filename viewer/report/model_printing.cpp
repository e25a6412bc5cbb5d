/*
 * Chooses between the report viewer and the plain file when the user prints. Print() takes the
 * viewer while it is visible and otherwise sends the model's file to printText(), which tells the
 * user about a failure in a dialog. Exporting and printing a file part work on the report the
 * model already has.
 */
#include "viewer/report/model_printing.h"

#include <QFileInfo>

#include "viewer/model/model.h"
#include "viewer/platform/reports/report.h"
#include "viewer/report/crviewer.h"
#include "viewer/report/report_printing.h"
#include "viewer/report/simple_viewer_engine.h"
#include "viewer/settings/message_dialog.h"

namespace lumora {

namespace {

void printText(const QString& fileName, QWidget* owner)
{
    switch (PrintTextFile(owner, fileName)) {
    case TextPrintResult::Printed:
        break;
    case TextPrintResult::CopyFailed:
        ShowDialog(QStringLiteral("Kunde inte skapa temporär utskriftsfil.\r\nFilen kommer ej att skrivas ut.\r\n"
                                  "Radera den temporära filen i programkatalogen och försök igen."),
                   DialogKind::Information);
        break;
    case TextPrintResult::PrintFailed:
        ShowDialog(QStringLiteral("Ingen skrivare är installerad. Filen kommer ej att skrivas ut."), DialogKind::Information);
        break;
    }
}

}  // namespace

void Print(TModel& model, TReportView* crviewer, QWidget* owner)
{
    // Null both for a null pointer and for another kind of report view; printing then falls back
    // to the file.
    auto* viewer = dynamic_cast<TCRViewer*>(crviewer);
    if (viewer && viewer->viewer() && viewer->viewer()->isVisible()) {
        PrintShownReport(*viewer->viewer());
        return;
    }
    const QString file = model.GetFileName();
    if (QFileInfo(file).isFile())
        printText(file, owner);
    else
        ShowDialog(QStringLiteral("Filen ") + file + QStringLiteral("kunde inte hittas.") + QStringLiteral("\r\n")
                       + QStringLiteral("Ingen utskrift kommer att ske"),
                   DialogKind::Information);
}

void ExportReport(TModel& model, QWidget* parent)
{
    ExportShownReport(model.GetExistingReport(), parent);
}

void PrintInTextMode(TModel& model, QWidget* owner)
{
    // Comes before the file name is read, so the name is the one that holds in text mode. Unlike
    // Print(), a missing file gives no message.
    model.ShowInTextMode();
    const QString file = model.GetFileName();
    if (QFileInfo(file).isFile())
        printText(file, owner);
}

bool PrintFilePart(TModel& model, TReportView* crviewer)
{
    auto* viewer = dynamic_cast<TCRViewer*>(crviewer);
    // Fetched once, so the report tested is the one printed.
    const auto report = model.GetExistingReport();
    if (!viewer || !viewer->viewer() || !report)
        return false;
    return PrintWholeReport(*viewer->viewer(), report);
}

}  // namespace lumora
