#pragma once
// A web page that reports its "#" links, with the value the page put into document.linktracker,
// and that refuses to leave the local machine.

#include <QString>
#include <QUrl>
#include <QWebEnginePage>

namespace lumora {

class LinkTrackingPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit LinkTrackingPage(QObject* parent = nullptr);

    // True for the URLs the viewer may show: local files, Qt resources, data and about: pages.
    static bool isLocal(const QUrl& url);

signals:
    // A same-document navigation ("#" link) is about to happen; linkTracker is the page's
    // document.linktracker at that moment ("" when the page set none).
    void hashLinkFollowed(const QUrl& target, const QString& linkTracker);
    // A navigation to a non-local URL was refused.
    void remoteNavigationRefused(const QUrl& target);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceId) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    void installLinkScript();
};

}  // namespace lumora
