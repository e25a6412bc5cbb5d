// AttributeMap: an element's attributes, kept in name order in one flat vector.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace kado {

// Elements carry a handful of attributes (a record's field two or three): a sorted vector costs
// one allocation where a tree costs one per attribute, and is walked without chasing pointers.
// The interface is the part of std::map's the code uses, with the same order (by name, as
// std::u16string compares) and the same results; iterators, unlike a map's, are invalidated by
// an insertion or removal before them.
class AttributeMap {
public:
    using value_type = std::pair<std::u16string, std::u16string>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    AttributeMap() = default;
    AttributeMap(const AttributeMap&) = default;
    AttributeMap& operator=(const AttributeMap&) = default;
    // A moved-from map is left empty, so it keeps no stamp.
    AttributeMap(AttributeMap&& other) noexcept;
    AttributeMap& operator=(AttributeMap&& other) noexcept;

    iterator begin() {
        dropStamp();
        return m_items.begin();
    }
    iterator end() {
        dropStamp();
        return m_items.end();
    }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    void clear() {
        dropStamp();
        m_items.clear();
    }
    void swap(AttributeMap& other) noexcept {
        dropStamp();
        other.dropStamp();
        m_items.swap(other.m_items);
    }

    // The first attribute whose name does not sort before `name`.
    iterator lowerBound(std::u16string_view name);
    const_iterator lowerBound(std::u16string_view name) const;

    iterator find(std::u16string_view name);
    const_iterator find(std::u16string_view name) const;
    std::size_t count(std::u16string_view name) const { return find(name) != end() ? 1 : 0; }

    // The value of `name`, added empty when absent.
    std::u16string& operator[](std::u16string_view name);

    // Adds `name` = `value` unless `name` is present; the attribute and whether it was added.
    template <typename Name, typename Value>
    std::pair<iterator, bool> emplace(Name&& name, Value&& value) {
        dropStamp();
        const std::u16string_view key(name);
        iterator at = lowerBound(key);
        if (at != end() && at->first == key) return {at, false};
        return {insertAt(at, std::forward<Name>(name), std::forward<Value>(value)), true};
    }

    // As emplace, starting at `hint` when the name belongs just before it.
    template <typename Name, typename Value>
    iterator emplace_hint(const_iterator hint, Name&& name, Value&& value) {
        dropStamp();
        const std::u16string_view key(name);
        const bool fits = (hint == begin() || std::prev(hint)->first < key) &&
                          (hint == end() || key < hint->first);
        if (!fits) return emplace(std::forward<Name>(name), std::forward<Value>(value)).first;
        return insertAt(m_items.begin() + (hint - begin()), std::forward<Name>(name),
                        std::forward<Value>(value));
    }

    iterator erase(const_iterator at) {
        dropStamp();
        return m_items.erase(at);
    }
    iterator erase(const_iterator first, const_iterator last) {
        dropStamp();
        return m_items.erase(first, last);
    }
    // Removes `name`; the number removed (0 or 1).
    std::size_t erase(std::u16string_view name);

    // Gives the map exactly `pairs` (in name order, names unique), reusing the strings it
    // holds: a node mostly comes back to an element of the same kind, whose names and values
    // it holds already, and comparing is cheaper than assigning.
    void assign(std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> pairs);

    // A stamp says what the owner filled the map from, so that it can skip refilling it from
    // the same source. Every change through the map (and every non-const access, which might
    // change it) drops the stamp; a map holds at most one. A source and key stand for one
    // content: maps that hold the same stamp hold the same attributes.
    void stamp(const void* source, std::uint64_t key) {
        m_stampSource = source;
        m_stampKey = key;
    }
    bool hasStamp(const void* source, std::uint64_t key) const {
        return source && m_stampSource == source && m_stampKey == key;
    }
    // The stamp's source (null when the map holds none) and key.
    const void* stampSource() const { return m_stampSource; }
    std::uint64_t stampKey() const { return m_stampKey; }

    friend bool operator==(const AttributeMap& one, const AttributeMap& other) {
        return one.m_items == other.m_items;
    }

private:
    template <typename Name, typename Value>
    iterator insertAt(iterator at, Name&& name, Value&& value) {
        return m_items.emplace(at, std::piecewise_construct,
                               std::forward_as_tuple(std::forward<Name>(name)),
                               std::forward_as_tuple(std::forward<Value>(value)));
    }

    void dropStamp() { m_stampSource = nullptr; }

    std::vector<value_type> m_items;      // in name order, names unique
    const void* m_stampSource = nullptr;  // see stamp(); null when none
    std::uint64_t m_stampKey = 0;
};

}  // namespace kado
