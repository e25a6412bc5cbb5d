#pragma once
// The main window's file commands: opening a file (menu, button, dropping it on the window, the
// recent-files list), loading a file named on the command line, and reloading.

#include <QObject>
#include <QStringList>

class QFileDialog;

namespace lumora {

class TfrmVXMain;

class FileCommands : public QObject {
    Q_OBJECT
public:
    // How many files the recent-files list keeps.
    static constexpr int kRecentFiles = 6;

    explicit FileCommands(TfrmVXMain& window);

    // "Öppna fil": asks for a file and reads it; an earlier file-type pick stays in force.
    void Open();
    // "Öppna": as Open, forgetting the earlier file-type pick.
    void bbtnOpenClick();
    // Reads the file as the open commands do (nothing happens when it does not exist).
    void openFile(const QString& fileName);
    // Reads the file named on the command line.
    void LoadAPIFile();
    // Reads the current file again and returns to the file part that was current.
    void ReloadFile();

    // The recent files, newest first.
    QStringList recentFiles() const;
    // The open dialog (odChooseFile), kept for the window's life.
    QFileDialog* openDialog() const { return m_dialog; }

private:
    // The file with CR LF line ends: itself, or its converted copy.
    static QString withCrLf(const QString& fileName);
    void addRecentFile(const QString& fileName);
    void fillRecentMenu();

    TfrmVXMain& m_window;
    QFileDialog* m_dialog;
};

}  // namespace lumora
