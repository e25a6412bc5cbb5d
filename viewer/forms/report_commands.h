#pragma once
// The main window's commands on what is shown: the report list, the file-part list and page,
// pages, zoom, search and the group tree, and printing and exporting.

#include <QObject>
#include <QString>
#include <QUrl>

namespace lumora {

class TfrmVXMain;

class ReportCommands : public QObject {
    Q_OBJECT
public:
    explicit ReportCommands(TfrmVXMain& window);

    // A report was chosen in the report list.
    void cboReportsChange();
    // A file part was chosen in the file-part list.
    void cboFilePartsChange();
    // "Fildelar": back to the file-parts page.
    void btnFilepartsClick();
    // A link of the file-parts page was followed.
    void WebBrowserBeforeNavigate2(const QUrl& target, const QString& linkTracker);
    // "Sök efter..." asks for a text; "Sök igen" searches for it again.
    void search();
    void searchAgain();
    // "Visa navigeringsträd".
    void toggleGroupTree();
    // "Skriv ut" and "Exportera".
    void print();
    void exportReport();

    // The page label from the report view ("Sida n av m").
    void refreshPageLabel();
    // The selected zoom entry handed to the report view.
    void applyZoom();
    QString searchString() const { return mSearchString; }

private:
    // Shows the message in a plain box and the file as text.
    void ShowErrorAndText(const QString& text);
    // A file part's print link: its report printed whole, or the file as text when it fails.
    void printFilePart(const QString& number);
    // Hands the text to the report view, or finds it in the text area in text mode.
    void findText(const QString& text);

    TfrmVXMain& m_window;
    QString mSearchString;  // the last search text
};

// The text after the first blank of a file-part entry ("2 BGMAX" gives "BGMAX"), or empty.
QString StripPartNumber(const QString& text);

}  // namespace lumora
