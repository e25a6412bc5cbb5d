/*
 * Wraps a web view and its link-tracking page in one widget, passing the page's signals on as its
 * own. Both navigate functions end in the same scheme check before anything is loaded.
 */
#include "viewer/platform/browser/web_browser.h"

#include <QFileInfo>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "viewer/platform/browser/link_tracking_page.h"

namespace lumora {

WebBrowser::WebBrowser(QWidget* parent)
    : QWidget(parent), m_view(new QWebEngineView(this)), m_page(new LinkTrackingPage(m_view)) {
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // Signal is connected to signal, so the target and tracker pass through unchanged.
    connect(m_page, &LinkTrackingPage::hashLinkFollowed, this, &WebBrowser::beforeNavigate);
    connect(m_page, &QWebEnginePage::loadFinished, this, &WebBrowser::loadFinished);
}

bool WebBrowser::navigate(const QUrl& url) {
    if (!LinkTrackingPage::isLocal(url)) return false;
    m_view->load(url);
    return true;
}

bool WebBrowser::navigateToFile(const QString& path) {
    // A relative path is resolved against the current directory first, since a file URL needs an
    // absolute one.
    return navigate(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

void WebBrowser::setHtml(const QString& html, const QUrl& baseUrl) { m_view->setHtml(html, baseUrl); }

QUrl WebBrowser::url() const { return m_view->url(); }

}  // namespace lumora
