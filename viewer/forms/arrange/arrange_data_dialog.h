#pragma once
// TfrmArrangeData: the dialog "Sortera/filtrera data" whose rows are generated from the data
// object of the current report: one group, one sort entry and any number of filters.

#include <QDialog>
#include <QList>
#include <memory>
#include <vector>

#include "viewer/report/arrange/data_object.h"

class QCheckBox;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace lumora {

enum class TComponentType { Comp_Date, Comp_Edit, Comp_ComboBox };

// The controls of one filter row: its check box, then one or two input controls.
class TWinComponentGroup {
public:
    explicit TWinComponentGroup(TComponentType aType) : fType(aType) {}
    void AddComponents(QWidget* aComponent) { fComponents << aComponent; }
    // The row's values: two dates (yyyy-MM-dd) or two texts for an interval, one combo text.
    QStringList GetGroupValues() const;
    QCheckBox* checkBox() const;
    TComponentType type() const { return fType; }
    const QList<QWidget*>& components() const { return fComponents; }

private:
    QList<QWidget*> fComponents;
    TComponentType fType;
};

class TfrmArrangeData : public QDialog {
    Q_OBJECT
public:
    explicit TfrmArrangeData(QWidget* parent = nullptr);
    ~TfrmArrangeData() override;

    // Fills the dialog from dataObject (unless it already holds one) and shows it modally.
    void ShowDataObject(std::unique_ptr<TDataObject> dataObject, const QString& aRuleBookName);
    // Fills the dialog as ShowDataObject does, without showing it (tests, and ShowDataObject).
    void PrepareDataObject(std::unique_ptr<TDataObject> dataObject, const QString& aRuleBookName);
    // Frees the data object and every generated control.
    void ClearAllFields();

    TDataObject* DataObject() const { return fDataObject.get(); }
    bool IsCancelled() const { return fIsCancelled; }

    // The controls, for the program's own tests.
    QTabWidget* pages() const { return m_pages; }
    QCheckBox* groupHeader() const { return m_groupHeader; }
    QCheckBox* sortHeader() const { return m_sortHeader; }
    QCheckBox* filterHeader() const { return m_filterHeader; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    const QList<QWidget*>& groupComponents() const { return fGroupComponents; }
    const QList<QWidget*>& sortComponents() const { return fSortComponents; }
    const std::vector<std::unique_ptr<TWinComponentGroup>>& filterRows() const { return fComponentGroups; }

    // The designed height of a tab's panel.
    static constexpr int kPanelHeight = 293;

private:
    void SetSort(QRadioButton* aRadioButton);
    void SetGroup(QRadioButton* aRadioButton);
    void SetFilter(QCheckBox* aCheckBox);
    void SortChosen(QRadioButton* button);
    void GroupChosen(QRadioButton* button);
    void FilterChosen(QCheckBox* box);
    void okClicked();
    void cancelClicked();
    void groupHeaderClicked();
    void sortHeaderClicked();
    void filterHeaderClicked();

    void generateRows();
    void addFilterRow(const TFilterObject& filter, int row);
    void adjustHeight();
    void enable(const QList<QWidget*>& controls, QWidget* panel, bool on);
    void restore(const QString& kind, QCheckBox* header, const QList<QWidget*>& buttons, QRadioButton*& chosen);
    QWidget* styled(QWidget* control);

    QString fCurrentRulebookName;
    std::unique_ptr<TDataObject> fDataObject;
    int fGroupCount = 0, fSortCount = 0, fFilterCount = 0;
    bool fIsCancelled = false;
    QList<QWidget*> fChildren;  // every generated control (owned through their panels)
    QList<QWidget*> fGroupComponents, fSortComponents, fFilterComponents;
    std::vector<std::unique_ptr<TWinComponentGroup>> fComponentGroups;
    QRadioButton* fChosenSort = nullptr;
    QRadioButton* fChosenGroup = nullptr;
    QList<QCheckBox*> fChosenFilter;
    bool m_grown = false;

    QTabWidget* m_pages;
    QWidget* m_groupPanel;
    QWidget* m_sortPanel;
    QWidget* m_filterPanel;
    QCheckBox* m_groupHeader;
    QCheckBox* m_sortHeader;
    QCheckBox* m_filterHeader;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

}  // namespace lumora
