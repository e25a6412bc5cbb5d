/*
 * Builds a small SQLite database of payments and deposits for the report tests and reads columns
 * back from it with plain SQL. makeBgMaxDatabase creates three tables in one transaction, then
 * writes for each deposit its payments followed by a summary row that carries their sum and count.
 * Names, amounts and dates come from fixed arithmetic on running numbers, so a test can work out
 * what a row holds. queryColumn opens its own read-only connection, which gives the tests figures
 * found without the report code.
 */
#include "report_fixture.h"

#include <sqlite3.h>

#include <stdexcept>

namespace lumora::reports::testing {

namespace {

void exec(sqlite3* db, const QString& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is copied before sqlite3_free releases SQLite's buffer. The pointer can
        // still be null after a failure, hence the fallback text.
        const std::string message = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

// Each value is bound as text and the column's declared type decides what is stored. INTEGER and
// CURRENCY columns turn numeric text into numbers, so SQL compares and sorts amounts by size,
// while a date in the DATETIME column stays text because it is no number.
void insert(sqlite3* db, const QString& sql, const QStringList& values)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
    for (int i = 0; i < int(values.size()); ++i) {
        // The UTF-8 bytes live only for this turn of the loop, so the text is bound with
        // SQLITE_TRANSIENT, which makes SQLite take its own copy.
        const QByteArray v = values[i].toUtf8();
        // A null QString becomes SQL NULL, whereas an empty one would be stored as empty text.
        // Parameters count from 1, hence i + 1.
        if (values[i].isNull())
            sqlite3_bind_null(stmt, i + 1);
        else
            sqlite3_bind_text(stmt, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    // An INSERT returns no rows, so a successful step ends at once with SQLITE_DONE.
    if (sqlite3_step(stmt) != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
}

}  // namespace

void makeBgMaxDatabase(const QString& path, const FixtureOptions& options)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot create the fixture database");
    // One transaction around everything; otherwise each insert would be committed on its own,
    // which is slow for thousands of payments.
    exec(db, QStringLiteral("BEGIN"));
    exec(db, QStringLiteral(
                 "CREATE TABLE \"Startpost\" (\"PostNamn\" VARCHAR, \"Layoutnamn\" VARCHAR, \"Layoutversion\" VARCHAR, "
                 "\"Tidsstampel\" VARCHAR, \"Testmarkering\" VARCHAR)"));
    exec(db, QStringLiteral(
                 "CREATE TABLE \"Insattningspost\" (\"PostNamn\" VARCHAR, \"InsattningsId\" INTEGER, \"TillBgNr\" VARCHAR, \"Valuta\" VARCHAR, "
                 "\"FrånBgNr\" VARCHAR, \"Referens\" VARCHAR, \"Betalningsbelopp\" CURRENCY, \"BGClopnummer\" VARCHAR, "
                 "\"BetalarensNamn\" VARCHAR, \"BetalarensOrgNr\" VARCHAR)"));
    exec(db, QStringLiteral(
                 "CREATE TABLE \"Insattningssummering\" (\"PostNamn\" VARCHAR, \"InsattningsId\" INTEGER, \"TillBgNr\" VARCHAR, \"Betalningsdatum\" "
                 "DATETIME, \"Insattningslopnummer\" VARCHAR, \"Insattningsbelopp\" CURRENCY, \"InsattningsValuta\" "
                 "VARCHAR, \"AntalBetalningar\" INTEGER)"));
    insert(db, QStringLiteral("INSERT INTO \"Startpost\" VALUES (?, ?, ?, ?, ?)"),
           {QStringLiteral("Startpost"), QStringLiteral("BGMAX"), QStringLiteral("01"),
            QStringLiteral("20240301123456000000"), QStringLiteral("T")});
    // Runs on across deposits and is not reset, so references and serial numbers stay unique: with
    // four payments per deposit the second deposit starts at payment 4.
    int payment = 0;
    for (int d = 0; d < options.deposits; ++d) {
        // The sum is kept in whole öre, so adding many amounts brings in no rounding error.
        qint64 sumOre = 0;
        for (int p = 0; p < options.paymentsPerDeposit; ++p, ++payment) {
            // Payment 0 gives 10000 öre, payment 1 gives 17919, and payment 2 gives 10000 + 15838
            // - 20000 = 5838. The third payment of a deposit goes below zero only when the
            // remainder is under 10000.
            const qint64 ore = 10000 + (payment * 7919) % 500000 - (p == 2 ? 20000 : 0);  // some negative
            sumOre += ore;
            // The default uniquePayment of -1 equals no payment, so then the seven names just
            // repeat.
            const QString name = payment == options.uniquePayment ? options.uniqueName
                                                                  : QStringLiteral("Betalare %1").arg(payment % 7);
            insert(db,
                   QStringLiteral("INSERT INTO \"Insattningspost\" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {QStringLiteral("Insattningspost"), QString::number(d + 1), QStringLiteral("0009912346"), QStringLiteral("SEK"),
                    QStringLiteral("0005551234"), QStringLiteral("REF%1").arg(payment),
                    QString::number(double(ore) / 100.0, 'f', 2),
                    QString::number(9000000 + payment), name, QString()});
        }
        // With five payments and badCounts the last deposit claims three, which leaves two
        // payments that no count covers.
        const int claimed = options.badCounts && d == options.deposits - 1 ? options.paymentsPerDeposit - 2
                                                                            : options.paymentsPerDeposit;
        // Key 999 belongs to no payment, so with missingDeposit the last deposit's payments keep a
        // key without a summary row. The stored sum is the true one in both faulty cases. Dates
        // start over after 28 deposits, so deposit index 28 is dated 2024-03-01 again.
        insert(db, QStringLiteral("INSERT INTO \"Insattningssummering\" VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
               {QStringLiteral("Summering"), QString::number(options.missingDeposit && d == options.deposits - 1 ? 999 : d + 1), QStringLiteral("0009912346"),
                QStringLiteral("2024-03-%1").arg(d % 28 + 1, 2, 10, QLatin1Char('0')),
                QStringLiteral("%1").arg(d + 1, 5, 10, QLatin1Char('0')),
                QString::number(double(sumOre) / 100.0, 'f', 2),
                QStringLiteral("SEK"), QString::number(claimed)});
    }
    exec(db, QStringLiteral("COMMIT"));
    sqlite3_close(db);
}

QString bgmaxReport(const QString& name)
{
    // LUMORA_SOURCE_DIR is joined to the path as adjacent string literals, so the build must
    // define it with its quotes.
    return QStringLiteral(LUMORA_SOURCE_DIR "/data/reports/BGMAX/") + name + QStringLiteral(".xml");
}

QStringList queryColumn(const QString& database, const QString& sql)
{
    sqlite3* db = nullptr;
    // Read-only, so a wrong path does not create an empty database.
    sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    QStringList out;
    // SQL that cannot be prepared gives an empty list and no exception.
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // SQLite's text is valid only until the next step, so it is copied at once. NULL
            // becomes a null QString and keeps its place in the list.
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            out << (t ? QString::fromUtf8(t) : QString());
        }
    }
    // Statements must be finalized first, because sqlite3_close refuses to close a connection that
    // still has one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

}  // namespace lumora::reports::testing
