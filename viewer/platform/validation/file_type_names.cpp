/*
 * Locates the index file of the rule books and the names file delivered with them, reads the file
 * types the rule books describe and stores the delivered display names in the current user's
 * registry. For a refresh, the path from viewerIndexFile goes to ruleBookFileTypes and
 * findNamesFile, and their two results go to writeFileTypeNames; storedFileTypeName later reads
 * the same key. The functions keep no state between calls.
 */
#include "viewer/platform/validation/file_type_names.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "engine/com/kado_reader.h"
#include "platform/com/activation.h"
#include "platform/registry/ini_file.h"
#include "platform/registry/registry.h"
#include "viewer/platform/validation/ifile_validation.h"

namespace lumora::validation {

namespace {

using lumora::registry::Root;

const char16_t kViewerKey[] = u"Software\\Orvik\\Lumora Presentation";

QString qstr(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QString readViewerValue(Root root, const char16_t* name) {
    std::u16string value;
    if (!lumora::registry::readString(root, kViewerKey, name, value)) return {};
    return qstr(value);
}

}  // namespace

QString findNamesFile(const QString& indexFile) {
    const QString name = QStringLiteral("filetypenames.ini");
    const QDir program(QCoreApplication::applicationDirPath());
    const QDir index = QFileInfo(indexFile).absoluteDir();
    const QStringList candidates{program.filePath(name), program.filePath(QStringLiteral("../share/lumora/") + name),
                                 index.filePath(name), index.filePath(QStringLiteral("../") + name)};
    // The first existing file wins, so a names file beside the program hides one delivered with
    // the rule books. The result is cleaned: for a program in /opt/x/bin, "../share/lumora/" ends
    // up as /opt/x/share/lumora/.
    for (const QString& path : candidates) {
        if (QFileInfo(path).isFile()) return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    }
    return {};
}

QString deliveredNameOf(const QString& namesFile, const QString& fileType) {
    if (namesFile.isEmpty()) return {};
    return qstr(lumora::registry::readIniValue(namesFile.toStdString(), u"FTMappningar",
                                               fileType.toStdU16String(), u""));
}

QStringList ruleBookFileTypes(const QString& indexFile) {
    QStringList types;
    com::ComPtr<IKadoReader> reader;
    if (FAILED(CoCreateInstance(CLSID_KadoReader, nullptr, CLSCTX_INPROC_SERVER, IID_IKadoReader,
                                reader.putVoid()))) {
        return types;
    }
    const QFileInfo index(indexFile);
    const QDir folder = index.absoluteDir();
    for (const QString& name : folder.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        // The index file matches *.xml as well but is no rule book.
        if (name == index.fileName()) continue;
        com::Bstr type;
        const com::Bstr path(folder.absoluteFilePath(name).toStdU16String());
        // A file the reader cannot give a type for is passed over, so one such file does not empty
        // the list.
        if (FAILED(reader->GetRuleFileType(path.get(), type.put()))) continue;
        const QString text = qstr(type.view());
        // Several rule books may name the same type; the first in file-name order decides its
        // place.
        if (!text.isEmpty() && !types.contains(text)) types << text;
    }
    return types;
}

bool writeFileTypeNames(const QString& namesFile, const QStringList& fileTypes) {
    bool ok = true;
    for (const QString& type : fileTypes) {
        const QString name = deliveredNameOf(namesFile, type);
        if (name.isEmpty()) continue;
        // The write stands before "&& ok" so that it still runs after an earlier one has failed.
        // With the operands swapped, the first failure would stop the remaining names from being
        // written.
        ok = lumora::registry::writeString(Root::CurrentUser, kFileTypeNamesKey, type.toStdU16String(),
                                           name.toStdU16String()) && ok;
    }
    return ok;
}

QString storedFileTypeName(const QString& fileType) {
    std::u16string value;
    if (!lumora::registry::readString(Root::CurrentUser, kFileTypeNamesKey, fileType.toStdU16String(),
                                      value)) {
        return {};
    }
    return qstr(value);
}

QString viewerIndexFile() {
    for (Root root : {Root::CurrentUser, Root::LocalMachine}) {
        // An empty value counts as not set and lets the next root, then the delivered files,
        // decide. A stored path is returned as it stands; the existence test below applies to the
        // delivered files.
        const QString stored = readViewerValue(root, u"kadoindexfile");
        if (!stored.isEmpty()) return stored;
    }
    const QDir program(QCoreApplication::applicationDirPath());
    for (const QString& candidate :
         {QStringLiteral("KadoIndexFile.xml"), QStringLiteral("rulebooks/KadoIndexFile.xml"),
          QStringLiteral("../share/lumora/rulebooks/KadoIndexFile.xml")}) {
        if (QFileInfo::exists(program.filePath(candidate))) {
            return QDir::cleanPath(program.absoluteFilePath(candidate));
        }
    }
    return {};
}

}  // namespace lumora::validation
