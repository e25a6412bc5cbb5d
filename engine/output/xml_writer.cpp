#include "engine/output/xml_writer.h"

#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

#include <algorithm>
#include <mutex>

#include "engine/output/internal/output_errors.h"
#include "engine/output/xml_file_target.h"
#include "engine/rulebook/xml_node.h"

namespace kado {

using xercesc::XMLFormatter;
using xercesc::XMLPlatformUtils;

namespace {

// The library's own start/stop counting is not safe across threads, and separate conversions
// may run on separate threads; one lock around both calls makes them so.
std::mutex& platformMutex()
{
    static std::mutex mutex;
    return mutex;
}

constexpr std::u16string_view kDeclaration = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr std::u16string_view kDocumentElement = u"KadoInternalFile";
constexpr std::u16string_view kFilePart = u"file";
constexpr std::u16string_view kFileType = u"FileType";

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Characters XML 1.0 cannot carry at all, not even as references. Control bytes of a bank
// file would otherwise make the whole internal file unreadable.
bool isForbidden(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
}

// True when the text holds a forbidden character or an unpaired surrogate.
bool needsCleanup(std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (isForbidden(c) || isLowSurrogate(c))
            return true;
        if (isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !isLowSurrogate(text[i + 1]))
                return true;
            ++i;
        }
    }
    return false;
}

// Forbidden control characters become blanks (as zero bytes of the input do), unpaired
// surrogates the replacement character.
void cleanup(std::u16string_view text, std::u16string& out)
{
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (isForbidden(c)) {
            out.push_back(u' ');
        } else if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            out.push_back(c);
            out.push_back(text[++i]);
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            out.push_back(u'\uFFFD');
        } else {
            out.push_back(c);
        }
    }
}

}  // namespace

XMLWriter::XMLWriter()
{
    std::lock_guard lock(platformMutex());
    try {
        XMLPlatformUtils::Initialize();
    } catch (const xercesc::XMLException&) {
        internal::raiseFormatterUnavailable();
    }
}

XMLWriter::~XMLWriter()
{
    m_formatter.reset();
    m_target.reset();
    std::lock_guard lock(platformMutex());
    XMLPlatformUtils::Terminate();
}

void XMLWriter::BeginFile(const std::string& path)
{
    m_formatter.reset();
    m_target.reset();
    auto target = std::make_unique<XMLFileTarget>(path);
    m_formatter = std::make_unique<XMLFormatter>("UTF-8", target.get(), XMLFormatter::NoEscapes,
                                                 XMLFormatter::UnRep_Fail);
    m_target = std::move(target);
    writeRaw(kDeclaration);
    startElement(kDocumentElement, {});
}

void XMLWriter::BeginFilePart(std::u16string_view fileType)
{
    startElement(kFilePart, {{std::u16string(kFileType), std::u16string(fileType)}});
}

void XMLWriter::EndFilePart() { endElement(kFilePart); }

void XMLWriter::EndFile()
{
    if (!isOpen())
        return;
    endElement(kDocumentElement);
    m_formatter.reset();
    auto target = std::move(m_target);
    target->close();
}

void XMLWriter::WriteNode(const XmlNode& node)
{
    std::vector<XmlAttribute> attributes(node.attributes.begin(), node.attributes.end());
    startElement(node.name, std::move(attributes));
    writeText(node.text);
    for (const auto& child : node.children)
        WriteNode(*child);
    endElement(node.name);
}

void XMLWriter::startElement(std::u16string_view name, std::vector<XmlAttribute> attributes)
{
    std::sort(attributes.begin(), attributes.end(),
              [](const XmlAttribute& a, const XmlAttribute& b) { return a.first < b.first; });
    writeRaw(u"<");
    writeRaw(name);
    for (const auto& [attrName, value] : attributes) {
        writeRaw(u" ");
        writeRaw(attrName);
        writeRaw(u"=\"");
        // Rule-book values never need escaping and come out unchanged; a value a script made
        // up (a record or field name) must still not break the file.
        writeEscaped(value, XMLFormatter::AttrEscapes);
        writeRaw(u"\"");
    }
    writeRaw(u">");
}

void XMLWriter::writeText(std::u16string_view text)
{
    writeEscaped(text, XMLFormatter::CharEscapes);
}

void XMLWriter::endElement(std::u16string_view name)
{
    writeRaw(u"</");
    writeRaw(name);
    writeRaw(u">");
}

void XMLWriter::writeRaw(std::u16string_view text) { writeEscaped(text, XMLFormatter::NoEscapes); }

void XMLWriter::writeEscaped(std::u16string_view text, int escapeFlags)
{
    if (!m_formatter)
        internal::raiseWriteFailed();
    if (text.empty())
        return;
    if (needsCleanup(text)) {
        cleanup(text, m_scratch);
        text = m_scratch;
    }
    try {
        m_formatter->formatBuf(reinterpret_cast<const XMLCh*>(text.data()), text.size(),
                               static_cast<XMLFormatter::EscapeFlags>(escapeFlags),
                               XMLFormatter::UnRep_Fail);
    } catch (const xercesc::XMLException&) {
        internal::raiseWriteFailed();
    }
}

}  // namespace kado
