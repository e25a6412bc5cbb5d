#pragma once
// The display names of file types, kept in the registry for every program that lists file types
// to a user: filled from the rule books of an index file, read back by file type.

#include <QString>
#include <QStringList>

namespace lumora::validation {

// The display name we give a file type of the engine; the type itself when we know none.
QString displayNameOf(const QString& fileType);

// The file types of the rule books in the index file's folder, read through the engine's
// KadoReader (GetRuleFileType), in file-name order and each once. Empty when the engine cannot
// be created.
QStringList ruleBookFileTypes(const QString& indexFile);

// Writes displayNameOf(type) for each type under the current user's display-name key. Values of
// types not in the list are left as they are. False when the registry could not be written.
bool writeFileTypeNames(const QStringList& fileTypes);

// The display name stored for a file type; empty when the key or the value is missing.
QString storedFileTypeName(const QString& fileType);

// The index file the viewer uses: the registry value "kadoindexfile" of the viewer's key (current
// user, then local machine), else the delivered KadoIndexFile.xml beside the program (also in
// rulebooks/ there, or in ../share/lumora/rulebooks/). Empty when none exists.
QString viewerIndexFile();

}  // namespace lumora::validation
