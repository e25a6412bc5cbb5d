// How a text value goes into a column: converted by the column's kind, or kept as the text it
// is when it is no value of that kind. Shared by the text import and the row inserter, so that
// both fill a database the same way.
#pragma once

#include <string>
#include <string_view>

#include "platform/database/internal/column_type.h"

struct sqlite3_stmt;

namespace lumora::db::internal {

// Binds `text` to parameter `index`: empty is NULL, otherwise converted by `kind` with
// `decimal` as the decimal symbol of numbers. False when the text is no value of that kind and
// went in as text.
bool bindText(sqlite3_stmt* stmt, int index, std::u16string_view text, ColumnKind kind, char16_t decimal);

// The same for UTF-8 text; `scratch` is reused for the values that need converting. A value of
// a text column is bound where it lies (not copied): it must outlive the statement's next step.
bool bindUtf8(sqlite3_stmt* stmt, int index, std::string_view text, ColumnKind kind, char16_t decimal,
              std::u16string& scratch);

}  // namespace lumora::db::internal
