#pragma once
// The viewer's side of the validation component: create it by its CLSID and hand it a file.

#include <QString>

namespace lumora::validation {

// Creates the component and has it check fileName against the rule books of indexFile; the
// component shows the outcome itself. Returns "" when the component ran, else the message of
// the failure to create it (for the viewer's error dialog).
QString validateWithComponent(const QString& fileName, const QString& indexFile);

// A creation failure in words: the class is not registered, the interface is missing, ...
QString creationFailureText(long hr);

}  // namespace lumora::validation
