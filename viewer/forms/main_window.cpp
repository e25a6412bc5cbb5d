/*
 * Assembles the main window and serves as a view of the model, whose state reaches the tool panel,
 * menus, status bar and client area through the Update methods. The client area shows the browser
 * page, the report or the text, chosen in applyClientArea() from m_filePartsShown and section 0 of
 * m_arrGuiOpt. Commands are handed to three helper objects that are given the window. Start-up has
 * two steps: the constructor builds the widgets, and FormShow() runs once after the first showing
 * to read the start values and load a file if switches were given. Closing stores the geometry and
 * tidies up the model.
 */
#include "viewer/forms/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include "viewer/forms/file_commands.h"
#include "viewer/forms/main_menu.h"
#include "viewer/forms/placeholder_report_view.h"
#include "viewer/report/crviewer.h"
#include "viewer/forms/report_commands.h"
#include "viewer/forms/text_panel.h"
#include "viewer/forms/tool_commands.h"
#include "viewer/forms/tool_panel.h"
#include "viewer/log/diagnostic_log.h"
#include "viewer/model/model.h"
#include "viewer/overview/file_parts_page.h"
#include "viewer/settings/message_dialog.h"
#include "viewer/model/report_view.h"
#include "viewer/model/temp_file.h"
#include "viewer/platform/browser/web_browser.h"
#include "viewer/platform/validation/file_type_names.h"
#include "viewer/platform/validation/validation_client.h"
#include "viewer/settings/stored_values.h"

namespace lumora {

namespace {

const QString kClass = QStringLiteral("TfrmVXMain");
const QString kWindowKey = QStringLiteral("Window");

}  // namespace

TfrmVXMain::TfrmVXMain(TModel& model, QWidget* parent) : QMainWindow(parent), m_model(model)
{
    setObjectName(QStringLiteral("TfrmVXMain"));
    setWindowTitle(QStringLiteral("Lumora Presentation"));
    setAcceptDrops(true);
    // Qt stacks override cursors, so this call needs the matching restore at the end of the
    // constructor.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_model.AddView(this);

    m_menu = std::make_unique<MainMenu>(menuBar());
    m_tools = std::make_unique<ToolPanel>(this);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tools->panTools);

    m_client = new QWidget(central);
    auto* clientLayout = new QVBoxLayout(m_client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    m_processing = new QLabel(QString::fromUtf8("Var god vänta..."), m_client);
    m_processing->setObjectName(QStringLiteral("ProcessingPanel"));
    {
        auto* label = static_cast<QLabel*>(m_processing);
        QFont big = label->font();
        big.setPixelSize(16);
        label->setFont(big);
        label->setAlignment(Qt::AlignCenter);
        label->setAutoFillBackground(true);
        label->setBackgroundRole(QPalette::Highlight);
        label->setForegroundRole(QPalette::HighlightedText);
        label->setVisible(false);
    }
    clientLayout->addWidget(m_processing);
    fWebBrowserPanel = new QWidget(m_client);
    fWebBrowserPanel->setObjectName(QStringLiteral("fWebBrowserPanel"));
    auto* browserLayout = new QVBoxLayout(fWebBrowserPanel);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    fWebBrowser = new WebBrowser(fWebBrowserPanel);
    fWebBrowser->setObjectName(QStringLiteral("fWebBrowser"));
    browserLayout->addWidget(fWebBrowser);
    // The page, report and text areas all have stretch 1. A hidden widget takes no room in a
    // layout, so the one that is visible gets the whole height.
    clientLayout->addWidget(fWebBrowserPanel, 1);
    m_textPanel = new TextPanel(m_client);
    clientLayout->addWidget(m_textPanel, 1);
    layout->addWidget(m_client, 1);
    setCentralWidget(central);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("sbBottomStatus"));
    m_status->setMinimumWidth(350);
    m_fileName = new QLabel(QStringLiteral("  Aktuell fil:"), this);
    m_fileName->setObjectName(QStringLiteral("sbBottomFile"));
    m_fileName->setMinimumWidth(200);
    statusBar()->setObjectName(QStringLiteral("sbBottom"));
    statusBar()->addWidget(m_status);
    statusBar()->addWidget(m_fileName, 1);

    // Needs the browser and text panels in place, because it inserts the view between them and the
    // processing panel and then sets the visibility of all three areas.
    setReportView(std::make_unique<TCRViewer>(m_client));

    // FileCommands connects to the menu and the tool panel in its constructor, so both must exist
    // by now.
    m_fileCommands = std::make_unique<FileCommands>(*this);
    m_reportCommands = std::make_unique<ReportCommands>(*this);
    m_toolCommands = std::make_unique<ToolCommands>(*this);

    // Start-up state: every section 0, which is the text area with paging and zoom disabled.
    for (int section = 0; section < 4; ++section) UpdateGUIState(section, 0);
    // Set separately, because the switched-off branch of section 3 leaves this item alone.
    m_menu->mnuPrint->setEnabled(false);
    applyClientArea();
    restoreGeometryFromStore();
    QGuiApplication::restoreOverrideCursor();
}

TfrmVXMain::~TfrmVXMain() = default;

// Takes ownership of the view and drops the earlier one. Passing null installs the placeholder, so
// there is a view object after every call.
void TfrmVXMain::setReportView(std::unique_ptr<TReportView> view)
{
    auto* clientLayout = static_cast<QVBoxLayout*>(m_client->layout());
    if (m_reportView) {
        clientLayout->removeWidget(m_reportView->widget());
        // deleteLater() only queues the deletion, so the old widget is taken out of the layout and
        // hidden to leave the screen at once.
        m_reportView->widget()->hide();
        m_reportView->widget()->deleteLater();
    }
    m_reportView = std::move(view);
    if (!m_reportView) m_reportView = std::make_unique<PlaceholderReportView>(m_client);
    QWidget* widget = m_reportView->widget();
    // Changing a widget's parent hides it; applyClientArea() at the end settles whether it is
    // shown.
    widget->setParent(m_client);
    // After the processing panel and before the page and text areas.
    clientLayout->insertWidget(1, widget, 1);
    applyClientArea();
}

// ----- start-up and closing ---------------------------------------------------------------------

void TfrmVXMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events come again whenever the window is shown anew, so the flag keeps start-up to a
    // single run.
    if (!m_started) {
        m_started = true;
        // After the first paint, as a window's start-up runs once it is on screen.
        QMetaObject::invokeMethod(this, &TfrmVXMain::FormShow, Qt::QueuedConnection);
    }
}

void TfrmVXMain::FormShow()
{
    if (log::isDebugMode(m_model.arguments())) log::switchOn();
    // Stays off for the whole of start-up, the file load included, and must be set back to true at
    // the end.
    m_model.setAllowedToUpdateFP(false);
    // Keeps menu commands from starting while the start values are read.
    menuBar()->setEnabled(false);
    log::trace(kClass, QStringLiteral("FormShow()"), QStringLiteral("Parse params"));
    const bool switchesGiven = m_model.InitStartValues();
    ClearAll();
    menuBar()->setEnabled(true);
    ProcessPendingMessages();
    // The start page borrows the browser panel of the file-parts page, so it is shown through the
    // same flag.
    ShowFilePartsPage(true);
    const QString startPage = settings::findDataFile(QStringLiteral("html/Start_Presentation.html"));
    if (!startPage.isEmpty()) fWebBrowser->navigateToFile(startPage);
    // LoadAPIFile() clears that flag first, so the start page gives way when switches were given.
    if (switchesGiven) m_fileCommands->LoadAPIFile();
    m_model.setAllowedToUpdateFP(true);
    update();
    log::trace(kClass, QStringLiteral("FormShow()"), QStringLiteral("Leaving"));
    emit startupFinished();
}

void TfrmVXMain::closeEvent(QCloseEvent* event)
{
    FormClose();
    QMainWindow::closeEvent(event);
}

void TfrmVXMain::FormClose()
{
    // Stored while the window is still open, since closeEvent() calls this before the base class
    // handles the event.
    saveGeometryToStore();
    m_model.DeleteTempFiles();
    m_model.CleanUp();
}

void TfrmVXMain::restoreGeometryFromStore()
{
    const QByteArray stored =
        QByteArray::fromBase64(settings::ReadRegValue(kWindowKey, QStringLiteral("geometry")).toLatin1());
    // With nothing stored, or data that Qt rejects, the default size and position below apply.
    if (!stored.isEmpty() && restoreGeometry(stored)) return;
    // The client area is to be 868 by 631, so the bars are added on top: with bars of 22 each the
    // height becomes 675.
    resize(868, 631 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        // The frame is centred rather than the inner area, because move() takes the top-left
        // corner of the frame.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TfrmVXMain::saveGeometryToStore()
{
    // The geometry is binary and the store takes text, hence Base64; restoreGeometryFromStore()
    // reverses it.
    settings::writeUserValue(kWindowKey, QStringLiteral("geometry"), QString::fromLatin1(saveGeometry().toBase64()));
}

// ----- dropping a file on the window ------------------------------------------------------------

void TfrmVXMain::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Two files or a web address leave the drag unaccepted, and Qt then delivers no drop. A folder
    // passes this test but is turned down by the isFile() check in openFile().
    if (urls.size() == 1 && urls.first().isLocalFile()) event->acceptProposedAction();
}

void TfrmVXMain::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) return;
    event->acceptProposedAction();
    const QString path = urls.first().toLocalFile();
    // Opened after the drop has ended, so the source application is not held by the load.
    QMetaObject::invokeMethod(
        this, [this, path] { m_fileCommands->openFile(path); }, Qt::QueuedConnection);
}

// ----- the view contract ------------------------------------------------------------------------

void TfrmVXMain::UpdateGUIState(int nSection, int nValue)
{
    // An unknown section is ignored. A known one is remembered and the whole state is then applied
    // afresh, so the outcome depends on all the sections and not only on the one that changed. A
    // section counts as on when its value is exactly 1.
    if (nSection < 0 || nSection >= static_cast<int>(m_arrGuiOpt.size())) return;
    m_arrGuiOpt[nSection] = nValue;
    const MainMenu& menu = *m_menu;
    const ToolPanel& tools = *m_tools;

    const bool reportMode = m_arrGuiOpt[0] == 1;
    for (QWidget* w : {static_cast<QWidget*>(tools.sbPages), static_cast<QWidget*>(tools.cboZoom),
                       static_cast<QWidget*>(tools.bbtnExport), static_cast<QWidget*>(tools.btnPagesRight),
                       static_cast<QWidget*>(tools.btnPageFirst), static_cast<QWidget*>(tools.btnPageLast)})
        w->setEnabled(reportMode);
    menu.mnuExport->setEnabled(reportMode);
    applyClientArea();

    const bool openAllowed = m_arrGuiOpt[1] == 1;
    tools.bbtnOpen->setVisible(openAllowed);
    menu.mnuOpen->setVisible(openAllowed);

    // Section 3 has the last word on this item: with section 2 at 1 and section 3 at 0 it is
    // enabled here and disabled again below. When section 3 later becomes 1, this line brings it
    // back.
    menu.mnuInternalFile->setEnabled(m_arrGuiOpt[2] == 1);

    if (m_arrGuiOpt[3] == 1) {
        for (QAction* a : {menu.mnuPrint, menu.mnuValidate, menu.mnuSorterafiltrera}) a->setEnabled(true);
        tools.bbtnPrint->setEnabled(true);
        tools.cboReports->setEnabled(true);
    } else {
        // "Skriv ut" in the menu keeps its state here.
        for (QAction* a : {menu.mnuInternalFile, menu.mnuValidate, menu.mnuSorterafiltrera}) a->setEnabled(false);
        tools.bbtnPrint->setEnabled(false);
        tools.cboReports->setEnabled(false);
    }
}

void TfrmVXMain::UpdateStatus(const QString& sStatusText)
{
    m_status->setText(sStatusText);
    // Painted at once, as a caller busy with a load may not return to the event loop for a while.
    m_status->repaint();
}

// Does not bring the text area forward; applyClientArea() decides that.
void TfrmVXMain::ViewTextFile(const QString& sFileName) { m_textPanel->loadFile(sFileName); }

void TfrmVXMain::UpdateFileName(const QString& sFileName)
{
    m_fileName->setText(QStringLiteral("  Aktuell fil: ") + sFileName);
}

void TfrmVXMain::UpdateFileParts(const QStringList& slFileParts, int nDefault)
{
    // Comes before the lookups below, which read the stored names.
    validation::refreshFileTypeNames();
    QStringList names;
    for (int i = 0; i < slFileParts.size(); ++i) {
        const QString shown = validation::storedFileTypeName(slFileParts.at(i));
        // A type without a stored name is shown under its own name.
        const QString name = shown.isEmpty() ? slFileParts.at(i) : shown;
        names << name;
        // Only appends, so ClearAll() must have emptied the box beforehand. Labels count from 1,
        // so row 0 starts with "1 ".
        m_tools->cboFileParts->addItem(QString::number(i + 1) + QLatin1Char(' ') + name);
    }
    if (slFileParts.size() > 1) {
        // The page of summaries, written where the "Fildelar" button finds it again.
        ShowFilePartsOverview(
            fWebBrowser, m_model.GetKadoInternalFile(), slFileParts,
            [](const QString& type) {
                // The same fallback as above, so the page and the combo box name a part alike.
                const QString shown = validation::storedFileTypeName(type);
                return shown.isEmpty() ? type : shown;
            },
            [](const QString& message) { ShowDialog(message, DialogKind::Error); });
    }
    m_tools->cboFileParts->setCurrentIndex(nDefault);
    const bool several = slFileParts.size() > 1;
    if (!several) {
        // With one part or none there is nothing to choose, so part 1 is set directly; value(0)
        // gives an empty name for an empty list.
        m_model.setCurrentFilepart(1);
        m_model.setCurrentFilePartName(names.value(0));
    }
    m_tools->cboFileParts->setVisible(several);
    m_tools->lblFileParts->setVisible(several);
    m_tools->btnFileparts->setVisible(several);
    // A file of several parts opens on the list page, a single part goes straight to the report or
    // text area.
    ShowFilePartsPage(several);
}

void TfrmVXMain::UpdateReports(const QStringList& slReports, int nDefault)
{
    // Clearing, filling and selecting would each emit change signals; they stay blocked until the
    // method returns.
    QSignalBlocker quiet(m_tools->cboReports);
    m_tools->cboReports->clear();
    m_tools->cboReports->addItems(slReports);
    m_tools->cboReports->setCurrentIndex(nDefault);
}

// ----- client area, pages, zoom -----------------------------------------------------------------

void TfrmVXMain::ClearAll()
{
    // Emptying the boxes must not pass for the user picking a report or a part.
    QSignalBlocker quietReports(m_tools->cboReports);
    QSignalBlocker quietParts(m_tools->cboFileParts);
    m_tools->cboReports->clear();
    m_tools->cboFileParts->clear();
}

void TfrmVXMain::ShowFilePartsPage(bool visible)
{
    m_filePartsShown = visible;
    applyClientArea();
}

void TfrmVXMain::applyClientArea()
{
    if (!m_reportView) return;
    const bool reportMode = m_arrGuiOpt[0] == 1;
    // The page flag outranks section 0. While it is set both other areas are hidden, and clearing
    // it returns to the mode that section 0 holds at that time.
    fWebBrowserPanel->setVisible(m_filePartsShown);
    m_reportView->widget()->setVisible(!m_filePartsShown && reportMode);
    m_textPanel->setVisible(!m_filePartsShown && !reportMode);
}

void TfrmVXMain::showProcessing(bool shown)
{
    m_processing->setVisible(shown);
    // Painted directly, because ReloadFile() goes on to load on this thread and the panel would
    // otherwise appear too late.
    if (shown) m_processing->repaint();
}

void TfrmVXMain::ProcessPendingMessages()
{
    // Two rounds with a short pause, so that events arriving after the first round are handled as
    // well. User input is included, so other handlers can run inside this call and callers must
    // leave their state consistent first.
    QCoreApplication::processEvents();
    QThread::msleep(20);
    QCoreApplication::processEvents();
}

// Called by the load commands in FileCommands when they finish, also when no file was read.
void TfrmVXMain::timPagesTimer() { m_reportCommands->refreshPageLabel(); }

void TfrmVXMain::ApplyZoom() { m_reportCommands->applyZoom(); }

}  // namespace lumora
