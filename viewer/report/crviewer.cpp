/*
 * Passes the window's commands and questions on to the report widget made in the constructor. The
 * widget is held by a QPointer, which becomes null when the widget is deleted, so each call tests
 * it first: commands then do nothing and questions get a fixed answer.
 */
#include "viewer/report/crviewer.h"

namespace lumora {

TCRViewer::TCRViewer(QWidget* parent) : m_viewer(new reports::ReportViewer(parent)) {}

void TCRViewer::Zoom(int level)
{
    if (m_viewer)
        m_viewer->Zoom(level);
}

void TCRViewer::ShowFirstPage()
{
    if (m_viewer)
        m_viewer->ShowFirstPage();
}

void TCRViewer::ShowPreviousPage()
{
    if (m_viewer)
        m_viewer->ShowPreviousPage();
}

void TCRViewer::ShowNextPage()
{
    if (m_viewer)
        m_viewer->ShowNextPage();
}

void TCRViewer::ShowLastPage()
{
    if (m_viewer)
        m_viewer->ShowLastPage();
}

int TCRViewer::GetCurrentPageNumber()
{
    return m_viewer ? m_viewer->GetCurrentPageNumber() : 1;
}

int TCRViewer::GetLastPageNumber(bool& lastPageKnown)
{
    // Answer without a widget: page 1, not known to be the last.
    int last = 1;
    lastPageKnown = false;
    if (m_viewer)
        m_viewer->GetLastPageNumber(last, lastPageKnown);
    return last;
}

void TCRViewer::SearchForText(const QString& text)
{
    if (m_viewer)
        m_viewer->SearchForText(text);
}

void TCRViewer::Refresh()
{
    if (m_viewer)
        m_viewer->Refresh();
}

bool TCRViewer::IsBusy()
{
    return m_viewer && m_viewer->IsBusy();
}

void TCRViewer::SetDisplayGroupTree(bool show)
{
    if (m_viewer)
        m_viewer->setDisplayGroupTree(show);
}

}  // namespace lumora
