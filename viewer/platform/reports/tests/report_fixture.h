// A database shaped like the export of a BgMax file part, made directly with SQLite, so the
// report runtime can be tested without the engine.
#pragma once

#include <QString>
#include <QStringList>

namespace lumora::reports::testing {

struct FixtureOptions {
    int deposits = 3;
    int paymentsPerDeposit = 4;
    int uniquePayment = -1;   // 0-based payment whose payer is `uniqueName`
    QString uniqueName = QStringLiteral("Zäta Unik Handelsbolag");
    bool badCounts = false;   // the last deposit claims two payments fewer than it has
    bool missingDeposit = false;  // the last deposit's key is one no payment has
};

// Writes the database; deposit d (0-based) has key and serial number d+1, date 2024-03-(d % 28 + 1)
// and its payments; payment i has BGC serial number 9000000 + i and payer "Betalare <i % 7>".
void makeBgMaxDatabase(const QString& path, const FixtureOptions& options);

// The path of a delivered report definition of BgMax.
QString bgmaxReport(const QString& name);

// One SQL query's first column as text, row by row.
QStringList queryColumn(const QString& database, const QString& sql);

}  // namespace lumora::reports::testing
