#include "engine/rulebook/xml_node.h"

namespace kado {
XmlNode::~XmlNode() = default;
XmlNode* XmlNode::appendChild(std::u16string) { return nullptr; }
XmlNode* XmlNode::child(int) const { return nullptr; }
XmlNode* XmlNode::childNamed(std::u16string_view, int) const { return nullptr; }
XmlNode* XmlNode::nextSibling() const { return nullptr; }
XmlNode* XmlNode::previousSibling() const { return nullptr; }
std::u16string XmlNode::attribute(std::u16string_view, std::u16string_view d) const { return std::u16string(d); }
const std::u16string* XmlNode::findAttribute(std::u16string_view) const { return nullptr; }
std::u16string XmlNode::textOr(std::u16string_view d) const { return std::u16string(d); }
}
