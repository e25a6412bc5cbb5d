// A report object: one report definition over one database, with the operations the viewer
// and the arrange-data flow call on a report (selection formula, sort fields, groups,
// sub-reports, the database's tables and fields, print-out and export), and its pages.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "viewer/platform/reports/formula.h"
#include "viewer/platform/reports/page_layout.h"
#include "viewer/platform/reports/prepared_report.h"
#include "viewer/platform/reports/report_database.h"
#include "viewer/platform/reports/report_definition.h"

class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace lumora::reports {

class Report;

// A field of a database table, as the report's tables hand it out.
struct FieldDefinition {
    QString table;
    QString column;
    QString name() const { return table + QLatin1Char('.') + column; }  // "Table.Column"
};

// The sort fields of a report (positions 1-based, as the collection counts them).
class SortFields {
public:
    int count() const;
    SortDefinition item(int index) const;  // throws ReportError when out of range
    void remove(int index);                // throws ReportError when out of range
    void add(const FieldDefinition& field, int direction);  // 0 ascending, 1 descending

private:
    friend class Report;
    explicit SortFields(Report& report) : m_report(report) {}
    Report& m_report;
};

// One table of the report's database.
class DatabaseTable {
public:
    QString name() const { return m_info->name; }
    int fieldCount() const { return int(m_info->columns.size()); }
    // The field of that name (exact), or nothing.
    std::optional<FieldDefinition> field(const QString& name) const;

private:
    friend class DatabaseTables;
    explicit DatabaseTable(const TableInfo* info) : m_info(info) {}
    const TableInfo* m_info;
};

// The tables a report reads: its main table, then the linked ones (positions 1-based).
class DatabaseTables {
public:
    int count() const { return int(m_tables.size()); }
    DatabaseTable item(int index) const;  // throws ReportError when out of range

private:
    friend class Report;
    std::vector<const TableInfo*> m_tables;
};

enum class ExportFormat { Pdf, Csv, Html, Text };

// What the last print-out asked for (for the program's own checks and tests).
struct PrintJob {
    QString report;
    bool prompted = false;
    int copies = 1;
    bool collated = true;
    int firstPage = 1;
    int lastPage = 1;
};

class Report {
public:
    // Reads the definition and opens the database; throws ReportError.
    static std::shared_ptr<Report> open(const QString& definitionPath, const QString& databasePath);
    Report(std::shared_ptr<const ReportDefinition> definition, std::shared_ptr<ReportDatabase> database);
    ~Report();

    QString name() const { return m_def.name; }
    QString displayName() const { return m_def.displayName; }
    const ReportDefinition& definition() const { return m_def; }
    const ReportDatabase& database() const { return *m_db; }

    // --- Operations of the report object --------------------------------------------------
    // Replaces the record selection formula; a formula that does not parse leaves the old one
    // and throws ReportError.
    void setRecordSelectionFormula(const QString& formula);
    QString recordSelectionFormula() const { return m_selection.text(); }
    SortFields sortFields() { return SortFields(*this); }
    // Adds a group on the field at position `groupNumber` (0 = outermost); condition 14 and
    // every other condition group on each distinct value; direction 0 ascending, 1 descending.
    void addGroup(int groupNumber, const FieldDefinition& field, int condition, int direction);
    int groupCount() const { return int(m_def.groups.size()); }
    // The sub-report of that name; throws ReportError when there is none.
    Report& openSubreport(const QString& name);
    DatabaseTables tables() const;
    // Prints pages firstPage..lastPage (clamped to the report; 0 or less for the last page
    // means the last); with promptUser the print dialog lets the user change all of it.
    void printOut(bool promptUser, int copies, bool collated, int firstPage, int lastPage, QWidget* parent = nullptr);
    // With promptUser a dialog asks for format and place; without, a PDF goes to the
    // temporary folder under the report's name. Returns the file written, empty if cancelled.
    QString exportReport(bool promptUser, QWidget* parent = nullptr);
    void exportTo(ExportFormat format, const QString& path);
    // The operation called with 0 before printing in report mode: it has no effect here, as
    // pages are always laid out from the current data.
    void setPrintPreparation(int value) { m_printPreparation = value; }
    // The truth value set to false before data is arranged: kept, with no effect on pages.
    void setArrangeFlag(bool value) { m_arrangeFlag = value; }

    // --- Pages ----------------------------------------------------------------------------
    // The laid-out pages, prepared from the data when needed; throws ReportError.
    PageLayout& layout();
    // Changes at every change of data, sorting, grouping or selection.
    quint64 revision() const { return m_revision; }
    // Paints pages first..last (1-based) onto a paged device, one page per device page.
    void render(QPagedPaintDevice& device, int firstPage, int lastPage, int copies = 1, bool collated = true);

    // --- Hooks ---------------------------------------------------------------------------
    // Called before every print-out to set up the printer (tests send it to a PDF file);
    // returning false cancels the print-out.
    static void setPrinterSetup(std::function<bool(QPrinter&)> setup);
    static const std::function<bool(QPrinter&)>& printerSetupHook();
    static std::optional<PrintJob> lastPrintJob();
    // Called instead of the export dialog (tests); returning false cancels the export.
    static void setExportChooser(std::function<bool(ExportFormat&, QString&)> chooser);

private:
    friend class SortFields;
    void invalidate();
    const PreparedReport* preparedSubreport(const QString& name);
    void writeCsv(const QString& path);
    void writeHtml(const QString& path);
    void writeText(const QString& path);

    ReportDefinition m_def;  // the report's own copy: sorting and grouping change it
    std::shared_ptr<ReportDatabase> m_db;
    Formula m_selection;
    std::map<QString, std::unique_ptr<Report>> m_subreports;
    Report* m_parent = nullptr;
    std::unique_ptr<PreparedReport> m_prepared;
    std::unique_ptr<PageLayout> m_layout;
    quint64 m_revision = 1;
    int m_printPreparation = 0;
    bool m_arrangeFlag = true;
};

}  // namespace lumora::reports
