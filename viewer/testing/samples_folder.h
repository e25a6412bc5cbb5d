#pragma once
// Where the viewer's tests find the real sample files. They live beside the project, not in it,
// so a clone of the project alone has none: tests skip, naming the folder they looked in.
// Header only: LUMORA_SAMPLES_DIR is defined for each test program.

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace lumora::testing {

// LUMORA_SAMPLES_DIR in the environment wins over the folder beside the source tree.
inline QString samplesLocation() {
    const QString env = qEnvironmentVariable("LUMORA_SAMPLES_DIR");
    return env.isEmpty() ? QStringLiteral(LUMORA_SAMPLES_DIR) : env;
}

// The sample folder, or "" when it is not there.
inline QString samplesFolder() {
    const QString folder = samplesLocation();
    return QFileInfo(folder).isDir() ? QDir::cleanPath(folder) : QString();
}

// The message of a test skipped for want of the samples.
inline QString missingSamplesNote() {
    return QStringLiteral("sample files not found in %1 (set LUMORA_SAMPLES_DIR to the folder holding them)")
        .arg(samplesLocation());
}

}  // namespace lumora::testing
