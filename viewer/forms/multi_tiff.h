#pragma once
// The window with the scanned payment forms of a BgMax file: the page named by a BGC serial
// number, found among the TIFF files beside the bank file, with page navigation and printing.

#include <QString>
#include <QWidget>

class QLabel;
class QPrinter;
class QPushButton;

namespace lumora::forms {

class TfrmMultiTiff : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMultiTiff(QWidget* parent = nullptr);

    // aFilepath: a folder (with or without a trailing separator); aPagename: the page name
    // looked for. True when a page was found and shown; the caller then shows the window.
    bool ShowTiff(const QString& aFilepath, const QString& aPagename);

    // What a click on a BGC serial number in a BgMax report does: the page named pageName among
    // the files in the folder of bankFile, shown in this window, not modally. False when no file
    // holds the page; the window then stays as it was.
    bool showFormOfBankFile(const QString& bankFile, const QString& pageName);

    // Shows the page before or after the current one, when there is one.
    void btnPreviousClick();
    void btnNextClick();
    // Prints the page as shown, without the tool bar, scaled to fit the printer's page.
    void print(QPrinter* printer);
    // "Skriv ut": asks for a printer and prints.
    void btnPrintClick();

    QString imageFile() const { return fImageFile; }
    QString pageName() const { return fPageName; }
    int pageNr() const { return fPageNr; }
    int nrOfPages() const { return fNrOfPages; }
    // The page as shown (halved), for tests and printing.
    QPixmap shownImage() const;
    QString pageLabel() const;
    bool previousEnabled() const;
    bool nextEnabled() const;

private:
    // Shows page p of file; false, keeping what was shown, when it cannot be read.
    bool showPage(const QString& file, int p);

    QLabel* imgPage;          // the page, at half its size
    QWidget* panToolbar;      // the buttons below the page
    QPushButton* btnPrint;    // "Skriv ut"
    QPushButton* btnPrevious; // previous page
    QLabel* lblPage;          // "     Sida n av m     "
    QPushButton* btnNext;     // next page

    QString fImageFile;       // TIFF file shown
    QString fPageName;        // page name of the page shown
    int fPageNr = 0;          // 0-based page shown
    int fNrOfPages = 0;       // pages of fImageFile
};

}  // namespace lumora::forms
