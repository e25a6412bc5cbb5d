#include "engine/rulebook/nesting_check.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/messages/kado_exception.h"

namespace kado {

namespace {

using NodeIndex = std::unordered_map<const UnitDefinition*, const LayoutNode*>;

NodeIndex indexNodes(const LayoutNode& root) {
    NodeIndex nodes;
    std::vector<const LayoutNode*> pending{&root};
    while (!pending.empty()) {
        const LayoutNode* node = pending.back();
        pending.pop_back();
        if (node->unit) nodes.emplace(node->unit, node);
        for (const auto& child : node->children) pending.push_back(child.get());
    }
    return nodes;
}

// The nodes reading `node` goes into, resolved as the conversion does: a child for the unit,
// else the unit's node elsewhere in the layout, else the layout root.
std::vector<const LayoutNode*> readsInto(const LayoutNode& node, const LayoutNode& root, const NodeIndex& nodes,
                                         const Sequence& sequences) {
    std::vector<const LayoutNode*> next;
    if (!node.unit || node.unit->sequence.empty()) {
        for (const auto& child : node.children)
            if (child->unit) next.push_back(child.get());
        return next;
    }
    const auto sequence = sequences.transitions.find(node.unit->sequence);
    if (sequence == sequences.transitions.end()) return next;
    for (const auto& [state, transitions] : sequence->second) {
        for (const Transition& t : transitions) {
            if (!t.nextUnit) continue;
            if (const LayoutNode* child = node.childFor(t.nextUnit)) {
                next.push_back(child);
            } else {
                const auto it = nodes.find(t.nextUnit);
                next.push_back(it != nodes.end() ? it->second : &root);
            }
        }
    }
    return next;
}

std::u16string idOf(const LayoutNode& node) { return node.unit ? node.unit->id : node.id; }

// `from` reads `again`, which is already being read around it.
[[noreturn]] void raiseEndless(const LayoutNode& from, const LayoutNode& again) {
    // 540's text names the attribute; the unit and why go with it.
    throw KadoException(msg::kWrongAttributeValue, "RegelBok::CreateSequences()",
                        {u"NextUnit' (ID '" + idOf(from) + u"', a unit read inside itself without end) = '" +
                         idOf(again)});
}

}  // namespace

void CheckNesting(const LayoutNode& layoutRoot, const Sequence& sequences) {
    const NodeIndex nodes = indexNodes(layoutRoot);
    // Depth-first without recursion: a node on the current path met again closes a cycle.
    enum class Mark { OnPath, Done };
    std::unordered_map<const LayoutNode*, Mark> marks;
    struct Frame {
        const LayoutNode* node;
        std::vector<const LayoutNode*> next;
        std::size_t at = 0;
    };
    std::vector<Frame> path;
    path.push_back({&layoutRoot, readsInto(layoutRoot, layoutRoot, nodes, sequences)});
    marks[&layoutRoot] = Mark::OnPath;
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.at == frame.next.size()) {
            marks[frame.node] = Mark::Done;
            path.pop_back();
            continue;
        }
        const LayoutNode* next = frame.next[frame.at++];
        const auto mark = marks.find(next);
        if (mark != marks.end()) {
            if (mark->second == Mark::OnPath) raiseEndless(*frame.node, *next);
            continue;
        }
        marks[next] = Mark::OnPath;
        path.push_back({next, readsInto(*next, layoutRoot, nodes, sequences)});
    }
}

}  // namespace kado
