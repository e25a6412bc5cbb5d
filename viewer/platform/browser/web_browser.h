#pragma once
// The embedded browser: a web view that shows local pages only and tells its owner, before a
// page's "#" link is followed, which link it was and what the page put into document.linktracker.

#include <QString>
#include <QUrl>
#include <QWidget>

class QWebEngineView;

namespace lumora {

class LinkTrackingPage;

class WebBrowser : public QWidget {
    Q_OBJECT
public:
    explicit WebBrowser(QWidget* parent = nullptr);

    // Shows a local file (a path, or a file: URL). Returns false, and shows nothing new, for a
    // URL that is not local.
    bool navigate(const QUrl& url);
    bool navigateToFile(const QString& path);
    // Shows HTML text; relative links resolve against baseUrl.
    void setHtml(const QString& html, const QUrl& baseUrl = QUrl());

    QUrl url() const;
    QWebEngineView* view() const { return m_view; }
    LinkTrackingPage* page() const { return m_page; }

signals:
    // A "#" link of the page is being followed; linkTracker is document.linktracker.
    void beforeNavigate(const QUrl& target, const QString& linkTracker);
    void loadFinished(bool ok);

private:
    QWebEngineView* m_view;     // the Chromium view
    LinkTrackingPage* m_page;   // its page, owned by the view
};

}  // namespace lumora
