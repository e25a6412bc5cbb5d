/*
 * Shows a report one page at a time, with zoom, search, printing, a group tree and clicks on
 * cells. PageView paints and turns keys and mouse positions into calls on ReportViewer, which
 * holds the page, zoom, search match and error text. Access that may start work goes through
 * layout(), which compares the report's revision with the one last laid out, lays out as far as
 * the page shown and leaves the rest to a timer. A ReportError caught here becomes the text shown
 * instead of the page, and blocks layout until Refresh or setReportSource clears it.
 */
#include "viewer/platform/reports/report_viewer.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>

#include "viewer/platform/reports/report.h"
#include "viewer/platform/reports/report_error.h"

namespace lumora::reports {

namespace {
constexpr int kGap = 12;             // grey border around the page, in pixels
constexpr int kPagesPerStep = 200;   // pages laid out per turn of the event loop
}  // namespace

// The page area: one page on a grey desk, scrolled when it is larger than the area.
class PageView : public QAbstractScrollArea {
public:
    explicit PageView(ReportViewer& owner) : m_owner(owner)
    {
        viewport()->setBackgroundRole(QPalette::Dark);
        viewport()->setAutoFillBackground(true);
        setFocusPolicy(Qt::StrongFocus);
    }

    // Page size on screen, rounded to whole pixels; A4 in points stands in while there is no
    // layout. At 100 % and 96 dpi, A4 becomes 794 x 1123.
    QSize pagePixels() const
    {
        const PageLayout* l = m_owner.m_report && m_owner.m_error.isEmpty() ? m_owner.layoutIfReady() : nullptr;
        const QSizeF size = l ? l->pageSize() : QSizeF(595.28, 841.89);
        const double s = m_owner.scale();
        return QSize(int(size.width() * s + 0.5), int(size.height() * s + 0.5));
    }

    // Top left corner of the page in the viewport, used by painting, clicks and pageToView so that
    // they agree. A 794 pixel page in a 1000 pixel area starts at x = 103; in a 700 pixel area it
    // starts at the gap, 12, less the scrolling.
    QPoint origin() const
    {
        const QSize page = pagePixels();
        const int x = std::max(kGap, (viewport()->width() - page.width()) / 2) - horizontalScrollBar()->value();
        return QPoint(x, kGap - verticalScrollBar()->value());
    }

    // The range covers the page and a gap on both sides: 1123 pixels in an area 800 high scroll 0
    // to 347. Call it whenever the zoom, the area or the page size changes.
    void updateScrollBars()
    {
        const QSize page = pagePixels();
        horizontalScrollBar()->setRange(0, std::max(0, page.width() + 2 * kGap - viewport()->width()));
        verticalScrollBar()->setRange(0, std::max(0, page.height() + 2 * kGap - viewport()->height()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setSingleStep(20);
        viewport()->update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(viewport());
        if (!m_owner.m_error.isEmpty()) {
            painter.setPen(palette().color(QPalette::BrightText));
            painter.drawText(viewport()->rect().adjusted(20, 20, -20, -20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                             m_owner.m_error);
            return;
        }
        // Gives null while a layout is running, so a repaint arriving in the middle cannot start
        // another.
        PageLayout* l = m_owner.layoutIfReady();
        if (!l)
            return;
        const QPoint o = origin();
        const QSize page = pagePixels();
        painter.fillRect(QRect(o + QPoint(3, 3), page), QColor(0, 0, 0, 60));
        // Translation and clip are in pixels and must come before the scale, after which
        // coordinates are points.
        painter.translate(o);
        painter.setClipRect(QRect(QPoint(0, 0), page));
        const double s = m_owner.scale();
        painter.scale(s, s);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The match is passed on only when it lies on the page shown; otherwise an invalid
        // position means no highlight.
        l->paintPage(m_owner.m_page, painter, m_owner.m_match.isValid() && l->pageOfBand(m_owner.m_match.band) == m_owner.m_page
                                                  ? m_owner.m_match
                                                  : CellPosition{});
    }

    void resizeEvent(QResizeEvent* e) override
    {
        QAbstractScrollArea::resizeEvent(e);
        updateScrollBars();
    }

    // origin() reads the scroll bars at paint time, so a repaint is all that scrolling needs.
    void scrollContentsBy(int, int) override { viewport()->update(); }

    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        const double s = m_owner.scale();
        // Undoes the paint transform: with origin (103, 12) and scale 4/3, a click at (503, 212)
        // is the page point (300, 150).
        const QPointF p = QPointF(e->position() - QPointF(origin())) / s;
        m_owner.clickedAt(p);
    }

    // The page keys turn whole pages instead of scrolling. Home and End act only with Ctrl.
    void keyPressEvent(QKeyEvent* e) override
    {
        switch (e->key()) {
        case Qt::Key_PageDown: m_owner.ShowNextPage(); break;
        case Qt::Key_PageUp: m_owner.ShowPreviousPage(); break;
        case Qt::Key_Home:
            if (e->modifiers() & Qt::ControlModifier)
                m_owner.ShowFirstPage();
            break;
        case Qt::Key_End:
            if (e->modifiers() & Qt::ControlModifier)
                m_owner.ShowLastPage();
            break;
        default: QAbstractScrollArea::keyPressEvent(e);
        }
    }

private:
    ReportViewer& m_owner;
};

ReportViewer::ReportViewer(QWidget* parent) : QWidget(parent)
{
    m_splitter = new QSplitter(this);
    m_tree = new QTreeWidget(m_splitter);
    m_tree->setHeaderHidden(true);
    m_tree->setVisible(false);
    m_view = new PageView(*this);
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_view);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({200, 600});
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_splitter);
    // A single shot of zero length lets waiting events through between steps; continueLayout
    // starts it again while pages remain.
    m_layoutTimer = new QTimer(this);
    m_layoutTimer->setSingleShot(true);
    m_layoutTimer->setInterval(0);
    connect(m_layoutTimer, &QTimer::timeout, this, &ReportViewer::continueLayout);
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { groupItemClicked(item); });
}

ReportViewer::~ReportViewer() = default;

QWidget* ReportViewer::pageArea() const
{
    return m_view->viewport();
}

PageLayout* ReportViewer::layoutIfReady()
{
    if (!m_report || !m_error.isEmpty() || m_busy)
        return nullptr;
    return layout();
}

// Returns the current layout, first bringing it up to date if the report's revision has changed,
// or null without a report or after an error.
PageLayout* ReportViewer::layout()
{
    if (!m_report || !m_error.isEmpty())
        return nullptr;
    try {
        if (m_report->revision() != m_revision) {
            m_busy = true;
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            PageLayout& l = m_report->layout();
            // Only the pages up to the one shown are laid out here, so it appears without waiting
            // for the whole report.
            l.layoutUntil(m_page);
            QGuiApplication::restoreOverrideCursor();
            m_busy = false;
            m_revision = m_report->revision();
            // A match refers to a band of the old layout and means nothing in the new one.
            m_match = {};
            fillGroupTree();
            m_layoutTimer->start();
        }
        return &m_report->layout();
    } catch (const ReportError& e) {
        // m_busy tells whether the error came while the wait cursor was set; restoring it
        // otherwise would unbalance the override stack.
        if (m_busy)
            QGuiApplication::restoreOverrideCursor();
        m_busy = false;
        m_error = e.message();
        m_view->viewport()->update();
        return nullptr;
    }
}

void ReportViewer::setReportSource(std::shared_ptr<Report> report)
{
    m_report = std::move(report);
    m_revision = 0;
    m_page = 1;
    m_error.clear();
    m_match = {};
    m_searchText.clear();
    m_tree->clear();
    Refresh();
}

// Zeroing m_revision forces a new layout, given that no report has revision 0. The page is kept if
// it still exists: page 12 of a report now 9 pages long becomes 9. pageChanged is sent even when
// the number is the same.
void ReportViewer::Refresh()
{
    m_revision = 0;
    m_error.clear();
    if (PageLayout* l = layout()) {
        l->layoutUntil(m_page);
        m_page = std::clamp(m_page, 1, std::max(1, l->laidOutPages()));
    }
    m_view->updateScrollBars();
    emit pageChanged(m_page);
}

void ReportViewer::continueLayout()
{
    // Compares revisions itself instead of calling layout(), so a changed report is not laid out
    // from the timer; the chain ends until layout() starts it again.
    PageLayout* l = m_report && m_error.isEmpty() ? m_report->revision() == m_revision ? &m_report->layout() : nullptr : nullptr;
    if (!l || l->isComplete())
        return;
    l->layoutUntil(l->laidOutPages() + kPagesPerStep);
    if (l->isComplete())
        emit lastPageKnown(l->laidOutPages());
    else
        m_layoutTimer->start();
}

// Pixels per point. Levels 1 and 2 fit the width and the whole page; others are percentages, so
// 100 at 96 dpi gives 1.33. The floor of 0.05 keeps the scale positive when the area is narrower
// than the gaps.
double ReportViewer::scale() const
{
    const QSizeF page = m_report && m_error.isEmpty() && m_revision == m_report->revision()
                            ? m_report->layout().pageSize()
                            : QSizeF(595.28, 841.89);
    const QSize area = m_view->viewport()->size();
    switch (m_zoom) {
    case 1:
        return std::max(0.05, (area.width() - 2 * kGap) / page.width());
    case 2:
        return std::max(0.05, std::min((area.width() - 2 * kGap) / page.width(), (area.height() - 2 * kGap) / page.height()));
    default:
        return m_zoom / 100.0 * logicalDpiX() / 72.0;
    }
}

void ReportViewer::Zoom(int level)
{
    m_zoom = level < 1 ? 100 : level;
    m_view->updateScrollBars();
}

void ReportViewer::showPage(int page)
{
    PageLayout* l = layout();
    if (!l)
        return;
    // Must precede the clamp, or the target would be held to the pages the timer has reached. A
    // page past the end lands on the last one, and page 0 on the first.
    l->layoutUntil(page);
    const int target = std::clamp(page, 1, std::max(1, l->laidOutPages()));
    if (target != m_page) {
        m_page = target;
        m_view->verticalScrollBar()->setValue(0);
        m_view->viewport()->update();
        emit pageChanged(m_page);
    }
}

void ReportViewer::ShowFirstPage() { showPage(1); }
void ReportViewer::ShowPreviousPage() { showPage(m_page - 1); }
void ReportViewer::ShowNextPage() { showPage(m_page + 1); }

void ReportViewer::ShowLastPage()
{
    if (PageLayout* l = layout())
        showPage(l->pageCount());
}

// Starts no layout. While lastPageKnown is false, pageN is only the number of pages laid out so
// far, or 1 when there is no current layout.
void ReportViewer::GetLastPageNumber(int& pageN, bool& lastPageKnown) const
{
    const PageLayout* l = m_report && m_error.isEmpty() && m_revision == m_report->revision() ? &m_report->layout() : nullptr;
    pageN = l ? std::max(1, l->laidOutPages()) : 1;
    lastPageKnown = l ? l->isComplete() : false;
}

bool ReportViewer::SearchForText(const QString& text)
{
    PageLayout* l = layout();
    if (!l || text.isEmpty())
        return false;
    CellPosition from = m_match;
    // The same text goes on from the last match. After a failed search the match is invalid, so
    // repeating it starts from the page shown.
    if (text != m_searchText || !from.isValid()) {
        // A new search starts on the page shown.
        l->layoutUntil(m_page);
        from = {};
        const int firstBand = l->firstBandOfPage(m_page);
        // Starts just before the page, on the previous band with a cell number beyond its cells:
        // first band 40 gives band 39, cell 1048576. For band 0 the empty position means the
        // beginning.
        if (firstBand > 0)
            from = CellPosition{firstBand - 1, 1 << 20};
    }
    m_searchText = text;
    const auto found = l->find(text, from);
    if (!found) {
        m_match = {};
        m_view->viewport()->update();
        return false;
    }
    m_match = *found;
    showPage(l->pageOfBand(found->band));
    // Needed because showPage repaints only when the page changes, and the new match may be on the
    // same page.
    m_view->viewport()->update();
    return true;
}

void ReportViewer::PrintReport()
{
    if (!m_report)
        return;
    try {
        // The final 0 means through the last page.
        m_report->printOut(true, 1, true, 1, 0, this);
    } catch (const ReportError& e) {
        m_error = e.message();
        m_view->viewport()->update();
    }
}

void ReportViewer::setDisplayGroupTree(bool show)
{
    m_showGroupTree = show;
    m_tree->setVisible(show);
}

QPoint ReportViewer::pageToView(QPointF pagePoint) const
{
    return m_view->origin() + (pagePoint * scale()).toPoint();
}

void ReportViewer::clickedAt(QPointF pagePoint)
{
    PageLayout* l = layout();
    if (!l)
        return;
    if (const auto hit = l->hitTest(m_page, pagePoint))
        emit OnClicked(hit->name, hit->value);
}

void ReportViewer::fillGroupTree()
{
    m_tree->clear();
    if (!m_report)
        return;
    // Asks the report directly, since layout() calls this function while bringing itself up to
    // date.
    const auto entries = m_report->layout().groupTree();
    std::vector<QTreeWidgetItem*> items;
    items.reserve(entries.size());
    for (const auto& e : entries) {
        // Relies on a parent coming before its children in the entries, so its item already exists
        // at that index.
        QTreeWidgetItem* item = e.parent >= 0 ? new QTreeWidgetItem(items[std::size_t(e.parent)])
                                              : new QTreeWidgetItem(m_tree);
        item->setText(0, e.label);
        // The band is stored, not the page, which is looked up when the item is clicked.
        item->setData(0, Qt::UserRole, e.band);
        items.push_back(item);
    }
}

void ReportViewer::groupItemClicked(QTreeWidgetItem* item)
{
    PageLayout* l = layout();
    if (!l || !item)
        return;
    showPage(l->pageOfBand(item->data(0, Qt::UserRole).toInt()));
}

}  // namespace lumora::reports
