#include "engine/output/read_context.h"

#include <algorithm>
#include <cstdint>

#include "engine/rulebook/same_text.h"

namespace kado {

ReadContext::ReadContext(std::u16string name, const UnitDefinition* unit)
    : m_ownName(std::move(name)), m_ownSpares(std::make_unique<Spares>()),
      m_spares(m_ownSpares.get())
{
    m_entry.unit = unit;
}

ReadContext::~ReadContext()
{
    // Children go before the spares they may still point to; neither recurses deeply, as a
    // context's subtree is emptied into the spares first.
    clear();
    m_children.clear();
}

ReadContext& ReadContext::beginUnit(const UnitDefinition* unit, std::u16string id)
{
    ReadContext& child = adopt(unit);
    child.m_ownName = std::move(id);
    child.m_name = &child.m_ownName;
    return child;
}

// Empties `context` and its subtree into the spares (iteratively, so a deep tree cannot
// exhaust the stack).
// Inlined: prune's loop recycles every field it drops, and the call cost more than the work.
[[gnu::always_inline]] inline void ReadContext::recycleField(std::unique_ptr<ReadContext>& field)
{
    // Emptied as recycle's loop would, without the loop.
    field->m_entry.unit = nullptr;
    field->m_entry.value.clear();
    field->m_entry.occurrence = 0;
    field->m_name = &field->m_ownName;
    m_spares->push_back(std::move(field));
}

void ReadContext::recycle(std::unique_ptr<ReadContext> context)
{
    if (context->m_children.empty()) {
        recycleField(context);
        return;
    }
    const std::size_t first = m_spares->size();
    m_spares->push_back(std::move(context));
    for (std::size_t n = first; n < m_spares->size(); ++n) {
        ReadContext& spare = *(*m_spares)[n];
        for (auto& child : spare.m_children)
            m_spares->push_back(std::move(child));
        spare.m_children.clear();
        // The value's storage stays for the next unit read into this context.
        spare.m_entry.unit = nullptr;
        spare.m_entry.value.clear();
        spare.m_entry.occurrence = 0;
        spare.m_name = &spare.m_ownName;
    }
}

void ReadContext::clear()
{
    for (auto& child : m_children)
        recycle(std::move(child));
    m_children.clear();
}

ReadContext* ReadContext::lastChild()
{
    return m_children.empty() ? nullptr : m_children.back().get();
}

ReadContext* ReadContext::childById(std::u16string_view id)
{
    for (auto& child : m_children)
        if (*child->m_name == id)
            return child.get();
    return nullptr;
}

ReadContext* ReadContext::childByUnit(const UnitDefinition* unit)
{
    for (auto& child : m_children)
        if (child->m_entry.unit == unit)
            return child.get();
    return nullptr;
}

namespace {

// A bit for a name from its length and its first and last characters: most names of a record
// are refused by it without being compared with the whole keep list.
std::uint64_t nameBit(const std::u16string& name)
{
    const std::size_t mix = name.empty() ? 0 : name.size() * 31 + name.front() + name.back() * 7u;
    return std::uint64_t{1} << (mix & 63);
}

}  // namespace

// What an action keeps: the names of its keep list and `alsoKeep`.
struct ReadContext::KeepTest {
    const std::vector<std::u16string>& list;
    const std::u16string* alsoKeep;
    std::uint64_t bits = 0;      // nameBit of every name in the list
    std::uint64_t alsoBit = 0;   // nameBit of alsoKeep

    bool keeps(const std::u16string& name) const
    {
        if (alsoKeep == &name)
            return true;
        // Most names of a read tree are in neither: one bit refuses them without a comparison.
        const std::uint64_t bit = nameBit(name);
        if (((bits | alsoBit) & bit) == 0)
            return false;
        if ((alsoBit & bit) != 0 && sameText(*alsoKeep, name))
            return true;
        if ((bits & bit) == 0)
            return false;
        for (const std::u16string& kept : list)
            if (sameText(kept, name))
                return true;
        return false;
    }
};

ReadContext::KeepList::KeepList(const std::vector<std::u16string>& names) : m_names(names)
{
    for (const std::u16string& name : names)
        m_bits |= nameBit(name);
}

bool ReadContext::prune(const std::vector<std::u16string>& keepList, const std::u16string* alsoKeep)
{
    return prune(KeepList(keepList), alsoKeep);
}

bool ReadContext::prune(const KeepList& keepList, const std::u16string* alsoKeep)
{
    KeepTest keep{keepList.m_names, alsoKeep, keepList.m_bits};
    if (alsoKeep)
        keep.alsoBit = nameBit(*alsoKeep);
    return prune(keep);
}

bool ReadContext::prune(const KeepTest& keep)
{
    if (keep.keeps(*m_name))
        return false;
    std::size_t kept = 0;
    for (std::size_t n = 0; n < m_children.size(); ++n) {
        // A field goes unless it is kept itself: it is tested here, without a call of its own.
        const ReadContext& child = *m_children[n];
        if (child.m_children.empty()) {
            if (!keep.keeps(*child.m_name)) {
                recycleField(m_children[n]);
                continue;
            }
        } else if (m_children[n]->prune(keep)) {
            recycle(std::move(m_children[n]));
            continue;
        }
        if (kept++ != n)
            m_children[kept - 1] = std::move(m_children[n]);
    }
    m_children.resize(kept);
    return m_children.empty();
}

void ReadContext::collectFields(
    std::vector<std::pair<const std::u16string*, const FieldEntry*>>& out) const
{
    forEachField([&out](const std::u16string* name, const FieldEntry* entry) { out.emplace_back(name, entry); });
}

}  // namespace kado
