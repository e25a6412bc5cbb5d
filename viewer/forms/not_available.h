#pragma once
// Commands whose windows are not in the program yet say so instead of doing nothing.

#include <QString>

namespace lumora {

// The text shown for a command that is not available yet.
QString notYetAvailableText(const QString& command);

// Tells the user, in an information box, that the command is not available yet.
void notYetAvailable(const QString& command);

}  // namespace lumora
