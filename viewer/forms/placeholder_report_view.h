#pragma once
// The report area before the report runtime is in the program: a notice instead of pages. The
// report viewer replaces it through TfrmVXMain::setReportView.

#include <QLabel>

#include "viewer/model/report_view.h"

namespace lumora {

class PlaceholderReportView : public TReportView {
public:
    explicit PlaceholderReportView(QWidget* parent);

    QWidget* widget() override { return m_label; }
    void Zoom(int) override {}
    void ShowFirstPage() override {}
    void ShowPreviousPage() override {}
    void ShowNextPage() override {}
    void ShowLastPage() override {}
    int GetCurrentPageNumber() override { return 1; }
    int GetLastPageNumber(bool& lastPageKnown) override
    {
        lastPageKnown = true;
        return 1;
    }
    void SearchForText(const QString&) override {}
    void Refresh() override {}
    bool IsBusy() override { return false; }
    void SetDisplayGroupTree(bool) override {}

private:
    QLabel* m_label;
};

}  // namespace lumora
