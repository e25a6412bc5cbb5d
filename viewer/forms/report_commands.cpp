/*
 * Turns the window's controls into calls on the model and the report view. The constructor
 * connects them; the handlers read the current list entry, hand it to the model or the view and
 * bring the page label and zoom up to date. A link on the file-parts page ends in the same handler
 * as a choice in the part list. The report view is fetched from the window at each use, because
 * the window can replace it. When choosing a report or part throws, the user gets the message and
 * then the file as plain text.
 */
#include "viewer/forms/report_commands.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QToolButton>
#include <exception>

#include "viewer/forms/main_menu.h"
#include "viewer/forms/main_window.h"
#include "viewer/forms/text_panel.h"
#include "viewer/forms/tool_panel.h"
#include "viewer/model/model.h"
#include "viewer/model/report_view.h"
#include "viewer/report/model_printing.h"
#include "viewer/model/temp_file.h"
#include "viewer/overview/file_parts_page.h"
#include "viewer/overview/page_folder.h"
#include "viewer/platform/browser/web_browser.h"
#include "viewer/settings/message_dialog.h"
#include "viewer/settings/stored_values.h"

namespace lumora {

// Only the first blank splits, so "12 A B" gives "A B"; a text without a blank gives an empty
// name.
QString StripPartNumber(const QString& text)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : text.mid(blank + 1);
}

// The window's tools, menu and browser must exist before this runs. The window is the QObject
// parent and also holds this object in a unique_ptr; that member is destroyed before the base
// class deletes its children, so the object is deleted once.
ReportCommands::ReportCommands(TfrmVXMain& window) : QObject(&window), m_window(window)
{
    const ToolPanel& tools = window.tools();
    const MainMenu& menu = window.menu();
    // activated comes from a choice by the user, not from setCurrentIndex, so code that changes a
    // list must call the handler itself.
    connect(tools.cboReports, &QComboBox::activated, this, &ReportCommands::cboReportsChange);
    connect(tools.cboFileParts, &QComboBox::activated, this, &ReportCommands::cboFilePartsChange);
    connect(tools.cboZoom, &QComboBox::activated, this, &ReportCommands::applyZoom);
    connect(tools.btnFileparts, &QToolButton::clicked, this, &ReportCommands::btnFilepartsClick);
    // Makes a click handler from one of the view's page methods. The view is looked up at the
    // click, so a view set later is used too, and without one the step is left out.
    const auto page = [this](void (TReportView::*step)()) {
        return [this, step] {
            if (TReportView* view = m_window.reportView()) (view->*step)();
            refreshPageLabel();
        };
    };
    connect(tools.btnPageFirst, &QToolButton::clicked, this, page(&TReportView::ShowFirstPage));
    connect(tools.sbPages, &QToolButton::clicked, this, page(&TReportView::ShowPreviousPage));
    connect(tools.btnPagesRight, &QToolButton::clicked, this, page(&TReportView::ShowNextPage));
    connect(tools.btnPageLast, &QToolButton::clicked, this, page(&TReportView::ShowLastPage));
    connect(tools.bbtnPrint, &QToolButton::clicked, this, &ReportCommands::print);
    connect(tools.bbtnExport, &QToolButton::clicked, this, &ReportCommands::exportReport);
    connect(menu.mnuPrint, &QAction::triggered, this, &ReportCommands::print);
    connect(menu.mnuExport, &QAction::triggered, this, &ReportCommands::exportReport);
    connect(menu.mnuSearch, &QAction::triggered, this, &ReportCommands::search);
    connect(menu.mnuSearchAgain, &QAction::triggered, this, &ReportCommands::searchAgain);
    connect(menu.mnuVisagrupptrd, &QAction::triggered, this, &ReportCommands::toggleGroupTree);
    connect(window.browser(), &WebBrowser::beforeNavigate, this, &ReportCommands::WebBrowserBeforeNavigate2);
}

void ReportCommands::cboReportsChange()
{
    QComboBox* reports = m_window.tools().cboReports;
    const int index = reports->currentIndex();
    TModel& model = m_window.model();
    try {
        // The model gets the 0-based list index together with the shown text.
        model.SetReport(index, reports->currentText());
    } catch (const std::exception& e) {
        // Returning here keeps a report that failed from being stored as the default below.
        ShowErrorAndText(QString::fromUtf8(e.what()));
        return;
    }
    // The first two BgMax reports are remembered as the part's default.
    if (model.CurrentFilePartName() == QLatin1String("BGMAX") && (index == 0 || index == 1))
        settings::WriteRegValue(QString(), QStringLiteral("bgmaxreport"), QString::number(index));
    refreshPageLabel();
    applyZoom();
}

// The file-parts page is hidden first, so that the chosen part's content can be seen.
void ReportCommands::cboFilePartsChange()
{
    m_window.ShowFilePartsPage(false);
    QComboBox* parts = m_window.tools().cboFileParts;
    TModel& model = m_window.model();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The part's name first: the model picks the part's default report by it.
        model.setCurrentFilepart(parts->currentIndex() + 1);
        model.setCurrentFilePartName(StripPartNumber(parts->currentText()));
        // The index is 0-based here but 1-based in setCurrentFilepart: the third entry gives 3
        // there and 2 here.
        model.SetFilePart(parts->currentIndex());
    } catch (const std::exception& e) {
        // Override cursors stack, so each way out restores exactly once, and here before the
        // message box opens.
        QGuiApplication::restoreOverrideCursor();
        ShowErrorAndText(QString::fromUtf8(e.what()));
        return;
    }
    QGuiApplication::restoreOverrideCursor();
}

void ReportCommands::btnFilepartsClick()
{
    m_window.ShowFilePartsPage(true);
    // The page builder of the summaries writes its page into this viewer's own folder.
    const QString page = filePartsPagePath();
    // Without a page on disk the browser keeps what it last showed.
    if (QFileInfo::exists(page)) m_window.browser()->navigateToFile(page);
}

// Link numbers start at 1. A print link prints the part; another valid link opens it as if it had
// been chosen in the list.
void ReportCommands::WebBrowserBeforeNavigate2(const QUrl&, const QString& linkTracker)
{
    const FilePartLink link = parseFilePartLink(linkTracker);
    if (!link.valid) return;
    if (link.print) {
        // The number goes on unchecked, because printFilePart tests the range itself and answers a
        // bad one with its text fallback.
        printFilePart(QString::number(link.part));
        return;
    }
    const int part = link.part;
    QComboBox* parts = m_window.tools().cboFileParts;
    // With three parts, 1 to 3 pass and 3 selects index 2; other numbers are ignored without a
    // message.
    if (part < 1 || part > parts->count()) return;
    parts->setCurrentIndex(part - 1);
    // setCurrentIndex does not emit activated, so the part is loaded by this direct call.
    cboFilePartsChange();
}

void ReportCommands::search()
{
    bool ok = false;
    const QString text = QInputDialog::getText(&m_window, QString::fromUtf8("Sök"), QString::fromUtf8("Sök efter:"),
                                               QLineEdit::Normal, QString(), &ok);
    // Cancelling also forgets the previous text, so searchAgain does nothing until a new one is
    // entered.
    mSearchString = ok ? text : QString();
    findText(mSearchString);
}

void ReportCommands::searchAgain() { findText(mSearchString); }

void ReportCommands::findText(const QString& text)
{
    if (text.isEmpty()) return;
    // The text panel is searched only when section 0 is not 1 and the file-parts page is hidden.
    // In the other cases the text goes to the report view, if there is one.
    if (m_window.guiState(0) != 1 && !m_window.filePartsPageShown()) {
        m_window.textPanel()->find(text);
    } else if (TReportView* view = m_window.reportView()) {
        view->SearchForText(text);
    }
}

// The flag is flipped first and both the menu mark and the view are set from it, so they agree.
// setChecked does not emit triggered, so this does not call itself again.
void ReportCommands::toggleGroupTree()
{
    m_window.fShowGroupTree = !m_window.fShowGroupTree;
    m_window.menu().mnuVisagrupptrd->setChecked(m_window.fShowGroupTree);
    if (TReportView* view = m_window.reportView()) view->SetDisplayGroupTree(m_window.fShowGroupTree);
}

void ReportCommands::print() { Print(m_window.model(), m_window.reportView(), &m_window); }

void ReportCommands::exportReport() { ExportReport(m_window.model(), &m_window); }

// A bad number and a report that was not printed are thrown as exceptions here, so that they share
// one fallback with errors from the model.
void ReportCommands::printFilePart(const QString& number)
{
    TModel& model = m_window.model();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        bool ok = false;
        const int part = number.toInt(&ok);
        if (!ok || part < 1 || part > m_window.tools().cboFileParts->count())
            throw std::runtime_error("no such file part");
        model.SetFilePart(part - 1);
        // Lets what SetFilePart has queued run before the report is printed.
        m_window.ProcessPendingMessages();
        if (!PrintFilePart(model, m_window.reportView()))
            throw std::runtime_error("no report");
        QGuiApplication::restoreOverrideCursor();
        m_window.ShowFilePartsPage(true);
    } catch (const std::exception&) {
        // The wait cursor is lifted before the error box waits for the user.
        QGuiApplication::restoreOverrideCursor();
        ShowDialog(QStringLiteral("Kunde inte tolka fildelen. Filen skrivs ut i oformaterat format"), DialogKind::Error);
        PrintInTextMode(model, &m_window);
    }
}

// Queued work runs first, so that the page numbers are read after it. While the view is busy, or
// missing, the label keeps its old text.
void ReportCommands::refreshPageLabel()
{
    m_window.ProcessPendingMessages();
    TReportView* view = m_window.reportView();
    QLabel* label = m_window.tools().lblPage;
    try {
        if (!view || view->IsBusy()) return;
        // isVisibleTo asks whether the widget would show if the window did, so this also works
        // before the window is on screen.
        if (view->widget()->isVisibleTo(&m_window)) {
            bool known = false;
            const int last = view->GetLastPageNumber(known);
            // While the last page is unknown, page 3 reads "Sida 3 av ?".
            label->setText(QStringLiteral("Sida %1 av %2")
                               .arg(view->GetCurrentPageNumber())
                               .arg(known ? QString::number(last) : QStringLiteral("?")));
        } else {
            label->setText(QStringLiteral("Sida 1 av 1"));
        }
    } catch (const std::exception& e) {
        QMessageBox::information(&m_window, QGuiApplication::applicationDisplayName(),
                                 QString::fromUtf8(e.what()) + QStringLiteral(" ") +
                                     QString::fromUtf8(typeid(e).name()) + QStringLiteral(" "));
    }
}

void ReportCommands::applyZoom()
{
    QComboBox* zoom = m_window.tools().cboZoom;
    if (TReportView* view = m_window.reportView())
        view->Zoom(ToolPanel::zoomValue(zoom->currentIndex(), zoom->currentText()));
}

// The box comes first; the switch to plain text follows when it returns.
void ReportCommands::ShowErrorAndText(const QString& text)
{
    ShowPlainMessage(text);
    m_window.model().ShowInTextMode();
}

}  // namespace lumora
