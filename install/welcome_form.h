#pragma once
// The launcher's one window: shows installation.html of the folder it was started in and starts
// the files that the page's links name.

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

namespace lumora {
class WebBrowser;
}

namespace lumora::install {

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Shows a plain message to the user.
    using MessageSink = std::function<void(const QString& text)>;
    // Starts or opens a file with the current folder already set; false when that failed.
    using FileOpener = std::function<bool(const QString& filePath)>;

    explicit TForm1(QWidget* parent = nullptr);

    lumora::WebBrowser* browser() const { return WebBrowser1; }
    QString baseFolder() const { return m_sBaseFolder; }

    // Tests replace the modal message box and the desktop's file handler.
    void setMessageSink(MessageSink sink) { m_messageSink = std::move(sink); }
    void setFileOpener(FileOpener opener) { m_fileOpener = std::move(opener); }

    // The desktop's default way to open a file: programs are started, documents go to their
    // handler. Nothing passes through a shell.
    static bool openWithDesktop(const QString& filePath);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void WebBrowser1BeforeNavigate2(const QUrl& target, const QString& linkTracker);
    void WebBrowser1DocumentComplete(bool ok);
    void showMessage(const QString& text);

    lumora::WebBrowser* WebBrowser1;  // fills the window
    QString m_sBaseFolder;            // folder of installation.html, with a trailing '/'
    bool m_bShown = false;            // FormShow runs once
    MessageSink m_messageSink;
    FileOpener m_fileOpener;
};

}  // namespace lumora::install
