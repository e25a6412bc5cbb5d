#pragma once
// The model's dialogs as real windows: the settings dialog, the file-type chooser and the splash.

#include "viewer/model/model_dialogs.h"

namespace lumora {

class TfrmSettings;
class TfrmChooseFromList;
class TfrmLoading;

class DialogHost : public TModelDialogs {
public:
    DialogHost(TfrmSettings* settings, TfrmChooseFromList* chooser, TfrmLoading* splash)
        : m_settings(settings), m_chooser(chooser), m_splash(splash) {}

    std::optional<QString> showSettings(const QString& bank) override;
    std::optional<QStringList> chooseFromList(const QStringList& choices, const QString& caption,
                                              const QString& infoText) override;
    void showSplash(int waitMs) override;
    void closeSplash() override;

private:
    TfrmSettings* m_settings;
    TfrmChooseFromList* m_chooser;
    TfrmLoading* m_splash;
};

}  // namespace lumora
