/*
 * Checks which COM servers are registered and registers the others from libraries found on disk.
 * registerMissingServers takes a server list such as the one from viewerServers, skips those
 * isRegistered accepts, searches the folders in order and lets each library register itself.
 * Failures become lines of text, and the remaining servers are still handled.
 */
#include "viewer/model/component_servers.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

#include "engine/com/kado_reader.h"
#include "logging/ilog_com.h"
#include "platform/registry/registry.h"
#include "viewer/platform/validation/ifile_validation.h"

namespace lumora {

QList<ComponentServer> viewerServers()
{
    return {
        {CLSID_KadoReader, QStringLiteral("libKadoCOM.so")},
        {lumora::logging::CLSID_LogCom, QStringLiteral("libLumoraLogging.so")},
        {validation::CLSID_FileValidation, QStringLiteral("libLumoraValidation.so")},
    };
}

bool isRegistered(const CLSID& clsid)
{
    const std::u16string key = u"CLSID\\" + com::toU16String(clsid) + u"\\InprocServer32";
    std::u16string library;
    if (!registry::readString(registry::Root::ClassesRoot, key, u"", library)) return false;
    // An entry whose library has been moved or deleted counts as not registered, so the server is
    // registered again from its new place.
    return QFileInfo(QString::fromStdU16String(library)).isFile();
}

namespace {

// Loads the library and runs its own registration; empty on success, else why not.
QString registerLibrary(const QString& path)
{
    // RTLD_NOW makes unresolved symbols fail here, with a message, instead of at a later call.
    // RTLD_LOCAL keeps the library's symbols from serving others loaded later.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror may return null, so there is a fixed text to fall back on.
        const char* why = ::dlerror();
        return QString::fromLocal8Bit(why ? why : "cannot load");
    }
    using Entry = HRESULT (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, "DllRegisterServer"));
    if (!entry) return QStringLiteral("no DllRegisterServer");
    // Stays in place if the entry point throws, so an exception is reported as a failure.
    HRESULT hr = E_UNEXPECTED;
    try {
        hr = entry();
    } catch (...) {
    }
    // The library stays loaded: the runtime will load it for its classes anyway.
    if (FAILED(hr)) return QStringLiteral("DllRegisterServer failed: 0x%1").arg(static_cast<quint32>(hr), 8, 16);
    return QString();
}

}  // namespace

QStringList registerMissingServers(const QList<ComponentServer>& servers, const QStringList& folders)
{
    QStringList lines;
    for (const ComponentServer& server : servers) {
        // Adds no line, so a start with everything registered returns an empty list.
        if (isRegistered(server.clsid)) continue;
        QString found;
        for (const QString& folder : folders) {
            const QString candidate = QDir(folder).filePath(server.library);
            if (QFileInfo(candidate).isFile()) {
                // With a slash in the path, dlopen opens this very file instead of searching the
                // library directories.
                found = QFileInfo(candidate).absoluteFilePath();
                break;
            }
        }
        if (found.isEmpty()) {
            lines << QStringLiteral("Cannot register %1: not found in %2").arg(server.library, folders.join(", "));
            continue;
        }
        const QString why = registerLibrary(found);
        lines << (why.isEmpty() ? QStringLiteral("Registered %1").arg(found)
                                : QStringLiteral("Cannot register %1: %2").arg(found, why));
    }
    return lines;
}

}  // namespace lumora
