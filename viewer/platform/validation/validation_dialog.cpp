/*
 * Builds a modal-style result window from a finished check; it does no checking itself. The
 * constructor picks an icon by outcome, fills the summary through the static summaryFor and adds
 * the offending line when the outcome is Failed. Text taken from the file or the result message
 * passes through printable before it is shown. The two text getters read back from the widgets, so
 * they return what is displayed, not the original input.
 */
#include "viewer/platform/validation/validation_dialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace lumora::validation {

namespace {

// Control characters of a bank file's line would garble the dialog; they show as '?'.
QString printable(const QString& text) {
    QString shown = text;
    for (QChar& c : shown) {
        // One character replaces one, so positions in the line stay countable: A, tab, B shows as
        // "A?B". Line breaks are control characters too, which keeps the text on one row.
        if (c.category() == QChar::Other_Control) c = u'?';
    }
    return shown;
}

}  // namespace

QString ValidationDialog::summaryFor(const QString& fileName, const FileCheckResult& result,
                                     const QStringList& fileTypeNames) {
    const QString file = QStringLiteral("Fil: %1").arg(QFileInfo(fileName).fileName());
    const QString types = QStringLiteral("Filtyp: %1").arg(fileTypeNames.join(QStringLiteral(", ")));
    switch (result.outcome) {
        case FileCheckResult::Outcome::Passed:
            return QStringLiteral("Filen följer filtypens format. Inga fel hittades.\n\n%1\n%2")
                .arg(file, types);
        case FileCheckResult::Outcome::Failed:
            return QStringLiteral("Filen följer inte filtypens format.\n\n%1\n%2\n\nRad %3: %4")
                .arg(file, types)
                .arg(result.lineNumber)
                .arg(printable(result.message));
        case FileCheckResult::Outcome::NoFileType:
            return QStringLiteral("Filen kunde inte kontrolleras: ingen filtyp som programmet "
                                  "känner till passar filen.\n\n%1")
                .arg(file);
        case FileCheckResult::Outcome::NotChecked:
            // NotChecked shares the general text after the switch, where result.message gives the
            // reason.
            break;
    }
    // Both values go into one arg call, so a file name containing "%2" is not mistaken for the
    // place of the message.
    return QStringLiteral("Filen kunde inte kontrolleras.\n\n%1\n\n%2").arg(file, printable(result.message));
}

ValidationDialog::ValidationDialog(const QString& fileName, const FileCheckResult& result,
                                   const QStringList& fileTypeNames, QWidget* parent)
    : QDialog(parent), lblSummary(new QLabel(this)), memLine(new QPlainTextEdit(this)) {
    // Names by which a caller in another module (tests) finds the parts.
    setObjectName(QStringLiteral("ValidationDialog"));
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    memLine->setObjectName(QStringLiteral("memLine"));
    setWindowTitle(QStringLiteral("Kontrollera fil"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    const bool passed = result.outcome == FileCheckResult::Outcome::Passed;
    auto* icon = new QLabel(this);
    // NoFileType and NotChecked both get the critical icon, because in neither case was a verdict
    // on the file reached.
    const QStyle::StandardPixmap kind = passed ? QStyle::SP_MessageBoxInformation
                                               : (result.outcome == FileCheckResult::Outcome::Failed
                                                      ? QStyle::SP_MessageBoxWarning
                                                      : QStyle::SP_MessageBoxCritical);
    icon->setPixmap(style()->standardIcon(kind).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);

    lblSummary->setText(summaryFor(fileName, result, fileTypeNames));
    // Without this Qt would guess the format, and a file name or message containing tags could be
    // rendered as rich text.
    lblSummary->setTextFormat(Qt::PlainText);
    lblSummary->setWordWrap(true);
    lblSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblSummary->setMinimumWidth(420);

    memLine->setReadOnly(true);
    // Wrapping would break one record over several rows and make its fixed positions hard to
    // follow; a long line scrolls instead.
    memLine->setLineWrapMode(QPlainTextEdit::NoWrap);
    memLine->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memLine->setPlainText(printable(result.line));
    // Two text heights plus 16 pixels: a font height of 15 gives 46.
    memLine->setFixedHeight(memLine->fontMetrics().height() * 2 + 16);
    // The explicit visibility is also what lineText tests, so it must agree with the condition
    // that adds memLine to the layout below.
    memLine->setVisible(result.outcome == FileCheckResult::Outcome::Failed);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(lblSummary, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    if (result.outcome == FileCheckResult::Outcome::Failed) {
        layout->addWidget(new QLabel(QStringLiteral("Raden i filen:"), this));
        layout->addWidget(memLine);
    }
    layout->addWidget(buttons);
    // The size hint depends on the layout, so this comes after the last widget has been added.
    resize(560, sizeHint().height());
}

QString ValidationDialog::summaryText() const { return lblSummary->text(); }

// isVisibleTo ignores whether the dialog itself is open, so the line can be read before the window
// is shown.
QString ValidationDialog::lineText() const { return memLine->isVisibleTo(this) ? memLine->toPlainText() : QString(); }

}  // namespace lumora::validation
