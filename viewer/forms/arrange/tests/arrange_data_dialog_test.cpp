// The arrange-data dialog: rows generated from a data object, choices applied on "Ok", the sort
// and group choices restored from the registry after a restart, and the height growth.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "viewer/forms/arrange/arrange_data_dialog.h"
#include "viewer/report/arrange/arrange_settings.h"
#include "viewer/report/arrange/data_owners.h"
#include "viewer/report/arrange/tests/fake_report.h"
#include "viewer/testing/screenshot.h"

using namespace lumora;
using arrange_test::FakeReport;

namespace {

// The OCR owner over a fixed set of values.
std::unique_ptr<TDataObject> ocrData(std::shared_ptr<FakeReport> report) {
    // The value source gives the field TillBgNr two values and all other fields the same three.
    // The apostrophe in the last one lets a test check how quotes are escaped in the filter
    // formula.
    return CreateDataOwner(QStringLiteral("OCR"), std::move(report), [](const QString&, const QString& field) {
               if (field == QLatin1String("TillBgNr")) return QStringList{"9912346", "5050"};
               return QStringList{"3940715", "3940764", "O'Brien"};
           })->GetDataObject();
}

// Controls of another type are skipped, and the first match wins. Callers use the result without a
// null check, so a changed caption crashes the test instead of failing an assertion.
template <class W>
W* control(const QList<QWidget*>& list, const QString& text) {
    for (QWidget* w : list)
        if (auto* c = qobject_cast<W*>(w); c && c->text() == text) return c;
    return nullptr;
}

// Looks only at the check box of each row, so a sort or group button with the same caption, such
// as "Belopp", is not found here.
QCheckBox* filterBox(TfrmArrangeData& dialog, const QString& caption) {
    for (const auto& row : dialog.filterRows())
        if (row->checkBox()->text() == caption) return row->checkBox();
    return nullptr;
}

}  // namespace

// The tests share one settings store and Qt Test runs them in declaration order, so what one test
// stores is visible to those after it.
class ArrangeDataDialogTest : public QObject {
    Q_OBJECT

private slots:

    // Has to run before a test that stores sorting as active for "OCR": the rows are expected to
    // be disabled, which requires an unticked sort header.
    void rowsAreGeneratedFromTheDataObject() {
        TfrmArrangeData dialog;
        dialog.PrepareDataObject(ocrData(std::make_shared<FakeReport>()), "OCR");
        QCOMPARE(dialog.pages()->currentIndex(), 1);
        QCOMPARE(dialog.pages()->tabText(1), QString("Sortering"));
        QCOMPARE(dialog.sortComponents().size(), 4);
        // The expected tops are 40, 77, 114 and 151.
        for (int n = 0; n < 4; ++n) {
            QCOMPARE(dialog.sortComponents()[n]->geometry(), QRect(50, 40 + 37 * n, 200, 20));
            QVERIFY(!dialog.sortComponents()[n]->isEnabled());
        }
        QCOMPARE(dialog.groupComponents().size(), 4);
        // Filters: text, date interval, text, amount interval.
        const auto& rows = dialog.filterRows();
        QCOMPARE(int(rows.size()), 4);
        QCOMPARE(rows[0]->type(), TComponentType::Comp_ComboBox);
        // A single value gets the full width of 200, while the interval below has its second date
        // at 320 with a width of 100. Index 0 is the check box in both rows.
        QCOMPARE(rows[0]->components()[1]->geometry(), QRect(200, 40, 200, 20));
        QCOMPARE(rows[1]->type(), TComponentType::Comp_Date);
        QCOMPARE(rows[1]->components()[2]->geometry(), QRect(320, 77, 100, 20));
        QCOMPARE(rows[3]->type(), TComponentType::Comp_Edit);
        QCOMPARE(qobject_cast<QComboBox*>(rows[2]->components()[1])->currentText(), QString("3940715"));
        // Four rows need 148 of the panel's 293, so the designed size is kept.
        QCOMPARE(dialog.size(), QSize(473, 366));

        dialog.filterHeader()->click();
        dialog.pages()->setCurrentIndex(2);
        dialog.show();
        // The window must really be on screen before it is captured.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!testing::saveScreenshot(&dialog, "arrange_data_dialog").isEmpty());
    }

    // Sort by "Belopp", filter B before A; "Ok" applies them; a restart brings the sort back.
    void confirmingAppliesAndRemembers() {
        auto report = std::make_shared<FakeReport>(QStringList{"Transaktioner"});
        {
            TfrmArrangeData dialog;
            dialog.PrepareDataObject(ocrData(report), "OCR");
            // The header comes first, because click() does nothing on a disabled button.
            dialog.sortHeader()->click();
            control<QRadioButton>(dialog.sortComponents(), "Belopp")->click();
            dialog.filterHeader()->click();
            // "Referens" is row 2 and is ticked before "Mottagarens bgnr" in row 0. The formula
            // below must follow this order and not that of the rows.
            filterBox(dialog, "Referens")->click();
            // Index 2 is O'Brien, which appears in the formula with its apostrophe doubled. Row 0
            // keeps its preselected first value, 9912346.
            qobject_cast<QComboBox*>(dialog.filterRows()[2]->components()[1])->setCurrentIndex(2);
            filterBox(dialog, "Mottagarens bgnr")->click();
            // Ticked and unticked again: takes no part.
            filterBox(dialog, "Belopp")->click();
            filterBox(dialog, "Belopp")->click();
            dialog.okButton()->click();
            QVERIFY(!dialog.IsCancelled());
            TDataObject* data = dialog.DataObject();
            QVERIFY(data->SortReport && data->FilterReport && !data->GroupReport);
            data->ApplyDataObjectToReport();
            QCOMPARE(report->sorts, QStringList{"Transaktioner.Belopp asc"});
            QCOMPARE(report->formula_, QString("({Transaktioner.ReferensNr} = 'O''Brien') and "
                                               "({Transaktioner.TillBgNr} = '9912346')"));
        }
        // Read after the first dialog is gone, which shows that the choice lives in the settings
        // and not in the dialog.
        QCOMPARE(ReadArrangeSetting("Sort", "OCR", "Setting"), QString("Belopp"));
        QVERIFY(IsArrangeActive("Sort"));

        // A fresh dialog stands for the restart; the tick, the selected button and the enabled
        // rows can come only from the stored settings.
        TfrmArrangeData restarted;
        restarted.PrepareDataObject(ocrData(report), "OCR");
        QVERIFY(restarted.sortHeader()->isChecked());
        QVERIFY(control<QRadioButton>(restarted.sortComponents(), "Belopp")->isChecked());
        QVERIFY(restarted.sortComponents().first()->isEnabled());
        QVERIFY(!restarted.groupHeader()->isChecked());
        // Another file type has no stored entry: nothing selected there.
        TfrmArrangeData other;
        // Sorting is still stored as active, but without a caption for "KI" restore leaves the
        // dialog as it was.
        other.PrepareDataObject(ocrData(report), "KI");
        QVERIFY(!control<QRadioButton>(other.sortComponents(), "Belopp")->isChecked());
    }

    // A second opening keeps the rows and ticks; cancelling is told.
    void theDialogKeepsItsChoicesUntilCleared() {
        TfrmArrangeData dialog;
        dialog.PrepareDataObject(ocrData(std::make_shared<FakeReport>()), "OCR");
        dialog.filterHeader()->click();
        filterBox(dialog, "Referens")->click();
        TDataObject* first = dialog.DataObject();
        // The second object is discarded, so the pointer and the ticks must be unchanged.
        dialog.PrepareDataObject(ocrData(std::make_shared<FakeReport>()), "OCR");
        QCOMPARE(dialog.DataObject(), first);
        QVERIFY(filterBox(dialog, "Referens")->isChecked());
        // Queued beforehand because ShowDataObject blocks in its own event loop, where the timer
        // then fires and closes the dialog.
        QTimer::singleShot(0, &dialog, [&] { dialog.cancelButton()->click(); });
        // Null is enough here, since the dialog still holds the first object.
        dialog.ShowDataObject(nullptr, "OCR");
        QVERIFY(dialog.IsCancelled());
        dialog.ClearAllFields();
        QVERIFY(!dialog.DataObject());
        QVERIFY(dialog.filterRows().empty());
    }

    void aLongListMakesTheDialogTaller_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("height");
        // Seven rows take 7 * 37 = 259 and fit in 293; eight take 296, so the height becomes 366 +
        // 60 = 426.
        QTest::newRow("7 rows") << 7 << 366;
        QTest::newRow("8 rows") << 8 << 426;
    }

    void aLongListMakesTheDialogTaller() {
        QFETCH(int, rows);
        QFETCH(int, height);
        // Filled directly instead of through an owner, so the number of rows can be chosen freely.
        auto data = std::make_unique<TDataObject>(std::make_shared<FakeReport>());
        for (int i = 0; i < rows; ++i) data->AddSortData(QString("Fält %1").arg(i), "F", "T");
        TfrmArrangeData dialog;
        dialog.PrepareDataObject(std::move(data), "X");
        QCOMPARE(dialog.height(), height);
        // The button moves down by the same amount the dialog grows: 336 for seven rows and 396
        // for eight.
        QCOMPARE(dialog.okButton()->y(), 336 + height - 366);
    }

};

int runArrangeDataDialogTests(int argc, char** argv) {
    ArrangeDataDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "arrange_data_dialog_test.moc"
