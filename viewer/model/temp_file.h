#pragma once
// Names of the temporary internal files and the temporary folder.

#include <QDateTime>
#include <QString>

namespace lumora {

// The temporary folder: TEMP, else TMPDIR, else /tmp.
QString tempFolder();

// The local time as one MS-DOS date and time number (date high, time low, seconds halved).
qint32 dosDateTime(const QDateTime& when);

// Creates a new empty file "KTF<dos date and time>.tmp" in the temporary folder and returns its
// path. The name is taken exclusively: when another load (in this or another process) holds it,
// "_1", "_2", ... are added before ".tmp", so no two loads ever share an internal file. Empty
// when no file could be created.
QString GetTempFile();

}  // namespace lumora
