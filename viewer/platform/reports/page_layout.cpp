/*
 * Turns a prepared report into one flat list of bands, breaks that list into pages on demand, and
 * reads the same bands for painting, hit tests, search and plain text. buildBands runs first and
 * its result goes to the PageLayout constructor. After that a page is no more than a range of band
 * indexes: m_pageStarts holds where each page begins and m_nextBand where the next one will.
 * layoutUntil alone moves these two, and only forward, so a page once laid out does not change.
 * Heights are added up anew on each use instead of being stored, so the bands and their
 * definitions must stay as they were when the pages were broken.
 */
#include "viewer/platform/reports/page_layout.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>

namespace lumora::reports {

namespace {

// 210 x 297 mm in points, as 210 * 72 / 25.4 = 595.28. The constructor swaps the two for
// landscape.
const QSizeF kA4Portrait(595.28, 841.89);
const QColor kShade(235, 239, 245);
const QColor kHighlight(255, 230, 90);

// A font whose size in the painter's point units is `points` on any device (screen, printer,
// PDF, image): the painter is scaled from device pixels to points, so the device's own
// resolution is taken out of the font size.
QFont reportFont(const QPainter& painter, double points, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // A point size is turned into pixels by the device's resolution, but the painter here counts a
    // unit as a point. At 96 dpi a 10 point font would come out 13.3 units high; asking for 10 *
    // 72 / 96 = 7.5 gives 10. Without a device, or with a resolution of zero, the size is left as
    // it is.
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
    font.setPointSizeF(points * 72.0 / (dpi > 0 ? dpi : 72));
    font.setBold(bold);
    return font;
}

Qt::Alignment qtAlign(Align a)
{
    switch (a) {
    case Align::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case Align::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    case Align::Left: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// Appends one band for each line of the section, except that a sub-report line is replaced by all
// the bands of that report. The bands keep pointers to `r` and `s`, so both must stay at their
// addresses for as long as the bands are used.
void addSection(std::vector<Band>& out, const PreparedReport& r, const SectionDefinition& s, Band::Scope scope,
                int level, int run, int position, bool header,
                const std::function<const PreparedReport*(const QString&)>& subreport)
{
    for (int i = 0; i < int(s.lines.size()); ++i) {
        const LineDefinition& line = s.lines[std::size_t(i)];
        if (line.kind == LineDefinition::Kind::Subreport) {
            // With no callback, or none found under that name, the line leaves no band and takes
            // no room.
            if (const PreparedReport* sub = subreport ? subreport(line.subreport) : nullptr) {
                // The null callback stops at one level: a sub-report line inside a sub-report
                // yields nothing, so reports that name each other cannot recurse without end. The
                // inner bands point at `sub` and read their values from its rows.
                std::vector<Band> inner = buildBands(*sub, nullptr);
                out.insert(out.end(), inner.begin(), inner.end());
            }
            continue;
        }
        Band b;
        b.data = &r;
        b.section = &s;
        // The index counts the sub-report lines too, because it is used to look up section->lines
        // later.
        b.line = i;
        b.scope = scope;
        b.level = level;
        b.run = run;
        b.position = position;
        b.groupHeader = header;
        out.push_back(b);
    }
}

}  // namespace

std::vector<Band> buildBands(const PreparedReport& r,
                             const std::function<const PreparedReport*(const QString&)>& subreport)
{
    const ReportDefinition& def = *r.definition;
    std::vector<Band> bands;
    // An estimate to save reallocations; group lines and sub-reports may go beyond it.
    bands.reserve(r.order.size() * std::max<std::size_t>(1, def.details.lines.size()) + 16);
    addSection(bands, r, def.reportHeader, Band::Scope::Report, 0, 0, 0, false, subreport);
    const int levels = r.levels();
    // Starting at -1 makes the first header of a level run 0. The numbers must match the indexes
    // in r.groups, and do, because prepareReport adds a run at the same positions where a header
    // is added here.
    std::vector<int> runs(std::size_t(levels), -1);
    for (int pos = 0; pos < int(r.order.size()); ++pos) {
        // With two levels, a starting level of 0 opens both groups, 1 opens the inner one and 2
        // opens none.
        for (int l = r.firstStartingLevel[std::size_t(pos)]; l < levels; ++l) {
            ++runs[std::size_t(l)];
            addSection(bands, r, def.groups[std::size_t(l)].header, Band::Scope::Group, l, runs[std::size_t(l)], pos, true,
                       subreport);
        }
        addSection(bands, r, def.details, Band::Scope::Detail, 0, 0, pos, false, subreport);
        // Footers close from the innermost level outwards, the reverse of the headers. runs[l]
        // still names the group being closed, as it is not raised before the next header of that
        // level.
        for (int l = levels - 1; l >= r.firstEndingLevel[std::size_t(pos)]; --l)
            addSection(bands, r, def.groups[std::size_t(l)].footer, Band::Scope::Group, l, runs[std::size_t(l)], pos, false,
                       subreport);
    }
    addSection(bands, r, def.reportFooter, Band::Scope::Report, 0, 0, 0, false, subreport);
    return bands;
}

// Settles the page geometry and the column headings but lays out no page. The body is what the
// margins, page header and page footer leave over.
PageLayout::PageLayout(const PreparedReport& main, std::vector<Band> bands, QString title)
    : m_main(main), m_bands(std::move(bands)), m_title(std::move(title))
{
    const ReportDefinition& def = *main.definition;
    // Taken once, so pages painted on either side of midnight carry the same date.
    m_printDate = QDate::currentDate().toString(Qt::ISODate);
    m_pageSize = def.landscape ? kA4Portrait.transposed() : kA4Portrait;
    m_margin = mm(def.margin);
    m_bodyTop = m_margin + sectionHeight(def.pageHeader);
    m_bodyBottom = m_pageSize.height() - m_margin - sectionHeight(def.pageFooter);
    if (m_bodyBottom - m_bodyTop < 72)
        m_bodyBottom = m_bodyTop + 72;  // headers that leave no room still leave an inch
    // The first line of cells in the details gives the headings. They copy its widths and
    // alignment so that they stand right above their columns, and the lines after it are not
    // looked at.
    for (const auto& line : def.details.lines) {
        if (line.kind != LineDefinition::Kind::Cells)
            continue;
        for (const auto& c : line.cells) {
            CellDefinition h;
            h.kind = CellDefinition::Kind::Text;
            h.text = c.label;
            h.width = c.width;
            h.align = c.align;
            h.bold = true;
            m_headings.push_back(h);
        }
        break;
    }
}

// Must agree with bandHeight for each line: the constructor reserves this height for the page
// header and footer, while paintPage moves down by bandHeight.
double PageLayout::sectionHeight(const SectionDefinition& s) const
{
    double h = 0;
    for (const auto& line : s.lines)
        h += line.kind == LineDefinition::Kind::Rule ? 4.0 : lineHeight(s.fontSize);
    return h;
}

double PageLayout::bandHeight(const Band& band) const
{
    const LineDefinition& line = band.section->lines[std::size_t(band.line)];
    return line.kind == LineDefinition::Kind::Rule ? 4.0 : lineHeight(band.section->fontSize);
}

// Carries on from m_nextBand, so asking for a page that exists costs nothing and a later page adds
// just the missing ones.
void PageLayout::layoutUntil(int page)
{
    const double room = m_bodyBottom - m_bodyTop;
    while (!m_complete && laidOutPages() < page) {
        // The start is noted before anything is placed, so a report with no bands still gets one
        // blank page.
        m_pageStarts.push_back(m_nextBand);
        double y = 0;
        int b = m_nextBand;
        while (b < int(m_bands.size())) {
            // `need` serves the fit test alone; y grows by the band's own height. With room for
            // 100 and lines of 14.5, six detail lines fit (87), but a header in sixth place needs
            // 72.5 + 29 = 101.5 and moves to the next page.
            double need = bandHeight(m_bands[std::size_t(b)]);
            // A group header is not left alone at the foot of a page.
            if (m_bands[std::size_t(b)].groupHeader && b + 1 < int(m_bands.size()))
                need += bandHeight(m_bands[std::size_t(b + 1)]);
            // The test on b lets the first band in even when it is taller than the page. Without
            // it the page would stay empty and the loop would never get further.
            if (y + need > room && b > m_nextBand) {
                // A group's footer does not open a page alone: the lines of it that fitted and
                // the last detail line go along.
                auto isFooter = [&](int i) {
                    const Band& band = m_bands[std::size_t(i)];
                    return band.scope == Band::Scope::Group && !band.groupHeader;
                };
                if (isFooter(b)) {
                    int k = b;
                    // Goes back to the first footer of an unbroken row of them. If 38 is a detail
                    // line, 39 and 40 are footers and 40 does not fit, k stops at 39 and the page
                    // ends before 38. Both tests against m_nextBand keep at least one band on this
                    // page; if they or the detail test fail, the break stays where it was.
                    while (k - 1 > m_nextBand && isFooter(k - 1))
                        --k;
                    if (k - 1 > m_nextBand && m_bands[std::size_t(k - 1)].scope == Band::Scope::Detail)
                        b = k - 1;
                }
                break;
            }
            y += bandHeight(m_bands[std::size_t(b)]);
            ++b;
        }
        m_nextBand = b;
        if (m_nextBand >= int(m_bands.size()))
            m_complete = true;
    }
}

int PageLayout::pageOfBand(int band)
{
    while (!m_complete && m_nextBand <= band)
        layoutUntil(laidOutPages() + 1);
    // Finds the first page that starts after the band; its index is the 1-based number of the page
    // before it. With starts 0, 40 and 75, bands 40 to 74 all give 2. A band past the end gives
    // the last page.
    const auto it = std::upper_bound(m_pageStarts.begin(), m_pageStarts.end(), band);
    return int(it - m_pageStarts.begin());
}

int PageLayout::firstBandOfPage(int page)
{
    layoutUntil(page);
    if (page < 1)
        return 0;
    if (page > laidOutPages())
        return int(m_bands.size());
    return m_pageStarts[std::size_t(page - 1)];
}

int PageLayout::pageCount()
{
    // Lays out 256 pages a turn until the bands run out. The first call bears the cost of the
    // whole report, later ones just read the count.
    while (!m_complete)
        layoutUntil(laidOutPages() + 256);
    return std::max(1, laidOutPages());
}

std::vector<std::pair<int, double>> PageLayout::bandsOnPage(int page)
{
    layoutUntil(page);
    std::vector<std::pair<int, double>> result;
    if (page < 1 || page > laidOutPages())
        return result;
    const int begin = m_pageStarts[std::size_t(page - 1)];
    // The last page laid out has no successor to end it, so m_nextBand does, also while the layout
    // is still incomplete.
    const int end = page < laidOutPages() ? m_pageStarts[std::size_t(page)] : m_nextBand;
    double y = m_bodyTop;
    for (int b = begin; b < end; ++b) {
        result.emplace_back(b, y);
        y += bandHeight(m_bands[std::size_t(b)]);
    }
    return result;
}

// The row that a Field cell reads. A group line takes the first row of its group, in the footer as
// well as in the header, and a report line the first row of the report. With no rows the answer is
// -1, for which RowSource::value gives a default Value.
int PageLayout::firstRowOf(const Band& band) const
{
    const PreparedReport& r = *band.data;
    switch (band.scope) {
    case Band::Scope::Detail:
        return r.order[std::size_t(band.position)];
    case Band::Scope::Group:
        return r.order[std::size_t(r.groups[std::size_t(band.level)][std::size_t(band.run)].begin)];
    case Band::Scope::Report:
        break;
    }
    return r.order.empty() ? -1 : r.order.front();
}

const std::vector<CellDefinition>& PageLayout::cellsOf(const Band& band) const
{
    const LineDefinition& line = band.section->lines[std::size_t(band.line)];
    if (line.kind == LineDefinition::Kind::Headings)
        return m_headings;
    return line.cells;
}

QString PageLayout::cellText(const Band& band, const CellDefinition& cell, int page)
{
    const PreparedReport& r = *band.data;
    // The half-open range of positions that Count, Sum and Running work on. It starts as the whole
    // report, which also holds for page headers and footers, since their bands keep the default
    // scope.
    int begin = 0;
    int end = int(r.order.size());
    if (band.scope == Band::Scope::Group) {
        const GroupRun& run = r.groups[std::size_t(band.level)][std::size_t(band.run)];
        begin = run.begin;
        end = run.end;
    } else if (band.scope == Band::Scope::Detail) {
        begin = band.position;
        end = band.position + 1;
    }
    switch (cell.kind) {
    case CellDefinition::Kind::Field:
        return formatValue(r.value(cell.field, firstRowOf(band)), cell.format);
    case CellDefinition::Kind::Text: {
        QString t = cell.text;
        if (t.contains(QLatin1Char('{'))) {
            t.replace(QLatin1String("{Title}"), m_title);
            t.replace(QLatin1String("{PrintDate}"), m_printDate);
            // The closing brace is part of the search text, so this leaves {Pages} alone.
            t.replace(QLatin1String("{Page}"), QString::number(page));
            // Asked for first because pageCount lays out the entire report, which a text without
            // the page count should not have to wait for.
            if (t.contains(QLatin1String("{Pages}")))
                t.replace(QLatin1String("{Pages}"), QString::number(pageCount()));
        }
        return t;
    }
    case CellDefinition::Kind::Count:
        return QString::number(end - begin);
    case CellDefinition::Kind::Sum:
        return formatValue(r.sum(cell.field, begin, end), cell.format);
    case CellDefinition::Kind::Running: {
        // The total as it stands after the last row of the range: a detail line shows it up to its
        // own row, a group line up to the end of the group. An unknown name or an empty range
        // shows blank.
        const auto it = r.running.find(cell.running);
        if (it == r.running.end() || end <= begin)
            return QString();
        return formatValue(Value::currency(it->second[std::size_t(end - 1)]), cell.format);
    }
    }
    return QString();
}

void PageLayout::paintBand(QPainter& painter, const Band& band, double y, int page, int highlightCell)
{
    const LineDefinition& line = band.section->lines[std::size_t(band.line)];
    const double h = bandHeight(band);
    const double width = m_pageSize.width() - 2 * m_margin;
    if (band.section->shaded)
        painter.fillRect(QRectF(m_margin, y, width, h), kShade);
    if (line.kind == LineDefinition::Kind::Rule) {
        painter.setPen(QPen(Qt::black, 0.6));
        painter.drawLine(QPointF(m_margin, y + h / 2), QPointF(m_margin + width, y + h / 2));
        return;
    }
    double x = m_margin;
    const auto& cells = cellsOf(band);
    for (int i = 0; i < int(cells.size()); ++i) {
        const CellDefinition& cell = cells[std::size_t(i)];
        // x moves on before the text is looked at, so a blank cell keeps its width and the columns
        // after it stay in line. The highlight goes over the shading and under the text.
        const QRectF rect(x, y, mm(cell.width), h);
        x += rect.width();
        const QString text = cellText(band, cell, page);
        if (i == highlightCell)
            painter.fillRect(rect, kHighlight);
        if (text.isEmpty())
            continue;
        painter.setFont(reportFont(painter, band.section->fontSize, cell.bold || line.bold));
        painter.setPen(Qt::black);
        const QRectF inner = rect.adjusted(1.5, 0, -1.5, 0);
        // Measured for the painter's device because reportFont sized the font for it; the widths
        // then come out in points like `inner`. Text that is too wide ends in an ellipsis.
        const QString shown = QFontMetricsF(painter.font(), painter.device()).elidedText(text, Qt::ElideRight, inner.width());
        painter.drawText(inner, int(qtAlign(cell.align)), shown);
    }
}

void PageLayout::paintPage(int page, QPainter& painter, CellPosition highlight)
{
    const ReportDefinition& def = *m_main.definition;
    painter.save();
    painter.fillRect(QRectF(QPointF(0, 0), m_pageSize), Qt::white);
    // Page headers and footers get bands made on the spot that are not in m_bands. That is why
    // find and hitTest never come upon them and they take no highlight.
    auto paintFixed = [&](const SectionDefinition& s, double y) {
        for (int i = 0; i < int(s.lines.size()); ++i) {
            Band b;
            b.data = &m_main;
            b.section = &s;
            b.line = i;
            paintBand(painter, b, y, page, -1);
            y += bandHeight(b);
        }
    };
    paintFixed(def.pageHeader, m_margin);
    // A cell index of -1 matches no cell, and a default highlight has band -1, which matches no
    // band.
    for (const auto& [b, y] : bandsOnPage(page))
        paintBand(painter, m_bands[std::size_t(b)], y, page, b == highlight.band ? highlight.cell : -1);
    paintFixed(def.pageFooter, m_pageSize.height() - m_margin - sectionHeight(def.pageFooter));
    painter.restore();
}

std::optional<CellHit> PageLayout::hitTest(int page, QPointF point)
{
    for (const auto& [b, y] : bandsOnPage(page)) {
        const Band& band = m_bands[std::size_t(b)];
        const double h = bandHeight(band);
        // The lower edge belongs to the next band, so a point on the border hits one band. Between
        // two cells the border counts for both, and the left one is met first.
        if (point.y() < y || point.y() >= y + h)
            continue;
        double x = m_margin;
        for (const CellDefinition& cell : cellsOf(band)) {
            const QRectF rect(x, y, mm(cell.width), h);
            x += rect.width();
            if (!rect.contains(point))
                continue;
            CellHit hit;
            hit.rect = rect;
            switch (cell.kind) {
            case CellDefinition::Kind::Field:
                hit.name = QStringLiteral("Field: ") + cell.field;
                hit.value = band.data->value(cell.field, firstRowOf(band)).toPlainText();
                return hit;
            case CellDefinition::Kind::Text: hit.name = QStringLiteral("Text"); break;
            case CellDefinition::Kind::Count: hit.name = QStringLiteral("Count"); break;
            case CellDefinition::Kind::Sum: hit.name = QStringLiteral("Sum: ") + cell.field; break;
            case CellDefinition::Kind::Running: hit.name = QStringLiteral("Running: ") + cell.running; break;
            }
            hit.value = cellText(band, cell, page);
            return hit;
        }
    }
    return std::nullopt;
}

std::optional<CellPosition> PageLayout::find(const QString& text, CellPosition after)
{
    if (text.isEmpty() || m_bands.empty())
        return std::nullopt;
    const int total = int(m_bands.size());
    const int startBand = after.isValid() ? after.band : 0;
    int firstCell = after.isValid() ? after.cell + 1 : 0;
    // Once round the report, from just after the last match back to it.
    for (int step = 0; step <= total; ++step) {
        const int b = (startBand + step) % total;
        const Band& band = m_bands[std::size_t(b)];
        const auto& cells = cellsOf(band);
        for (int c = step == 0 ? firstCell : 0; c < int(cells.size()); ++c) {
            // Compares the full text, so a match may lie in a part that painting cuts off. {Page}
            // reads as 0 here, because the search does not work out the band's page.
            if (cellText(band, cells[std::size_t(c)], 0).contains(text, Qt::CaseInsensitive))
                return CellPosition{b, c};
        }
        firstCell = 0;
    }
    return std::nullopt;
}

QRectF PageLayout::cellRect(CellPosition cell)
{
    if (!cell.isValid() || cell.band >= int(m_bands.size()))
        return QRectF();
    // Lays out as far as the band's page if needed. A cell index beyond the line's cells ends in
    // an empty rectangle.
    for (const auto& [b, y] : bandsOnPage(pageOfBand(cell.band))) {
        if (b != cell.band)
            continue;
        const Band& band = m_bands[std::size_t(b)];
        double x = m_margin;
        const auto& cells = cellsOf(band);
        for (int c = 0; c < int(cells.size()); ++c) {
            const double w = mm(cells[std::size_t(c)].width);
            if (c == cell.cell)
                return QRectF(x, y, w, bandHeight(band));
            x += w;
        }
    }
    return QRectF();
}

QStringList PageLayout::pageLines(int page)
{
    const ReportDefinition& def = *m_main.definition;
    QStringList lines;
    auto render = [&](const Band& band) {
        const LineDefinition& line = band.section->lines[std::size_t(band.line)];
        if (line.kind == LineDefinition::Kind::Rule) {
            // One character stands for 2.2 mm. A4 portrait with margins of 15 mm leaves 510.24
            // points, and 510.24 / 6.236 gives 81 dashes.
            lines << QString(int((m_pageSize.width() - 2 * m_margin) / mm(2.2)), QLatin1Char('-'));
            return;
        }
        QString out;
        for (const CellDefinition& cell : cellsOf(band)) {
            // Rounded to the nearest character: 25 mm gives 11.
            const int chars = std::max(1, int(cell.width / 2.2 + 0.5));
            // Text longer than its column is kept whole: a plain-text copy loses nothing.
            QString t = cellText(band, cell, page);
            // Text that fills its column gets a space so that it does not run into the next cell;
            // the rest of the line shifts right. Centred cells are padded like left-aligned ones.
            if (t.size() >= chars)
                t += QLatin1Char(' ');
            else if (cell.align == Align::Right)
                t = t.rightJustified(chars);
            else
                t = t.leftJustified(chars);
            out += t;
        }
        while (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
        lines << out;
    };
    auto fixed = [&](const SectionDefinition& s) {
        for (int i = 0; i < int(s.lines.size()); ++i) {
            Band b;
            b.data = &m_main;
            b.section = &s;
            b.line = i;
            render(b);
        }
    };
    fixed(def.pageHeader);
    for (const auto& entry : bandsOnPage(page))
        render(m_bands[std::size_t(entry.first)]);
    fixed(def.pageFooter);
    return lines;
}

std::vector<GroupTreeEntry> PageLayout::groupTree() const
{
    std::vector<GroupTreeEntry> entries;
    std::vector<int> lastAtLevel;
    for (int b = 0; b < int(m_bands.size()); ++b) {
        const Band& band = m_bands[std::size_t(b)];
        // One entry for each group: further header lines would repeat it, and the groups of
        // sub-reports do not belong in this tree.
        if (!band.groupHeader || band.line != 0 || band.data != &m_main)
            continue;
        QStringList parts;
        for (const CellDefinition& cell : cellsOf(band)) {
            // cellText is not const because {Pages} may lay out more pages; the cast lets this
            // method stay const.
            const QString t = const_cast<PageLayout*>(this)->cellText(band, cell, 0).trimmed();
            if (!t.isEmpty())
                parts << t;
        }
        GroupTreeEntry e;
        e.label = parts.join(QLatin1Char(' '));
        e.level = band.level;
        e.band = b;
        // Holds the index of the latest entry at each level. The resize also cuts off deeper
        // levels, so no entry is hung under a group that has ended. Levels 0, 1, 1, 0, 1 get the
        // parents -1, 0, 0, -1, 3.
        lastAtLevel.resize(std::size_t(band.level + 1), -1);
        e.parent = band.level > 0 ? lastAtLevel[std::size_t(band.level - 1)] : -1;
        lastAtLevel[std::size_t(band.level)] = int(entries.size());
        entries.push_back(e);
    }
    return entries;
}

}  // namespace lumora::reports
