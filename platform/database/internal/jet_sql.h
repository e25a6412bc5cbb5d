// Parser of the few statements the export issues, in the desktop database's SQL dialect.
#pragma once

#include "platform/database/internal/column_type.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumora::db::internal {

// One column of CREATE TABLE.
struct ColumnDef {
    std::u16string name;
    ColumnKind kind = ColumnKind::Text;
    int size = -1; // "(n)" after a text type, else -1
};

// CREATE TABLE [name] ( [col] TYPE, ... )
struct CreateTable {
    std::u16string table;
    std::vector<ColumnDef> columns;
};

// DROP TABLE [name]
struct DropTable {
    std::u16string table;
};

// INSERT INTO [table] SELECT * FROM [file] IN "folder" "properties"
struct TextImport {
    std::u16string table;
    std::u16string file;
    std::u16string folder;
    std::u16string properties; // e.g. "Text;HDR=Yes;"
};

using Statement = std::variant<CreateTable, DropTable, TextImport>;

// Parses one statement (a final ';' allowed). False with a description of the fault.
bool parseStatement(std::u16string_view sql, Statement& out, std::u16string& error);

}  // namespace lumora::db::internal
