// The text-driver import: INSERT INTO [table] SELECT * FROM [file] IN "folder" "Text;...".
//
// The file's section of schema.ini in the same folder describes it: ColNameHeader,
// Format (Delimited(x), CSVDelimited, TabDelimited), CharacterSet (ANSI, UNICODE, UTF-8 or a
// code page number), DecimalSymbol, CurrencyDecimalSymbol, TextDelimiter and
// Col<n>="name" Type. Without a section the file is comma-separated ANSI text whose header row
// names the columns. Source columns go to the table's columns of the same name (letter case
// ignored), converted by the table column's kind; empty fields become NULL, and text that is no
// valid value of a numeric, date or yes/no column goes in as the text it is, counted in
// `untyped`. All rows go in through one prepared
// statement in one transaction: either the whole file is imported or nothing.
#pragma once

#include "platform/database/internal/jet_sql.h"

struct sqlite3;

namespace lumora::db {
struct Error;
}

namespace lumora::db::internal {

// Performs the import into the open database; false with error filled in.
bool importTextFile(sqlite3* db, const TextImport& statement, Error& error, long& untyped);

}  // namespace lumora::db::internal
