/*
 * Finds a page by name among TIFF files, shows it at half size in a window that fits itself to the
 * page, and lets the user turn pages and print. ShowTiff, for a page name, and the two arrow
 * buttons, for the neighbouring page, go through showPage, which reads the page before it touches
 * the window and then sets the picture, label, title and buttons together. ShowTiff loads and
 * centres; showFormOfBankFile also makes the window visible.
 */
#include "viewer/forms/multi_tiff.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "viewer/forms/tiff_pages.h"

namespace lumora::forms {

// Members are initialised in the order the header declares them, so panToolbar must stay declared
// before the buttons and the label that take it as their parent.
TfrmMultiTiff::TfrmMultiTiff(QWidget* parent)
    : QWidget(parent),
      imgPage(new QLabel(this)),
      panToolbar(new QWidget(this)),
      btnPrint(new QPushButton(QStringLiteral("Skriv ut"), panToolbar)),
      btnPrevious(new QPushButton(panToolbar)),
      lblPage(new QLabel(QStringLiteral("Sida 0 av 0    "), panToolbar)),
      btnNext(new QPushButton(panToolbar)) {
    // With a parent a plain QWidget would be drawn inside it; this flag makes it a window of its
    // own that the parent still owns.
    setWindowFlags(Qt::Window);
    // Size until the first page is shown; showPage then sets it from the scan.
    imgPage->setFixedSize(489, 265);
    imgPage->setScaledContents(true);

    btnPrint->setFixedSize(75, 21);
    btnPrevious->setFixedSize(48, 21);
    btnNext->setFixedSize(48, 21);
    btnPrevious->setText(QStringLiteral("◄"));
    btnNext->setText(QStringLiteral("►"));
    btnPrevious->setToolTip(QStringLiteral("Föregående sida"));
    btnNext->setToolTip(QStringLiteral("Nästa sida"));
    lblPage->setMinimumSize(66, 21);
    lblPage->setAlignment(Qt::AlignCenter);
    // No page is loaded yet. showPage sets both buttons from the page number and the page count.
    btnPrevious->setEnabled(false);
    btnNext->setEnabled(false);

    panToolbar->setAutoFillBackground(true);
    panToolbar->setBackgroundRole(QPalette::Highlight);
    lblPage->setForegroundRole(QPalette::HighlightedText);
    auto* bar = new QHBoxLayout(panToolbar);
    bar->setContentsMargins(8, 0, 0, 0);
    bar->setSpacing(0);
    bar->addWidget(btnPrint);
    bar->addSpacing(62);
    bar->addWidget(btnPrevious);
    bar->addWidget(lblPage);
    bar->addWidget(btnNext);
    bar->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // the window sizes itself to the page
    layout->addWidget(imgPage);
    layout->addWidget(panToolbar);

    connect(btnPrevious, &QPushButton::clicked, this, &TfrmMultiTiff::btnPreviousClick);
    connect(btnNext, &QPushButton::clicked, this, &TfrmMultiTiff::btnNextClick);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmMultiTiff::btnPrintClick);
}

// An empty file name in the location means that no page of that name was found.
bool TfrmMultiTiff::ShowTiff(const QString& aFilepath, const QString& aPagename) {
    const TiffPageLocation location = findTiffPage(aFilepath, aPagename);
    if (location.file.isEmpty()) return false;
    fNrOfPages = location.nrOfPages;
    if (!showPage(location.file, location.pageNr)) return false;
    // adjustSize must come first, because rect() has to have the new page's size. On an available
    // area of 1920 x 1040 at 0,0 an 800 x 600 window gets (959,519) - (399,299) = (560,220).
    if (const QScreen* screen = this->screen()) {
        adjustSize();
        move(screen->availableGeometry().center() - rect().center());
    }
    return true;
}

// The folder is taken from the bank file: "/in/bg.txt" searches "/in/". raise() matters when the
// window is already open behind another.
bool TfrmMultiTiff::showFormOfBankFile(const QString& bankFile, const QString& pageName) {
    if (!ShowTiff(QFileInfo(bankFile).absolutePath() + u'/', pageName)) return false;
    show();
    raise();
    return true;
}

// p counts from 0 and is not checked here. A page that gives no image returns before a member or
// widget is changed.
bool TfrmMultiTiff::showPage(const QString& file, int p) {
    const TiffPage page = readTiffPage(file, p);
    if (page.image.isNull()) return false;
    fPageName = page.pageName;
    fNrOfPages = page.nrOfPages;
    // Scans come at print resolution; half their size fits a screen.
    const QSize half(page.image.width() / 2, page.image.height() / 2);
    // A scan of 2480 x 3508 is shown as 1240 x 1754. A side of one pixel halves to 0, which
    // expandedTo raises to 1 so that there is still a picture to scale to.
    imgPage->setFixedSize(half.expandedTo(QSize(1, 1)));
    imgPage->setPixmap(QPixmap::fromImage(page.image.scaled(imgPage->size(), Qt::IgnoreAspectRatio,
                                                            Qt::SmoothTransformation)));
    // The tool bar is as wide as the page, but never so narrow that it cuts its buttons.
    panToolbar->setFixedWidth(qMax(imgPage->width(), panToolbar->layout()->minimumSize().width()));
    // The arrow buttons pass fImageFile itself as file, so this may be a self-assignment, which
    // QString allows.
    fImageFile = file;
    fPageNr = p;
    lblPage->setText(QStringLiteral("     Sida %1 av %2     ").arg(p + 1).arg(fNrOfPages));
    setWindowTitle(QStringLiteral("Blankettbetalning (BGCLöpnummer: %1)").arg(fPageName));
    // With 3 pages, p = 0 leaves only next enabled and p = 2 only previous; a single page disables
    // both.
    btnPrevious->setEnabled(p > 0);
    btnNext->setEnabled(p + 1 < fNrOfPages);
    return true;
}

// The method is public, so it checks the range itself instead of relying on the button being
// disabled.
void TfrmMultiTiff::btnPreviousClick() {
    if (fPageNr > 0) showPage(fImageFile, fPageNr - 1);
}

void TfrmMultiTiff::btnNextClick() {
    if (fPageNr + 1 < fNrOfPages) showPage(fImageFile, fPageNr + 1);
}

// Prints the pixels of the window, so the output has the detail of the halved page, not of the
// full scan.
void TfrmMultiTiff::print(QPrinter* printer) {
    // The tool bar is no part of the print: only the page is drawn.
    panToolbar->hide();
    const QPixmap content = grab(imgPage->geometry());
    panToolbar->show();
    QPainter painter(printer);
    const QRect target = painter.viewport();
    // The tighter side decides the scale: 1000 x 1400 on a 4000 x 7000 page becomes 4000 x 5600,
    // placed at the top left.
    const QSize fitted = content.size().scaled(target.size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(target.topLeft(), fitted), content);
}

// The dialog writes the user's choices into printer, so the same object goes on to print.
// Cancelling prints nothing.
void TfrmMultiTiff::btnPrintClick() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) print(&printer);
}

// Gives a null pixmap until a page has been shown.
QPixmap TfrmMultiTiff::shownImage() const { return imgPage->pixmap(); }
QString TfrmMultiTiff::pageLabel() const { return lblPage->text(); }
bool TfrmMultiTiff::previousEnabled() const { return btnPrevious->isEnabled(); }
bool TfrmMultiTiff::nextEnabled() const { return btnNext->isEnabled(); }

}  // namespace lumora::forms
