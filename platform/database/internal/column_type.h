// Column kinds of the desktop database's SQL and text schemas, and their SQLite declarations.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumora::db::internal {

// What a column holds, which decides how imported text is converted.
enum class ColumnKind { Text, Memo, Integer, Double, Currency, DateTime, Boolean };

// The kind named by a type in CREATE TABLE, schema.ini or an SQLite declaration (letter case
// ignored, a size such as "(50)" after the name allowed); nothing for an unknown type.
std::optional<ColumnKind> kindFromTypeName(std::u16string_view type);

// The SQLite declaration of a column of this kind; size applies to Text (-1: none).
std::string sqliteDeclaration(ColumnKind kind, int size);

}  // namespace lumora::db::internal
