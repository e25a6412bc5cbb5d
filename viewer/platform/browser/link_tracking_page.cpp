/*
 * Carries "#" link reports from the page's JavaScript to C++ through the console, and blocks
 * navigation to schemes that are not local. The constructor registers a script that logs a
 * prefixed JSON message for a followed link; the console override recognises the prefix, unpacks
 * the JSON and emits hashLinkFollowed. Other navigations are judged by scheme in
 * acceptNavigationRequest, which uses the same isLocal test that callers can use before they load.
 */
#include "viewer/platform/browser/link_tracking_page.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace lumora {

namespace {

// Console messages with this prefix come from our injected script, not from the page.
const QString kReportPrefix = QStringLiteral("\x01lumora-link\x01");

// Runs in the page's own world (an isolated world would not see the page's assignment to
// document.linktracker). Same-document navigations never reach acceptNavigationRequest, so the
// Navigation API's navigate event tells us about them; a click listener covers engines without it.
const char* const kLinkScript = R"JS(
(function () {
    if (window.__lumoraLinks) return;
    window.__lumoraLinks = true;
    var tracker = document.linktracker === undefined ? '' : document.linktracker;
    try {
        Object.defineProperty(document, 'linktracker', {
            configurable: true,
            get: function () { return tracker; },
            set: function (v) { tracker = v; }
        });
    } catch (e) {}
    function report(url) {
        var value = (tracker === undefined || tracker === null) ? '' : String(tracker);
        console.log('\x01lumora-link\x01' + JSON.stringify({ url: String(url), tracker: value }));
    }
    if (window.navigation && window.navigation.addEventListener) {
        window.navigation.addEventListener('navigate', function (ev) {
            if (ev.destination && ev.destination.sameDocument) report(ev.destination.url);
        });
    } else {
        document.addEventListener('click', function (ev) {
            var a = ev.target && ev.target.closest ? ev.target.closest('a[href^="#"]') : null;
            if (a) report(a.href);
        }, false);
    }
})();
)JS";

}  // namespace

LinkTrackingPage::LinkTrackingPage(QObject* parent) : QWebEnginePage(parent) { installLinkScript(); }

// This is a list of what is allowed, so an unlisted scheme such as javascript or ftp, or a URL
// with no scheme at all, counts as not local.
bool LinkTrackingPage::isLocal(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("file") || scheme == QLatin1String("qrc") ||
           scheme == QLatin1String("data") || scheme == QLatin1String("about");
}

void LinkTrackingPage::installLinkScript() {
    QWebEngineScript script;
    script.setName(QStringLiteral("lumora-link-tracker"));
    script.setSourceCode(QString::fromUtf8(kLinkScript));
    // The script must run before the page's own scripts, so that its linktracker property is in
    // place when they first assign to it.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    // Links inside frames are reported too.
    script.setRunsOnSubFrames(true);
    scripts().insert(script);
}

void LinkTrackingPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message,
                                                int, const QString&) {
    // Ordinary console output of the page ends here and is not passed on to the base class.
    if (!message.startsWith(kReportPrefix)) return;
    // After the prefix comes one JSON object with the strings url and tracker; a missing one reads
    // as an empty string.
    const QJsonObject report = QJsonDocument::fromJson(message.mid(kReportPrefix.size()).toUtf8()).object();
    emit hashLinkFollowed(QUrl(report.value(QStringLiteral("url")).toString()),
                          report.value(QStringLiteral("tracker")).toString());
}

// The main-frame flag is ignored, so a frame inside a local page is held to the same rule. The
// signal goes out before the refusal is returned.
bool LinkTrackingPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
    if (isLocal(url)) return true;
    emit remoteNavigationRefused(url);
    return false;
}

}  // namespace lumora
