/*
 * Builds the main window's tool panel as a tree of Qt widgets and keeps plain pointers to the
 * controls for other code to use. Qt's parent chain owns the widgets, so the struct deletes
 * nothing itself. The small helpers create uniformly sized controls, and the constructor fills
 * them with start-up values and lays them out from left to right. No signals are connected here.
 * The order of the zoom list and the switch in zoomValue depend on each other and must be changed
 * together.
 */
#include "viewer/forms/tool_panel.h"

#include <QComboBox>
#include <algorithm>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumora {

namespace {

// The name becomes the Qt object name, by which findChild or a style sheet can reach the button.
// The icon comes from the parent's style and so follows the desktop's look.
QToolButton* bigButton(QWidget* parent, const char* name, const QString& caption, QStyle::StandardPixmap glyph)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setIcon(parent->style()->standardIcon(glyph));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFixedSize(66, 50);
    button->setAutoRaise(true);
    return button;
}

// These buttons carry no caption, so the tooltip is the only text that tells the user what they
// do.
QToolButton* pageButton(QWidget* parent, const char* name, QStyle::StandardPixmap glyph, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(parent->style()->standardIcon(glyph));
    button->setToolTip(tip);
    button->setFixedSize(30, 35);
    button->setAutoRaise(true);
    return button;
}

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A caption above a control, as the panel's groups are laid out.
QWidget* captioned(QWidget* parent, QLabel* label, QWidget* control)
{
    // Adding the label and the control to this layout makes box their parent in place of panTools,
    // so hiding or deleting box affects both.
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(2);
    layout->addWidget(label);
    layout->addWidget(control);
    return box;
}

QComboBox* dropDown(QWidget* parent, const char* name, int width)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setFixedWidth(width);
    return combo;
}

}  // namespace

// The header gives the pointers no initial values, so each one must be assigned here before it is
// used.
ToolPanel::ToolPanel(QWidget* parent)
{
    panTools = new QWidget(parent);
    panTools->setObjectName(QStringLiteral("panTools"));
    panTools->setFixedHeight(60);

    bbtnOpen = bigButton(panTools, "bbtnOpen", QString::fromUtf8("Öppna"), QStyle::SP_DialogOpenButton);
    bbtnPrint = bigButton(panTools, "bbtnPrint", QStringLiteral("Skriv ut"), QStyle::SP_FileDialogDetailedView);
    bbtnExport = bigButton(panTools, "bbtnExport", QStringLiteral("Export"), QStyle::SP_DialogSaveButton);
    // Printing and the report list start disabled, and nothing in the panel enables them later;
    // that is left to the code that uses the panel.
    bbtnPrint->setEnabled(false);

    lblShow = new QLabel(QString::fromUtf8("Visningsläge:"), panTools);
    cboReports = dropDown(panTools, "cboReports", 152);
    cboReports->setEnabled(false);

    lblPage = new QLabel(QStringLiteral("Sida 1 av 1"), panTools);
    lblPage->setObjectName(QStringLiteral("lblPage"));
    btnPageFirst = pageButton(panTools, "btnPageFirst", QStyle::SP_MediaSkipBackward, QString::fromUtf8("Första sidan"));
    sbPages = pageButton(panTools, "sbPages", QStyle::SP_MediaSeekBackward, QString::fromUtf8("Föregående sida"));
    btnPagesRight = pageButton(panTools, "btnPagesRight", QStyle::SP_MediaSeekForward, QString::fromUtf8("Nästa sida"));
    btnPageLast = pageButton(panTools, "btnPageLast", QStyle::SP_MediaSkipForward, QString::fromUtf8("Sista sidan"));
    auto* pages = new QWidget(panTools);
    auto* pageRow = new QHBoxLayout(pages);
    pageRow->setContentsMargins(0, 0, 0, 0);
    pageRow->setSpacing(0);
    // The order of this list is the order on screen: first, previous, next, last.
    for (QToolButton* b : {btnPageFirst, sbPages, btnPagesRight, btnPageLast}) pageRow->addWidget(b);

    lblZoom = new QLabel(QStringLiteral("Storlek:"), panTools);
    cboZoom = dropDown(panTools, "cboZoom", 113);
    // The first three entries are recognised by position and the rest by their text. A new
    // percentage must therefore go after index 2 and be written as a whole number with a percent
    // sign, or zoomValue returns a wrong level.
    cboZoom->addItems({QStringLiteral("Anpassa sidbredd"), QStringLiteral("Hela sidan"),
                       QStringLiteral("Faktisk storlek"), QStringLiteral("25%"), QStringLiteral("50%"),
                       QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("125%"), QStringLiteral("150%"),
                       QStringLiteral("200%"), QStringLiteral("250%"), QStringLiteral("300%"), QStringLiteral("350%"),
                       QStringLiteral("400%")});
    cboZoom->setCurrentIndex(0);
    // At least as wide as its longest entry in the desktop's font.
    cboZoom->setFixedWidth(std::max(113, cboZoom->sizeHint().width()));

    btnFileparts = new QToolButton(panTools);
    btnFileparts->setObjectName(QStringLiteral("btnFileparts"));
    btnFileparts->setText(QStringLiteral("Fildelar"));
    lblFileParts = new QLabel(QStringLiteral("Fildel:   "), panTools);
    lblFileParts->setObjectName(QStringLiteral("lblFileParts"));
    cboFileParts = dropDown(panTools, "cboFileParts", 137);
    // The file-part controls start hidden and take no room in the row until they are shown. The
    // casts give the braced list one element type, which the loop needs to deduce it.
    for (QWidget* w : {static_cast<QWidget*>(btnFileparts), static_cast<QWidget*>(lblFileParts),
                       static_cast<QWidget*>(cboFileParts)})
        w->setVisible(false);

    auto* row = new QHBoxLayout(panTools);
    // Of the panel's 60 pixels the margins leave 56. The 50 high buttons fit, and a captioned page
    // group has 56 - 35 - 2 = 19 pixels left for its label.
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);
    row->addWidget(bbtnOpen);
    row->addWidget(bbtnPrint);
    row->addWidget(bbtnExport);
    row->addWidget(separator(panTools));
    row->addWidget(captioned(panTools, lblShow, cboReports));
    row->addWidget(separator(panTools));
    row->addWidget(captioned(panTools, lblPage, pages));
    row->addWidget(separator(panTools));
    row->addWidget(captioned(panTools, lblZoom, cboZoom));
    row->addWidget(separator(panTools));
    row->addWidget(btnFileparts);
    row->addWidget(lblFileParts);
    row->addWidget(cboFileParts);
    // The stretch takes the spare width, so the groups stay together at the left when the window
    // grows.
    row->addStretch();
}

// Results 1 and 2 are codes for page width and whole page, not percentages. From index 3 on the
// text decides: "125%" loses its sign and gives 125. Text that is no whole number gives 0, as does
// index -1 with an empty text. The copy is needed because remove changes the string in place.
int ToolPanel::zoomValue(int index, const QString& text)
{
    switch (index) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 100;
    default: return QString(text).remove(QLatin1Char('%')).toInt();
    }
}

}  // namespace lumora
