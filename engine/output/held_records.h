// Records that wait for values which the bank file gives only after them: a BgMax deposit's
// date stands in its closing record, behind all of its payments.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rulebook/xml_node.h"

namespace kado {

class XMLWriter;

// One rule of a Save action: the record it saves closes a group of records that share the key
// field's value, and its source fields' values fill the group's empty placeholder fields.
struct FillRule {
    std::u16string recordName;  // the closing record
    std::u16string key;         // field whose value marks the group
    std::vector<std::pair<std::u16string, std::u16string>> fields;  // placeholder, source
};

// Holds a group's records from its first record with an empty placeholder until its closing
// record, then writes them filled, in their order. A group that ends without its closing
// record (another key, or the end of the file part) is written with its placeholders empty.
// Held records stay as nodes in memory (swapped with the caller's, so little is allocated);
// memory stays bounded: beyond a limit they are serialised to an unnamed temporary file.
class HeldRecords {
public:
    explicit HeldRecords(std::size_t memoryLimit = 1 << 20);
    ~HeldRecords();
    HeldRecords(const HeldRecords&) = delete;
    HeldRecords& operator=(const HeldRecords&) = delete;

    // The rule in force; an empty recordName means none (records are written at once).
    void setRule(FillRule rule);
    bool active() const { return !m_rule.recordName.empty(); }

    // Writes the record saved as `recordName`, or holds it; may write held records first.
    // A record held takes over the nodes of `record`, which is left with meaningless content.
    void write(XmlNode& record, std::u16string_view recordName, XMLWriter& writer);
    // Writes whatever is held, unfilled.
    void flush(XMLWriter& writer) { release(nullptr, writer); }
    // Number of records held now.
    long long held() const { return m_count; }

private:
    void hold(XmlNode& record);
    void release(XmlNode* closing, XMLWriter& writer);
    void spill();
    void fillAndWrite(XmlNode& record, XMLWriter& writer);

    FillRule m_rule;
    std::size_t m_memoryLimit;
    std::u16string m_key;         // key of the held group
    long long m_count = 0;        // records held
    long long m_spilled = 0;      // of which in the file
    std::vector<std::unique_ptr<XmlNode>> m_nodes;  // held records after the spilled ones
    std::size_t m_inMemory = 0;                     // of m_nodes, those in use
    std::size_t m_memoryUsed = 0;                   // their estimated size in bytes
    std::vector<std::pair<std::u16string_view, std::u16string>> m_values;  // filling now
    std::FILE* m_file = nullptr;  // spilled records, created when first needed
};

}  // namespace kado
