#pragma once
// The ini file "vx.ini": the banks a user can choose and the file type each bank prefers.

#include <QString>
#include <QStringList>

namespace lumora::settings {

// The ini file in use: "vx.ini" beside the program, else in the installed data folder, else in
// the source tree's data/. Empty when there is none.
QString iniFilePath();

// The key's value in the section, or defaultValue when it is missing. Without an ini file: the
// warning "Saknar inifil..." and an empty result.
QString ReadIniValue(const QString& section, const QString& key, const QString& defaultValue);

// Every non-empty value of "Banknamn" once (letter case ignored), in order of first appearance.
// Without an ini file: the warning and an empty list.
QStringList GetBankNames();

// The bank name an identifier maps to in "Banknamn"; empty for an empty identifier.
QString GetBankName(const QString& identifier);

// The file type the bank prefers ("Filtyper"), empty when none.
QString GetBankFileType(const QString& bank);

}  // namespace lumora::settings
