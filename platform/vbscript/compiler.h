// Compiler pass: parses a text and binds every name to where it lives (frame
// slot, global symbol, class member, library function or constant), so the
// interpreter never looks a name up by text on the hot path.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/vbscript/ast.h"
#include "platform/vbscript/parser.h"

namespace vbs {

// What a global name currently stands for.
enum class SymbolKind : uint8_t {
    Undefined, // mentioned, never declared or assigned
    Variable,
    Constant,
    Procedure,
    Class,
    NamedItem, // an object added by the host
};

// One global name.
struct GlobalSymbol {
    std::u16string name;
    SymbolKind kind = SymbolKind::Undefined;
    Value value;                 // Variable, Constant, NamedItem
    Procedure* proc = nullptr;   // Procedure
    ClassDef* cls = nullptr;     // Class
};

// The global namespace; symbols keep their index (and address) for the table's life.
class GlobalTable {
public:
    // Index of a name or -1.
    int32_t find(std::u16string_view name) const;
    // Index of a name, adding an Undefined symbol when it is new.
    int32_t intern(std::u16string_view name);
    GlobalSymbol& at(int32_t index) { return *m_places[static_cast<size_t>(index)]; }
    const GlobalSymbol& at(int32_t index) const { return *m_places[static_cast<size_t>(index)]; }
    size_t size() const { return m_symbols.size(); }
    void clear();

private:
    std::deque<GlobalSymbol> m_symbols;  // never moved once added: code holds references
    std::vector<GlobalSymbol*> m_places; // by index, as indexing a deque costs more than running code reading it
    std::unordered_map<std::u16string, int32_t> m_index; // folded name -> index
};

// Parses and binds a text against the global table (which gains the names it declares).
// With localScope, the text's top-level names that are locals of that procedure bind to its
// frame slots (Execute and Eval inside a procedure see the procedure's variables).
std::unique_ptr<Unit> compile(std::u16string_view text, ParseMode mode, GlobalTable& globals,
                              const BuiltinTable& builtins, const Procedure* localScope = nullptr);

} // namespace vbs
