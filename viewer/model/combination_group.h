#pragma once
// The combination groups of the index file: file types that the viewer hands to the engine
// together.

#include <QString>
#include <QStringList>

namespace lumora {

// Appends to list the first "CombinationGroup" of the index file that holds fileType (each child's
// first attribute, in order), or fileType alone when no group holds it or the file cannot be read.
void AddCombinationGroup(const QString& indexFile, const QString& fileType, QStringList& list);

}  // namespace lumora
