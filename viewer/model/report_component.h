#pragma once
// The simple viewer component as the model uses it: it turns a file part of the internal file
// into reports and shows them in the report view. The report runtime provides it; a model without
// one shows every file it reads as text.

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/com/hresult.h"

namespace lumora {

class TReportView;
namespace reports {
class Report;
}

// A failure of the component with its result code (as a component error carries one).
class ComponentError : public std::runtime_error {
public:
    ComponentError(const QString& message, HRESULT code)
        : std::runtime_error(message.toStdString()), m_code(code) {}
    HRESULT code() const { return m_code; }
    QString message() const { return QString::fromStdString(what()); }

private:
    HRESULT m_code;
};

// The calls of the simple viewer component; each may throw ComponentError.
class TViewEngine {
public:
    virtual ~TViewEngine() = default;
    virtual void init() = 0;
    virtual void SetIndexFile(const QString& indexFile) = 0;
    virtual void SetViewer(TReportView* viewer) = 0;
    // Reads file part nFilePart (0-based) of the internal file.
    virtual void SetFileKado(const QString& internalFile, int nFilePart) = 0;
    virtual int GetReportCount() = 0;
    virtual QString GetReportName(int index) = 0;
    virtual void SetReport(int index) = 0;
    virtual void ViewReport() = 0;
    // File types that have reports, separated by ";"; none by default.
    virtual QString GetSupportedFileTypes() { return QString(); }
    // A new report object of the selected report; the report shown now. Null by default.
    virtual std::shared_ptr<reports::Report> GetReport() { return nullptr; }
    virtual std::shared_ptr<reports::Report> GetExistingReport() { return nullptr; }
};

// Makes a new component for each load.
using TViewEngineFactory = std::function<std::unique_ptr<TViewEngine>()>;

}  // namespace lumora
