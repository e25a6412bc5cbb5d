/*
 * Puts the simple viewer component behind the engine interface that the model calls; each engine
 * owns one component and forwards to it. Loading a file part and choosing, showing or making a
 * report run through guarded(), which turns a ViewFileError into a ComponentError with the same
 * message and code. The other calls go straight through.
 */
#include "viewer/report/simple_viewer_engine.h"

#include "viewer/report/crviewer.h"

namespace lumora {

namespace {

// Runs a call of the component, its failure as the model's component error.
template <typename F>
auto guarded(F&& call)
{
    try {
        // Returning the call's result also works for calls that return void. Exceptions of other
        // types pass through unchanged.
        return call();
    } catch (const simpleviewer::ViewFileError& e) {
        throw ComponentError(e.message(), e.code());
    }
}

}  // namespace

void TSimpleViewerEngine::init()
{
    m_component.init();
}

void TSimpleViewerEngine::SetIndexFile(const QString& indexFile)
{
    m_component.SetIndexFile(indexFile);
}

void TSimpleViewerEngine::SetViewer(TReportView* viewer)
{
    // The cast gives null for a null viewer as well as for another kind, so both reach the
    // component as nullptr.
    auto* crviewer = dynamic_cast<TCRViewer*>(viewer);
    m_component.SetViewer(crviewer ? crviewer->viewer() : nullptr);
}

void TSimpleViewerEngine::SetFileKado(const QString& internalFile, int nFilePart)
{
    guarded([&] { m_component.SetFileKado(internalFile, nFilePart); });
}

int TSimpleViewerEngine::GetReportCount()
{
    return m_component.GetReportCount();
}

QString TSimpleViewerEngine::GetReportName(int index)
{
    return m_component.GetReportName(index);
}

void TSimpleViewerEngine::SetReport(int index)
{
    guarded([&] { m_component.SetReport(index); });
}

void TSimpleViewerEngine::ViewReport()
{
    guarded([&] { m_component.ViewReport(); });
}

QString TSimpleViewerEngine::GetSupportedFileTypes()
{
    return m_component.GetSupportedFileTypes();
}

std::shared_ptr<reports::Report> TSimpleViewerEngine::GetExistingReport()
{
    return m_component.GetExistingReport();
}

std::shared_ptr<reports::Report> TSimpleViewerEngine::GetReport()
{
    return guarded([&] { return m_component.GetReport(); });
}

TViewEngineFactory simpleViewerFactory()
{
    // Each call makes a new engine, so no component state carries over from one load to the next.
    return [] { return std::make_unique<TSimpleViewerEngine>(); };
}

}  // namespace lumora
