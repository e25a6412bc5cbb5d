/*
 * Gathers the unit IDs that copy lists name, then uses them to tell context from content as units
 * are read.
 */
#include "engine/conversion/record_lines.h"

#include "engine/rulebook/layout_node.h"
#include "engine/rulebook/regel_bok.h"

namespace kado {

RecordLines::RecordLines(const RegelBok& ruleBook)
{
    for (const Action& action : ruleBook.actions())
        for (const std::u16string& id : action.copyList)
            if (!id.empty())
                m_copied.insert(id);
}

bool RecordLines::carried(const LayoutNode& unit) const
{
    // A childless unit would otherwise pass allFieldsCopied, whose loop finds nothing uncopied.
    if (unit.children.empty() || m_copied.empty())
        return false;
    for (const Known& known : m_known)
        if (known.unit == &unit)
            return known.carried;
    const bool carried = allFieldsCopied(unit);
    // Replaces the oldest of the four answers; entries match by address.
    m_known[m_knownNext] = {&unit, carried};
    m_knownNext = (m_knownNext + 1) % kKnown;
    return carried;
}

bool RecordLines::allFieldsCopied(const LayoutNode& unit) const
{
    for (const auto& field : unit.children)
        if (!m_copied.contains(field->id))
            return false;
    return true;
}

void RecordLines::unitRead(const LayoutNode& unit, std::int64_t line)
{
    if (m_first == 0)
        m_first = line;
    if (m_content == 0 && !carried(unit))
        m_content = line;
}

}  // namespace kado
