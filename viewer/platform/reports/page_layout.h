// Pages of a prepared report, laid out by code that knows no widget: the lines of every
// section in report order (bands), broken into pages as far as they are asked for, and one
// paintPage used for the screen, the printer and PDF. Units are points (1/72 inch).
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "viewer/platform/reports/prepared_report.h"
#include "viewer/platform/reports/report_definition.h"

class QPainter;

namespace lumora::reports {

// One line of one section, for one row, group or the whole report.
struct Band {
    enum class Scope { Report, Group, Detail };
    const PreparedReport* data = nullptr;
    const SectionDefinition* section = nullptr;
    int line = 0;
    Scope scope = Scope::Report;
    int level = 0;     // Group: its level
    int run = 0;       // Group: the instance within its level
    int position = 0;  // Detail: the position in report order
    bool groupHeader = false;
};

// A cell that a click or a search hit.
struct CellHit {
    QString name;   // "Field: Table.Column", "Text", "Sum: Table.Column", "Count", "Running: name"
    QString value;  // the value as stored (Field) or as shown (other cells)
    QRectF rect;    // on the page
};

struct CellPosition {
    int band = -1;
    int cell = -1;
    bool isValid() const { return band >= 0; }
};

// An entry of the group tree: a group header with its text.
struct GroupTreeEntry {
    QString label;
    int level = 0;
    int band = 0;
    int parent = -1;  // index of the enclosing entry, or -1
};

class PageLayout {
public:
    // `main` must outlive the layout, and so must the sub-reports' prepared data it uses.
    PageLayout(const PreparedReport& main, std::vector<Band> bands, QString title);

    QSizeF pageSize() const { return m_pageSize; }
    const std::vector<Band>& bands() const { return m_bands; }

    // Lays out pages until `page` (1-based) exists or the report ends.
    void layoutUntil(int page);
    // Lays out until the band is placed; returns its page.
    int pageOfBand(int band);
    // The first band of a page (laid out as far as needed); the band count past the end.
    int firstBandOfPage(int page);
    // Pages laid out so far, and whether that is all of them.
    int laidOutPages() const { return int(m_pageStarts.size()); }
    bool isComplete() const { return m_complete; }
    // Lays out everything and returns the number of pages (at least 1).
    int pageCount();

    // Paints page `page` (1-based) with the painter's units as points from the page's corner.
    void paintPage(int page, QPainter& painter, CellPosition highlight = {});

    // The cell at a point of a page, if any.
    std::optional<CellHit> hitTest(int page, QPointF point);

    // The next cell after `after` (or from the start) whose text holds `text`, without letter case.
    std::optional<CellPosition> find(const QString& text, CellPosition after);

    // Where a cell lies on its page (the page is pageOfBand of its band).
    QRectF cellRect(CellPosition cell);

    // The lines of a page as plain text, cells padded to their widths (text export).
    QStringList pageLines(int page);

    // Every group header of the main report with its first line's text.
    std::vector<GroupTreeEntry> groupTree() const;

    // The text a cell of a band shows (page numbers as of `page`).
    QString cellText(const Band& band, const CellDefinition& cell, int page);
    // The cells of a band's line (a headings line takes the details' fields).
    const std::vector<CellDefinition>& cellsOf(const Band& band) const;

    // The font of a section for painting on a device whose painter is scaled to points.
    static double lineHeight(double fontSize) { return fontSize * 1.45; }
    static double mm(double millimetres) { return millimetres * 72.0 / 25.4; }

private:
    double bandHeight(const Band& band) const;
    double sectionHeight(const SectionDefinition& s) const;
    int firstRowOf(const Band& band) const;
    void paintBand(QPainter& painter, const Band& band, double y, int page, int highlightCell);
    std::vector<std::pair<int, double>> bandsOnPage(int page);  // band index and y

    const PreparedReport& m_main;
    std::vector<Band> m_bands;
    QString m_title;
    QString m_printDate;
    QSizeF m_pageSize;
    double m_margin = 0;
    double m_bodyTop = 0;
    double m_bodyBottom = 0;
    std::vector<int> m_pageStarts;  // first band of each page laid out
    int m_nextBand = 0;             // first band not yet placed
    bool m_complete = false;
    std::vector<CellDefinition> m_headings;
};

// The bands of a prepared report in order, sub-reports placed inline.
std::vector<Band> buildBands(const PreparedReport& report,
                             const std::function<const PreparedReport*(const QString&)>& subreport);

}  // namespace lumora::reports
