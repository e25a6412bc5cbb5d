#pragma once
// TfrmSettings: the dialog in which the user picks the bank that the files come from.

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QPushButton;

namespace lumora {

class TfrmSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSettings(QWidget* parent = nullptr);

    // The bank to preselect the next time the dialog is shown.
    void SetBankName(const QString& sBankName) { m_sStoredBank = sBankName; }
    // True when the last showing ended with a valid bank chosen.
    bool BankChoosed() const { return m_bBankChoosed; }
    QString GetSettingBank() const { return m_sBank; }
    void SetSettingBank(const QString& sBank) { m_sBank = sBank; }

    QComboBox* bankList() const { return cboBank; }
    QPushButton* okButton() const { return btnOk; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void btnOkClick();

    QString m_sStoredBank;        // the bank handed in before showing
    QString m_sBank;              // the bank chosen
    QStringList m_slBankNames;    // the names offered at this showing
    bool m_bBankChoosed = false;  // whether this showing chose a bank
    QComboBox* cboBank;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

}  // namespace lumora
