#include "engine/conversion/unit_loop.h"

#include <algorithm>
#include <vector>

#include "engine/conversion/actions.h"
#include "engine/messages/kado_exception.h"
#include "engine/output/destination_handler.h"
#include "engine/output/read_context.h"
#include "engine/reading/unit_locator.h"
#include "engine/rulebook/regel_bok.h"

namespace kado {

namespace {

// How much of the unread text message 562 shows.
constexpr InputBuffer::Pos kShownText = 100;

void indexLayout(const LayoutNode& node,
                 std::unordered_map<const UnitDefinition*, const LayoutNode*>& nodes)
{
    std::vector<const LayoutNode*> pending{&node};
    while (!pending.empty()) {
        const LayoutNode* current = pending.back();
        pending.pop_back();
        if (current->unit)
            nodes.emplace(current->unit, current);
        for (const auto& child : current->children)
            pending.push_back(child.get());
    }
}

}  // namespace

UnitLoop::UnitLoop(RegelBok& ruleBook, const LayoutNode& layoutRoot, DestinationHandler& destination,
                   std::u16string inputName, std::u16string ruleBookPath)
    : m_ruleBook(ruleBook),
      m_layoutRoot(layoutRoot),
      m_destination(destination),
      m_inputName(std::move(inputName)),
      m_ruleBookPath(std::move(ruleBookPath)),
      m_lines(ruleBook)
{
    indexLayout(layoutRoot, m_nodes);
}

void UnitLoop::setProgress(ProgressCallback callback, std::int64_t fileSize)
{
    m_progress = std::move(callback);
    m_fileSize = fileSize;
}

void UnitLoop::reportProgress(const InputBuffer& text)
{
    if (!m_progress || !text.hasStream())
        return;
    const std::int64_t offset = text.streamPosition();
    long percent;
    if (offset == -1)
        percent = 100;
    else if (offset > 0 && m_fileSize > 0)
        percent = static_cast<long>(std::min<std::int64_t>(100, offset * 100 / m_fileSize));
    else
        return;
    // Every unit asks; only a change is worth an event to the listeners.
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    m_progress(1, percent);
}

const LayoutNode& UnitLoop::layoutNodeOf(const LayoutNode& parent, const UnitDefinition* unit) const
{
    if (const LayoutNode* child = parent.childFor(unit))
        return *child;
    // A sequence may name a unit declared elsewhere in the layout.
    const auto it = m_nodes.find(unit);
    return it != m_nodes.end() ? *it->second : m_layoutRoot;
}

bool UnitLoop::readAsField(const LayoutNode& parent, const UnitDefinition* unit) const
{
    const LayoutNode& unitNode = layoutNodeOf(parent, unit);
    return unitNode.children.empty() && (!unitNode.unit || unitNode.unit->sequence.empty());
}

const UnitLoop::ByStart* UnitLoop::orderByStartOf(const LayoutNode& node)
{
    // Nodes with a sequence (or read in order) offer their candidates state by state.
    if (node.unit && (!node.unit->sequence.empty() || node.unit->inOrder))
        return nullptr;
    auto [it, added] = m_byStart.try_emplace(&node);
    if (added) {
        std::vector<const UnitDefinition*> children;
        for (const auto& child : node.children)
            if (child->unit)
                children.push_back(child->unit);
        it->second.ordered = OrderByStartPos(children);
        it->second.fields = std::all_of(it->second.ordered.begin(), it->second.ordered.end(),
                                        [&](const UnitDefinition* unit) { return readAsField(node, unit); });
    }
    return it->second.ordered.empty() ? nullptr : &it->second;
}

long UnitLoop::RecursiveRead(const LayoutNode& node, ReadContext& context, InputBuffer& text, long count)
{
    long read = 0;
    // One chosen unit per depth of nesting, kept from call to call for its text's storage.
    struct Nesting {
        std::size_t& depth;
        explicit Nesting(std::size_t& d) : depth(++d) {}
        ~Nesting() { --depth; }
    } nesting(m_depth);
    if (m_chosen.size() < m_depth)
        m_chosen.push_back(std::make_unique<ChosenUnit>());
    ChosenUnit& chosen = *m_chosen[m_depth - 1];
    // Units placed by StartPos alone are taken in the order of their starts, moving on as the
    // text does, instead of trying every one of them again for each unit.
    const ByStart* placed = orderByStartOf(node);
    const std::vector<const UnitDefinition*>* byStart = placed ? &placed->ordered : nullptr;
    std::size_t nextByStart = 0;
    for (;;) {
        // Checked here first: a line's fields are read from a buffer without a stream, and the
        // call would cost more than the field.
        if (m_progress && text.hasStream())
            reportProgress(text);

        if (placed && placed->fields) {
            // Fields of a line: each one's text goes into the read tree without being cut out
            // into a buffer of its own first. Nothing found ends the node (it may end anywhere).
            const UnitDefinition* unit = ChooseFieldByStartPos(*byStart, text, nextByStart, m_fieldText, chosen);
            if (!unit)
                break;
            context.beginUnit(unit, &unit->id).swapValue(m_fieldText);
            ++read;
            if (count == 0)
                break;
            if (count > 0)
                --count;
            continue;
        }

        bool mayEnd = true;
        bool inOrder = false;
        const std::vector<const UnitDefinition*>* candidates = byStart;
        const TransitionList* transitions = nullptr;
        if (!byStart) {
            candidates = &m_ruleBook.GetCandidates(node, mayEnd, inOrder);
            transitions = m_ruleBook.currentTransitions();
        }
        if (candidates->empty())
            break;

        // The line a unit starts on counts only where a sequence records it.
        const bool recordsLine = node.unit && !node.unit->sequence.empty() && transitions;
        const std::int64_t line = recordsLine ? text.linesConsumed() + 1 : 0;
        if (byStart)
            ChooseByStartPosInto(*byStart, text, nextByStart, chosen);
        else
            ChooseUnitInto(*candidates, text, inOrder, chosen, m_ruleBook.frontIndex());
        if (!chosen) {
            if (mayEnd)
                break;
            raiseUnitNotFound(node, *candidates, text);
        }

        // The first transition to the chosen unit decides the next state and the actions.
        const Action* postAction = nullptr;
        if (recordsLine) {
            for (const Transition& transition : *transitions) {
                if (transition.nextUnit != chosen.unit)
                    continue;
                postAction = transition.postAction;
                m_ruleBook.states().Store(node.id, transition.nextStateId);
                act(context, transition.preAction);
                m_lines.unitRead(layoutNodeOf(node, chosen.unit), line);
                break;
            }
        }

        const UnitDefinition& unit = *chosen.unit;
        ReadContext& unitContext = context.beginUnit(&unit, &unit.id);
        const LayoutNode& unitNode = layoutNodeOf(node, &unit);
        // A field (a node with nothing inside it to read) holds its text as it is.
        const bool field = unitNode.children.empty() && (!unitNode.unit || unitNode.unit->sequence.empty());
        if (field) {
            unitContext.assignValue(chosen.text.text());
        } else if (RecursiveRead(unitNode, unitContext, chosen.text, -1) == 0) {
            unitContext.setValue(chosen.text.release());
        } else {
            // Units with formats or checks get an empty field when absent, so those still apply.
            // Fields are mostly read in the layout's order: the next one read is then the one
            // looked for, found without a search.
            const auto& readChildren = unitContext.children();
            std::size_t next = 0;
            for (const auto& child : unitNode.children) {
                const bool readNext = next < readChildren.size() && readChildren[next]->entry().unit == child->unit;
                if (readNext)
                    ++next;
                if (child->unit && child->unit->hasFieldRules && !readNext && !unitContext.childByUnit(child->unit))
                    unitContext.beginUnit(child->unit, &child->id);
            }
        }

        act(context, postAction);

        ++read;
        if (count == 0)
            break;
        if (count > 0)
            --count;
    }
    return read;
}

void UnitLoop::act(ReadContext& context, const Action* action)
{
    if (!action || action->type == ActionType::Nothing)
        return;
    m_destination.setRecordLine(m_lines.line());
    ApplyAction(m_destination, context, action);
    m_lines.reset();
}

void UnitLoop::raiseUnitNotFound(const LayoutNode& node,
                                 const std::vector<const UnitDefinition*>& candidates,
                                 InputBuffer& text)
{
    std::u16string sought;
    m_stop = {text.linesConsumed() + 1, {}, {}};
    for (const UnitDefinition* candidate : candidates) {
        sought += u'\n';
        sought += candidate->id;
        m_stop.expected.push_back(candidate->id);
    }
    const std::u16string next = text.Peek(0, kShownText).str();
    m_stop.found = next;
    throw KadoException(msg::kUnitNotFoundInFile, "KadoMain::RecursiveRead()",
                        {m_inputName, m_ruleBookPath, node.id, sought, next});
}

}  // namespace kado
