/*
 * Builds the HTML list of a file's parts and decodes the value its links leave behind: clicking
 * the third row stores "show3" in document.linktracker, and shownPartOfLink() turns that text into
 * 3.
 */
#include "viewer/forms/file_parts_page.h"

namespace lumora {

QString plainFilePartsPage(const QStringList& partNames)
{
    QString html = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Fildelar</title>"
        "<script>function doit(x) { document.linktracker = x; }</script>"
        "<style>body{font-family:sans-serif;margin:24px}td{padding:4px 12px}</style></head><body>"
        "<h2>Filens delar</h2><table>");
    for (int i = 0; i < partNames.size(); ++i) {
        const int n = i + 1;
        html += QStringLiteral("<tr><td>%1</td><td><a href=\"#\" onclick=\"doit('show%1')\">%2</a></td></tr>")
                    .arg(n)
                    .arg(partNames.at(i).toHtmlEscaped());
    }
    html += QStringLiteral("</table></body></html>");
    return html;
}

int shownPartOfLink(const QString& linkTracker)
{
    if (!linkTracker.startsWith(QLatin1String("show"))) return 0;
    bool ok = false;
    const int n = linkTracker.mid(4).toInt(&ok);
    // Part numbers start at 1, which frees 0 to mean no part: "show0", "show-2" and "showx" all
    // give 0.
    return ok && n > 0 ? n : 0;
}

}  // namespace lumora
