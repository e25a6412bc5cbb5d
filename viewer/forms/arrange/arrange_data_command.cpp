/*
 * Carries out one sort-and-filter round: it finds the report and a data object that fits the file
 * part, lets the user choose in the dialog, and shows the arranged result through the caller's
 * hooks.
 */
#include "viewer/forms/arrange/arrange_data_command.h"

#include "viewer/forms/arrange/arrange_data_dialog.h"

namespace lumora {

void SetSortReport(TDataObject& sender, const TArrangeDataHooks& hooks) {
    const QString sortable = QString::fromUtf16(kSortableReport);
    if (sender.HasSubreports && hooks.shownReportName && hooks.shownReportName() != sortable && hooks.reportNames &&
        hooks.chooseReport) {
        const QStringList names = hooks.reportNames();
        for (int i = 0; i < names.size(); ++i)
            if (names.at(i) == sortable) hooks.chooseReport(i);
    }
    // Pending messages run before the report is fetched, so that what they change after a switch
    // is in place.
    if (hooks.processPendingMessages) hooks.processPendingMessages();
    if (hooks.currentReport) sender.AddSubReport(hooks.currentReport());
}

bool RunArrangeDataCommand(TfrmArrangeData& dialog, const TArrangeDataHooks& hooks) {
    std::shared_ptr<TArrangeReport> report = hooks.currentReport ? hooks.currentReport() : nullptr;
    // No report or no name ends quietly; only an unsupported type brings a message.
    if (!report) return false;
    const QString name = hooks.currentFilePartName ? hooks.currentFilePartName() : QString();
    if (name.isEmpty()) return false;
    if (DataOwnerClassName(name).isEmpty()) {
        if (hooks.showMessage) hooks.showMessage(QString::fromUtf16(kNoArrangeSupportMessage));
        return false;
    }
    // The dialog keeps the data object it holds (and its choices): the lists are only collected
    // when it holds none. Either way the data object works on the report shown now.
    std::unique_ptr<TDataObject> data;
    if (!dialog.DataObject())
        data = CreateDataOwner(name, report, hooks.valueSource ? hooks.valueSource() : TFieldValueSource())
                   ->GetDataObject();
    TDataObject* target = data ? data.get() : dialog.DataObject();
    target->AddSubReport(report);
    // The callbacks copy the hooks, since the data object stays with the dialog after this call
    // has returned.
    target->OnDeleteGroup = [hooks](TDataObject&) {
        if (hooks.reloadFile) hooks.reloadFile();
    };
    target->OnHasSubreports = [hooks](TDataObject& sender) { SetSortReport(sender, hooks); };
    dialog.ShowDataObject(std::move(data), name);
    if (dialog.IsCancelled()) return false;
    // Asked of the dialog again, because `data` was moved into it above.
    const std::shared_ptr<TArrangeReport> arranged = dialog.DataObject()->ApplyDataObjectToReport();
    if (hooks.processPendingMessages) hooks.processPendingMessages();
    if (hooks.showReport) hooks.showReport(arranged);
    return true;
}

}  // namespace lumora
