#pragma once
// The dialogs the model opens itself during a load: the settings dialog, the file-type chooser and
// the splash window. The program hands the model its real windows through this interface.

#include <QString>
#include <QStringList>
#include <optional>

namespace lumora {

class TModelDialogs {
public:
    virtual ~TModelDialogs() = default;
    // Shows the settings dialog modally with bank preselected; the chosen bank, or nothing when
    // no bank was chosen.
    virtual std::optional<QString> showSettings(const QString& bank) = 0;
    // Shows the file-type chooser modally (single selection); the names chosen, or nothing when
    // the user cancelled.
    virtual std::optional<QStringList> chooseFromList(const QStringList& choices, const QString& caption,
                                                      const QString& infoText) = 0;
    // Shows the splash window, paints it and keeps it up for waitMs milliseconds, then hides it.
    virtual void showSplash(int waitMs) = 0;
    // Closes the splash window if it is shown.
    virtual void closeSplash() = 0;
};

}  // namespace lumora
