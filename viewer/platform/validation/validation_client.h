#pragma once
// The viewer's side of the validation component: create it by its CLSID and hand it a file, or
// have it renew the file types' display names.

#include <QString>

namespace lumora::validation {

// Creates the component and has it check fileName against the rule books of indexFile; the
// component shows the outcome itself. Returns "" when the component ran, else the message of
// the failure to create it (for the viewer's error dialog).
QString validateWithComponent(const QString& fileName, const QString& indexFile);

// Creates the component and has it write the display names of the index file's file types
// (RefreshMappings). False, with the failure in the diagnostic log, when it cannot: the names
// stored earlier then stay as they are.
bool refreshFileTypeNames();

// A creation failure in words: the class is not registered, the interface is missing, ...
QString creationFailureText(long hr);

}  // namespace lumora::validation
