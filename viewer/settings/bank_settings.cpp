/*
 * Looks up banks and the file types they prefer in an ini file whose path is determined anew for
 * each lookup. iniOrWarn() stands before each read, so a lookup without a file shows the warning
 * and ends empty. Bank names and file types are read with an empty default, so a missing key and
 * an empty value give the same result.
 */
#include "viewer/settings/bank_settings.h"

#include <QFileInfo>

#include "platform/registry/ini_file.h"
#include "viewer/settings/message_dialog.h"
#include "viewer/settings/stored_values.h"

namespace lumora::settings {

namespace {

const char* const kMissingIni =
    "Saknar inifil.\r\nDet är inte säkert att programmet kommer att fungera normalt.";

// The ini file, or empty after warning the user that it is missing.
QString iniOrWarn()
{
    const QString path = iniFilePath();
    if (path.isEmpty()) ShowDialog(QString::fromUtf8(kMissingIni), DialogKind::Warning);
    return path;
}

std::filesystem::path fsPath(const QString& path) { return std::filesystem::path(path.toStdString()); }

}  // namespace

QString iniFilePath()
{
    // LUMORA_VX_INI names another ini file (tests, portable setups).
    const QString forced = qEnvironmentVariable("LUMORA_VX_INI");
    // A named file that does not exist gives an empty path instead of falling back to "vx.ini", so
    // a mistyped name leads to the warning and not to values from another file.
    if (!forced.isEmpty()) return QFileInfo::exists(forced) ? forced : QString();
    return findDataFile(QStringLiteral("vx.ini"));
}

QString ReadIniValue(const QString& section, const QString& key, const QString& defaultValue)
{
    const QString path = iniOrWarn();
    if (path.isEmpty()) return QString();
    return QString::fromStdU16String(registry::readIniValue(fsPath(path), section.toStdU16String(),
                                                            key.toStdU16String(),
                                                            defaultValue.toStdU16String()));
}

QStringList GetBankNames()
{
    const QString path = iniOrWarn();
    QStringList names;
    if (path.isEmpty()) return names;
    const auto file = fsPath(path);
    for (const std::u16string& key : registry::readIniKeys(file, u"Banknamn")) {
        const QString value = QString::fromStdU16String(registry::readIniValue(file, u"Banknamn", key, u""));
        // The first spelling stays: the values "SEB", "" and "seb" give the single name "SEB".
        if (!value.isEmpty() && !names.contains(value, Qt::CaseInsensitive)) names << value;
    }
    return names;
}

QString GetBankName(const QString& identifier)
{
    // Returns before the ini file is looked for, so an empty identifier brings up no warning.
    if (identifier.isEmpty()) return QString();
    return ReadIniValue(QStringLiteral("Banknamn"), identifier, QString());
}

QString GetBankFileType(const QString& bank)
{
    return ReadIniValue(QStringLiteral("Filtyper"), bank, QString());
}

}  // namespace lumora::settings
