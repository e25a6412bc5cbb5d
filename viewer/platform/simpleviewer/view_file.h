// IViewFile: the simple viewer component's calls, in the order of their positions in the
// component's interface (the positions the viewer relies on are noted). It turns one file part
// of an internal file into reports and shows them in a report viewer.
#pragma once

#include <QString>
#include <memory>
#include <stdexcept>

#include "platform/com/hresult.h"

namespace lumora::reports {
class Report;
class ReportViewer;
}  // namespace lumora::reports

namespace lumora::simpleviewer {

// A failure of the component: a message for the user and its result code.
class ViewFileError : public std::runtime_error {
public:
    ViewFileError(const QString& message, HRESULT code)
        : std::runtime_error(message.toStdString()), m_message(message), m_code(code) {}
    const QString& message() const { return m_message; }
    HRESULT code() const { return m_code; }

private:
    QString m_message;
    HRESULT m_code;
};

// The code of a database that could not be created (message 564 of the engine).
inline constexpr HRESULT kDatabaseNotCreated = HRESULT(0x80040234);

class IViewFile {
public:
    virtual ~IViewFile() = default;
    // [1] The viewer that shows the reports from now on.
    virtual void SetViewer(reports::ReportViewer* viewerControl) = 0;
    // [3] Prepares the data of file part filePart (0-based) of the internal file for its
    // reports; throws ViewFileError.
    virtual void SetFileKado(const QString& internalFile, int filePart) = 0;
    // [4]
    virtual void SetIndexFile(const QString& indexFile) = 0;
    // [5] Number of reports for the current file part.
    virtual int GetReportCount() = 0;
    // [6] Display name of report i (0-based); empty when there is none.
    virtual QString GetReportName(int i) = 0;
    // [7] Selects report i; throws ViewFileError for a report that does not exist.
    virtual void SetReport(int i) = 0;
    // [10] Shows the selected report in the viewer; throws ViewFileError.
    virtual void ViewReport() = 0;
    // [14] Prepares the component; called once after it is made.
    virtual void init() = 0;
    // [16] The file types that have reports, separated by ";".
    virtual QString GetSupportedFileTypes() = 0;
    // [17] A new report object of the selected report; throws ViewFileError.
    virtual std::shared_ptr<reports::Report> GetReport() = 0;
    // [19] The report object shown now, or null.
    virtual std::shared_ptr<reports::Report> GetExistingReport() = 0;
};

}  // namespace lumora::simpleviewer
