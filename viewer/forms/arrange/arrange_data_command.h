#pragma once
// The menu command "Sortera/filtrera data": choose the data owner of the current file part, let
// the user arrange in the dialog, and apply the arrangement to the report shown.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "viewer/report/arrange/data_owners.h"

namespace lumora {

class TfrmArrangeData;

// Caption of the report variant without sub-reports, which sorting needs.
inline constexpr const char16_t* kSortableReport = u"Sorterbar rapport";
// Shown when the current file part's type has no data owner.
inline constexpr const char16_t* kNoArrangeSupportMessage =
    u"Det finns inget stöd för sortering/filterering av denna rapporttyp.";

// What the command needs of the main window and the model.
struct TArrangeDataHooks {
    // The report shown now, or null (GetExistingReport, with its arrange flag set to false).
    std::function<std::shared_ptr<TArrangeReport>()> currentReport;
    // The display name of the current file part's type (CurrentFilePartName).
    std::function<QString()> currentFilePartName;
    // The values of the current file part for the owner's filter lists.
    std::function<TFieldValueSource()> valueSource;
    // Converts the file anew and shows the same file part (removes any group).
    std::function<void()> reloadFile;
    // The report list of the main window: its entries, the one shown, and choosing one.
    std::function<QStringList()> reportNames;
    std::function<QString()> shownReportName;
    std::function<void(int index)> chooseReport;
    // Lets pending window messages run.
    std::function<void()> processPendingMessages;
    // Shows the arranged report in the viewer control, with page display and zoom renewed.
    std::function<void(const std::shared_ptr<TArrangeReport>&)> showReport;
    // A plain message box.
    std::function<void(const QString&)> showMessage;
};

// Runs the command. Returns true when an arrangement was applied. Failures of the report runtime
// are thrown as TArrangeError for the window's error handling.
bool RunArrangeDataCommand(TfrmArrangeData& dialog, const TArrangeDataHooks& hooks);

// Hands the data object the report shown now, switching first to "Sorterbar rapport" when the
// data object's report has sub-reports and another report is shown.
void SetSortReport(TDataObject& sender, const TArrangeDataHooks& hooks);

}  // namespace lumora
