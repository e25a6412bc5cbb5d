/*
 * Opens a SQLite file for reading and loads its table names, columns and declared types once, in
 * the constructor. Later lookups use that list, and readColumns() and rowCount() check their names
 * against it before building any SQL, since identifiers cannot be bound as statement parameters.
 * Values come back as text and are converted by the declared column type.
 */
#include "viewer/platform/reports/report_database.h"

#include <sqlite3.h>

#include <QFileInfo>

#include "viewer/platform/reports/report_error.h"

namespace lumora::reports {

namespace {

// Makes an SQL identifier: quotes inside the name are doubled, so a"b becomes "a""b".
QString quoted(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// A prepared statement that finalises itself.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        // The destructor does not run when this throws, but SQLite leaves the statement null on a
        // failed prepare, so nothing is left to finalise.
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr) != SQLITE_OK)
            throw ReportError(QStringLiteral("Rapportens data kunde inte läsas: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// The text is fetched before its length, because the fetch may convert the value and the length
// must be that of the UTF-8 form. NULL gives a null string.
QString columnText(sqlite3_stmt* stmt, int i)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, i)) : QString();
}

}  // namespace

ReportDatabase::ReportDatabase(const QString& path) : m_path(path)
{
    if (!QFileInfo(path).isFile())
        throw ReportError(QStringLiteral("Rapportens databas %1 finns inte.").arg(path));
    const QByteArray name = path.toUtf8();
    if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. Its message must be read
        // before the close, and the close must happen here because a throwing constructor gets no
        // destructor call.
        const QString error = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
        sqlite3_close(m_db);
        m_db = nullptr;
        throw ReportError(QStringLiteral("Rapportens databas %1 kunde inte öppnas: %2").arg(path, error));
    }
    try {
        Statement list(m_db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"));
        while (sqlite3_step(list.get()) == SQLITE_ROW) {
            TableInfo t;
            t.name = columnText(list.get(), 0);
            m_tables.push_back(t);
        }
        for (TableInfo& t : m_tables) {
            Statement info(m_db, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(t.name)));
            while (sqlite3_step(info.get()) == SQLITE_ROW) {
                t.columns << columnText(info.get(), 1);
                t.types.push_back(columnTypeOf(columnText(info.get(), 2)));
            }
        }
    } catch (...) {
        // The statements in the try block are already finalised by now, which matters because
        // sqlite3_close refuses a connection with open statements.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

ReportDatabase::~ReportDatabase()
{
    sqlite3_close(m_db);
}

// The pointer stays valid as long as the database object, as the table list does not change after
// construction.
const TableInfo* ReportDatabase::table(const QString& name) const
{
    for (const TableInfo& t : m_tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

// The result is indexed by column, then row. Ordering by rowid lets row numbers from separate
// calls on the same table refer to the same rows.
std::vector<std::vector<Value>> ReportDatabase::readColumns(const QString& tableName, const QStringList& columns) const
{
    const TableInfo* t = table(tableName);
    if (!t)
        throw ReportError(QStringLiteral("Tabellen %1 finns inte i rapportens data.").arg(tableName));
    std::vector<ColumnType> types;
    QStringList select;
    for (const QString& c : columns) {
        const int index = t->columnIndex(c);
        if (index < 0)
            throw ReportError(QStringLiteral("Fältet %1.%2 finns inte i rapportens data.").arg(tableName, c));
        types.push_back(t->types[std::size_t(index)]);
        select << quoted(c);
    }
    std::vector<std::vector<Value>> result(std::size_t(columns.size()));
    // With no columns asked for, a constant is selected to keep the statement valid; the rows are
    // stepped through and the result is empty.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                            .arg(select.isEmpty() ? QStringLiteral("1") : select.join(QStringLiteral(", ")), quoted(tableName));
    Statement stmt(m_db, sql);
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        for (int i = 0; i < int(columns.size()); ++i) {
            // A NULL still adds an empty value, keeping all columns equally long. The type is
            // tested before the text is fetched, since fetching can convert the value.
            if (sqlite3_column_type(stmt.get(), i) == SQLITE_NULL)
                result[std::size_t(i)].emplace_back();
            else
                result[std::size_t(i)].push_back(Value::fromStored(columnText(stmt.get(), i), types[std::size_t(i)]));
        }
    }
    // The loop also stops on an error, and only SQLITE_DONE proves that every row was read.
    // Otherwise the partial result is discarded.
    if (rc != SQLITE_DONE)
        throw ReportError(QStringLiteral("Rapportens data kunde inte läsas: %1").arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
    return result;
}

int ReportDatabase::rowCount(const QString& tableName) const
{
    if (!table(tableName))
        throw ReportError(QStringLiteral("Tabellen %1 finns inte i rapportens data.").arg(tableName));
    Statement stmt(m_db, QStringLiteral("SELECT count(*) FROM %1").arg(quoted(tableName)));
    // count(*) gives one row even for an empty table, so getting no row means the read failed.
    if (sqlite3_step(stmt.get()) != SQLITE_ROW)
        throw ReportError(QStringLiteral("Rapportens data kunde inte läsas: %1").arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
    return sqlite3_column_int(stmt.get(), 0);
}

}  // namespace lumora::reports
