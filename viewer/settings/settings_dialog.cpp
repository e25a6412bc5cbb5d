/*
 * Lets the user pick a bank from a list and stores the choice in the registry. The widgets are
 * built once, while showEvent has FormShow refill the list at each showing, so SetBankName has to
 * be called before the dialog is shown. The OK button runs btnOkClick, which checks the selected
 * name and, when it is valid, keeps it for GetSettingBank and writes it through WriteRegValue.
 */
#include "viewer/settings/settings_dialog.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "viewer/settings/bank_settings.h"
#include "viewer/settings/message_dialog.h"
#include "viewer/settings/stored_values.h"

namespace lumora {

namespace {

// Placeholder entry of the list, shown while no bank is stored; btnOkClick does not accept it as a
// bank.
const char* const kChooseBank = "Välj bank";

}  // namespace

TfrmSettings::TfrmSettings(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmSettings"));
    setWindowTitle(QString::fromUtf8("Inställningar"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto* explanation = new QLabel(
        QString::fromUtf8("För att programmet skall kunna identifiera dina filer behöver det information om din "
                          "banktillhörighet. Välj den bank dina filer hör till. Om du inte kan hitta din bank i "
                          "listan välj alternativet \"Övriga banker\"."),
        this);
    explanation->setWordWrap(true);
    auto* hint = new QLabel(
        QString::fromUtf8("Banktillhörigheten hjälper till att identifera de filer du läser in i programmet."), this);
    hint->setWordWrap(true);
    auto* label = new QLabel(QString::fromUtf8("Banktillhörighet:"), this);
    cboBank = new QComboBox(this);
    cboBank->setObjectName(QStringLiteral("cboBank"));
    cboBank->setMaxVisibleItems(20);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Avbryt"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addSpacing(8);
    layout->addWidget(hint);
    layout->addWidget(label);
    layout->addWidget(cboBank);
    layout->addLayout(buttons);
    resize(420, 230);

    // Picking a bank moves the focus to OK, so Enter confirms it.
    connect(cboBank, &QComboBox::activated, this, [this] { btnOk->setFocus(); });
    connect(btnOk, &QPushButton::clicked, this, [this] {
        btnOkClick();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmSettings::showEvent(QShowEvent* event)
{
    // The list is filled here rather than in the constructor because it depends on the stored bank
    // and on the names available at this moment.
    QDialog::showEvent(event);
    FormShow();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TfrmSettings::FormShow()
{
    // Cleared at each showing, so a reused dialog that is cancelled does not report the choice of
    // an earlier one. m_sBank is left as it was.
    m_bBankChoosed = false;
    cboBank->clear();
    m_slBankNames = settings::GetBankNames();
    // With three names and no stored bank the list has four entries and the placeholder is at
    // index 0; with a stored bank it has just the three names.
    if (m_sStoredBank.isEmpty()) cboBank->addItem(QString::fromUtf8(kChooseBank));
    cboBank->addItems(m_slBankNames);
    if (m_sStoredBank.isEmpty()) {
        cboBank->setCurrentIndex(0);
    } else {
        // A stored bank that the ini no longer offers leaves the list without a selection.
        cboBank->setCurrentIndex(cboBank->findText(m_sStoredBank, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    }
}

void TfrmSettings::btnOkClick()
{
    // Empty when the list has no selection, as after a stored bank was not found; such a text
    // fails the check below unless the names themselves include an empty one.
    const QString chosen = cboBank->currentText();
    if (!m_slBankNames.contains(chosen, Qt::CaseInsensitive) || chosen == QString::fromUtf8(kChooseBank)) {
        ShowDialog(QString::fromUtf8("Ogiltligt banknamn angivet. Välj en annan bank."), DialogKind::Information);
        return;
    }
    // m_sStoredBank is not touched here: a later showing preselects the new bank only after it has
    // been passed to SetBankName.
    m_bBankChoosed = true;
    m_sBank = chosen;
    settings::WriteRegValue(QString(), QStringLiteral("bank"), chosen);
}

}  // namespace lumora
