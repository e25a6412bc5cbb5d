#include "engine/output/read_context.h"

#include <algorithm>

namespace kado {

ReadContext::ReadContext(std::u16string name, const UnitDefinition* unit) : m_name(std::move(name))
{
    m_entry.unit = unit;
}

ReadContext& ReadContext::beginUnit(const UnitDefinition* unit, std::u16string id)
{
    m_children.push_back(std::make_unique<ReadContext>(std::move(id), unit));
    return *m_children.back();
}

ReadContext* ReadContext::lastChild()
{
    return m_children.empty() ? nullptr : m_children.back().get();
}

ReadContext* ReadContext::childById(std::u16string_view id)
{
    for (auto& child : m_children)
        if (child->m_name == id)
            return child.get();
    return nullptr;
}

bool ReadContext::prune(const std::vector<std::u16string>& keepList)
{
    if (std::find(keepList.begin(), keepList.end(), m_name) != keepList.end())
        return false;
    std::erase_if(m_children, [&](const std::unique_ptr<ReadContext>& child) {
        return child->prune(keepList);
    });
    return m_children.empty();
}

void ReadContext::collectFields(
    std::vector<std::pair<const std::u16string*, const FieldEntry*>>& out) const
{
    // Iterative, so a deep read tree cannot exhaust the stack.
    struct Frame {
        const ReadContext* context;
        std::size_t next;
    };
    std::vector<Frame> stack{{this, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.context->m_children.size()) {
            stack.pop_back();
            continue;
        }
        const ReadContext* child = top.context->m_children[top.next++].get();
        if (child->m_children.empty())
            out.emplace_back(&child->m_name, &child->m_entry);
        else
            stack.push_back({child, 0});
    }
}

}  // namespace kado
