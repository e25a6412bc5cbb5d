/*
 * Sets up a temporary folder and redirects the process environment into it. QTemporaryDir deletes
 * the folder on destruction, so the object must outlive whatever uses these paths.
 */
#include "viewer/testing/test_environment.h"

#include <QDir>
#include <QFile>

namespace lumora::testing {

TestEnvironment::TestEnvironment()
{
    if (!m_dir.isValid()) return;
    QDir root(m_dir.path());
    for (const char* folder : {"temp", "state", "registry"}) root.mkpath(QLatin1String(folder));
    // Read before the variable is overwritten below, or the source folder would be lost.
    const QString buildRegistry = qEnvironmentVariable("LUMORA_REGISTRY_DIR");
    if (!buildRegistry.isEmpty()) {
        const QDir from(buildRegistry);
        for (const QString& name : from.entryList(QDir::Files))
            QFile::copy(from.filePath(name), root.filePath(QStringLiteral("registry/") + name));
    }
    qputenv("LUMORA_REGISTRY_DIR", QFile::encodeName(registryFolder()));
    qputenv("TEMP", QFile::encodeName(tempFolder()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(stateFolder()));
}

}  // namespace lumora::testing
