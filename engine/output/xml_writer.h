// Writes the internal file: UTF-8, no line breaks, attributes in name order, no empty-element tags.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class XMLFormatter;
XERCES_CPP_NAMESPACE_END

namespace kado {

struct XmlNode;
class XMLFileTarget;

// One attribute as written: name and value.
using XmlAttribute = std::pair<std::u16string, std::u16string>;

// The internal file's writer over the Xerces formatter (UTF-8, character escaping).
class XMLWriter {
public:
    // A writer without a file; the formatting library starts with the first file (537).
    XMLWriter();
    // Closes the file as it stands (no end tags are added here) and stops the library.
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
    void startPlatform();
    void writeRaw(std::u16string_view text);
    void writeAttribute(std::u16string_view name, std::u16string_view value);
    void flushPending();

    std::unique_ptr<XMLFileTarget> m_target;               // the open file, null when closed
    std::unique_ptr<XERCES_CPP_NAMESPACE::XMLFormatter> m_formatter;  // formats into m_target
    std::u16string m_pending;                              // escaped text not yet formatted
    bool m_platformStarted = false;                        // this writer holds a library start
};

}  // namespace kado
