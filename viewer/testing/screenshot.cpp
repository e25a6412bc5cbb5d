/*
 * Renders a widget to a PNG file in a folder taken from the environment, creating that folder when
 * needed.
 */
#include "viewer/testing/screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace lumora::testing {

QString saveScreenshot(QWidget* widget, const QString& name) {
    QString folder = qEnvironmentVariable("LUMORA_SCREENSHOT_DIR");
    if (folder.isEmpty()) folder = QDir::currentPath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) return {};
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(path, "PNG")) return {};
    return path;
}

}  // namespace lumora::testing
