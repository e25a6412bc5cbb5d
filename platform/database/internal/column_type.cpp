/*
 * Turns type names as written in SQL or a schema into a small set of column kinds, and turns kinds
 * back into the type text that SQLite stores. The two directions must agree: the first word of
 * every declaration sqliteDeclaration writes is also in the table of kindFromTypeName, so a column
 * created with it gets the same kind when its type is read back from SQLite. Neither function
 * keeps state.
 */
#include "platform/database/internal/column_type.h"

#include "platform/text/char_class.h"

namespace lumora::db::internal {

std::optional<ColumnKind> kindFromTypeName(std::u16string_view type)
{
    while (!type.empty() && type.front() == u' ')
        type.remove_prefix(1);
    // The name ends at the first character that is not a letter, digit or underscore, so
    // "varchar(50)" gives "VARCHAR" and "Double Precision" gives "DOUBLE". Empty input leaves an
    // empty name, which matches no entry.
    std::size_t end = 0;
    while (end < type.size() && (text::isAlnum(type[end]) || type[end] == u'_'))
        ++end;
    const std::u16string name = text::toUpper(type.substr(0, end));
    struct Entry {
        std::u16string_view name;
        ColumnKind kind;
    };
    // Entries must be in capitals, because the lookup compares them exactly with the upper-cased
    // input.
    static constexpr Entry kNames[] = {
        {u"TEXT", ColumnKind::Text},         {u"VARCHAR", ColumnKind::Text},
        {u"CHAR", ColumnKind::Text},         {u"CHARACTER", ColumnKind::Text},
        {u"STRING", ColumnKind::Text},       {u"ALPHANUMERIC", ColumnKind::Text},
        {u"NVARCHAR", ColumnKind::Text},     {u"NCHAR", ColumnKind::Text},
        {u"MEMO", ColumnKind::Memo},         {u"LONGTEXT", ColumnKind::Memo},
        {u"LONGCHAR", ColumnKind::Memo},     {u"NOTE", ColumnKind::Memo},
        {u"NTEXT", ColumnKind::Memo},        {u"INTEGER", ColumnKind::Integer},
        {u"INT", ColumnKind::Integer},       {u"LONG", ColumnKind::Integer},
        {u"INTEGER4", ColumnKind::Integer},  {u"SMALLINT", ColumnKind::Integer},
        {u"SHORT", ColumnKind::Integer},     {u"INTEGER2", ColumnKind::Integer},
        {u"BYTE", ColumnKind::Integer},      {u"TINYINT", ColumnKind::Integer},
        {u"INTEGER1", ColumnKind::Integer},  {u"DOUBLE", ColumnKind::Double},
        {u"FLOAT", ColumnKind::Double},      {u"FLOAT8", ColumnKind::Double},
        {u"REAL", ColumnKind::Double},       {u"SINGLE", ColumnKind::Double},
        {u"FLOAT4", ColumnKind::Double},     {u"NUMERIC", ColumnKind::Double},
        {u"DECIMAL", ColumnKind::Double},    {u"NUMBER", ColumnKind::Double},
        {u"CURRENCY", ColumnKind::Currency}, {u"MONEY", ColumnKind::Currency},
        {u"DATETIME", ColumnKind::DateTime}, {u"DATE", ColumnKind::DateTime},
        {u"TIME", ColumnKind::DateTime},     {u"TIMESTAMP", ColumnKind::DateTime},
        {u"BOOLEAN", ColumnKind::Boolean},   {u"BIT", ColumnKind::Boolean},
        {u"YESNO", ColumnKind::Boolean},     {u"LOGICAL", ColumnKind::Boolean},
        {u"LOGICAL1", ColumnKind::Boolean},
    };
    for (const auto& e : kNames)
        if (name == e.name)
            return e.kind;
    return std::nullopt;
}

std::string sqliteDeclaration(ColumnKind kind, int size)
{
    switch (kind) {
    case ColumnKind::Text:
        // A size of 0 or less means no length: 50 gives "VARCHAR(50)", while 0 and -1 give
        // "VARCHAR". SQLite records the length but does not enforce it.
        return size > 0 ? "VARCHAR(" + std::to_string(size) + ")" : "VARCHAR";
    case ColumnKind::Memo:
        return "LONGTEXT";  // not "MEMO": SQLite would give that numeric affinity
    case ColumnKind::Integer:
        return "INTEGER";
    case ColumnKind::Double:
        return "DOUBLE";
    case ColumnKind::Currency:
        return "CURRENCY";
    case ColumnKind::DateTime:
        return "DATETIME";
    case ColumnKind::Boolean:
        return "BOOLEAN";
    }
    return "VARCHAR";
}

}  // namespace lumora::db::internal
