/*
 * Lets the user pick one or several entries from a list that shows stored display names where
 * there are any. Init fills the list and must run before the dialog is shown; showEvent then
 * clears the previous result, and confirm collects the selection into m_slChoices and sets b_Ok.
 * mNameList and mRealNameList run in parallel with the list rows, so the list must not be sorted
 * or filtered on its own.
 */
#include "viewer/forms/choose_from_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "viewer/platform/validation/file_type_names.h"
#include "viewer/platform/validation/validation_client.h"
#include "viewer/settings/message_dialog.h"

namespace lumora {

TfrmChooseFromList::TfrmChooseFromList(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmChooseFromList"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    lblInfoMessage = new QLabel(this);
    lblInfoMessage->setObjectName(QStringLiteral("lblInfoMessage"));
    lblInfoMessage->setWordWrap(true);
    lblInfoMessage->setMinimumSize(273, 41);
    lbChoices = new QListWidget(this);
    lbChoices->setObjectName(QStringLiteral("lbChoices"));
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("Avbryt"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblInfoMessage);
    layout->addWidget(lbChoices, 1);
    layout->addLayout(buttons);
    resize(320, 300);

    connect(lbChoices, &QListWidget::itemSelectionChanged, this,
            [this] { btnOk->setEnabled(!lbChoices->selectedItems().isEmpty()); });
    connect(btnOk, &QPushButton::clicked, this, [this] {
        confirm();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click confirms and closes in one step, but leaves the dialog open when nothing is
    // selected.
    connect(lbChoices, &QListWidget::itemDoubleClicked, this, [this] {
        if (confirm()) accept();
    });
}

void TfrmChooseFromList::Init(const QStringList& slChoices, const QString& sCaption, const QString& sInfoText,
                              bool bMultiSelect)
{
    setWindowTitle(sCaption);
    lblInfoMessage->setText(sInfoText);
    lbChoices->setSelectionMode(bMultiSelect ? QAbstractItemView::ExtendedSelection
                                             : QAbstractItemView::SingleSelection);
    // Refreshed before the loop, which looks up a display name for each choice.
    validation::refreshFileTypeNames();
    mNameList.clear();
    mRealNameList.clear();
    for (const QString& choice : slChoices) {
        mNameList << choice;
        const QString shown = validation::storedFileTypeName(choice);
        // A choice without a stored name is shown as it is, which also keeps both lists equally
        // long.
        mRealNameList << (shown.isEmpty() ? choice : shown);
    }
    lbChoices->clear();
    lbChoices->addItems(mRealNameList);
}

void TfrmChooseFromList::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Resets the result on each showing. confirm only appends to m_slChoices, so a reused dialog
    // would otherwise return earlier choices as well.
    b_Ok = false;
    m_slChoices.clear();
    lbChoices->clearSelection();
    lbChoices->setCurrentRow(-1);
    // Set explicitly, because clearing an already empty selection emits no signal that would
    // disable the button.
    btnOk->setEnabled(false);
    if (parentWidget()) move(parentWidget()->window()->geometry().center() - rect().center());
}

bool TfrmChooseFromList::confirm()
{
    const QList<QListWidgetItem*> selected = lbChoices->selectedItems();
    if (selected.isEmpty()) {
        ShowPlainMessage(QString::fromUtf8("Du har inte valt någon filtyp"));
        return false;
    }
    if (lbChoices->selectionMode() == QAbstractItemView::SingleSelection) {
        m_slChoices << mNameList.value(lbChoices->row(selected.first()));
    } else {
        // Walks the rows from the top, so the result follows the list and not the order of
        // clicking.
        for (int row = 0; row < lbChoices->count(); ++row) {
            if (lbChoices->item(row)->isSelected()) m_slChoices << mRealNameList.value(row);
        }
    }
    b_Ok = true;
    return true;
}

}  // namespace lumora
