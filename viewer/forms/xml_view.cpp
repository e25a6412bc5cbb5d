#include "viewer/forms/xml_view.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "viewer/platform/browser/link_tracking_page.h"
#include "viewer/platform/browser/web_browser.h"

namespace lumora::forms {

namespace {

// The browser heads its XML tree with an English sentence; our users read Swedish. The sentence
// may sit in a shadow tree of the viewer, so every tree is searched.
const QString kSwedishBanner = QStringLiteral(
    "(function () {"
    " var text = 'XML-filen som programmet har gjort av bankfilen visas nedan som ett tr\u00e4d."
    " Klicka p\u00e5 pilarna f\u00f6r att f\u00e4lla ihop eller visa delar.';"
    " function fix(root) {"
    "  var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);"
    "  for (var node = walker.nextNode(); node; node = walker.nextNode()) {"
    "   if (node.nodeValue.indexOf('This XML file does not appear') === 0) { node.nodeValue = text; return true; }"
    "  }"
    "  var all = root.querySelectorAll ? root.querySelectorAll('*') : [];"
    "  for (var i = 0; i < all.length; ++i) { if (all[i].shadowRoot && fix(all[i].shadowRoot)) return true; }"
    "  return false;"
    " }"
    " return fix(document);"
    "})()");

// The internal file has no line breaks of its own: one element per line, indented, reads better.
// The text ends where the beginning of the file ends; its open elements stay open.
QString indented(const QByteArray& head) {
    QXmlStreamReader reader(head);
    QString text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.hasError()) {
            // The cut at the end; a start tag read last is still open in the writer: close it.
            writer.writeCharacters(QString());
            break;
        }
        if (reader.tokenType() == QXmlStreamReader::StartDocument) {
            writer.writeStartDocument(reader.documentVersion().toString());
            continue;
        }
        writer.writeCurrentToken(reader);
    }
    return text.isEmpty() ? QString::fromUtf8(head) : text;
}

}  // namespace

TfrmXmlView::TfrmXmlView(QWidget* parent) : QWidget(parent), wbXmlView(new lumora::WebBrowser(this)) {
    setWindowTitle(QStringLiteral("Lumora Presentation"));
    setWindowFlags(Qt::Tool);
    resize(641, 584);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(wbXmlView);
    // Centred on the main window when there is one (its parent), else where the system puts it.
    if (parent) move(parent->geometry().center() - rect().center());
    connect(wbXmlView, &lumora::WebBrowser::loadFinished, this, [this](bool ok) {
        if (ok && !m_bShowsPart) wbXmlView->page()->runJavaScript(kSwedishBanner);
    });
}

TfrmXmlView::~TfrmXmlView() = default;

void TfrmXmlView::setLargeFileLimit(qint64 bytes, qint64 previewBytes) {
    m_largeFileLimit = bytes;
    m_previewSize = previewBytes;
}

void TfrmXmlView::Init(const QString& sXmlFile, const QString& sOriginalFile) {
    setWindowTitle(QStringLiteral("Lumora XML-format av ") + sOriginalFile);
    const qint64 size = QFileInfo(sXmlFile).size();
    m_bShowsPart = size > m_largeFileLimit;
    if (m_bShowsPart) {
        const QString page = writePreview(sXmlFile, sOriginalFile, size);
        if (!page.isEmpty()) {
            wbXmlView->navigateToFile(page);
            return;
        }
        m_bShowsPart = false;
    }
    wbXmlView->navigateToFile(sXmlFile);
}

QString TfrmXmlView::writePreview(const QString& sXmlFile, const QString& sOriginalFile, qint64 size) {
    QFile xml(sXmlFile);
    if (!xml.open(QIODevice::ReadOnly)) return {};
    QByteArray head = xml.read(m_previewSize);
    // End after a tag: no character is cut in two, and no element's text in the middle.
    const qsizetype lastTagEnd = head.lastIndexOf('>');
    if (lastTagEnd > 0) head.truncate(lastTagEnd + 1);
    const QString shown = indented(head);

    m_preview = std::make_unique<QTemporaryDir>();
    if (!m_preview->isValid()) return {};
    const QLocale swedish(QLocale::Swedish, QLocale::Sweden);
    const QString note =
        QStringLiteral("XML-filen för %1 är %2 stor, för stor för att visas i sin helhet. "
                       "Här visas de första %3. Hela filen finns i %4.")
            .arg(sOriginalFile.toHtmlEscaped(), swedish.formattedDataSize(size),
                 swedish.formattedDataSize(head.size()), sXmlFile.toHtmlEscaped());
    const QString html =
        QStringLiteral("<!DOCTYPE html><html lang=\"sv\"><head><meta charset=\"utf-8\">"
                       "<style>body{margin:0;font-family:sans-serif;}"
                       "#note{background:#fff4d6;border-bottom:1px solid #e0c36a;padding:8px 10px;font-size:13px;}"
                       "pre{margin:8px 10px;font-size:12px;}</style></head><body>"
                       "<div id=\"note\">%1</div><pre id=\"xml\">%2</pre></body></html>")
            .arg(note, shown.toHtmlEscaped());
    QFile page(m_preview->filePath(QStringLiteral("preview.html")));
    if (!page.open(QIODevice::WriteOnly) || page.write(html.toUtf8()) < 0) return {};
    return page.fileName();
}

}  // namespace lumora::forms
