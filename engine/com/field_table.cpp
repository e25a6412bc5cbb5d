/*
 * Turns a file type's rule book into a flat lookup table. Init asks the index for the rule file,
 * loads it as a layout tree, collects the leaves and joins each distinct leaf with its format and
 * validation. The ordered list and the map are built as locals and moved into the members at the
 * end, so both describe the same book.
 */
#include "engine/com/field_table.h"

#include <memory>

#include "engine/rulebook/index/index_handler.h"
#include "engine/rulebook/layout_node.h"
#include "engine/rulebook/regel_bok.h"

namespace kado {

namespace {

// The identifiers of the leaves below `root` (or root itself when it has no children), depth
// first, children in order.
std::vector<std::u16string> leafIds(const LayoutNode& root)
{
    std::vector<std::u16string> ids;
    std::vector<const LayoutNode*> stack{&root};
    while (!stack.empty()) {
        const LayoutNode* node = stack.back();
        stack.pop_back();
        if (node->children.empty()) {
            ids.push_back(node->id);
            continue;
        }
        // The stack hands back the last node pushed first, so children go on in reverse. A root
        // with children A (holding a1, a2) and B gives a1, a2, B.
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            stack.push_back(child->get());
    }
    return ids;
}

}  // namespace

void FieldTable::clear()
{
    m_ids.clear();
    m_rules.clear();
}

void FieldTable::Init(std::u16string_view fileType, const std::string& indexFile)
{
    clear();
    try {
        IndexHandler index;
        index.init(indexFile);
        RegelBok book;
        const std::unique_ptr<LayoutNode> root = book.Load(index.GetRuleFile(fileType));
        std::vector<std::u16string> ids = root ? leafIds(*root) : std::vector<std::u16string>{};
        std::unordered_map<std::u16string, FieldRules> rules;
        for (const std::u16string& id : ids) {
            // Leaves A, B, A keep three identifiers but make two entries in the map.
            if (rules.contains(id)) continue;
            // A leaf without format or validation keeps the defaults: type "String", both lengths
            // -1, not obligatory.
            FieldRules entry;
            if (const UnitFormat* format = book.format(id)) entry.type = format->type;
            if (const UnitValidation* validation = book.validation(id)) {
                entry.length = validation->length;
                entry.maxLength = validation->maxLength;
                entry.alternatives = validation->alternatives;
                entry.obligatory = validation->obligatory;
            }
            rules.emplace(id, std::move(entry));
        }
        m_ids = std::move(ids);
        m_rules = std::move(rules);
    } catch (...) {
        clear();
        throw;
    }
}

const FieldRules* FieldTable::find(std::u16string_view id) const
{
    // The map's key type needs a real string for the lookup. The returned pointer holds until the
    // next Init or clear.
    const auto found = m_rules.find(std::u16string(id));
    return found == m_rules.end() ? nullptr : &found->second;
}

}  // namespace kado
