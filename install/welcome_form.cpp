/*
 * Shows installation.html from the current folder in a small fixed window and acts on the commands
 * its links leave behind. The first show fixes the base folder and starts loading; each later
 * navigation passes its command to resolveLinkCommand, whose verdict decides between ignoring,
 * closing, reporting and opening. Messages and file opening go through two replaceable functions,
 * set to desktop defaults in the constructor. Navigation itself is not stopped here, so ordinary
 * links remain the browser's business.
 */
#include "install/welcome_form.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QVBoxLayout>

#include "install/link_command.h"
#include "viewer/platform/browser/link_tracking_page.h"
#include "viewer/platform/browser/web_browser.h"

namespace lumora::install {

namespace {

const QString kPageName = QStringLiteral("installation.html");

// The page scrolls only where its content needs it and draws no border of its own.
const QString kBodyStyleScript = QStringLiteral(
    "if (document.body) {"
    " document.body.style.overflowY = 'auto';"
    " document.body.style.overflowX = 'auto';"
    " document.body.style.borderStyle = 'none'; }");

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), WebBrowser1(new lumora::WebBrowser(this)) {
    setWindowTitle(QStringLiteral("Välkommen"));
    // A fixed tool window with only the close button.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(505, 505);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WebBrowser1);
    connect(WebBrowser1, &lumora::WebBrowser::beforeNavigate, this,
            &TForm1::WebBrowser1BeforeNavigate2);
    connect(WebBrowser1, &lumora::WebBrowser::loadFinished, this,
            &TForm1::WebBrowser1DocumentComplete);
    // These defaults hold until setMessageSink or setFileOpener replaces them. To affect the
    // missing-page message, the sink must be replaced before the first show.
    m_messageSink = [this](const QString& text) {
        QMessageBox::information(this, QCoreApplication::applicationName(), text);
    };
    m_fileOpener = &TForm1::openWithDesktop;
}

bool TForm1::openWithDesktop(const QString& filePath) {
    const QFileInfo info(filePath);
    // A program on the medium is started directly, with no arguments and the current folder
    // already set; documents go to the desktop's handler for their type.
    if (info.isExecutable() && !info.isDir()) {
        // The current folder is the one the link handler has just set. True means that the process
        // was started and says nothing about how it ends.
        return QProcess::startDetached(info.absoluteFilePath(), {}, QDir::currentPath());
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt can send further show events, for example after hiding. Without this guard the window
    // would jump back to the centre and the page would load again.
    if (m_bShown) return;
    m_bShown = true;
    if (const QScreen* screen = this->screen()) {
        // With 1920 x 1040 available at (0, 0) the centres are (959, 519) and (252, 252), so the
        // window moves to (707, 267).
        move(screen->availableGeometry().center() - rect().center());
    }
    FormShow();
}

void TForm1::FormShow() {
    const QDir current = QDir::current();
    if (!QFileInfo::exists(current.filePath(kPageName))) {
        showMessage(QStringLiteral("installation.html saknas"));
        return;
    }
    m_sBaseFolder = current.absolutePath();
    // A root folder such as "/" already ends in a slash; "/media/disc" becomes "/media/disc/".
    if (!m_sBaseFolder.endsWith(u'/')) m_sBaseFolder += u'/';
    WebBrowser1->navigateToFile(m_sBaseFolder + kPageName);
}

void TForm1::WebBrowser1DocumentComplete(bool ok) {
    // This runs after every successful load, so pages reached through ordinary links get the same
    // style.
    if (ok) WebBrowser1->page()->runJavaScript(kBodyStyleScript);
}

void TForm1::WebBrowser1BeforeNavigate2(const QUrl&, const QString& linkTracker) {
    const LinkCommand command = resolveLinkCommand(m_sBaseFolder, linkTracker);
    switch (command.kind) {
        case LinkCommand::Kind::None:
            return;
        case LinkCommand::Kind::Exit:
            close();
            return;
        case LinkCommand::Kind::Outside:
            showMessage(linkTracker + QStringLiteral(" ligger utanför installationsmappen och öppnas inte"));
            return;
        case LinkCommand::Kind::Missing:
            showMessage(linkTracker + QStringLiteral(" kunde inte hittas"));
            return;
        case LinkCommand::Kind::Open:
            break;
    }
    // This comes before the opener, which hands the current folder to a started program. Later
    // links are unaffected because m_sBaseFolder is absolute and stays as it was.
    QDir::setCurrent(command.folder);
    if (!m_fileOpener(command.filePath)) {
        showMessage(linkTracker + QStringLiteral(" kunde inte hittas"));
    }
}

void TForm1::showMessage(const QString& text) { m_messageSink(text); }

}  // namespace lumora::install
