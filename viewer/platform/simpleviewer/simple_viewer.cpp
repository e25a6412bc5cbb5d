/*
 * Takes one part of an internal file from conversion to a shown report. SetFileKado reads the
 * part's file type, exports its records to a temporary database and loads the matching report
 * definitions. SetReport then picks one by index, and GetReport or ViewReport builds a report from
 * that definition and the database. The reports folder and index file must be set before
 * SetFileKado, which reads both. Failures of the components and the database reach the caller as
 * ViewFileError.
 */
#include "viewer/platform/simpleviewer/simple_viewer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include "engine/com/convert2access.h"
#include "engine/com/kado_xml.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "viewer/platform/reports/report.h"
#include "viewer/platform/reports/report_error.h"
#include "viewer/platform/reports/report_viewer.h"

namespace lumora::simpleviewer {

namespace {

com::Bstr bstr(const QString& text)
{
    return com::Bstr(std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
}

// Copies by the stored length and leaves the string to the caller, who still has to free it. Null
// gives an empty string.
QString fromBstr(BSTR text)
{
    return text ? QString::fromUtf16(reinterpret_cast<const char16_t*>(text), int(SysStringLen(text))) : QString();
}

// Turns a failed component call into the component's error, with the callee's own message
// where it left one.
[[noreturn]] void failWith(HRESULT hr, const QString& what)
{
    com::ErrorDetails details;
    QString message;
    if (com::takeError(details) && !details.description.empty())
        message = QString::fromUtf16(details.description.data(), qsizetype(details.description.size())).trimmed();
    // The unsigned cast keeps the code at eight hex digits, so E_FAIL shows as 0x80004005.
    if (message.isEmpty())
        message = QStringLiteral("%1 (felkod 0x%2).").arg(what).arg(quint32(hr), 8, 16, QLatin1Char('0'));
    throw ViewFileError(message, hr);
}

QString temporaryFolder()
{
    for (const char* name : {"TEMP", "TMPDIR"}) {
        const QString v = qEnvironmentVariable(name);
        if (!v.isEmpty())
            return v;
    }
    return QStringLiteral("/tmp");
}

}  // namespace

SimpleViewer::SimpleViewer() = default;

SimpleViewer::~SimpleViewer()
{
    removeDatabase();
}

// A folder set beforehand through setReportsFolder is kept.
void SimpleViewer::init()
{
    if (m_reportsFolder.isEmpty())
        m_reportsFolder = findReportsFolder();
}

// The control is not owned. It may be null, and ViewReport then only remembers the report.
void SimpleViewer::SetViewer(reports::ReportViewer* viewerControl)
{
    m_viewer = viewerControl;
}

void SimpleViewer::SetIndexFile(const QString& indexFile)
{
    m_indexFile = indexFile;
}

QString SimpleViewer::newDatabasePath()
{
    // A unique name per export; the file is made here so no other process can take the name.
    QTemporaryFile file(QDir(temporaryFolder()).filePath(QStringLiteral("lumora-rapport-XXXXXX.db")));
    // The file must outlive this local object, because the export writes to it by name;
    // removeDatabase deletes it later.
    file.setAutoRemove(false);
    if (!file.open())
        throw ViewFileError(QStringLiteral("Kunde inte skapa databas i den temporära katalogen %1.").arg(temporaryFolder()),
                            kDatabaseNotCreated);
    return file.fileName();
}

// Drops this object's hold on the database before deleting its file. Calling it again does
// nothing, since the path is then empty.
void SimpleViewer::removeDatabase()
{
    m_database.reset();
    if (!m_databasePath.isEmpty())
        QFile::remove(m_databasePath);
    m_databasePath.clear();
}

// Everything from the previous part is cleared first, so a failure further down leaves no reports
// and no selection that refer to a removed database.
void SimpleViewer::SetFileKado(const QString& internalFile, int filePart)
{
    m_reports.clear();
    m_problems.clear();
    m_selected = -1;
    m_fileType.clear();
    removeDatabase();

    // The part's file type picks the reports.
    com::ComPtr<IKadoXML> xml;
    HRESULT hr = CoCreateInstance(CLSID_KadoXML, nullptr, CLSCTX_INPROC_SERVER, IID_IKadoXML,
                                  reinterpret_cast<void**>(xml.put()));
    if (FAILED(hr))
        failWith(hr, QStringLiteral("Komponenten KadoXML kunde inte skapas"));
    hr = xml->Init(bstr(internalFile).get());
    if (FAILED(hr))
        failWith(hr, QStringLiteral("Den interna filen kunde inte läsas"));
    BSTR type = nullptr;
    // GetFilePart is given one more than filePart, while Convert below takes filePart itself: part
    // 0 is asked for as 1 here and as 0 there.
    hr = xml->GetFilePart(filePart + 1, &type);
    // The string is freed and the file closed before hr is tested, because failWith throws and
    // would skip both.
    m_fileType = fromBstr(type);
    SysFreeString(type);
    xml->CloseFile();
    if (FAILED(hr))
        failWith(hr, QStringLiteral("Fildelen kunde inte läsas"));

    // The part's records into a database of their own.
    com::ComPtr<IConvert2Access> convert;
    hr = CoCreateInstance(CLSID_Convert2Access, nullptr, CLSCTX_INPROC_SERVER, IID_IConvert2Access,
                          reinterpret_cast<void**>(convert.put()));
    if (FAILED(hr))
        failWith(hr, QStringLiteral("Komponenten Convert2Access kunde inte skapas"));
    m_databasePath = newDatabasePath();
    hr = convert->Convert(bstr(internalFile).get(), bstr(m_databasePath).get(), bstr(m_indexFile).get(), filePart);
    if (FAILED(hr)) {
        // Removed before failWith throws, so that a half-written database is not left behind.
        removeDatabase();
        failWith(hr, QStringLiteral("Databasen kunde inte skapas"));
    }
    // This code is no failure, so it gets past the test above. The database stays unopened and the
    // report list empty; the temporary file remains until the next SetFileKado or the destructor.
    if (hr == kado::kNoDatabaseSection)
        return;  // no tables: no reports, the part is shown as text
    try {
        m_database = std::make_shared<reports::ReportDatabase>(m_databasePath);
    } catch (const reports::ReportError& e) {
        removeDatabase();
        throw ViewFileError(e.message(), kDatabaseNotCreated);
    }
    // Filled last, so a list with entries implies an open database.
    m_reports = reportsOfFileType(m_reportsFolder, m_fileType, &m_problems);
}

int SimpleViewer::GetReportCount()
{
    return int(m_reports.size());
}

QString SimpleViewer::GetReportName(int i)
{
    if (i < 0 || i >= GetReportCount())
        return QString();
    return m_reports[std::size_t(i)].definition->displayName;
}

// Only stores the index; nothing is built until GetReport. Unlike GetReportName, which returns an
// empty string, a bad index throws.
void SimpleViewer::SetReport(int i)
{
    if (i < 0 || i >= GetReportCount())
        throw ViewFileError(QStringLiteral("Rapport %1 finns inte.").arg(i), E_INVALIDARG);
    m_selected = i;
}

// Builds a new report on each call, from the shared definition and database. The index needs no
// range check here: SetReport tested it, and SetFileKado resets it when it clears the list.
std::shared_ptr<reports::Report> SimpleViewer::GetReport()
{
    if (m_selected < 0 || !m_database)
        throw ViewFileError(QStringLiteral("Ingen rapport är vald."), E_FAIL);
    return std::make_shared<reports::Report>(m_reports[std::size_t(m_selected)].definition, m_database);
}

void SimpleViewer::ViewReport()
{
    // GetReport throws when nothing is selected, and the viewer and the remembered report then
    // stay as they were.
    m_shown = GetReport();
    if (m_viewer)
        m_viewer->setReportSource(m_shown);
}

std::shared_ptr<reports::Report> SimpleViewer::GetExistingReport()
{
    // The viewer may have been handed another report since (arranged data).
    if (m_viewer && m_viewer->ReportSource())
        return m_viewer->ReportSource();
    return m_shown;
}

// Gives the folder names joined with semicolons, such as "AG;OCR", or an empty string while no
// reports folder is known.
QString SimpleViewer::GetSupportedFileTypes()
{
    return fileTypesWithReports(m_reportsFolder).join(QLatin1Char(';'));
}

}  // namespace lumora::simpleviewer
