#pragma once
// Test helpers of the overview: internal files written from text, and real samples converted
// through the engine's KadoReader component, as the viewer converts them.

#include <QString>
#include <QStringList>

namespace overview_test {

// The folder of the shared real samples, or "" when it is absent (tests then skip).
QString samplesFolder();

// Converts bankFile with the given file types into internalFile through KadoReader. Returns ""
// on success, else the failure's text.
QString convertWithEngine(const QString& bankFile, const QStringList& types, const QString& internalFile);

// Writes an internal file holding the given parts: each part is its FileType and its records,
// a record being "Name|field=value|field=value".
struct Part {
    QString fileType;
    QStringList records;
};
void writeInternalFile(const QString& path, const QList<Part>& parts);

}  // namespace overview_test
