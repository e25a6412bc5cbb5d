#pragma once
// The main window's tool and help commands: settings, checking the file, the internal file as
// XML, sorting and filtering, help and the About box. Commands whose windows are not in the
// program yet tell the user so.

#include <QObject>
#include <memory>

namespace lumora {

class TfrmVXMain;
class TfrmAbout;
class TfrmArrangeData;
namespace forms {
class TToolWindows;
class TScannedFormLink;
}

class ToolCommands : public QObject {
    Q_OBJECT
public:
    explicit ToolCommands(TfrmVXMain& window);
    ~ToolCommands() override;

    // "Inställningar": the settings dialog of the model.
    void settings();
    // "Kontrollera fil".
    void validate();
    // "XML-format av fil".
    void showInternalFile();
    // "Sortera/filtrera data".
    void sortAndFilter();
    // "Hjälp" (help context 9).
    void help();
    // "Om Lumora Presentation": the About box, modal.
    void about();
    // The About box the command shows; the program hands in the one it created.
    void setAboutBox(TfrmAbout* box) { m_about = box; }
    // The XML view, help and scanned-form windows, made once.
    forms::TToolWindows& toolWindows() const { return *m_windows; }

private:
    TfrmVXMain& m_window;
    TfrmAbout* m_about = nullptr;
    std::unique_ptr<forms::TToolWindows> m_windows;
    TfrmArrangeData* m_arrange = nullptr;  // the arrange-data dialog, made at its first use
    forms::TScannedFormLink* m_scannedForms = nullptr;  // a click in a BgMax report, owned by this
};

}  // namespace lumora
