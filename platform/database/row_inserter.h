// RowInserter: rows put straight into one table of an open connection, without an import file
// between. Each value is converted by its column's kind exactly as the text import converts the
// fields of a file (see connection.h), so both ways fill a table alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/database/connection.h"
#include "platform/database/internal/column_type.h"

struct sqlite3_stmt;

namespace lumora::db {

class RowInserter {
public:
    RowInserter() = default;
    ~RowInserter();
    RowInserter(const RowInserter&) = delete;
    RowInserter& operator=(const RowInserter&) = delete;

    // Prepares the insert into `table` of the columns named (letter case ignored, as the
    // import matches them); false with error filled in when the table or a column is missing
    // or a column is named twice.
    bool prepare(Connection& connection, std::u16string_view table, const std::vector<std::u16string>& columns,
                 Error& error);

    // Sets column `column` (position in the prepare list) of the row being built to UTF-8
    // text: empty is NULL, otherwise converted by the column's kind with '.' as the decimal
    // symbol; text that is no value of the kind goes in as text and counts as untyped. Text
    // columns take the text where it lies: it must stay unchanged until insert has returned.
    void set(std::size_t column, std::string_view text);
    // Sets a column to NULL.
    void setNull(std::size_t column);

    // Adds the row built so far; every column must have been set. False with error filled in.
    bool insert(Error& error);

private:
    Connection* m_connection = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    std::vector<internal::ColumnKind> m_kinds;  // by position in the prepare list
    std::u16string m_scratch;
};

}  // namespace lumora::db
