#include "engine/rulebook/attribute_map.h"

#include <algorithm>

#include "engine/rulebook/copy_text.h"
#include "engine/rulebook/same_text.h"

namespace kado {

namespace {

// Few enough to walk in order: a search would branch as often and less predictably.
constexpr std::size_t kWalked = 8;

template <typename Iterator>
Iterator lowerBoundIn(Iterator first, Iterator last, std::u16string_view name) {
    if (static_cast<std::size_t>(last - first) <= kWalked) {
        while (first != last && std::u16string_view(first->first) < name) ++first;
        return first;
    }
    return std::lower_bound(first, last, name, [](const auto& item, std::u16string_view key) {
        return std::u16string_view(item.first) < key;
    });
}

}  // namespace

AttributeMap::AttributeMap(AttributeMap&& other) noexcept
    : m_items(std::move(other.m_items)),
      m_stampSource(other.m_stampSource),
      m_stampKey(other.m_stampKey) {
    other.m_items.clear();
    other.dropStamp();
}

AttributeMap& AttributeMap::operator=(AttributeMap&& other) noexcept {
    if (this != &other) {
        m_items = std::move(other.m_items);
        m_stampSource = other.m_stampSource;
        m_stampKey = other.m_stampKey;
        other.m_items.clear();
        other.dropStamp();
    }
    return *this;
}

AttributeMap::iterator AttributeMap::lowerBound(std::u16string_view name) {
    dropStamp();
    return lowerBoundIn(m_items.begin(), m_items.end(), name);
}

AttributeMap::const_iterator AttributeMap::lowerBound(std::u16string_view name) const {
    return lowerBoundIn(m_items.begin(), m_items.end(), name);
}

AttributeMap::iterator AttributeMap::find(std::u16string_view name) {
    iterator at = lowerBound(name);
    return at != end() && at->first == name ? at : end();
}

AttributeMap::const_iterator AttributeMap::find(std::u16string_view name) const {
    const_iterator at = lowerBound(name);
    return at != end() && at->first == name ? at : end();
}

std::u16string& AttributeMap::operator[](std::u16string_view name) {
    iterator at = lowerBound(name);
    if (at == end() || at->first != name) at = insertAt(at, name, std::u16string());
    return at->second;
}

std::size_t AttributeMap::erase(std::u16string_view name) {
    const iterator at = find(name);
    if (at == end()) return 0;
    m_items.erase(at);
    return 1;
}

void AttributeMap::assign(
    std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> pairs) {
    dropStamp();
    // Strings dropped at the end keep no storage worth having; those kept are overwritten.
    m_items.resize(pairs.size());
    auto at = m_items.begin();
    for (const auto& [name, value] : pairs) {
        if (!sameText(at->first, name)) copyText(at->first, name);
        if (!sameText(at->second, value)) copyText(at->second, value);
        ++at;
    }
}

}  // namespace kado
