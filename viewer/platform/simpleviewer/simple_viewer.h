// The simple viewer component: exports the chosen file part of an internal file to a temporary
// SQLite database through the engine's database export, offers the report definitions of the
// part's file type, and shows the selected one in the report viewer.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "viewer/platform/simpleviewer/report_catalog.h"
#include "viewer/platform/simpleviewer/view_file.h"

namespace lumora::reports {
class ReportDatabase;
}

namespace lumora::simpleviewer {

class SimpleViewer : public IViewFile {
public:
    SimpleViewer();
    // Removes the temporary databases it made.
    ~SimpleViewer() override;
    SimpleViewer(const SimpleViewer&) = delete;
    SimpleViewer& operator=(const SimpleViewer&) = delete;

    void SetViewer(reports::ReportViewer* viewerControl) override;
    void SetFileKado(const QString& internalFile, int filePart) override;
    void SetIndexFile(const QString& indexFile) override;
    int GetReportCount() override;
    QString GetReportName(int i) override;
    void SetReport(int i) override;
    void ViewReport() override;
    void init() override;
    QString GetSupportedFileTypes() override;
    std::shared_ptr<reports::Report> GetReport() override;
    std::shared_ptr<reports::Report> GetExistingReport() override;

    // The reports folder (init finds it; tests may set it).
    void setReportsFolder(const QString& folder) { m_reportsFolder = folder; }
    // The file type of the current file part, and its database (empty before SetFileKado).
    const QString& fileType() const { return m_fileType; }
    const QString& databasePath() const { return m_databasePath; }
    // Report files of the file type that could not be read.
    const QStringList& problems() const { return m_problems; }

private:
    QString newDatabasePath();
    void removeDatabase();

    reports::ReportViewer* m_viewer = nullptr;
    QString m_indexFile;
    QString m_reportsFolder;
    QString m_fileType;
    QString m_databasePath;
    std::shared_ptr<reports::ReportDatabase> m_database;
    std::vector<CatalogEntry> m_reports;
    QStringList m_problems;
    int m_selected = -1;
    std::shared_ptr<reports::Report> m_shown;
};

}  // namespace lumora::simpleviewer
