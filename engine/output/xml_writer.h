// Writes the internal file: UTF-8, no line breaks, attributes in name order, no empty-element tags.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/output/internal/leaf_tag_cache.h"

namespace kado {

struct XmlNode;
class XMLFileTarget;

// One attribute as written: name and value.
using XmlAttribute = std::pair<std::u16string, std::u16string>;

// The internal file's writer: escapes and encodes UTF-8 straight into one byte buffer, which
// goes to the file in large blocks; nothing is allocated per element or per field.
class XMLWriter {
public:
    // A writer without a file.
    XMLWriter();
    // Drops a file that EndFile did not complete (the path keeps what it held).
    ~XMLWriter();

    XMLWriter(const XMLWriter&) = delete;
    XMLWriter& operator=(const XMLWriter&) = delete;

    // Creates the file and writes the declaration and the KadoInternalFile start tag (537, 534).
    void BeginFile(const std::string& path);
    // Writes the start tag of a file part with its FileType.
    void BeginFilePart(std::u16string_view fileType);
    // Writes the end tag of a file part.
    void EndFilePart();
    // Writes the KadoInternalFile end tag and closes the file (538 when bytes were lost).
    void EndFile();
    // Writes an element and its subtree: attributes in name order, text escaped.
    void WriteNode(const XmlNode& node);

    // Writes a start tag; the attributes are sorted by name first.
    void startElement(std::u16string_view name, std::vector<XmlAttribute> attributes);
    // Writes a start tag whose attributes the caller gives in name order.
    void startElementSorted(std::u16string_view name,
                            std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> attributes);
    // Writes element text with &, <, > and carriage return as references.
    void writeText(std::u16string_view text);
    // Writes an end tag.
    void endElement(std::u16string_view name);

    // True between BeginFile and EndFile.
    bool isOpen() const { return m_target != nullptr; }

private:
    enum class Escape { None, Text, Attribute };

    // The buffer's free space when it has `bytes` (after handing what it holds to the file);
    // null when a piece that large must go in parts.
    char* room(std::size_t bytes);
    // Encodes `text` at `out` (the buffer's end) and leaves room for `after` markup bytes
    // behind it, handing what the buffer holds to the file first when needed; returns the end.
    char* put(char* out, std::u16string_view text, Escape escape, std::size_t after);
    // put() when the buffer lacks the room.
    char* putSlow(char* out, std::u16string_view text, Escape escape, std::size_t after);
    // Writes an element without children; `place` is its position in its record (npos: none),
    // where the tags of the leaves before it were kept.
    void writeLeaf(const XmlNode& node, std::size_t place);
    // Writes a leaf from the tags kept for it; false (nothing written) when none are kept.
    bool writeKeptLeaf(const XmlNode& node, std::size_t place);
    // Writes the start tag of an element with children.
    void writeStartTag(const XmlNode& node);
    void writeRaw(std::u16string_view text);
    // Markup of a few ASCII characters that need neither escaping nor encoding.
    void writeAscii(std::string_view markup);
    void writeAttribute(std::u16string_view name, std::u16string_view value);
    // Escapes and encodes `text` into the buffer, handing full buffers to the file.
    void append(std::u16string_view text, Escape escape);
    void flushPending();

    std::unique_ptr<XMLFileTarget> m_target;  // the open file, null when closed
    std::unique_ptr<char[]> m_buffer;         // UTF-8 bytes not yet handed to the file
    std::size_t m_used = 0;                   // bytes of m_buffer in use
    std::size_t m_flushes = 0;                // times bytes went to the file
    internal::LeafTagCache m_leafTags;        // tags of the leaves written lately
};

}  // namespace kado
