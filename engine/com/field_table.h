// FieldTable: the fields a file type's rule book defines, with their type and checks.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kado {

// What the rule book says about one field identifier.
struct FieldRules {
    std::u16string type = u"String";           // Type of its formatting
    int length = -1;                           // Length of its validation, -1 when none
    int maxLength = -1;                        // MaxLength of its validation, -1 when none
    std::vector<std::u16string> alternatives;  // Alternatives of its validation, in order
    bool obligatory = false;                   // Obligatory "True" in its validation
};

// The field identifiers of one rule book (the leaves of its layout, in layout order, repeats
// kept) and the rules of each. Identifiers are compared exactly.
class FieldTable {
public:
    // Fills the table from the rule book that the index file `indexFile` names for `fileType`.
    // Every failure is a KadoException, and the table is then empty.
    void Init(std::u16string_view fileType, const std::string& indexFile);

    // Empties the table.
    void clear();

    // The field identifiers in layout order.
    const std::vector<std::u16string>& ids() const { return m_ids; }

    // The rules of `id`, or null when the rule book has no such field.
    const FieldRules* find(std::u16string_view id) const;

private:
    std::vector<std::u16string> m_ids;                         // leaves of the layout, in order
    std::unordered_map<std::u16string, FieldRules> m_rules;    // by identifier, first one kept
};

}  // namespace kado
