// The report definitions delivered with the product: one folder per file type under the
// reports folder, each report one XML file.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "viewer/platform/reports/report_definition.h"

namespace lumora::simpleviewer {

// Where the reports folder is looked for, in order: LUMORA_REPORTS_DIR, "reports" beside the
// program, ../share/lumora/reports beside it, then the source tree's data/reports (builds run
// from the tree). The first that exists counts.
QString findReportsFolder();

struct CatalogEntry {
    QString path;
    std::shared_ptr<const reports::ReportDefinition> definition;
};

// The reports of a file type, by their order and then file name. A definition that cannot be
// read is left out and its message added to `problems`.
std::vector<CatalogEntry> reportsOfFileType(const QString& folder, const QString& fileType, QStringList* problems);

// The file types that have at least one report file.
QStringList fileTypesWithReports(const QString& folder);

}  // namespace lumora::simpleviewer
