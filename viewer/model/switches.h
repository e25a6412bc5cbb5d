#pragma once
// The viewer's command-line switches: "-bank"/"/bank", "-indexfile"/"/indexfile" and
// "-filename"/"/filename", each followed by its value.

#include <QString>
#include <QStringList>

namespace lumora {

// The switch list of the arguments (arguments[0] is the program): lines "Bank=...",
// "IndexFile=..." and "FileName=...". Reading stops at the first empty argument; every argument,
// a switch's value included, is itself examined as a possible switch.
QStringList InitSwitches(const QStringList& arguments);

// The value of the first line named name, or empty.
QString switchValue(const QStringList& switches, const QString& name);

}  // namespace lumora
