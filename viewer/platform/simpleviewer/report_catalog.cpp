/*
 * Finds the folder of report definitions and reads those of one file type. The folder found first
 * is passed to the other two functions, which take a subfolder's name as the file type. Nothing is
 * cached, so each call looks at the disk again.
 */
#include "viewer/platform/simpleviewer/report_catalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "viewer/platform/reports/report_error.h"

namespace lumora::simpleviewer {

QString findReportsFolder()
{
    QStringList candidates;
    const QString fromEnvironment = qEnvironmentVariable("LUMORA_REPORTS_DIR");
    if (!fromEnvironment.isEmpty())
        candidates << fromEnvironment;
    const QString program = QCoreApplication::applicationDirPath();
    // Without an application object the path is empty, and the candidates would then be relative
    // to the working directory.
    if (!program.isEmpty()) {
        candidates << QDir(program).filePath(QStringLiteral("reports"));
        candidates << QDir(program).filePath(QStringLiteral("../share/lumora/reports"));
    }
#ifdef LUMORA_SOURCE_REPORTS_DIR
    candidates << QStringLiteral(LUMORA_SOURCE_REPORTS_DIR);
#endif
    // A candidate that is not an existing folder is passed over, even one set in the environment.
    // An empty string means none was found.
    for (const QString& c : candidates)
        if (QFileInfo(c).isDir())
            return QDir(c).absolutePath();
    return QString();
}

std::vector<CatalogEntry> reportsOfFileType(const QString& folder, const QString& fileType, QStringList* problems)
{
    std::vector<CatalogEntry> entries;
    // The type names a folder of its own: nothing in it may lead elsewhere.
    if (folder.isEmpty() || fileType.isEmpty() || fileType.contains(QLatin1Char('/')) || fileType.startsWith(QLatin1Char('.')))
        return entries;
    const QDir dir(QDir(folder).filePath(fileType));
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        try {
            // Each file is read inside its own try, so one bad definition does not stop the rest.
            // `problems` may be null.
            entries.push_back({file.absoluteFilePath(), reports::readReportDefinition(file.absoluteFilePath())});
        } catch (const reports::ReportError& e) {
            if (problems)
                *problems << e.message();
        }
    }
    // The files arrive sorted by name, and the stable sort keeps that order among definitions with
    // equal `order`.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CatalogEntry& a, const CatalogEntry& b) { return a.definition->order < b.definition->order; });
    return entries;
}

// Looks only for XML files and does not read them, so a type is listed even when its definitions
// turn out unreadable.
QStringList fileTypesWithReports(const QString& folder)
{
    QStringList types;
    // An empty path would make QDir list the working directory.
    if (folder.isEmpty())
        return types;
    for (const QFileInfo& sub : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (!QDir(sub.absoluteFilePath()).entryList({QStringLiteral("*.xml")}, QDir::Files).isEmpty())
            types << sub.fileName();
    return types;
}

}  // namespace lumora::simpleviewer
