#pragma once
// The main window's tool panel: open, print and export buttons, the report list, the page
// buttons, the zoom list and the file-part list.

#include <QString>

class QComboBox;
class QLabel;
class QToolButton;
class QWidget;

namespace lumora {

struct ToolPanel {
    // Builds the panel (60 high) with its controls in their start-up state.
    explicit ToolPanel(QWidget* parent);

    // The zoom level of a zoom-list entry: 1, 2 and 100 for the first three, else the percentage.
    static int zoomValue(int index, const QString& text);

    QWidget* panTools;
    QToolButton* bbtnOpen;
    QToolButton* bbtnPrint;
    QToolButton* bbtnExport;
    QLabel* lblShow;
    QComboBox* cboReports;
    QLabel* lblPage;
    QToolButton* btnPageFirst;
    QToolButton* sbPages;        // previous page
    QToolButton* btnPagesRight;  // next page
    QToolButton* btnPageLast;
    QLabel* lblZoom;
    QComboBox* cboZoom;
    QToolButton* btnFileparts;
    QLabel* lblFileParts;
    QComboBox* cboFileParts;
};

}  // namespace lumora
