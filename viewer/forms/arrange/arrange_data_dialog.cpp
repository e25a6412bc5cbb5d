/*
 * Builds the rows of the arrange dialog from a data object and writes the user's choices back into
 * it. PrepareDataObject takes the object, generates the rows and restores the stored sort and
 * group choices; clicks then only update the fChosen members, and okClicked hands those to the
 * object. The dialog owns the object and keeps it, with rows and ticks, across openings until
 * ClearAllFields, so a later object is ignored while one is held. Captions are the keys
 * throughout: radio buttons, filter rows, stored settings and data object calls are all matched by
 * the displayed text.
 */
#include "viewer/forms/arrange/arrange_data_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include "viewer/report/arrange/arrange_settings.h"

namespace lumora {

namespace {

constexpr int kRowTop = 40;     // top of the first generated row
constexpr int kRowStep = 37;    // distance between rows
constexpr int kGrowth = 60;     // how much a dialog with too many rows grows

// Rows count from 0, so row 0 starts at 40, row 1 at 77 and row 2 at 114.
int rowTop(int n) { return kRowTop + kRowStep * n; }

// A tab's panel: disabled until its header is ticked, with a soft picture stretched behind it.
QWidget* makePanel(QWidget* page) {
    auto* panel = new QWidget(page);
    QPalette palette = panel->palette();
    QLinearGradient picture(0, 0, 0, 1);
    // In object mode the coordinates run from 0 to 1 over the painted area, so the gradient still
    // spans the whole panel after the dialog has grown.
    picture.setCoordinateMode(QGradient::ObjectMode);
    picture.setColorAt(0, QColor(236, 243, 249));
    picture.setColorAt(1, QColor(214, 228, 240));
    palette.setBrush(QPalette::Window, picture);
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
    panel->setEnabled(false);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    return panel;
}

// The header is a child of the page and not of the panel. It therefore stays clickable while the
// panel is disabled, which is the state it has to be able to end. Raising it keeps it above the
// panel that fills the page.
QCheckBox* makeHeader(QWidget* page, const QString& caption) {
    auto* header = new QCheckBox(caption, page);
    header->setGeometry(40, 12, 97, 17);
    header->raise();
    return header;
}

}  // namespace

// ----- TWinComponentGroup ----------------------------------------------------------------------

QCheckBox* TWinComponentGroup::checkBox() const {
    return fComponents.isEmpty() ? nullptr : qobject_cast<QCheckBox*>(fComponents.first());
}

// Input controls start at index 1, because index 0 is the check box. A single value yields one
// entry and an interval two, in the order the controls were added: from, then to. The captions
// above an interval are never added to the group, so they can't be mistaken for values.
QStringList TWinComponentGroup::GetGroupValues() const {
    QStringList values;
    switch (fType) {
        case TComponentType::Comp_Date:
            for (int i = 1; i <= 2 && i < fComponents.size(); ++i)
                if (auto* date = qobject_cast<QDateEdit*>(fComponents[i]))
                    values << date->date().toString(Qt::ISODate);
            break;
        case TComponentType::Comp_Edit:
            for (int i = 1; i <= 2 && i < fComponents.size(); ++i)
                if (auto* edit = qobject_cast<QLineEdit*>(fComponents[i])) values << edit->text();
            break;
        case TComponentType::Comp_ComboBox:
            if (fComponents.size() > 1)
                if (auto* combo = qobject_cast<QComboBox*>(fComponents[1])) values << combo->currentText();
            break;
    }
    return values;
}

// ----- the dialog ------------------------------------------------------------------------------

TfrmArrangeData::TfrmArrangeData(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Sortera/filtrera data"));
    setFixedSize(473, 366);
    // The pages get no parent here because addTab makes the tab widget their owner. The headers
    // are made after the panels, and the dialog opens on the sort tab.
    m_pages = new QTabWidget(this);
    m_pages->setGeometry(8, 8, 457, 321);
    auto* groupPage = new QWidget;
    auto* sortPage = new QWidget;
    auto* filterPage = new QWidget;
    m_pages->addTab(groupPage, QStringLiteral("Gruppering"));
    m_pages->addTab(sortPage, QStringLiteral("Sortering"));
    m_pages->addTab(filterPage, QStringLiteral("Filtrering"));
    m_pages->setCurrentIndex(1);
    m_groupPanel = makePanel(groupPage);
    m_sortPanel = makePanel(sortPage);
    m_filterPanel = makePanel(filterPage);
    m_groupHeader = makeHeader(groupPage, QStringLiteral("Gruppering"));
    m_sortHeader = makeHeader(sortPage, QStringLiteral("Sortering"));
    m_filterHeader = makeHeader(filterPage, QStringLiteral("Filtrering"));
    m_ok = new QPushButton(QStringLiteral("Ok"), this);
    m_ok->setGeometry(8, 336, 75, 25);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Avbryt"), this);
    m_cancel->setGeometry(96, 336, 75, 25);
    connect(m_ok, &QPushButton::clicked, this, &TfrmArrangeData::okClicked);
    connect(m_cancel, &QPushButton::clicked, this, &TfrmArrangeData::cancelClicked);
    // The headers are connected to clicked, which setChecked does not emit. Ticking a header from
    // restore therefore doesn't write the setting back, and PrepareDataObject has to call enable
    // itself.
    connect(m_groupHeader, &QCheckBox::clicked, this, &TfrmArrangeData::groupHeaderClicked);
    connect(m_sortHeader, &QCheckBox::clicked, this, &TfrmArrangeData::sortHeaderClicked);
    connect(m_filterHeader, &QCheckBox::clicked, this, &TfrmArrangeData::filterHeaderClicked);
}

// The generated controls are deleted while their panels still exist; each leaves its parent as it
// goes, so the base class doesn't delete it a second time.
TfrmArrangeData::~TfrmArrangeData() { ClearAllFields(); }

// Also registers the control in fChildren, the list ClearAllFields deletes from. A generated
// control that bypasses this function would survive clearing and lie beneath the next set of rows.
QWidget* TfrmArrangeData::styled(QWidget* control) {
    // Generated controls stand out on the panel in the buttons' highlight colour.
    QPalette palette = control->palette();
    const QColor highlight = palette.color(QPalette::Light);
    palette.setColor(QPalette::Window, highlight);
    palette.setColor(QPalette::Button, highlight);
    control->setPalette(palette);
    control->setAutoFillBackground(true);
    fChildren << control;
    return control;
}

void TfrmArrangeData::ShowDataObject(std::unique_ptr<TDataObject> dataObject, const QString& aRuleBookName) {
    PrepareDataObject(std::move(dataObject), aRuleBookName);
    // Puts the middle of the dialog on the middle of the screen. With a size of 473 by 366 its own
    // centre is (236, 182), so a screen centre of (959, 539) gives the position (723, 357).
    if (const QScreen* screen = this->screen()) move(screen->geometry().center() - rect().center());
    exec();
}

void TfrmArrangeData::PrepareDataObject(std::unique_ptr<TDataObject> dataObject, const QString& aRuleBookName) {
    // The name is taken over even when the object is not, so settings are read and written under
    // the latest rule book.
    fCurrentRulebookName = aRuleBookName;
    // While an object is held, the one passed in is destroyed on return and the existing rows
    // stay. Passing null is then harmless, but with nothing held it leaves the dialog without
    // rows.
    if (!fDataObject) {
        fChosenFilter.clear();
        fDataObject = std::move(dataObject);
        if (fDataObject) {
            generateRows();
            adjustHeight();
        }
    }
    if (!fDataObject) return;
    fDataObject->SortReport = m_sortHeader->isChecked();
    fDataObject->FilterReport = m_filterHeader->isChecked();
    fDataObject->GroupReport = m_groupHeader->isChecked();
    // Filters have no stored choice to restore, so their state follows the header alone. For sort
    // and group, restore must come first, since it may change the header that enable reads.
    enable(fFilterComponents, m_filterPanel, m_filterHeader->isChecked());
    restore(QString::fromUtf16(kArrangeSort), m_sortHeader, fSortComponents, fChosenSort);
    enable(fSortComponents, m_sortPanel, m_sortHeader->isChecked());
    restore(QString::fromUtf16(kArrangeGroup), m_groupHeader, fGroupComponents, fChosenGroup);
    enable(fGroupComponents, m_groupPanel, m_groupHeader->isChecked());
}

// The stored setting is a caption. If no button carries it, or nothing is stored, the header and
// the current choice stay untouched. The chosen pointer is set by hand because setChecked doesn't
// trigger the clicked handler that normally does it.
void TfrmArrangeData::restore(const QString& kind, QCheckBox* header, const QList<QWidget*>& buttons,
                              QRadioButton*& chosen) {
    const QString setting = ReadArrangeSetting(kind, fCurrentRulebookName, QStringLiteral("Setting"));
    if (setting.isEmpty()) return;
    for (QWidget* control : buttons) {
        auto* button = qobject_cast<QRadioButton*>(control);
        if (!button || button->text() != setting) continue;
        header->setChecked(IsArrangeActive(kind));
        button->setChecked(true);
        chosen = button;
        return;
    }
}

void TfrmArrangeData::generateRows() {
    // The radio buttons of one panel share a parent, so Qt keeps them mutually exclusive without a
    // button group. The sort flag decides which choice a click updates.
    const auto addRadio = [this](QWidget* panel, const QString& caption, int row, QList<QWidget*>& list,
                                 bool sort) {
        auto* button = new QRadioButton(caption, panel);
        button->setGeometry(50, rowTop(row), 200, 20);
        styled(button);
        list << button;
        connect(button, &QRadioButton::clicked, this, [this, button, sort] {
            sort ? SortChosen(button) : GroupChosen(button);
        });
        button->show();
    };
    // Each counter serves as the row index first and ends as the number of rows, which
    // adjustHeight compares.
    for (const auto& entry : fDataObject->GetGroupData())
        addRadio(m_groupPanel, entry->DisplayName, fGroupCount++, fGroupComponents, false);
    for (const auto& entry : fDataObject->GetSortData())
        addRadio(m_sortPanel, entry->DisplayName, fSortCount++, fSortComponents, true);
    for (const auto& filter : fDataObject->GetFilterData()) addFilterRow(*filter, fFilterCount++);
}

void TfrmArrangeData::addFilterRow(const TFilterObject& filter, int row) {
    const bool interval = filter.FilterOperation == TOperatorType::Interval;
    const int top = rowTop(row);
    auto* box = new QCheckBox(filter.FilterName.DisplayName, m_filterPanel);
    styled(box);
    fFilterComponents << box;
    connect(box, &QCheckBox::clicked, this, [this, box] { FilterChosen(box); });

    // Dates get date editors and currency amounts get text fields; the remaining filter types
    // choose from a list of values.
    TComponentType type = TComponentType::Comp_ComboBox;
    if (filter.FilterType == TFilterType::Date) type = TComponentType::Comp_Date;
    if (filter.FilterType == TFilterType::Currency) type = TComponentType::Comp_Edit;
    // The check box has to be added first, as checkBox() and GetGroupValues rely on its position.
    auto group = std::make_unique<TWinComponentGroup>(type);
    group->AddComponents(box);

    const auto input = [&](int left, int width) -> QWidget* {
        QWidget* control = nullptr;
        if (type == TComponentType::Comp_Date) {
            auto* date = new QDateEdit(QDate::currentDate(), m_filterPanel);
            date->setCalendarPopup(true);
            date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            control = date;
        } else if (type == TComponentType::Comp_Edit) {
            control = new QLineEdit(m_filterPanel);
        } else {
            auto* combo = new QComboBox(m_filterPanel);
            // Without a value list the combo box stays empty and has no current index.
            if (filter.DisplayValues) combo->addItems(*filter.DisplayValues);
            combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
            control = combo;
        }
        control->setGeometry(left, top, width, 20);
        styled(control);
        fFilterComponents << control;
        group->AddComponents(control);
        return control;
    };

    if (type == TComponentType::Comp_ComboBox) {
        const int width = interval ? 100 : 200;
        box->setGeometry(50, top, width, 20);
        input(200, width);
    } else {
        // 150 wide rather than 100, so that a caption like "Behandlingsdag" is not cut.
        box->setGeometry(50, top, 150, 20);
        // The input begins at 200, exactly where the 150 wide check box starting at 50 ends.
        input(200, interval ? 100 : 200);
        if (interval) {
            input(320, 100);
            for (const auto& [left, caption] : {std::pair{200, QStringLiteral("Från")}, std::pair{320, QStringLiteral("Till")}}) {
                auto* label = new QLabel(caption, m_filterPanel);
                // The caption fills the gap above its input: in row 1 it spans 64 to 77, while row
                // 0 ends at 60.
                label->setGeometry(left, top - 13, 100, 13);
                // styled turns the background fill on; a caption turns it off again to let the
                // panel's picture show through.
                styled(label)->setAutoFillBackground(false);
                fFilterComponents << label;
            }
        }
    }
    for (QWidget* control : group->components()) control->show();
    fComponentGroups.push_back(std::move(group));
}

// The longest tab decides. Seven rows need 259 and fit within 293, while eight need 296 and make
// the dialog 60 taller. It grows at most once, however many rows there are, and keeps the height
// after ClearAllFields.
void TfrmArrangeData::adjustHeight() {
    const int rows = std::max({fGroupCount, fSortCount, fFilterCount});
    if (m_grown || rows * kRowStep <= kPanelHeight) return;
    m_grown = true;
    setFixedSize(width(), height() + kGrowth);
    m_pages->resize(m_pages->width(), m_pages->height() + kGrowth);
    m_ok->move(m_ok->x(), m_ok->y() + kGrowth);
    m_cancel->move(m_cancel->x(), m_cancel->y() + kGrowth);
}

// Controls are switched along with the panel, because a widget that was disabled explicitly stays
// disabled when its parent is enabled.
void TfrmArrangeData::enable(const QList<QWidget*>& controls, QWidget* panel, bool on) {
    panel->setEnabled(on);
    for (QWidget* control : controls) control->setEnabled(on);
}

// Every list holding raw pointers to the deleted controls is emptied along with them, including
// the chosen ones. Afterwards PrepareDataObject accepts a new object and numbers its rows from 0.
void TfrmArrangeData::ClearAllFields() {
    fDataObject.reset();
    for (QWidget* control : fChildren) delete control;
    fChildren.clear();
    fGroupComponents.clear();
    fSortComponents.clear();
    fFilterComponents.clear();
    fComponentGroups.clear();
    fChosenFilter.clear();
    fChosenSort = fChosenGroup = nullptr;
    fGroupCount = fSortCount = fFilterCount = 0;
}

// ----- choices ---------------------------------------------------------------------------------

void TfrmArrangeData::SetSort(QRadioButton* aRadioButton) {
    fDataObject->SetSortObject(aRadioButton->text());
    // Stored per rule book and only from okClicked, so a cancelled choice is not remembered.
    WriteArrangeSetting(QString::fromUtf16(kArrangeSort), fCurrentRulebookName, QStringLiteral("Setting"),
                        aRadioButton->text());
}

void TfrmArrangeData::SetGroup(QRadioButton* aRadioButton) {
    fDataObject->SetGroupObject(aRadioButton->text());
    WriteArrangeSetting(QString::fromUtf16(kArrangeGroup), fCurrentRulebookName, QStringLiteral("Setting"),
                        aRadioButton->text());
}

void TfrmArrangeData::SetFilter(QCheckBox* aCheckBox) {
    const QString caption = aCheckBox->text();
    // Removing first keeps a caption from being filtered twice. The values are read from the row's
    // inputs now, not when the box was ticked.
    fDataObject->RemoveFilterObject(caption);
    QStringList values;
    for (const auto& group : fComponentGroups) {
        if (group->checkBox() && group->checkBox()->text() == caption) {
            values = group->GetGroupValues();
            break;
        }
    }
    fDataObject->SetFilterObject(caption, values);
}

void TfrmArrangeData::SortChosen(QRadioButton* button) { fChosenSort = button; }
void TfrmArrangeData::GroupChosen(QRadioButton* button) { fChosenGroup = button; }

// New ticks go to the end, so the list keeps the order of ticking, which is the order okClicked
// applies the filters in. Ticking a box again moves it last.
void TfrmArrangeData::FilterChosen(QCheckBox* box) {
    if (box->isChecked()) {
        fChosenFilter << box;
    } else {
        fChosenFilter.removeAll(box);
        if (fDataObject) fDataObject->RemoveFilterObject(box->text());
    }
}

void TfrmArrangeData::okClicked() {
    if (fDataObject) {
        fDataObject->SortReport = m_sortHeader->isChecked();
        fDataObject->GroupReport = m_groupHeader->isChecked();
        fDataObject->FilterReport = m_filterHeader->isChecked();
        // A ticked header without a chosen button counts as off, so the object is never asked to
        // sort or group by nothing.
        if (fDataObject->SortReport && fChosenSort)
            SetSort(fChosenSort);
        else
            fDataObject->SortReport = false;
        if (fDataObject->GroupReport && fChosenGroup)
            SetGroup(fChosenGroup);
        else
            fDataObject->GroupReport = false;
        // Starts from an empty set, so filters from an earlier confirmation don't remain and the
        // new order holds.
        fDataObject->RemoveAllFilters();
        for (QCheckBox* box : fChosenFilter)
            if (box->isChecked()) SetFilter(box);
    }
    fIsCancelled = false;
    accept();
}

void TfrmArrangeData::cancelClicked() {
    fIsCancelled = true;
    reject();
}

void TfrmArrangeData::groupHeaderClicked() {
    const bool on = m_groupHeader->isChecked();
    // The on or off state is stored at once, without waiting for Ok, and per kind rather than per
    // rule book.
    SetArrangeActive(QString::fromUtf16(kArrangeGroup), on);
    enable(fGroupComponents, m_groupPanel, on);
}

void TfrmArrangeData::sortHeaderClicked() {
    const bool on = m_sortHeader->isChecked();
    SetArrangeActive(QString::fromUtf16(kArrangeSort), on);
    enable(fSortComponents, m_sortPanel, on);
}

void TfrmArrangeData::filterHeaderClicked() { enable(fFilterComponents, m_filterPanel, m_filterHeader->isChecked()); }

}  // namespace lumora
