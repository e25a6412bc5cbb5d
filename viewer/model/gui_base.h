#pragma once
// TGuiBase: what a view of the model must show when the model tells it to.

#include <QString>
#include <QStringList>

namespace lumora {

class TGuiBase {
public:
    virtual ~TGuiBase() = default;
    // Section nSection of the GUI state takes nValue (sections 0 to 3 are used).
    virtual void UpdateGUIState(int nSection, int nValue) = 0;
    // The first status panel shows the text.
    virtual void UpdateStatus(const QString& sStatusText) = 0;
    // The file is shown as plain text.
    virtual void ViewTextFile(const QString& sFileName) = 0;
    // The file being viewed.
    virtual void UpdateFileName(const QString& sFileName) = 0;
    // The file-part types of the file, entry nDefault current.
    virtual void UpdateFileParts(const QStringList& slFileParts, int nDefault) = 0;
    // The report names of the current file part, entry nDefault current.
    virtual void UpdateReports(const QStringList& slReports, int nDefault) = 0;
};

}  // namespace lumora
