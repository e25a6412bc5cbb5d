// XmlNode: one element of a parsed (or built) XML document, owning its children.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rulebook/attribute_map.h"

namespace kado {

// One element. A parsed document hangs under an artificial node named "Root" (index 1) whose
// first child is the document element. The tree may still grow while a streaming reader parses.
struct XmlNode {
    XmlNode* parent = nullptr;                       // enclosing element, null for the root
    std::vector<std::unique_ptr<XmlNode>> children;  // child elements in document order
    AttributeMap attributes;  // attribute name -> value (exact, case-sensitive), in name order
    std::u16string name;  // element name
    std::u16string text;  // all character data directly inside, concatenated
    int index = 1;        // 1-based position among the parent's children
    bool closed = false;  // end tag seen (always true once a parse has finished)

    XmlNode() = default;
    explicit XmlNode(std::u16string nodeName) : name(std::move(nodeName)) {}
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;
    // Frees the subtree without deep recursion.
    ~XmlNode();

    // Appends a new child named `childName`, sets its parent and index, and returns it.
    XmlNode* appendChild(std::u16string childName);

    // Appends an existing node as the last child, setting its parent and index; returns it.
    XmlNode* adoptChild(std::unique_ptr<XmlNode> node);

    // Removes the children for which `predicate(const XmlNode&)` holds and renumbers the rest.
    template <typename Predicate>
    void removeChildrenIf(Predicate predicate) {
        std::erase_if(children,
                      [&](const std::unique_ptr<XmlNode>& node) { return predicate(*node); });
        renumberChildren();
    }

    // Sets every child's parent and 1-based index from its place (after editing `children`
    // directly).
    void renumberChildren();

    // Number of children.
    int childCount() const { return static_cast<int>(children.size()); }

    // Child at 1-based `position`; null outside 1..childCount().
    XmlNode* child(int position) const;

    // The `n`-th (1-based) child named `childName`; null if there is none.
    XmlNode* childNamed(std::u16string_view childName, int n = 1) const;

    // The following sibling (the parent's child at index + 1); null when last or without parent.
    XmlNode* nextSibling() const;

    // The preceding sibling; null when first or without parent.
    XmlNode* previousSibling() const;

    // Value of attribute `attributeName`, or `defaultValue` when the attribute is absent.
    std::u16string attribute(std::u16string_view attributeName,
                             std::u16string_view defaultValue = {}) const;

    // Pointer to the value of `attributeName`; null when absent.
    const std::u16string* findAttribute(std::u16string_view attributeName) const;

    // Whether the attribute is present (an empty value counts as present).
    bool hasAttribute(std::u16string_view attributeName) const {
        return findAttribute(attributeName) != nullptr;
    }

    // The text, or `defaultValue` when the text is empty.
    std::u16string textOr(std::u16string_view defaultValue) const;
};

}  // namespace kado
