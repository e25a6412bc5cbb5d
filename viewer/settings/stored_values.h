#pragma once
// The viewer's stored values: its registry key (current user first, then local machine) and the
// places of its delivered data files.

#include <QString>

namespace lumora::settings {

// The registry key of the program's values, below the roots: "Software\Orvik\Lumora Presentation"
// plus "\" + subKey when subKey is not empty.
QString programKey(const QString& subKey);

// The string value under the current user, or under the local machine when that is empty.
QString ReadRegValue(const QString& subKey, const QString& valueName);

// Writes the value under the current user, then under the local machine. A key that cannot be
// written is skipped silently; a failure under the current user ends the operation.
void WriteRegValue(const QString& subKey, const QString& valueName, const QString& value);

// Writes a value of this user's own (window place, recent files) under the current user only.
void writeUserValue(const QString& subKey, const QString& valueName, const QString& value);

// The folder of the running program.
QString programFolder();

// The first existing of: the program's folder + relative, the installed data folder
// (../share/lumora beside the program) + relative, the source tree's data/ + relative. Empty when
// none exists.
QString findDataFile(const QString& relative);

}  // namespace lumora::settings
