#pragma once
// The diagnostic log: the program's one logging object (LogCom, created by CLSID), switched on by
// the first command-line argument "debugmode". Every call is skipped while there is no object.

#include <QString>
#include <QStringList>

namespace lumora::log {

// Creates the logging object, not yet initialised; any failure leaves none. True when made.
bool createLogObject();
// Releases the logging object, swallowing failures.
void releaseLogObject();
// Whether the logging object exists.
bool haveLogObject();

// The log folder of debug mode: $XDG_STATE_HOME/Orvik/Lumora Presentation, else
// ~/.local/state/Orvik/Lumora Presentation.
QString logFolder();

// True when the first argument after the program's name is "debugmode" in any letter case.
bool isDebugMode(const QStringList& arguments);

// Initialises the object at its trace level into logFolder() and writes the first line
// ("TfrmVXMain", "FormShow()", "Application start"). Nothing happens without an object.
void switchOn();

// Keeps a trace line from before the log could be switched on (the start-up's own findings); it
// is written right after "Application start" in debug mode, and dropped otherwise.
void remember(const QString& className, const QString& functionName, const QString& message);

// One line at trace or error level.
void trace(const QString& className, const QString& functionName, const QString& message);
void error(const QString& className, const QString& functionName, const QString& message);

// Start-up notes that record nothing; kept so the steps stay described where they happen.
inline void note(const QString&) {}

}  // namespace lumora::log
