#pragma once
// TfrmChooseFromList: the file-type chooser. It lists file types by their display names and
// hands back the engine's names (single selection) or the shown texts (multiple selection).

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

namespace lumora {

class TfrmChooseFromList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmChooseFromList(QWidget* parent = nullptr);

    // Fills the chooser: caption, information text, the choices by display name.
    void Init(const QStringList& slChoices, const QString& sCaption, const QString& sInfoText, bool bMultiSelect);
    // The names chosen at the last showing.
    QStringList GetChoice() const { return m_slChoices; }
    // True when the last showing was confirmed with a choice.
    bool Ok() const { return b_Ok; }

    QListWidget* choiceList() const { return lbChoices; }
    QPushButton* okButton() const { return btnOk; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // OK pressed (or a row double-clicked); true when something was chosen.
    bool confirm();

    bool b_Ok = false;          // the user confirmed a choice
    QStringList m_slChoices;    // the names chosen at this showing
    QStringList mNameList;      // the names handed in
    QStringList mRealNameList;  // the texts shown for them
    QLabel* lblInfoMessage;
    QListWidget* lbChoices;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

}  // namespace lumora
