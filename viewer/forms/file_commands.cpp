/*
 * Turns a picked, dropped or recent path into a loaded model. Each load checks that the file
 * exists, switches to a CR LF copy where needed, gives the model that name, empties the combo
 * boxes and then runs the model's Init() against the window's report view. The recent list lives
 * in the settings store, and its menu is rebuilt from there after each addition. A missing file
 * skips the load without a message, yet the page label is still refreshed.
 */
#include "viewer/forms/file_commands.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QToolButton>

#include "viewer/forms/main_menu.h"
#include "viewer/forms/main_window.h"
#include "viewer/forms/report_commands.h"
#include "viewer/forms/tool_panel.h"
#include "viewer/log/diagnostic_log.h"
#include "viewer/model/line_ends.h"
#include "viewer/model/model.h"
#include "viewer/model/report_view.h"
#include "viewer/settings/stored_values.h"

namespace lumora {

namespace {

const QString kRecentKey = QStringLiteral("RecentFiles");

// The hourglass for the scope.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

}  // namespace

FileCommands::FileCommands(TfrmVXMain& window) : QObject(&window), m_window(window)
{
    m_dialog = new QFileDialog(&window, QString::fromUtf8("Välj fil"));
    m_dialog->setObjectName(QStringLiteral("odChooseFile"));
    m_dialog->setFileMode(QFileDialog::ExistingFile);
    m_dialog->setOption(QFileDialog::ReadOnly, false);
    m_dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    m_dialog->setSizeGripEnabled(true);

    // The window's menu and tool panel must exist before this object is made, as their signals are
    // connected here.
    connect(window.menu().mnuOpen, &QAction::triggered, this, &FileCommands::Open);
    connect(window.tools().bbtnOpen, &QToolButton::clicked, this, &FileCommands::bbtnOpenClick);
    fillRecentMenu();
}

QString FileCommands::withCrLf(const QString& fileName)
{
    return HasUnixLineBreaks(fileName) ? ConvertToCRLF(fileName) : fileName;
}

void FileCommands::Open()
{
    TModel& model = m_window.model();
    log::trace(QStringLiteral("TfrmVXMain"), QStringLiteral("Open()"), QStringLiteral("Opening file: ") + model.GetFileName());
    const QFileInfo current(model.GetFileName());
    if (!model.GetFileName().isEmpty()) {
        m_dialog->setDirectory(current.absolutePath());
        m_dialog->selectFile(current.fileName());
    }
    // Cancelling leaves the current file as it was.
    if (m_dialog->exec() != QDialog::Accepted || m_dialog->selectedFiles().isEmpty()) return;
    openFile(m_dialog->selectedFiles().first());
}

void FileCommands::bbtnOpenClick()
{
    // Must come before Open(), which does not return until the load is over.
    m_window.model().setCurrentRuleBook(QString());
    Open();
}

void FileCommands::openFile(const QString& fileName)
{
    {
        // The inner scope takes the hourglass away before the page label is refreshed.
        WaitCursor wait;
        if (QFileInfo(fileName).isFile()) {
            TModel& model = m_window.model();
            const QString readable = withCrLf(fileName);
            model.SetFileName(readable);
            settings::WriteRegValue(QString(), QStringLiteral("filename"), readable);
            // The list gets the path that was picked, not the converted copy the model reads.
            addRecentFile(fileName);
            // Has to precede Init(): the window's UpdateFileParts() only appends, so old parts
            // would stay in the box.
            m_window.ClearAll();
            // The start page (or the last file's parts) gives way to what this read shows.
            m_window.ShowFilePartsPage(false);
            model.Init(m_window.reportView(), false, false);
        }
    }
    m_window.timPagesTimer();
}

void FileCommands::LoadAPIFile()
{
    TModel& model = m_window.model();
    // Unlike openFile(), this takes its path from the model, so the name must be set there before
    // the call.
    model.setCurrentRuleBook(QString());
    m_window.ShowFilePartsPage(false);
    const QString fileName = model.GetFileName();
    {
        WaitCursor wait;
        if (QFileInfo(fileName).isFile()) {
            m_dialog->setDirectory(QFileInfo(fileName).absolutePath());
            m_dialog->selectFile(QFileInfo(fileName).fileName());
            model.SetFileName(withCrLf(fileName));
            settings::WriteRegValue(QString(), QStringLiteral("filename"), fileName);
            addRecentFile(fileName);
            m_window.ClearAll();
            model.Init(m_window.reportView(), true, true);
            m_window.ProcessPendingMessages();
        }
    }
    if (TReportView* view = m_window.reportView()) view->Refresh();
    m_window.ApplyZoom();
    m_window.timPagesTimer();
}

void FileCommands::ReloadFile()
{
    TModel& model = m_window.model();
    m_window.showProcessing(true);
    // Remembered before the load, because UpdateFileParts() sets the current part to 1 for a file
    // with a single part.
    model.setLastFilepart(model.CurrentFilepart());
    {
        WaitCursor wait;
        const QString fileName = model.GetFileName();
        if (QFileInfo(fileName).isFile()) {
            const QString readable = withCrLf(fileName);
            model.SetFileName(readable);
            settings::WriteRegValue(QString(), QStringLiteral("filename"), readable);
            m_window.ClearAll();
            model.Init(m_window.reportView(), false, false);
            m_window.ProcessPendingMessages();
            QComboBox* parts = m_window.tools().cboFileParts;
            // Parts count from 1 and combo rows from 0, so part 3 of 4 becomes row 2. If the file
            // now has only 2 parts, part 3 is out of range and the selection made by the load
            // stands.
            if (model.LastFilepart() >= 1 && model.LastFilepart() <= parts->count()) {
                parts->setCurrentIndex(model.LastFilepart() - 1);
                // Called directly, since Qt emits no currentIndexChanged when the row was already
                // the current one.
                m_window.reportCommands().cboFilePartsChange();
            }
        }
    }
    m_window.showProcessing(false);
    m_window.timPagesTimer();
    m_window.ApplyZoom();
}

// ----- recent files -----------------------------------------------------------------------------

QStringList FileCommands::recentFiles() const
{
    QStringList files;
    for (int i = 1; i <= kRecentFiles; ++i) {
        const QString file = settings::ReadRegValue(kRecentKey, QStringLiteral("File%1").arg(i));
        // Empty slots are skipped, so a gap in the store closes up in the list.
        if (!file.isEmpty()) files << file;
    }
    return files;
}

void FileCommands::addRecentFile(const QString& fileName)
{
    QStringList files = recentFiles();
    const QString path = QFileInfo(fileName).absoluteFilePath();
    // Removing first moves a known file to the top instead of listing it twice: A, B, C with C
    // opened again gives C, A, B.
    files.removeAll(path);
    files.prepend(path);
    // Writes every slot. Past the end of the list value() gives an empty string, which blanks the
    // slot, and a seventh path is not written, so the oldest drops out.
    for (int i = 1; i <= kRecentFiles; ++i)
        settings::writeUserValue(kRecentKey, QStringLiteral("File%1").arg(i), files.value(i - 1));
    fillRecentMenu();
}

void FileCommands::fillRecentMenu()
{
    QMenu* menu = m_window.menu().mnuRecent;
    menu->clear();
    const QStringList files = recentFiles();
    int n = 0;
    for (const QString& file : files) {
        // The row number doubles as the mnemonic, so key 1 picks the newest file while the menu is
        // open.
        QAction* action = menu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(file));
        connect(action, &QAction::triggered, this, [this, file] { openFile(file); });
    }
    menu->setEnabled(!files.isEmpty());
}

}  // namespace lumora
