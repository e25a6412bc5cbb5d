#include "install/link_command.h"

#include <QDir>
#include <QFileInfo>

namespace lumora::install {

namespace {

// True when path is baseFolder itself or lies below it (both canonical).
bool isInside(const QString& baseFolder, const QString& path) {
    const QString base = baseFolder.endsWith(u'/') ? baseFolder : baseFolder + u'/';
    return path.startsWith(base) || path + u'/' == base;
}

}  // namespace

LinkCommand resolveLinkCommand(const QString& baseFolder, const QString& command) {
    LinkCommand result;
    if (command.isEmpty()) return result;
    if (command == QLatin1String("exit")) {
        result.kind = LinkCommand::Kind::Exit;
        return result;
    }

    QString relative = command;
    relative.replace(u'\\', u'/');
    // A drive letter or a leading separator names a place of its own, never one in the medium.
    const bool absolute = relative.startsWith(u'/') || (relative.size() > 1 && relative[1] == u':');
    const QString canonicalBase = QFileInfo(baseFolder).canonicalFilePath();
    if (absolute || canonicalBase.isEmpty()) {
        result.kind = LinkCommand::Kind::Outside;
        return result;
    }
    // Judge the name before looking at the disk, so that "../x" is refused whether or not x exists.
    const QString cleaned = QDir::cleanPath(QDir(canonicalBase).filePath(relative));
    if (!isInside(canonicalBase, cleaned)) {
        result.kind = LinkCommand::Kind::Outside;
        return result;
    }
    const QFileInfo target(cleaned);
    if (!target.exists() || target.isDir()) {
        result.kind = LinkCommand::Kind::Missing;
        return result;
    }
    // A symbolic link inside the medium that points elsewhere is refused as well.
    const QString canonical = target.canonicalFilePath();
    if (!isInside(canonicalBase, canonical)) {
        result.kind = LinkCommand::Kind::Outside;
        return result;
    }
    result.kind = LinkCommand::Kind::Open;
    result.filePath = canonical;
    result.folder = QFileInfo(cleaned).absolutePath();
    return result;
}

}  // namespace lumora::install
