#include "viewer/platform/validation/file_type_names.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "engine/com/kado_reader.h"
#include "platform/com/activation.h"
#include "platform/registry/registry.h"
#include "viewer/platform/validation/ifile_validation.h"

namespace lumora::validation {

namespace {

using lumora::registry::Root;

const char16_t kViewerKey[] = u"Software\\Orvik\\Lumora Presentation";

QString qstr(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Names as a payee or payer knows the services; the engine's types are the rule books' texts.
const QHash<QString, QString>& knownNames() {
    static const QHash<QString, QString> names = {
        {QStringLiteral("BGMAX"), QStringLiteral("Bankgiro Inbetalningar (BgMax)")},
        {QStringLiteral("OCR"), QStringLiteral("Inbetalningar med OCR-referens")},
        {QStringLiteral("KI"), QStringLiteral("Kontoinsättningar och löner (KI)")},
        {QStringLiteral("TOTALIN"), QStringLiteral("Totalin, inbetalningar via bank")},
        {QStringLiteral("AG"), QStringLiteral("Autogiro, uppdrag till Bankgirot")},
        {QStringLiteral("AG UT BET"), QStringLiteral("Autogiro, betalningsspecifikation")},
        {QStringLiteral("AG UT E-MED"), QStringLiteral("Autogiro, elektroniska medgivanden")},
        {QStringLiteral("AG UT MAK"), QStringLiteral("Autogiro, makulering och ändring")},
        {QStringLiteral("AG UT MEDAVI"), QStringLiteral("Autogiro, medgivandeavisering")},
        {QStringLiteral("AG UT MEDREG"), QStringLiteral("Autogiro, medgivanderegister")},
        {QStringLiteral("LB"), QStringLiteral("Leverantörsbetalningar, betalningsuppdrag")},
        {QStringLiteral("LB TRANS"), QStringLiteral("Leverantörsbetalningar, transaktioner")},
        {QStringLiteral("LB SPEC. BEV."), QStringLiteral("Leverantörsbetalningar, bevakningsspecifikation")},
        {QStringLiteral("LB BEV. LISTA"), QStringLiteral("Leverantörsbetalningar, bevakningslista")},
        {QStringLiteral("LB AVVISAD"), QStringLiteral("Leverantörsbetalningar, avvisade betalningar")},
    };
    return names;
}

QString readViewerValue(Root root, const char16_t* name) {
    std::u16string value;
    if (!lumora::registry::readString(root, kViewerKey, name, value)) return {};
    return qstr(value);
}

}  // namespace

QString displayNameOf(const QString& fileType) { return knownNames().value(fileType, fileType); }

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
        if (name == index.fileName()) continue;
        com::Bstr type;
        const com::Bstr path(folder.absoluteFilePath(name).toStdU16String());
        if (FAILED(reader->GetRuleFileType(path.get(), type.put()))) continue;
        const QString text = qstr(type.view());
        if (!text.isEmpty() && !types.contains(text)) types << text;
    }
    return types;
}

bool writeFileTypeNames(const QStringList& fileTypes) {
    bool ok = true;
    for (const QString& type : fileTypes) {
        ok = lumora::registry::writeString(Root::CurrentUser, kFileTypeNamesKey, type.toStdU16String(),
                                           displayNameOf(type).toStdU16String()) && ok;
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
