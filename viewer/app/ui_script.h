#pragma once
// A script of user steps run against the program's own main window, for tests of the installed
// program that have no other way into it. It runs only when LUMORA_UI_SCRIPT names a script file;
// a user never meets it. One step a line, arguments split as a shell would ("#" starts a comment):
//
//   click-link TEXT N       follow the N-th link (1-based) of the file-parts page reading TEXT
//   wait-report N           file part N's report is on screen
//   click BUTTON            press a tool button: export, print or fileparts
//   save-as PATH            answer the save dialog with PATH, in PDF
//   wait-file PATH          the file exists
//   resize WIDTH HEIGHT     resize the main window
//   screenshot PATH         save the main window as a PNG
//   quit                    close the window and end with 0
//
// A step not done in time, or a message box no step waits for, ends the program with 3 and the
// step's line on standard error.

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <vector>

namespace lumora {

class TfrmVXMain;

class UiScript : public QObject {
    Q_OBJECT
public:
    UiScript(TfrmVXMain& window, const QString& scriptFile);

    // The environment's script, or none.
    static QString scriptFromEnvironment();
    // Starts the steps once the event loop runs; false (with the reason on standard error) when
    // the script cannot be read or holds an unknown step.
    bool start();

private:
    struct Step {
        int line = 0;
        QStringList words;
    };
    enum class Outcome { Done, Waiting, Failed };

    void tick();
    Outcome run(const Step& step);
    Outcome clickLink(const QString& text, int number);
    Outcome answerSaveDialog(const QString& path);
    // What the window shows, for a step not done in time.
    QString windowState() const;
    void fail(const Step& step, const QString& why);

    TfrmVXMain& m_window;
    QString m_file;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    qint64 m_stepStarted = 0;   // when the current step began (ms since epoch)
    int m_linkAnswer = -1;       // the page's answer to a link click: -1 none asked, 0 pending, 1 no link, 2 clicked
    QString m_failure;           // why the current step cannot go on
    QTimer m_timer;
};

}  // namespace lumora
