/*
 * Wires the main menu's tool and help actions to handlers that work through the model, the report
 * viewer and the secondary windows. Each handler asks the window or the model for its state when
 * it runs, so no file name is kept here between commands. The helper windows answer with false or
 * a text on failure, and the handlers turn that into a dialog. Sorting and filtering takes the
 * longest path: it gives the arrange command a set of callbacks through which that command reads
 * and changes the program.
 */
#include "viewer/forms/tool_commands.h"

#include <QAction>
#include <QComboBox>

#include "viewer/forms/about_box.h"
#include "viewer/forms/arrange/arrange_data_command.h"
#include "viewer/forms/arrange/arrange_data_dialog.h"
#include "viewer/forms/file_commands.h"
#include "viewer/forms/report_commands.h"
#include "viewer/forms/tool_panel.h"
#include "viewer/platform/reports/report_viewer.h"
#include "viewer/report/arrange/field_value_source.h"
#include "viewer/report/arrange/report_arrange_adapter.h"
#include "viewer/report/simple_viewer_engine.h"
#include "viewer/forms/main_menu.h"
#include "viewer/forms/main_window.h"
#include "viewer/forms/scanned_form_link.h"
#include "viewer/forms/tool_windows.h"
#include "viewer/model/model.h"
#include "viewer/report/crviewer.h"
#include "viewer/settings/message_dialog.h"

namespace lumora {

ToolCommands::ToolCommands(TfrmVXMain& window)
    : QObject(&window), m_window(window), m_windows(std::make_unique<forms::TToolWindows>(&window))
{
    // A click on a BgMax payment's serial number opens its scanned form.
    if (auto* viewer = dynamic_cast<TCRViewer*>(window.reportView())) {
        // Both callbacks hold a reference to the model, not a copied name, so they give the file
        // that is open when they are called.
        TModel& model = window.model();
        m_scannedForms = new forms::TScannedFormLink(
            viewer->viewer(), *m_windows, [&model] { return model.CurrentFilePartName(); },
            [&model] { return model.GetFileName(); }, this);
    }
    const MainMenu& menu = window.menu();
    connect(menu.mnuSettings, &QAction::triggered, this, &ToolCommands::settings);
    connect(menu.mnuValidate, &QAction::triggered, this, &ToolCommands::validate);
    connect(menu.mnuInternalFile, &QAction::triggered, this, &ToolCommands::showInternalFile);
    connect(menu.mnuSorterafiltrera, &QAction::triggered, this, &ToolCommands::sortAndFilter);
    connect(menu.mnuHelpFile, &QAction::triggered, this, &ToolCommands::help);
    connect(menu.mnuAbout, &QAction::triggered, this, &ToolCommands::about);
    connect(menu.mnuClose, &QAction::triggered, &window, &QWidget::close);
}

void ToolCommands::settings() { m_window.model().ShowSettings(); }

// Defined here because the header only forward-declares TToolWindows, and unique_ptr needs the
// complete type to delete it.
ToolCommands::~ToolCommands() = default;

void ToolCommands::validate()
{
    const TModel& model = m_window.model();
    const QString failure = m_windows->Validate(model.GetFileName(), model.GetIndexFile());
    if (!failure.isEmpty()) ShowDialog(failure, DialogKind::Error);
}

void ToolCommands::showInternalFile()
{
    const TModel& model = m_window.model();
    // An unavailable internal file becomes an empty name, which ShowKadoInternalFile answers with
    // false before it opens a window.
    const QString internalFile = model.GetIsInternalFileAvailable() ? model.GetKadoInternalFile() : QString();
    if (!m_windows->ShowKadoInternalFile(internalFile, model.GetFileName()))
        ShowDialog(forms::TToolWindows::kNoInternalFileText, DialogKind::Information);
}

void ToolCommands::sortAndFilter()
{
    auto* crviewer = dynamic_cast<TCRViewer*>(m_window.reportView());
    if (!crviewer || !crviewer->viewer()) return;
    // The dialog is kept for later runs, while the hooks are built anew each time and live only
    // until this method returns.
    if (!m_arrange) m_arrange = new TfrmArrangeData(&m_window);
    TModel& model = m_window.model();
    TfrmVXMain& window = m_window;
    TArrangeDataHooks hooks;
    hooks.currentReport = [&model]() -> std::shared_ptr<TArrangeReport> {
        std::shared_ptr<reports::Report> report = model.GetExistingReport();
        if (!report) return nullptr;
        // The adapter takes over this shared pointer, so the report stays alive as long as the
        // adapter does.
        return std::make_shared<ReportArrangeAdapter>(std::move(report));
    };
    hooks.currentFilePartName = [&model] { return model.CurrentFilePartName(); };
    hooks.valueSource = [&model] {
        return MakeFieldValueSource(model.GetKadoInternalFile(), model.CurrentFilepart());
    };
    hooks.reloadFile = [&window] { window.fileCommands().ReloadFile(); };
    // Names keep the order of the combo box, so a position in this list is also the index that
    // chooseReport needs.
    hooks.reportNames = [&window] {
        QStringList names;
        const QComboBox* reports = window.tools().cboReports;
        for (int i = 0; i < reports->count(); ++i) names << reports->itemText(i);
        return names;
    };
    hooks.shownReportName = [&window] { return window.tools().cboReports->currentText(); };
    // Setting the index from code does not emit the combo box's activated signal, so the change
    // handler is called directly, even if the index was already current.
    hooks.chooseReport = [&window](int index) {
        window.tools().cboReports->setCurrentIndex(index);
        window.reportCommands().cboReportsChange();
    };
    hooks.processPendingMessages = [&window] { window.ProcessPendingMessages(); };
    // Only a ReportArrangeAdapter holding a report can be shown; for anything else the viewer
    // keeps its present report. The new source is set before the refresh, and zoom and page state
    // are updated after it.
    hooks.showReport = [crviewer, &window](const std::shared_ptr<TArrangeReport>& arranged) {
        auto* adapter = dynamic_cast<ReportArrangeAdapter*>(arranged.get());
        if (!adapter || !adapter->sharedReport()) return;
        crviewer->viewer()->setReportSource(adapter->sharedReport());
        crviewer->Refresh();
        window.ApplyZoom();
        window.timPagesTimer();
    };
    hooks.showMessage = [](const QString& text) { ShowDialog(text, DialogKind::Information); };
    try {
        RunArrangeDataCommand(*m_arrange, hooks);
    } catch (const TArrangeError& e) {
        ShowDialog(e.text(), DialogKind::Error);
    }
}

void ToolCommands::help()
{
    if (!m_windows->ShowHelp(9)) ShowDialog(forms::TToolWindows::kNoHelpFileText, DialogKind::Information);
}

void ToolCommands::about()
{
    // A box handed in through setAboutBox is used as it is; one is created only when none was
    // given.
    if (!m_about) m_about = new TfrmAbout(&m_window);
    m_about->exec();
}

}  // namespace lumora
