#include "engine/rulebook/xml_node.h"

#include "engine/rulebook/same_text.h"

namespace kado {

XmlNode::~XmlNode() {
    // Unlink the subtree level by level, so deep documents cannot exhaust the stack.
    std::vector<std::unique_ptr<XmlNode>> pending = std::move(children);
    while (!pending.empty()) {
        std::unique_ptr<XmlNode> node = std::move(pending.back());
        pending.pop_back();
        // Grandchildren move to the shared list before their parent dies, so each node's own
        // destructor finds no children and returns at once.
        for (auto& grandChild : node->children) pending.push_back(std::move(grandChild));
        node->children.clear();
    }
}

XmlNode* XmlNode::appendChild(std::u16string childName) {
    auto node = std::make_unique<XmlNode>(std::move(childName));
    node->parent = this;
    // Taken before the push: with two children present the new one gets index 3.
    node->index = static_cast<int>(children.size()) + 1;
    children.push_back(std::move(node));
    return children.back().get();
}

XmlNode* XmlNode::adoptChild(std::unique_ptr<XmlNode> node) {
    node->parent = this;
    node->index = static_cast<int>(children.size()) + 1;
    children.push_back(std::move(node));
    return children.back().get();
}

void XmlNode::renumberChildren() {
    int position = 0;
    for (auto& node : children) {
        node->parent = this;
        node->index = ++position;
    }
}

XmlNode* XmlNode::child(int position) const {
    if (position < 1 || position > childCount()) return nullptr;
    return children[static_cast<std::size_t>(position - 1)].get();
}

XmlNode* XmlNode::childNamed(std::u16string_view childName, int n) const {
    if (n < 1) return nullptr;
    for (const auto& node : children) {
        // n drops only on a matching name: for children a, b, a and n = 2, the second a brings it
        // to 0.
        if (node->name == childName && --n == 0) return node.get();
    }
    return nullptr;
}

// The last of three children asks for child 4, which child() answers with null.
XmlNode* XmlNode::nextSibling() const { return parent ? parent->child(index + 1) : nullptr; }

XmlNode* XmlNode::previousSibling() const { return parent ? parent->child(index - 1) : nullptr; }

const std::u16string* XmlNode::findAttribute(std::u16string_view attributeName) const {
    // Elements carry a handful of attributes: walking them in order needs no key string built.
    if (attributes.size() <= 8) {
        for (const auto& [name, value] : attributes)
            if (sameText(name, attributeName)) return &value;
        return nullptr;
    }
    auto it = attributes.find(attributeName);
    return it == attributes.end() ? nullptr : &it->second;
}

std::u16string XmlNode::attribute(std::u16string_view attributeName,
                                  std::u16string_view defaultValue) const {
    const std::u16string* value = findAttribute(attributeName);
    return value ? *value : std::u16string(defaultValue);
}

std::u16string XmlNode::textOr(std::u16string_view defaultValue) const {
    return text.empty() ? std::u16string(defaultValue) : text;
}

}  // namespace kado
