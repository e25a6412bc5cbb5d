// Parser: tokens to syntax tree. Names are left unbound; the parser records
// every name per scope so the compiler pass can bind them without walking
// the tree again.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/vbscript/ast.h"

namespace vbs {

// The names met in one scope (global code, or one procedure).
struct ScopeNames {
    Procedure* proc = nullptr;    // null: global code of the unit
    ClassDef* cls = nullptr;      // class of a method
    std::vector<NameExpr*> names; // every name used in the scope
    std::unordered_map<std::u16string, int32_t> locals; // folded name -> slot (procedures)
    std::unordered_map<std::u16string, Value> consts;   // folded name -> value (Const)
};

// Output of the parser.
struct ParsedUnit {
    std::unique_ptr<Unit> unit;
    std::vector<std::unique_ptr<ScopeNames>> scopes;          // scopes[0] is the global code
    std::unordered_map<std::u16string, Value> globalConsts;   // Const at script level
    std::vector<std::u16string> globalVars;                   // Dim/Public/Private at script level
    std::vector<std::u16string> procedureNames;               // Function/Sub at script level
    std::vector<std::u16string> classNames;                   // Class at script level
};

// What a text is parsed as.
enum class ParseMode {
    Program,    // statements and declarations (AddCode, ExecuteStatement, Execute)
    Expression, // one expression (Eval); its value goes into slot 0 of the unit's frame
};

// Parses text; throws a compilation ScriptException with line and column.
std::unique_ptr<ParsedUnit> parse(std::u16string_view text, ParseMode mode);

} // namespace vbs
