#include "engine/output/held_records.h"

#include <cstdint>
#include <cstring>
#include <functional>

#include "engine/output/internal/output_errors.h"
#include "engine/output/xml_writer.h"
#include "engine/rulebook/same_text.h"

namespace kado {

namespace {

constexpr std::u16string_view kName = u"N";

using Source = std::function<void(void*, std::size_t)>;

// The field named `name`, or null.
XmlNode* fieldNamed(const XmlNode& record, std::u16string_view name)
{
    for (const auto& field : record.children)
        if (const std::u16string* n = field->findAttribute(kName); n && sameText(*n, name))
            return field.get();
    return nullptr;
}

void putSize(std::string& out, std::size_t size)
{
    const auto value = static_cast<std::uint32_t>(size);
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void putText(std::string& out, const std::u16string& text)
{
    putSize(out, text.size());
    out.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

// Name, attributes, text and children; records are two levels deep.
void putNode(std::string& out, const XmlNode& node)
{
    putText(out, node.name);
    putSize(out, node.attributes.size());
    for (const auto& [name, value] : node.attributes) {
        putText(out, name);
        putText(out, value);
    }
    putText(out, node.text);
    putSize(out, node.children.size());
    for (const auto& child : node.children)
        putNode(out, *child);
}

std::size_t getSize(const Source& in)
{
    std::uint32_t value = 0;
    in(&value, sizeof value);
    return value;
}

// Reads a text into `text`, reusing its storage.
void getText(const Source& in, std::u16string& text)
{
    text.resize(getSize(in));
    if (!text.empty())
        in(text.data(), text.size() * sizeof(char16_t));
}

// Reads a node into `node`, reusing the strings, attributes and children it kept from the
// record read before: records of a group mostly have the same shape, so little is allocated.
void getNode(const Source& in, XmlNode& node, std::u16string& scratch)
{
    getText(in, node.name);
    auto kept = node.attributes.begin();  // attributes still matching the earlier record's
    for (std::size_t n = getSize(in); n > 0; --n) {
        getText(in, scratch);
        if (kept != node.attributes.end() && kept->first == scratch) {
            getText(in, (kept++)->second);
            continue;
        }
        // Names arrive in order: from here on the earlier ones are of no use.
        kept = node.attributes.erase(kept, node.attributes.end());
        getText(in, node.attributes[scratch]);
        kept = node.attributes.end();
    }
    node.attributes.erase(kept, node.attributes.end());
    getText(in, node.text);
    const std::size_t children = getSize(in);
    for (std::size_t n = 0; n < children; ++n) {
        if (n == node.children.size())
            node.appendChild(u"");
        getNode(in, *node.children[n], scratch);
    }
    node.children.resize(children);
}

// Swaps the contents of two record nodes (the children follow their new parent); the caller's
// record thus takes over the nodes of one held earlier, which it rebuilds anyway.
void swapRecords(XmlNode& one, XmlNode& other)
{
    one.name.swap(other.name);
    one.text.swap(other.text);
    one.attributes.swap(other.attributes);
    one.children.swap(other.children);
    for (XmlNode* node : {&one, &other})
        for (const auto& child : node->children)
            child->parent = node;
}

// An estimate of the memory a node takes without its children.
std::size_t ownSizeOf(const XmlNode& node)
{
    std::size_t units = node.name.size() + node.text.size();
    for (const auto& [name, value] : node.attributes)
        units += name.size() + value.size();
    return sizeof(XmlNode) + node.attributes.size() * (64 + 2 * sizeof(std::u16string)) + units * sizeof(char16_t);
}

// An estimate of the memory a node and its subtree take; a record's fields are sized in its
// own loop.
std::size_t sizeOf(const XmlNode& node)
{
    std::size_t size = ownSizeOf(node);
    for (const auto& child : node.children)
        size += sizeof(void*) + (child->children.empty() ? ownSizeOf(*child) : sizeOf(*child));
    return size;
}

}  // namespace

HeldRecords::HeldRecords(std::size_t memoryLimit) : m_memoryLimit(memoryLimit) {}

HeldRecords::~HeldRecords()
{
    if (m_file)
        std::fclose(m_file);
}

void HeldRecords::setRule(FillRule rule) { m_rule = std::move(rule); }

void HeldRecords::write(XmlNode& record, std::u16string_view recordName, XMLWriter& writer)
{
    if (!active()) {
        writer.WriteNode(record);
        return;
    }
    const XmlNode* keyField = fieldNamed(record, m_rule.key);
    if (m_count > 0 && (!keyField || keyField->text != m_key))
        release(nullptr, writer);  // the group ended without its closing record
    if (keyField && recordName == m_rule.recordName) {
        release(&record, writer);
        writer.WriteNode(record);
        return;
    }
    bool waits = m_count > 0;
    for (std::size_t i = 0; !waits && keyField && i < m_rule.fields.size(); ++i)
        if (const XmlNode* placeholder = fieldNamed(record, m_rule.fields[i].first))
            waits = placeholder->text.empty();
    if (!waits) {
        writer.WriteNode(record);
        return;
    }
    if (m_count == 0)
        m_key = keyField->text;
    hold(record);
}

void HeldRecords::hold(XmlNode& record)
{
    if (m_inMemory == m_nodes.size())
        m_nodes.push_back(std::make_unique<XmlNode>());
    XmlNode& held = *m_nodes[m_inMemory++];
    swapRecords(held, record);
    m_memoryUsed += sizeOf(held);
    ++m_count;
    if (m_memoryUsed >= m_memoryLimit)
        spill();
}

void HeldRecords::spill()
{
    if (!m_file) {
        m_file = std::tmpfile();
        if (!m_file)
            internal::raiseWriteFailed();
    }
    std::string bytes;
    for (std::size_t n = 0; n < m_inMemory; ++n)
        putNode(bytes, *m_nodes[n]);
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
        internal::raiseWriteFailed();
    m_inMemory = 0;
    m_memoryUsed = 0;
    m_spilled = m_count;
}

void HeldRecords::fillAndWrite(XmlNode& record, XMLWriter& writer)
{
    for (const auto& [placeholder, value] : m_values)
        if (XmlNode* field = fieldNamed(record, placeholder); field && field->text.empty())
            field->text = value;
    writer.WriteNode(record);
}

// Writes the held records (and fills the closing record's own placeholders), then forgets them.
void HeldRecords::release(XmlNode* closing, XMLWriter& writer)
{
    m_values.clear();
    if (closing) {
        for (const auto& [placeholder, source] : m_rule.fields)
            if (const XmlNode* field = fieldNamed(*closing, source))
                m_values.emplace_back(placeholder, field->text);
        for (const auto& [placeholder, value] : m_values)
            if (XmlNode* own = fieldNamed(*closing, placeholder); own && own->text.empty())
                own->text = value;
    }
    if (m_spilled > 0) {
        if (std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_SET) != 0)
            internal::raiseWriteFailed();
        const Source fromFile = [this](void* to, std::size_t size) {
            if (std::fread(to, 1, size, m_file) != size)
                internal::raiseWriteFailed();
        };
        XmlNode record;  // serves every spilled record in turn
        std::u16string scratch;
        for (long long n = 0; n < m_spilled; ++n) {
            getNode(fromFile, record, scratch);
            fillAndWrite(record, writer);
        }
        std::rewind(m_file);
    }
    for (std::size_t n = 0; n < m_inMemory; ++n)
        fillAndWrite(*m_nodes[n], writer);
    m_inMemory = 0;
    m_memoryUsed = 0;
    m_count = 0;
    m_spilled = 0;
}

}  // namespace kado
