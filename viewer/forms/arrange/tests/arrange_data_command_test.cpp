// The menu command "Sortera/filtrera data" against a stand-in main window: the owner chosen by
// the file part's type, cancelling, applying, the reload when no group is wanted, and the switch
// to the sortable report variant.

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "viewer/forms/arrange/arrange_data_command.h"
#include "viewer/forms/arrange/arrange_data_dialog.h"
#include "viewer/report/arrange/tests/fake_report.h"

using namespace lumora;
using arrange_test::FakeReport;

namespace {

// A main window with two reports, the second the sortable variant.
struct Window {
    QStringList calls;
    QString partName = "OCR";
    QStringList reports{"Rapport", "Sorterbar rapport"};
    int shown = 0;
    std::shared_ptr<FakeReport> report = std::make_shared<FakeReport>(QStringList{"Transaktioner"});
    std::shared_ptr<TArrangeReport> displayed;

    TArrangeDataHooks hooks() {
        TArrangeDataHooks h;
        h.currentReport = [this] { return report; };
        h.currentFilePartName = [this] { return partName; };
        h.valueSource = [] {
            return [](const QString&, const QString&) { return QStringList{"9912346"}; };
        };
        h.reloadFile = [this] {
            calls << "reload";
            report = std::make_shared<FakeReport>(QStringList{"Transaktioner"});
        };
        h.reportNames = [this] { return reports; };
        h.shownReportName = [this] { return reports.at(shown); };
        h.chooseReport = [this](int i) {
            calls << "show " + reports.at(i);
            shown = i;
        };
        h.showReport = [this](const std::shared_ptr<TArrangeReport>& r) { displayed = r; };
        h.showMessage = [this](const QString& text) { calls << text; };
        return h;
    }
};

// Answers the dialog once it is shown.
void answer(TfrmArrangeData& dialog, std::function<void()> choose) {
    QTimer::singleShot(0, &dialog, [&dialog, choose] {
        choose();
    });
}

}  // namespace

class ArrangeDataCommandTest : public QObject {
    Q_OBJECT

private slots:
    void aTypeWithoutOwnerIsTold() {
        Window window;
        window.partName = "LB BEV. LISTA";
        TfrmArrangeData dialog;
        QVERIFY(!RunArrangeDataCommand(dialog, window.hooks()));
        QCOMPARE(window.calls,
                 QStringList{QString::fromUtf8("Det finns inget stöd för sortering/filterering av denna rapporttyp.")});
        window.partName.clear();
        QVERIFY(!RunArrangeDataCommand(dialog, window.hooks()));
        QCOMPARE(window.calls.size(), 1);
    }

    void cancellingChangesNothing() {
        Window window;
        TfrmArrangeData dialog;
        answer(dialog, [&] { dialog.cancelButton()->click(); });
        QVERIFY(!RunArrangeDataCommand(dialog, window.hooks()));
        QVERIFY(!window.displayed);
        QVERIFY(window.calls.isEmpty());
    }

    // Sorting by "Belopp" without grouping: the report is rebuilt first (no group survives), the
    // sortable variant is chosen, and the new report is sorted and shown.
    void confirmingArrangesTheReportShown() {
        Window window;
        TfrmArrangeData dialog;
        answer(dialog, [&] {
            // (The dialog may come up ticked: earlier tests of this program stored sorting as on.)
            if (!dialog.sortHeader()->isChecked()) dialog.sortHeader()->click();
            for (QWidget* w : dialog.sortComponents())
                if (auto* b = qobject_cast<QRadioButton*>(w); b && b->text() == "Belopp") b->click();
            dialog.okButton()->click();
        });
        QVERIFY(RunArrangeDataCommand(dialog, window.hooks()));
        QCOMPARE(window.calls, (QStringList{"reload", "show Sorterbar rapport"}));
        QCOMPARE(window.displayed.get(), window.report.get());
        QCOMPARE(window.report->sorts, QStringList{"Transaktioner.Belopp asc"});

        // Opened again: the same choices, applied to the report shown now.
        window.calls.clear();
        answer(dialog, [&] { dialog.okButton()->click(); });
        QVERIFY(RunArrangeDataCommand(dialog, window.hooks()));
        QCOMPARE(window.calls, QStringList{"reload"});
        QCOMPARE(window.report->sorts, QStringList{"Transaktioner.Belopp asc"});
    }
};

int runArrangeDataCommandTests(int argc, char** argv) {
    ArrangeDataCommandTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "arrange_data_command_test.moc"
