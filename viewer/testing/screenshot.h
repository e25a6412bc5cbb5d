#pragma once
// Test helpers of the viewer: saving what a window shows, so that a person can look at it.

#include <QString>

class QWidget;

namespace lumora::testing {

// Grabs the widget (with its children, web views included) and writes NAME.png into the folder
// named by LUMORA_SCREENSHOT_DIR (else the current folder). Returns the path written, or an
// empty string when the image could not be saved.
QString saveScreenshot(QWidget* widget, const QString& name);

}  // namespace lumora::testing
