#pragma once
// Test helper: a private environment for a viewer test program, so that tests running side by
// side never share stored values or files. Call before anything reads the registry.

#include <QString>
#include <QTemporaryDir>

namespace lumora::testing {

class TestEnvironment {
public:
    // Copies the build's registry (where the component servers are registered) into a private
    // folder and points LUMORA_REGISTRY_DIR at it; TEMP and XDG_STATE_HOME point into the same
    // private folder.
    TestEnvironment();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString tempFolder() const { return m_dir.filePath(QStringLiteral("temp")); }
    QString stateFolder() const { return m_dir.filePath(QStringLiteral("state")); }
    QString registryFolder() const { return m_dir.filePath(QStringLiteral("registry")); }

private:
    QTemporaryDir m_dir;
};

}  // namespace lumora::testing
