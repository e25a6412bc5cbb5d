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

// schema.ini type of a rule-book Type: as sqlType, but "Text" for VARCHAR.
std::u16string_view schemaType(std::u16string_view ruleType);

// A name as it survives the ANSI code page (characters it lacks become '?'), so that the
// statements, schema.ini and the import files all spell it the same way.
std::u16string ansiName(std::u16string_view name);

// The import file of a table: "import_" + table + ".txt". Characters that could take the file
// out of its folder or break its schema.ini section ('/', '\', ']', control characters) and
// those the ANSI code page lacks are written "#xxxx" (hex), '#' itself too, so that different
// tables never share a file.
std::u16string importFileName(std::u16string_view table);

// CREATE TABLE [table] ( [col] TYPE, ... ) with every name bracketed.
std::u16string createTableStatement(std::u16string_view table, const std::vector<ExportColumn>& columns);

// The text-driver import of `fileName` in `folder` into `table`.
std::u16string importStatement(std::u16string_view table, std::u16string_view fileName, std::u16string_view folder);

// The schema.ini section of an import file, in the ANSI code page, lines ending CR LF.
std::string schemaSection(std::u16string_view fileName, const std::vector<ExportColumn>& columns);

// The header line of an import file (column names joined by ';'), ANSI, ending CR LF.
std::string headerLine(const std::vector<ExportColumn>& columns);

// A value as the import file holds it for a column of rule-book Type `ruleType` (null: a value
// without a registered type, such as PostNamn). Currency and Date go in unchanged (an empty
// Date stays empty); every other value loses line breaks when longer than 255 characters, has
// its double quotes turned into blanks and is enclosed in double quotes.
std::u16string exportValue(const std::u16string* ruleType, std::u16string_view value);

// The system's text for a result code, as the export's messages quote it.
std::string systemText(int resultCode);

}  // namespace kado::internal
