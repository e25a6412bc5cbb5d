#pragma once
// TfrmVXMain: the viewer's main window and the model's one view. One client area shows, one at a
// time, the report area, the file-parts page (a web view) or the file as plain text. The commands
// live in small controllers by area: file, report and tools.

#include <QMainWindow>
#include <array>
#include <memory>

#include "viewer/model/gui_base.h"

class QLabel;

namespace lumora {

class FileCommands;
class ReportCommands;
class TModel;
class TReportView;
class TextPanel;
class ToolCommands;
class WebBrowser;
struct MainMenu;
struct ToolPanel;

class TfrmVXMain : public QMainWindow, public TGuiBase {
    Q_OBJECT
public:
    // FormCreate: builds the window and registers it as a view of the model.
    explicit TfrmVXMain(TModel& model, QWidget* parent = nullptr);
    ~TfrmVXMain() override;

    // TGuiBase
    void UpdateGUIState(int nSection, int nValue) override;
    void UpdateStatus(const QString& sStatusText) override;
    void ViewTextFile(const QString& sFileName) override;
    void UpdateFileName(const QString& sFileName) override;
    void UpdateFileParts(const QStringList& slFileParts, int nDefault) override;
    void UpdateReports(const QStringList& slReports, int nDefault) override;

    // The report area: the one place where the report viewer is plugged in. The window takes the
    // view and shows its widget in the report area, replacing the previous one.
    void setReportView(std::unique_ptr<TReportView> view);
    TReportView* reportView() const { return m_reportView.get(); }

    // Empties the report list and the file-part list.
    void ClearAll();
    // The file-parts page takes visible; the report and text areas the opposite.
    void ShowFilePartsPage(bool visible);
    bool filePartsPageShown() const { return m_filePartsShown; }
    // Lets queued painting and notifications run between steps.
    void ProcessPendingMessages();
    // Refreshes the page label from the report view.
    void timPagesTimer();
    // Hands the selected zoom entry to the report view.
    void ApplyZoom();
    // Shows or hides the "Var god vänta..." panel.
    void showProcessing(bool shown);
    // The GUI state of a section (0 to 9).
    int guiState(int section) const { return m_arrGuiOpt.at(section); }
    // True once the start-up (FormShow) has run.
    bool started() const { return m_started; }

    TModel& model() const { return m_model; }
    MainMenu& menu() const { return *m_menu; }
    ToolPanel& tools() const { return *m_tools; }
    TextPanel* textPanel() const { return m_textPanel; }
    WebBrowser* browser() const { return fWebBrowser; }
    QWidget* browserPanel() const { return fWebBrowserPanel; }
    QWidget* processingPanel() const { return m_processing; }
    QLabel* statusText() const { return m_status; }
    QLabel* fileNameText() const { return m_fileName; }
    FileCommands& fileCommands() const { return *m_fileCommands; }
    ReportCommands& reportCommands() const { return *m_reportCommands; }
    ToolCommands& toolCommands() const { return *m_toolCommands; }

signals:
    // The start-up has finished (a file named on the command line included).
    void startupFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormShow();
    void FormClose();
    // Shows the one client area that the file-parts flag and section 0 select.
    void applyClientArea();
    void restoreGeometryFromStore();
    void saveGeometryToStore();

    TModel& m_model;
    std::array<int, 10> m_arrGuiOpt{};   // GUI state by section
    bool fShowGroupTree = false;         // the report view shows its group tree
    bool m_filePartsShown = false;       // the file-parts panel covers the client area
    bool m_started = false;              // FormShow has run
    std::unique_ptr<MainMenu> m_menu;
    std::unique_ptr<ToolPanel> m_tools;
    QWidget* m_client;                   // holds the client areas
    std::unique_ptr<TReportView> m_reportView;
    QWidget* fWebBrowserPanel;
    WebBrowser* fWebBrowser;
    TextPanel* m_textPanel;
    QWidget* m_processing;
    QLabel* m_status;                    // first status panel
    QLabel* m_fileName;                  // second status panel
    std::unique_ptr<FileCommands> m_fileCommands;
    std::unique_ptr<ReportCommands> m_reportCommands;
    std::unique_ptr<ToolCommands> m_toolCommands;

    friend class ReportCommands;  // the group-tree flag
};

}  // namespace lumora
