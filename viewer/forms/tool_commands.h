#pragma once
// The main window's tool and help commands: settings, checking the file, the internal file as
// XML, sorting and filtering, help and the About box. Commands whose windows are not in the
// program yet tell the user so.

#include <QObject>

namespace lumora {

class TfrmVXMain;
class TfrmAbout;

class ToolCommands : public QObject {
    Q_OBJECT
public:
    explicit ToolCommands(TfrmVXMain& window);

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

private:
    TfrmVXMain& m_window;
    TfrmAbout* m_about = nullptr;
};

}  // namespace lumora
