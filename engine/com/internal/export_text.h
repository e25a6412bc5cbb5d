// The texts the database export writes: statements, schema.ini sections, import file lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kado::internal {

// One column of an export table.
struct ExportColumn {
    std::u16string name;      // column name (in the ANSI code page's repertoire)
    std::u16string ruleType;  // Type in the rule book ("String" for PostNamn)
};

// SQL type of a rule-book Type: DATETIME, CURRENCY, BOOLEAN, INTEGER, MEMO, else VARCHAR.
std::u16string_view sqlType(std::u16string_view ruleType);

// A name as it survives the ANSI code page (characters it lacks become '?'), so that the
// statements, schema.ini and the import files all spell it the same way.
std::u16string ansiName(std::u16string_view name);

// CREATE TABLE [table] ( [col] TYPE, ... ) with every name bracketed.
std::u16string createTableStatement(std::u16string_view table, const std::vector<ExportColumn>& columns);

// How a value of a column goes into the database. The export once went through a delimited
// text file, and the tables keep the values that file gave them: Currency and Date values bare,
// every other value (and PostNamn) quoted.
enum class ExportForm { Quoted, Bare };

// The form of a column of rule-book Type `ruleType` (null: a value without a registered type,
// such as PostNamn).
ExportForm exportForm(const std::u16string* ruleType);

// Puts into `out` (UTF-8) the text that `value` (UTF-8) of a column of form `form` stores: a bare
// value loses surrounding blanks and tabs and is empty when it holds ';', '"' or a line break; a
// quoted value has its double quotes turned into blanks and, when longer than 255 characters,
// its line breaks too. Characters the ANSI code page lacks become '?' (names and values are
// spelled in that code page throughout the database). Empty stands for NULL. Returns the text:
// `value` itself when it goes in unchanged, else `out`.
std::string_view exportText(ExportForm form, std::string_view value, std::string& out);

// The system's text for a result code, as the export's messages quote it.
std::string systemText(int resultCode);

}  // namespace kado::internal
