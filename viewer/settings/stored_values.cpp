#include "viewer/settings/stored_values.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "platform/registry/registry.h"

namespace lumora::settings {

namespace {

std::u16string u16(const QString& text) { return text.toStdU16String(); }

}  // namespace

QString programKey(const QString& subKey)
{
    QString key = QStringLiteral("Software\\Orvik\\Lumora Presentation");
    if (!subKey.isEmpty()) key += QLatin1Char('\\') + subKey;
    return key;
}

QString ReadRegValue(const QString& subKey, const QString& valueName)
{
    using registry::Root;
    const std::u16string key = u16(programKey(subKey));
    for (Root root : {Root::CurrentUser, Root::LocalMachine}) {
        std::u16string value;
        if (registry::keyExists(root, key) && registry::readString(root, key, u16(valueName), value) &&
            !value.empty())
            return QString::fromStdU16String(value);
    }
    return QString();
}

void WriteRegValue(const QString& subKey, const QString& valueName, const QString& value)
{
    using registry::Root;
    const std::u16string key = u16(programKey(subKey));
    // The user's hive is always writable for its owner; a failure there means the value cannot be
    // kept at all, so the machine's copy is not attempted either.
    if (!registry::writeString(Root::CurrentUser, key, u16(valueName), u16(value))) return;
    // Without the right to the machine hive the key is skipped, as on a locked-down desktop.
    registry::writeString(Root::LocalMachine, key, u16(valueName), u16(value));
}

void writeUserValue(const QString& subKey, const QString& valueName, const QString& value)
{
    registry::writeString(registry::Root::CurrentUser, u16(programKey(subKey)), u16(valueName), u16(value));
}

QString programFolder()
{
    const QString dir = QCoreApplication::applicationDirPath();
    return dir.isEmpty() ? QDir::currentPath() : dir;
}

QString findDataFile(const QString& relative)
{
    const QString program = programFolder();
    const QStringList candidates = {
        QDir(program).filePath(relative),
        QDir(program).filePath(QStringLiteral("../share/lumora/") + relative),
#ifdef LUMORA_SOURCE_DATA_DIR
        QDir(QStringLiteral(LUMORA_SOURCE_DATA_DIR)).filePath(relative),
#endif
    };
    for (const QString& path : candidates) {
        if (QFileInfo::exists(path)) return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    }
    return QString();
}

}  // namespace lumora::settings
