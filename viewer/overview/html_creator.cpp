/*
 * Builds HTML by appending to one string, so elements come out in the order of the calls and the
 * caller must close what it opens. Styles, script functions and file-part rows gather in separate
 * lists and reach the page only when they are inserted. The file-parts page takes a shorter path:
 * rows are collected first, then the template replaces the string and its marker gives way to the
 * table. Displaying works on the text passed in, not on the page under construction: it is written
 * to the viewer's folder and the browser is pointed at that file.
 */
#include "viewer/overview/html_creator.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>

#include "platform/text/code_page.h"
#include "viewer/overview/page_folder.h"
#include "viewer/platform/browser/web_browser.h"

namespace lumora {

namespace {

// Serves as the first entry of fStyles, so a list of size 1 means that no style has been added.
// kScriptOpen plays the same part in fJavaFunctions.
const QString kStyleOpen = QStringLiteral("<style type=\"text/css\">");
const QString kScriptOpen = QStringLiteral("<script language=\"JavaScript\">");
const QString kTableMarker = QStringLiteral("<!-- ADD TABLE -->");

// A link that hands `argument` to the page's doit() and follows "#".
QString doitLink(const QString& argument, const QString& caption) {
    // The argument lands unescaped in a quoted script string inside an attribute, so it must hold
    // no quotes or markup. The calls below pass a number, or "print" and a number.
    return QStringLiteral("<a href = \"#\" onClick = \"javascript:doit('") + argument + QStringLiteral("');\">") +
           caption + QStringLiteral("</a>");
}

// The template's text: a byte-order mark selects UTF-8 or UTF-16, else the ANSI code page.
QString decodeTemplate(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    const bool le = bytes.startsWith("\xFF\xFE");
    if (le || bytes.startsWith("\xFE\xFF")) {
        QString text;
        // Starts after the two-byte mark and drops an odd last byte. Little-endian 41 00 gives
        // 0x41 | 0x00 << 8, the letter A; big-endian stores the same letter as 00 41. The uchar
        // casts keep bytes from 0x80 up from being sign-extended.
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
            const uchar a = uchar(bytes[i]), b = uchar(bytes[i + 1]);
            text.append(QChar(le ? char16_t(a | b << 8) : char16_t(b | a << 8)));
        }
        return text;
    }
    const std::u16string text = lumora::text::fromAnsi(std::string_view(bytes.constData(), size_t(bytes.size())));
    return QString::fromStdU16String(text);
}

}  // namespace

QString htmlEscape(const QString& text) { return text.toHtmlEscaped(); }

// Both lists start with their opening tag; the closing tag is added on insertion. The default
// template folder is looked up on disk here, and setTemplateFolder can replace it afterwards.
THTMLCreator::THTMLCreator()
    : fEncoding(QStringLiteral("iso-8859-1")),
      fStyles{kStyleOpen},
      fJavaFunctions{kScriptOpen},
      m_templateFolder(programHtmlFolder()) {}

THTMLCreator::~THTMLCreator() {
    fStyles.clear();
    fJavaFunctions.clear();
    fFileParts.clear();
}

// Assigns instead of appending, so an earlier page is discarded, while collected styles, functions
// and rows stay.
void THTMLCreator::StartHtml() { fHtml = QStringLiteral("<html>"); }
void THTMLCreator::EndHtml() { fHtml += QStringLiteral("</html>"); }

void THTMLCreator::CreateHtmlHead() {
    fHtml += QStringLiteral("<head>");
    // The encoding is only declared here; the text itself is not converted to it.
    fHtml += QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=") + fEncoding +
             QStringLiteral("\">");
    // Styles must have been added by now, since later ones miss this head. Script functions are
    // not written here; InsertJavaScriptFunctions needs its own call.
    InsertStyleSheet();
    fHtml += QStringLiteral("</head>");
}

void THTMLCreator::InsertStyleSheet() {
    // Avoids an empty style element. The list is kept after insertion, so a second call would
    // write the same block again.
    if (fStyles.size() <= 1) return;
    fHtml += fStyles.join(QString()) + QStringLiteral("</style>");
}

void THTMLCreator::AddToStyleSheet(const QString& name, const QString& fontFamily, const QString& fontWeight,
                                   const QString& color, const QString& textDecor, int fontSize, int lineHeight) {
    // The name is used as the CSS selector as it stands, so a class meant for InsertTextWithStyle
    // needs its dot here, as in ".head", and is passed there without it.
    fStyles << name + QStringLiteral(" { ") + QStringLiteral("font-family     : ") + fontFamily + QStringLiteral(";") +
                   QStringLiteral("font-size       : ") + QString::number(fontSize) + QStringLiteral("px;") +
                   QStringLiteral("font-weight     : ") + fontWeight + QStringLiteral(";") +
                   QStringLiteral("line-height     : ") + QString::number(lineHeight) + QStringLiteral("px;") +
                   QStringLiteral("color           : ") + color + QStringLiteral(";") +
                   QStringLiteral("text-decoration : ") + textDecor + QStringLiteral(";") + QStringLiteral("}");
}

void THTMLCreator::AddJavaScriptFunction(const QString& functionName, const QString& variableName,
                                         const QString& statements) {
    // variableName fills the whole parameter list, so it may be empty or hold several names
    // separated by commas.
    fJavaFunctions << QStringLiteral("function ") + functionName + QStringLiteral("(") + variableName +
                          QStringLiteral("){") + statements + QStringLiteral(" }");
}

void THTMLCreator::InsertJavaScriptFunctions() {
    if (fJavaFunctions.size() <= 1) return;
    fHtml += fJavaFunctions.join(QString()) + QStringLiteral("</script>");
}

void THTMLCreator::StartHtmlBody(const QString& bgColor, int leftMargin, int topMargin, int marginWidth,
                                 int marginHeight) {
    // Each arg() fills the lowest-numbered marker left, so the calls must stay in the order of %1
    // to %5.
    fHtml += QStringLiteral("<body bgcolor=\"%1\" leftmargin=\"%2\" topmargin=\"%3\" marginwidth=\"%4\" "
                            "marginheight=\"%5\">")
                 .arg(bgColor)
                 .arg(leftMargin)
                 .arg(topMargin)
                 .arg(marginWidth)
                 .arg(marginHeight);
}

void THTMLCreator::EndHtmlBody() { fHtml += QStringLiteral("</body>"); }
void THTMLCreator::StartHtmlForm() { fHtml += QStringLiteral("<form>"); }
void THTMLCreator::EndHtmlForm() { fHtml += QStringLiteral("</form>"); }
void THTMLCreator::StartHtmlCenter() { fHtml += QStringLiteral("<Center>"); }
void THTMLCreator::EndHtmlCenter() { fHtml += QStringLiteral("</Center>"); }

void THTMLCreator::StartHtmlTable(int width, int cellspacing) {
    fHtml += QStringLiteral("<table width = \"%1\" cellspacing = \"%2\">").arg(width).arg(cellspacing);
}

void THTMLCreator::EndHtmlTable() { fHtml += QStringLiteral("</table>"); }
void THTMLCreator::StartTableRow() { fHtml += QStringLiteral("<tr>"); }
void THTMLCreator::EndTableRow() { fHtml += QStringLiteral("</tr>"); }
void THTMLCreator::StartTableRowData() { fHtml += QStringLiteral("<td>"); }
void THTMLCreator::EndTableRowData() { fHtml += QStringLiteral("</td>"); }
void THTMLCreator::AddLinebreak() { fHtml += QStringLiteral("<br>"); }
void THTMLCreator::InsertText(const QString& text) { fHtml += text; }

void THTMLCreator::InsertTextWithStyle(const QString& styleName, const QString& text) {
    fHtml += QStringLiteral("<div class = \"") + styleName + QStringLiteral("\">") + text + QStringLiteral("</div>");
}

void THTMLCreator::InsertHtmlInput(const QString& inputType, const QString& name) {
    fHtml += QStringLiteral("<input type = ") + inputType + QStringLiteral(" name = \"") + name + QStringLiteral("\">");
}

// ----- the file-parts table --------------------------------------------------------------------

void THTMLCreator::AddFilePart(int filepart, const QString& rulebookName, const QStringList& values) {
    const QString p = QString::number(filepart);
    QString row = QStringLiteral("<tr><td width=\"400\">");
    row += QStringLiteral("<B>Fildel ") + p + QStringLiteral(": </B><br>");
    row += doitLink(p, htmlEscape(rulebookName));
    // Labels and values alternate, and the bound k + 1 drops a last label that has no value: five
    // entries give the pairs 0/1 and 2/3, and entry 4 is left out.
    for (qsizetype k = 0; k + 1 < values.size(); k += 2)
        row += QStringLiteral("<br><B>") + htmlEscape(values.at(k)) + QStringLiteral("</B> ") +
               htmlEscape(values.at(k + 1));
    // For part 3 this link passes "3" and the next one "print3", the two forms parseFilePartLink
    // reads. The link on the name also passes "3", so it asks for the same as this one.
    row += QStringLiteral("</td><td width=\"100\">") + doitLink(p, QStringLiteral("Visa")) + QStringLiteral("</td>");
    row += QStringLiteral("<td width=\"100\">") + doitLink(QStringLiteral("print") + p, QStringLiteral("Skriv ut")) +
           QStringLiteral("</td>");
    row += QStringLiteral("</tr>");
    fFileParts << row;
}

// Appends bare rows, so a table must already be open; GetFileParts brings its own table element.
void THTMLCreator::InsertFileParts() { fHtml += fFileParts.join(QString()); }

QString THTMLCreator::GetFileParts() const {
    return QStringLiteral("<table width = \"500\" cellspacing = \"10\">") + fFileParts.join(QString()) +
           QStringLiteral("</table>");
}

void THTMLCreator::LoadStartPage() {
    QFile file(QDir(m_templateFolder).filePath(QString::fromUtf16(kTemplateFileName)));
    // On a failed open or read, fHtml keeps its former text, which is empty in a fresh creator.
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return;
    fHtml = decodeTemplate(bytes);
}

QString THTMLCreator::GetFilePartsPage() {
    LoadStartPage();
    // A text without the marker comes back unchanged, without the rows. Rows are not cleared, so a
    // later call reloads the template and shows the old rows together with new ones.
    fHtml.replace(kTableMarker, GetFileParts(), Qt::CaseSensitive);
    return fHtml;
}

bool THTMLCreator::displayHtml(WebBrowser* wb, const QString& htmlStr) {
    const QString folder = viewerTempFolder();
    // The files must be in place before the browser is sent to them; on failure it stays where it
    // is.
    if (!writePageFiles(folder, m_templateFolder, htmlStr)) {
        const QString message = QString::fromUtf16(kPageWriteFailedMessage);
        if (m_showMessage)
            m_showMessage(message);
        else
            QMessageBox::critical(nullptr, QStringLiteral("Lumora Presentation"), message);
        return false;
    }
    // Without a browser the files are still written and the result is true. The path is built from
    // the same viewer folder that was just written to.
    if (wb) wb->navigateToFile(filePartsPagePath());
    return true;
}

}  // namespace lumora
