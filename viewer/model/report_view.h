#pragma once
// The report area as the model and the main window drive it: the calls the report viewer control
// answers. The report viewer of the report runtime implements it; until then the main window
// holds a placeholder that shows no pages.

#include <QString>

class QWidget;

namespace lumora {

class TReportView {
public:
    virtual ~TReportView() = default;
    // The widget that fills the report area.
    virtual QWidget* widget() = 0;
    // 1 fits the page width, 2 the whole page; other values are percentages.
    virtual void Zoom(int level) = 0;
    virtual void ShowFirstPage() = 0;
    virtual void ShowPreviousPage() = 0;
    virtual void ShowNextPage() = 0;
    virtual void ShowLastPage() = 0;
    virtual int GetCurrentPageNumber() = 0;
    // The last page number; lastPageKnown false while the viewer is still counting.
    virtual int GetLastPageNumber(bool& lastPageKnown) = 0;
    virtual void SearchForText(const QString& text) = 0;
    virtual void Refresh() = 0;
    virtual bool IsBusy() = 0;
    virtual void SetDisplayGroupTree(bool show) = 0;
};

}  // namespace lumora
