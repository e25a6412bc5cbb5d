// The report viewer widget: shows one page of a report at a time, with zoom, paging, text
// search, a group tree and clicks that name the clicked field and its value. Its members are
// those the viewer's windows call on a report viewer control.
#pragma once

#include <QWidget>
#include <memory>

#include "viewer/platform/reports/page_layout.h"

class QSplitter;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace lumora::reports {

class Report;
class PageView;

class ReportViewer : public QWidget {
    Q_OBJECT
public:
    explicit ReportViewer(QWidget* parent = nullptr);
    ~ReportViewer() override;

    // The report shown; setting it shows its first page.
    std::shared_ptr<Report> ReportSource() const { return m_report; }
    void setReportSource(std::shared_ptr<Report> report);

    // Lays the report out again from its data (after sorting, grouping or filtering).
    void Refresh();
    // True while the report's data is being prepared.
    bool IsBusy() const { return m_busy; }

    // 1 = page width, 2 = whole page, otherwise a percentage of the printed size.
    void Zoom(int level);
    int zoomLevel() const { return m_zoom; }

    void ShowFirstPage();
    void ShowPreviousPage();
    void ShowNextPage();
    void ShowLastPage();
    void showPage(int page);
    int GetCurrentPageNumber() const { return m_page; }
    // The last page laid out so far, and whether it is the report's last.
    void GetLastPageNumber(int& pageN, bool& lastPageKnown) const;

    // Finds the text from after the last match (or from the current page), shows its page
    // and highlights it; false when the report does not hold it.
    bool SearchForText(const QString& text);

    // Prints with the print dialog (page range, copies, collation).
    void PrintReport();

    bool DisplayGroupTree() const { return m_showGroupTree; }
    void setDisplayGroupTree(bool show);

    // The page's pixels per point at the current zoom and size.
    double scale() const;
    // Where a point of the page lies in the page area (for tests and tools).
    QPoint pageToView(QPointF pagePoint) const;
    QWidget* pageArea() const;
    QTreeWidget* groupTree() const { return m_tree; }
    // The message shown instead of pages when the report cannot be shown.
    const QString& errorText() const { return m_error; }

signals:
    // A click on a report object: its name ("Field: Table.Column") and its value as text.
    void OnClicked(const QString& name, const QString& value);
    void pageChanged(int page);
    // The last page became known.
    void lastPageKnown(int lastPage);

private:
    friend class PageView;
    PageLayout* layout();
    PageLayout* layoutIfReady();
    void continueLayout();
    void fillGroupTree();
    void groupItemClicked(QTreeWidgetItem* item);
    void clickedAt(QPointF pagePoint);

    std::shared_ptr<Report> m_report;
    QSplitter* m_splitter = nullptr;
    QTreeWidget* m_tree = nullptr;
    PageView* m_view = nullptr;
    QTimer* m_layoutTimer = nullptr;
    int m_page = 1;
    int m_zoom = 1;
    bool m_busy = false;
    bool m_showGroupTree = false;
    QString m_error;
    QString m_searchText;
    CellPosition m_match;
    quint64 m_revision = 0;
};

}  // namespace lumora::reports
