// The simple viewer component as the model makes it for every load: the report runtime's
// component behind the model's calls, its failures turned into the model's component errors.
#pragma once

#include <memory>

#include "viewer/model/report_component.h"
#include "viewer/platform/simpleviewer/simple_viewer.h"

namespace lumora {

class TSimpleViewerEngine : public TViewEngine {
public:
    void init() override;
    void SetIndexFile(const QString& indexFile) override;
    // The report area must be a TCRViewer; any other shows no reports.
    void SetViewer(TReportView* viewer) override;
    void SetFileKado(const QString& internalFile, int nFilePart) override;
    int GetReportCount() override;
    QString GetReportName(int index) override;
    void SetReport(int index) override;
    void ViewReport() override;

    QString GetSupportedFileTypes() override;
    std::shared_ptr<reports::Report> GetReport() override;
    std::shared_ptr<reports::Report> GetExistingReport() override;

    simpleviewer::SimpleViewer& component() { return m_component; }

private:
    simpleviewer::SimpleViewer m_component;
};

// The maker the model uses for each load.
TViewEngineFactory simpleViewerFactory();

}  // namespace lumora
