#pragma once
// THTMLCreator: a small page builder that accumulates HTML in a string; the file-parts page is
// made with it from the delivered template.

#include <QString>
#include <QStringList>
#include <functional>

namespace lumora {

class WebBrowser;

// Text from a file as HTML text: &, <, > and " become character references.
QString htmlEscape(const QString& text);

class THTMLCreator {
public:
    THTMLCreator();
    ~THTMLCreator();
    THTMLCreator(const THTMLCreator&) = delete;
    THTMLCreator& operator=(const THTMLCreator&) = delete;

    QString Encoding() const { return fEncoding; }
    void setEncoding(const QString& encoding) { fEncoding = encoding; }
    QString html() const { return fHtml; }  // the page under construction

    void StartHtml();
    void EndHtml();
    void CreateHtmlHead();
    void InsertStyleSheet();
    void AddToStyleSheet(const QString& name, const QString& fontFamily, const QString& fontWeight,
                         const QString& color, const QString& textDecor, int fontSize, int lineHeight);
    void AddJavaScriptFunction(const QString& functionName, const QString& variableName, const QString& statements);
    void InsertJavaScriptFunctions();
    void StartHtmlBody(const QString& bgColor, int leftMargin, int topMargin, int marginWidth, int marginHeight);
    void EndHtmlBody();
    void StartHtmlForm();
    void EndHtmlForm();
    void StartHtmlCenter();
    void EndHtmlCenter();
    void StartHtmlTable(int width, int cellspacing);
    void EndHtmlTable();
    void StartTableRow();
    void EndTableRow();
    void StartTableRowData();
    void EndTableRowData();
    void AddLinebreak();
    // The text as it stands: callers pass markup here, never text from a file.
    void InsertText(const QString& text);
    void InsertTextWithStyle(const QString& styleName, const QString& text);
    void InsertHtmlInput(const QString& inputType, const QString& name);

    // One table row for a file part: its number, type name, facts (label/value pairs, taken from
    // the file and therefore escaped) and the links "Visa" and "Skriv ut".
    void AddFilePart(int filepart, const QString& rulebookName, const QStringList& values);
    void InsertFileParts();
    QString GetFileParts() const;

    // The page becomes the template's text, when the template can be read.
    void LoadStartPage();
    // The template with every "<!-- ADD TABLE -->" replaced by the table of file parts.
    QString GetFilePartsPage();

    // Writes htmlStr as the page file of this viewer, with the template's images beside it, and
    // lets wb show it. False, with the message shown, when the files cannot be written.
    bool displayHtml(WebBrowser* wb, const QString& htmlStr);

    // Where the template and its images are read from (the program's Html folder by default).
    void setTemplateFolder(const QString& folder) { m_templateFolder = folder; }
    QString templateFolder() const { return m_templateFolder; }
    // Who shows displayHtml's failure message (a message box by default).
    void setMessageSink(std::function<void(const QString&)> sink) { m_showMessage = std::move(sink); }

private:
    QString fEncoding;           // character set written by CreateHtmlHead
    QString fHtml;               // the page under construction
    QStringList fStyles;         // style-sheet entries after the opening tag
    QStringList fJavaFunctions;  // script entries after the opening tag
    QStringList fFileParts;      // one table row per file part
    QString m_templateFolder;    // folder of Fileparts_temp.htm and bilder/
    std::function<void(const QString&)> m_showMessage;  // shows a failure; null: a message box
};

}  // namespace lumora
