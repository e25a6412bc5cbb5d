/*
 * Loads the layout tree of the rule book for the file type and then walks the marked fields of the
 * records. Each field's OID leads to its layout node, which supplies the unit and the positions;
 * ReportEntry turns mark and node into text, and that text itself decides whether the entry is
 * new. The lookup table holds bare pointers into the tree, so the tree has to live until the walk
 * ends.
 */
#include "engine/com/validation_report.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/com/internal/part_records.h"
#include "engine/rulebook/layout_node.h"
#include "engine/rulebook/regel_bok.h"

namespace kado {

namespace {

// Digits and a minus sign are ASCII, so widening char by char gives valid UTF-16.
std::u16string decimal(int number)
{
    const std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
}

// The first node with `id`, depth first, pre-order, children in document order.
const LayoutNode* findNode(const LayoutNode& root, std::u16string_view id)
{
    // An explicit stack: layouts may nest deeper than is good for recursion.
    std::vector<const LayoutNode*> stack{&root};
    while (!stack.empty()) {
        const LayoutNode* node = stack.back();
        stack.pop_back();
        if (node->id == id) return node;
        // Pushed in reverse so that the first child is popped first: for children A and B the
        // stack gets B, then A, and A with its whole subtree is visited before B.
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            stack.push_back(child->get());
    }
    return nullptr;
}

}  // namespace

std::u16string ReportEntry(std::u16string_view errorMsg, std::u16string_view value, const std::u16string* fieldName,
                           const LayoutNode* unitNode)
{
    // With message "Fel", no value, parent "Post", name "Belopp" and positions 0 to 9 the entry
    // reads: "Fel Postnamn: Post. Fältnamn: Belopp Position 1-10.";;
    std::u16string entry = u"\"";
    entry += errorMsg;
    if (!value.empty()) {
        entry += u" Värde:\"\"";
        entry += value;
        entry += u"\"\"";
    }
    if (unitNode && unitNode->parent) {
        entry += u" Postnamn: ";
        entry += unitNode->parent->id;
    }
    entry += u". Fältnamn: ";
    // Only a missing name gives "Okänd"; a name that is present but empty is written as empty.
    entry += fieldName ? std::u16string_view(*fieldName) : std::u16string_view(u"Okänd");
    // A negative startPos leaves out the whole position part, a negative endPos just the end: 4
    // and -1 give "Position 5.".
    if (const UnitDefinition* unit = unitNode ? unitNode->unit : nullptr; unit && unit->startPos >= 0) {
        // Positions are kept 0-based; the report shows them as the rule book writes them.
        entry += u" Position " + decimal(unit->startPos + 1);
        if (unit->endPos >= 0) entry += u"-" + decimal(unit->endPos + 1);
        entry += u".";
    }
    entry += u"\";;";
    return entry;
}

std::u16string ValidationReport(const std::string& internalFile, std::u16string_view fileType,
                                const IndexHandler& index)
{
    RegelBok book;
    const std::unique_ptr<LayoutNode> root = book.Load(index.GetRuleFile(fileType));

    std::u16string report;
    std::unordered_set<std::u16string> seen;                         // entries written so far
    std::unordered_map<std::u16string, const LayoutNode*> nodes;     // layout node by OID
    internal::PartRecords records(internalFile);
    // Without a first part the report is empty, not an error.
    if (records.seekPart(0)) {
        records.forEachRecord([&](const XmlNode& record) {
            for (const auto& field : record.children) {
                const std::u16string* message = field->findAttribute(u"ErrorMsg");
                if (!message || message->empty()) continue;
                const std::u16string oid = field->attribute(u"OID");
                auto found = nodes.find(oid);
                // A miss is stored as null too, so an unknown OID costs one search of the tree,
                // not one per field.
                if (found == nodes.end()) found = nodes.emplace(oid, root ? findNode(*root, oid) : nullptr).first;
                std::u16string entry = ReportEntry(*message, field->text, field->findAttribute(u"N"), found->second);
                // Equality is that of the finished text: the same fault with the same value in two
                // records is reported once.
                if (seen.insert(entry).second) report += entry;
            }
        });
    }
    return report;
}

std::u16string ValidationReport(const std::string& internalFile, std::u16string_view fileType,
                                const std::string& indexFile)
{
    IndexHandler index;
    index.init(indexFile);
    return ValidationReport(internalFile, fileType, index);
}

}  // namespace kado
