/*
 * Holds an editable copy of a report definition and turns it into pages when they are asked for.
 * layout() prepares the rows, builds bands from them and then lays out pages, keeping rows and
 * pages for later calls. Changes to the selection, sort fields or groups edit the copy and go
 * through invalidate(), which drops that kept work here and in the reports above. Sub-reports are
 * Report objects of their own, owned by their parent and reading the same database connection.
 */
#include "viewer/platform/reports/report.h"

#include "viewer/platform/reports/report_error.h"

namespace lumora::reports {

// ---------------------------------------------------------------------------------------------
// Collections

int SortFields::count() const
{
    return int(m_report.m_def.sorts.size());
}

// Positions start at 1, so position 1 reads sorts[0]; 0 and count() + 1 both throw.
SortDefinition SortFields::item(int index) const
{
    if (index < 1 || index > count())
        throw ReportError(QStringLiteral("Sorteringsfält %1 finns inte.").arg(index));
    return m_report.m_def.sorts[std::size_t(index - 1)];
}

// Later fields move up one position after a removal, so a caller clearing the list removes
// position 1 repeatedly or counts down from count().
void SortFields::remove(int index)
{
    if (index < 1 || index > count())
        throw ReportError(QStringLiteral("Sorteringsfält %1 finns inte.").arg(index));
    m_report.m_def.sorts.erase(m_report.m_def.sorts.begin() + (index - 1));
    m_report.invalidate();
}

// The new field goes last and so ranks below the existing sort fields. Only direction 1 sorts
// descending; every other value sorts ascending.
void SortFields::add(const FieldDefinition& field, int direction)
{
    m_report.m_def.sorts.push_back({field.name(), direction == 1});
    m_report.invalidate();
}

// The row number column is accepted by name although the table's own column list does not hold it.
std::optional<FieldDefinition> DatabaseTable::field(const QString& name) const
{
    if (name == QLatin1String(kRowNumberColumn) || m_info->columnIndex(name) >= 0)
        return FieldDefinition{m_info->name, name};
    return std::nullopt;
}

DatabaseTable DatabaseTables::item(int index) const
{
    if (index < 1 || index > count())
        throw ReportError(QStringLiteral("Tabell %1 finns inte.").arg(index));
    return DatabaseTable(m_tables[std::size_t(index - 1)]);
}

// ---------------------------------------------------------------------------------------------
// Report

std::shared_ptr<Report> Report::open(const QString& definitionPath, const QString& databasePath)
{
    auto definition = readReportDefinition(definitionPath);
    auto database = std::make_shared<ReportDatabase>(databasePath);
    return std::make_shared<Report>(std::move(definition), std::move(database));
}

// Builds the sub-reports recursively on the same database. A selection formula that does not
// parse, here or in a sub-report, throws and no report comes into being. The plain parent pointer
// stays valid because the parent owns the child.
Report::Report(std::shared_ptr<const ReportDefinition> definition, std::shared_ptr<ReportDatabase> database)
    : m_def(*definition), m_db(std::move(database))
{
    m_selection = Formula::parse(m_def.selection);
    for (const auto& [name, sub] : m_def.subreports) {
        auto report = std::make_unique<Report>(sub, m_db);
        report->m_parent = this;
        m_subreports[name] = std::move(report);
    }
}

Report::~Report()
{
    // The pages refer to the sub-reports' rows: they go first.
    m_layout.reset();
}

// The parent goes too, since its pages are laid out from this report's rows; sibling sub-reports
// keep their prepared rows. The layout is dropped before the rows it was built from.
void Report::invalidate()
{
    if (m_parent)
        m_parent->invalidate();
    m_layout.reset();
    m_prepared.reset();
    ++m_revision;
}

void Report::setRecordSelectionFormula(const QString& formula)
{
    // Parsing comes first: if it throws, the old formula, its text and the pages are all
    // untouched.
    Formula parsed = Formula::parse(formula);
    m_selection = std::move(parsed);
    m_def.selection = formula;
    invalidate();
}

void Report::addGroup(int groupNumber, const FieldDefinition& field, int /*condition*/, int direction)
{
    GroupDefinition g;
    g.field = field.name();
    g.descending = direction == 1;
    // Header: the field's name and value; footer: the count and the sums of the amounts
    // shown in the details, under their columns.
    LineDefinition header;
    header.bold = true;
    CellDefinition name;
    name.text = field.column + QLatin1Char(':');
    name.width = 45;
    name.bold = true;
    CellDefinition value;
    value.kind = CellDefinition::Kind::Field;
    value.field = field.name();
    value.width = 80;
    value.bold = true;
    header.cells = {name, value};
    g.header.lines.push_back(header);
    g.header.shaded = true;
    LineDefinition footer;
    footer.bold = true;
    const LineDefinition* details = nullptr;
    for (const auto& line : m_def.details.lines)
        if (line.kind == LineDefinition::Kind::Cells && !details)
            details = &line;
    // The group footer mirrors the first details line that holds cells, so the widths line up.
    // Details of a text, a date and an amount give a count, an empty cell and a sum. The first
    // cell takes the count even if it is an amount. Without such a line the footer has no cells.
    if (details) {
        bool first = true;
        for (const CellDefinition& c : details->cells) {
            CellDefinition f;
            f.width = c.width;
            f.align = c.align;
            f.bold = true;
            if (first) {
                f.kind = CellDefinition::Kind::Count;
                f.format = QStringLiteral("integer");
                f.align = Align::Left;
            } else if (c.kind == CellDefinition::Kind::Field && c.format == QLatin1String("amount")) {
                f.kind = CellDefinition::Kind::Sum;
                f.field = c.field;
                f.format = c.format;
            }
            first = false;
            footer.cells.push_back(f);
        }
    }
    g.footer.lines.push_back(footer);
    // Out of range positions are clamped: with two groups, 9 becomes 2 (innermost) and -1 becomes
    // 0 (outermost).
    const int at = std::clamp(groupNumber, 0, int(m_def.groups.size()));
    m_def.groups.insert(m_def.groups.begin() + at, std::move(g));
    invalidate();
}

Report& Report::openSubreport(const QString& name)
{
    const auto it = m_subreports.find(name);
    if (it == m_subreports.end())
        throw ReportError(QStringLiteral("Underrapporten %1 finns inte.").arg(name));
    return *it->second;
}

// A table the database does not have is left out, so the count can be lower than the links
// suggest. The entries point into the database object and must not outlive it.
DatabaseTables Report::tables() const
{
    DatabaseTables t;
    if (const TableInfo* main = m_db->table(m_def.table))
        t.m_tables.push_back(main);
    for (const auto& link : m_def.links)
        if (const TableInfo* linked = m_db->table(link.table))
            t.m_tables.push_back(linked);
    return t;
}

// Prepares a sub-report's rows on first use, without laying out pages for it. An unknown name
// gives null here, where openSubreport() throws. The pointer holds until the sub-report is next
// invalidated.
const PreparedReport* Report::preparedSubreport(const QString& name)
{
    const auto it = m_subreports.find(name);
    if (it == m_subreports.end())
        return nullptr;
    Report& sub = *it->second;
    if (!sub.m_prepared)
        sub.m_prepared = std::make_unique<PreparedReport>(prepareReport(*m_db, sub.m_def, sub.m_selection));
    return sub.m_prepared.get();
}

// If preparing throws, nothing is kept and the next call tries again. The returned reference is
// good only until the next invalidate().
PageLayout& Report::layout()
{
    if (!m_layout) {
        if (!m_prepared)
            m_prepared = std::make_unique<PreparedReport>(prepareReport(*m_db, m_def, m_selection));
        auto bands = buildBands(*m_prepared, [this](const QString& name) { return preparedSubreport(name); });
        m_layout = std::make_unique<PageLayout>(*m_prepared, std::move(bands), m_def.title);
    }
    return *m_layout;
}

}  // namespace lumora::reports
