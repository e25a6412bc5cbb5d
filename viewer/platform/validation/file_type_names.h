#pragma once
// The display names of file types, kept in the registry for every program that lists file types
// to a user: filled from the rule books of an index file, read back by file type.

#include <QString>
#include <QStringList>

namespace lumora::validation {

// The display names delivered with the rule books: section [FTMappningar] of
// "filetypenames.ini" (file type = display name), found beside the program, in
// ../share/lumora beside it, or in the index file's folder or the folder above it. Empty
// when none is found.
QString findNamesFile(const QString& indexFile);
// The display name a names file gives a file type; empty when it gives none.
QString deliveredNameOf(const QString& namesFile, const QString& fileType);

// The file types of the rule books in the index file's folder, read through the engine's
// KadoReader (GetRuleFileType), in file-name order and each once. Empty when the engine cannot
// be created.
QStringList ruleBookFileTypes(const QString& indexFile);

// Writes the delivered name of each type that has one under the current user's display-name
// key. Types without a name, and values of types not in the list, are left as they are. False
// when the registry could not be written.
bool writeFileTypeNames(const QString& namesFile, const QStringList& fileTypes);

// The display name stored for a file type; empty when the key or the value is missing.
QString storedFileTypeName(const QString& fileType);

// The index file the viewer uses: the registry value "kadoindexfile" of the viewer's key (current
// user, then local machine), else the delivered KadoIndexFile.xml beside the program (also in
// rulebooks/ there, or in ../share/lumora/rulebooks/). Empty when none exists.
QString viewerIndexFile();

}  // namespace lumora::validation
