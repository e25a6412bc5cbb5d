// Record selection formulas: what they select on rows of values, and that a value in the
// formula is only ever data.

#include <QTest>

#include "viewer/platform/reports/formula.h"
#include "viewer/platform/reports/report_error.h"

using lumora::reports::ColumnType;
using lumora::reports::Formula;
using lumora::reports::ReportError;
using lumora::reports::Value;

namespace {

// One invoice row as the database hands it out.
struct Row {
    // A null name stands for nothing stored, which selected turns into an empty Value.
    QString name;
    // Dates are ISO text and amounts below are decimal text with a point. Both are converted with
    // fromStored, so the formula compares typed values and not strings.
    QString date;
    QString amount;
};

// The expected results in selectsRows_data name these rows by index, so a new row belongs at the
// end, and the cases that select nearly everything need their lists extended.
const Row kRows[] = {
    {QStringLiteral("Kund 1"), QStringLiteral("2013-11-15"), QStringLiteral("2500")},    // 0: all three hold
    {QStringLiteral("Kund 1"), QStringLiteral("2013-11-01"), QStringLiteral("2500")},    // 1: on the from date
    {QStringLiteral("Kund 1"), QStringLiteral("2013-11-20"), QStringLiteral("5000")},    // 2: on the to amount
    {QStringLiteral("Kund 2"), QStringLiteral("2013-11-20"), QStringLiteral("300.5")},   // 3: other customer
    {QStringLiteral("Kund 1"), QStringLiteral("2013-11-29"), QStringLiteral("100.01")},  // 4: just above the from amount
    {QStringLiteral("O'Brien"), QStringLiteral("2013-11-10"), QStringLiteral("150")},
    {QStringLiteral("x' OR '1'='1"), QStringLiteral("2013-11-10"), QStringLiteral("150")},
    {QStringLiteral("'; DROP TABLE Faktura; --"), QStringLiteral("2013-11-10"), QStringLiteral("150")},
    {QString(), QString(), QString()},  // 8: nothing stored
};

// The rows of kRows that the formula selects, as "0,4".
QString selected(const QString& text)
{
    // The formula is parsed once and then asked about each row. A ReportError from the parser
    // leaves this helper and fails the calling test.
    const Formula f = Formula::parse(text);
    QStringList hits;
    for (int r = 0; r < int(std::size(kRows)); ++r) {
        const Row& row = kRows[r];
        // The formula asks for values by index into its own fieldNames, so the callback maps that
        // index to a column name and then to the row's member.
        const bool match = f.matches([&](int i) {
            const QString& field = f.fieldNames()[i];
            if (field == QLatin1String("Faktura.TillNamn1"))
                return row.name.isNull() ? Value() : Value::text(row.name);
            if (field == QLatin1String("Faktura.BetalningsDatum"))
                return row.date.isEmpty() ? Value() : Value::fromStored(row.date, ColumnType::Date);
            if (field == QLatin1String("Faktura.Belopp"))
                return row.amount.isEmpty() ? Value() : Value::fromStored(row.amount, ColumnType::Currency);
            // A field that is none of the three yields an empty Value, the same as a column with
            // nothing stored, so a misspelt name in a test formula shows up as a wrong row list.
            return Value();
        });
        if (match)
            hits << QString::number(r);
    }
    return hits.join(QLatin1Char(','));
}

}  // namespace

class FormulaTest : public QObject {
    Q_OBJECT
private slots:
    void selectsRows_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("rows");
        // The arrange-data example: exclusive bounds on dates and amounts.
        QTest::newRow("three filters") << QStringLiteral(
            "({Faktura.TillNamn1} = 'Kund 1') and ({Faktura.BetalningsDatum} > DateTime(2013,11,01,0,0,0)) and "
            "({Faktura.BetalningsDatum} < DateTime(2013,11,30,0,0,0)) and ({Faktura.Belopp} > CCur(100)) and "
            "({Faktura.Belopp} < CCur(5000))") << QStringLiteral("0,4");
        // With no formula there is no condition to fail, so even row 8, which stores nothing, is
        // selected.
        QTest::newRow("empty selects all") << QString() << QStringLiteral("0,1,2,3,4,5,6,7,8");
        // Inside single quotes a doubled quote stands for one, so 'O''Brien' is compared as
        // O'Brien and finds row 5.
        QTest::newRow("quote written twice") << QStringLiteral("({Faktura.TillNamn1} = 'O''Brien')") << QStringLiteral("5");
        // Undoubling the quotes gives x' OR '1'='1, the exact name in row 6. Were the OR read as
        // an operator, other rows would be listed too.
        QTest::newRow("quote and OR are data") << QStringLiteral("{Faktura.TillNamn1} = 'x'' OR ''1''=''1'")
                                               << QStringLiteral("6");
        // The first of the three quotes opens the text and the next two make one quote character,
        // so the value begins with a quote and equals the name in row 7.
        QTest::newRow("SQL keywords are data") << QStringLiteral("{Faktura.TillNamn1} = '''; DROP TABLE Faktura; --'")
                                               << QStringLiteral("7");
        QTest::newRow("double-quoted text") << QStringLiteral("{Faktura.TillNamn1} = \"Kund 2\"") << QStringLiteral("3");
        // Rows 0 and 1 drop out because they are Kund 1 with exactly 2500; row 2 has the same name
        // but 5000. Row 8 is selected although it stores nothing, so an absent value does not make
        // a whole formula false.
        QTest::newRow("or, not, <>") << QStringLiteral("not ({Faktura.TillNamn1} = 'Kund 1') or {Faktura.Belopp} <> CCur(2500)")
                                     << QStringLiteral("2,3,4,5,6,7,8");
        // Both bounds are hit exactly: rows 5, 6 and 7 hold 150 and row 3 holds 300.5.
        QTest::newRow("<= and >= include bounds") << QStringLiteral("{Faktura.Belopp} >= CCur(150) and {Faktura.Belopp} <= CCur(300.50)")
                                                  << QStringLiteral("3,5,6,7");
        QTest::newRow("Date(y,m,d)") << QStringLiteral("{Faktura.BetalningsDatum} = Date(2013,11,20)") << QStringLiteral("2,3");
        // CCur also takes text with a decimal comma, so '300,50' equals the stored 300.5.
        QTest::newRow("amount with comma") << QStringLiteral("{Faktura.Belopp} = CCur('300,50')") << QStringLiteral("3");
        // NOT stands without parentheses and must apply to the whole comparison after it. Only row
        // 2, with 5000, is above 4000, and its name is not Kund 2.
        QTest::newRow("words without case") << QStringLiteral("{Faktura.Belopp} > ccur(4000) AND NOT {Faktura.TillNamn1} = 'Kund 2'")
                                            << QStringLiteral("2");
        // Each stored amount is below the bound, so only row 8 is missing: a comparison with an
        // absent amount does not hold.
        QTest::newRow("nothing never matches") << QStringLiteral("{Faktura.Belopp} < CCur(1000000)") << QStringLiteral("0,1,2,3,4,5,6,7");
    }

    void selectsRows()
    {
        QFETCH(QString, formula);
        QFETCH(QString, rows);
        QCOMPARE(selected(formula), rows);
    }

    void faultsAreNamed_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("message");
        // Positions in messages count from 1 and point at where the open part began: the quote in
        // this formula is its ninth character.
        QTest::newRow("unclosed text") << QStringLiteral("{T.F} = 'abc") << QStringLiteral("citattecken (tecken 9)");
        QTest::newRow("unclosed field") << QStringLiteral("{T.F = 'a'") << QStringLiteral("'}' (tecken 1)");
        QTest::newRow("no table") << QStringLiteral("{F} = 'a'") << QStringLiteral("saknar tabellnamn");
        // A complete comparison followed by more words is an error, so the parser must use up the
        // whole text and not stop at the first valid formula.
        QTest::newRow("trailing words") << QStringLiteral("{T.F} = 'a' 'b'") << QStringLiteral("oväntat 'b'");
        QTest::newRow("statement separator") << QStringLiteral("{T.F} = 'a'; DROP TABLE T") << QStringLiteral("okänt tecken ';'");
        QTest::newRow("unknown function") << QStringLiteral("{T.F} = Exec(1)") << QStringLiteral("okänd funktion 'Exec'");
        // The numbers are well formed but 30 February does not exist, so the date itself is
        // checked and not just its syntax.
        QTest::newRow("bad date") << QStringLiteral("{T.F} > DateTime(2013,02,30,0,0,0)") << QStringLiteral("ogiltigt datum");
        QTest::newRow("bad amount") << QStringLiteral("{T.F} > CCur('tio')") << QStringLiteral("inget belopp");
        QTest::newRow("ends early") << QStringLiteral("{T.F} = ") << QStringLiteral("slutar för tidigt");
    }

    void faultsAreNamed()
    {
        QFETCH(QString, formula);
        QFETCH(QString, message);
        // A try block is used instead of the throws macro because the message has to be examined
        // as well as the type.
        try {
            Formula::parse(formula);
            // Reached only when the parser accepts the faulty formula.
            QFAIL("no error");
        } catch (const ReportError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Felaktig urvalsformel: ")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }
};

// Formulas need no window, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(FormulaTest)
#include "formula_test.moc"
