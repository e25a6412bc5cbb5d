// The report area of the main window: the report runtime's viewer behind the calls the model
// and the window make on their report viewer control.
#pragma once

#include <QPointer>

#include "viewer/model/report_view.h"
#include "viewer/platform/reports/report_viewer.h"

namespace lumora {

class TCRViewer : public TReportView {
public:
    // The viewer widget is made here; whoever shows it becomes its parent and owner.
    explicit TCRViewer(QWidget* parent = nullptr);

    QWidget* widget() override { return m_viewer; }
    void Zoom(int level) override;
    void ShowFirstPage() override;
    void ShowPreviousPage() override;
    void ShowNextPage() override;
    void ShowLastPage() override;
    int GetCurrentPageNumber() override;
    int GetLastPageNumber(bool& lastPageKnown) override;
    void SearchForText(const QString& text) override;
    void Refresh() override;
    bool IsBusy() override;
    void SetDisplayGroupTree(bool show) override;

    // The viewer itself (report source, printing, clicks); null once its window has gone.
    reports::ReportViewer* viewer() const { return m_viewer; }

private:
    QPointer<reports::ReportViewer> m_viewer;
};

}  // namespace lumora
