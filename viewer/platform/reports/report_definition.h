// A report definition: the plain model of one report file (data/reports/<type>/*.xml) and its
// reader. See data/reports/README.md for the format.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

namespace lumora::reports {

enum class Align { Left, Right, Center };

// One cell of a line: a field of the current row, a text, or a summary of rows.
struct CellDefinition {
    enum class Kind { Field, Text, Count, Sum, Running };
    Kind kind = Kind::Text;
    QString field;    // "Table.Column" for Field and Sum
    QString text;     // Text: the words, with {Page}, {Pages}, {Title} and {PrintDate}
    QString label;    // column heading of a Field
    QString running;  // Running: the running total's name
    QString format;   // "text", "amount", "integer", "date"
    double width = 30;  // millimetres
    Align align = Align::Left;
    bool bold = false;
};

// One line of a section: cells, the detail fields' headings, a rule, or a sub-report.
struct LineDefinition {
    enum class Kind { Cells, Headings, Rule, Subreport };
    Kind kind = Kind::Cells;
    std::vector<CellDefinition> cells;
    QString subreport;  // Subreport: its name
    bool bold = false;
};

struct SectionDefinition {
    std::vector<LineDefinition> lines;
    double fontSize = 9;  // points
    bool shaded = false;  // a light background behind the section
    bool isEmpty() const { return lines.empty(); }
};

struct SortDefinition {
    QString field;
    bool descending = false;
};

struct GroupDefinition {
    QString field;
    bool descending = false;
    SectionDefinition header;
    SectionDefinition footer;
};

// A table joined to the main table: by a key column of the same name in both (each main row
// takes the first linked row with its value), or, without a key, in turn by a count column
// (each linked row owns as many of the main table's next rows as its count says).
struct LinkDefinition {
    QString table;
    QString keyField;
    QString countField;
};

struct RunningTotalDefinition {
    QString name;
    QString field;
    bool resetOnGroup = false;
};

struct ReportDefinition {
    QString name;         // file name without .xml; how reports are chosen by key
    QString displayName;  // shown in the report list
    QString title;        // {Title}
    int order = 1000;     // place in the list of its file type's reports
    QString table;        // the main table: one detail per row
    std::vector<LinkDefinition> links;
    QString selection;
    std::vector<SortDefinition> sorts;
    std::vector<GroupDefinition> groups;
    std::vector<RunningTotalDefinition> runningTotals;
    SectionDefinition reportHeader, pageHeader, details, reportFooter, pageFooter;
    std::map<QString, std::shared_ptr<ReportDefinition>> subreports;
    bool landscape = false;
    double margin = 15;  // millimetres

    // Every "Table.Column" the report shows, sorts, groups or sums on (not the formula's).
    QStringList fieldsUsed() const;
};

// Reads a report file; throws ReportError naming the file and line of a fault.
std::shared_ptr<ReportDefinition> readReportDefinition(const QString& path);

// Reads a definition from XML text (tests, sub-reports); `origin` names it in messages.
std::shared_ptr<ReportDefinition> parseReportDefinition(const QByteArray& xml, const QString& origin);

}  // namespace lumora::reports
