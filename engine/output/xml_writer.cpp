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

// Characters are gathered into one buffer and handed to the formatter in large pieces: the
// formatter's per-call cost is far above its per-character cost.
constexpr std::size_t kFlushThreshold = 32 * 1024;

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Characters XML 1.0 cannot carry at all, not even as references. Control bytes of a bank
// file would otherwise make the whole internal file unreadable.
bool isForbidden(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
}

// The references the formatter's escaping modes write: element text escapes &, <, > and
// carriage return; attribute values &, <, double quote, line feed, carriage return and tab.
const char16_t* escapeFor(char16_t c, bool attribute)
{
    switch (c) {
    case u'&': return u"&amp;";
    case u'<': return u"&lt;";
    case u'>': return attribute ? nullptr : u"&gt;";
    case u'"': return attribute ? u"&quot;" : nullptr;
    case u'\r': return u"&#xD;";
    case u'\n': return attribute ? u"&#xA;" : nullptr;
    case u'\t': return attribute ? u"&#x9;" : nullptr;
    default: return nullptr;
    }
}

enum class Escape { None, Text, Attribute };

// True for the characters that are copied as they are in every mode.
bool isPlain(char16_t c)
{
    if (c >= 0x40)
        return c < 0xD800 || (c >= 0xE000 && c < 0xFFFE);
    return c >= 0x20 && c != u'&' && c != u'<' && c != u'>' && c != u'"';
}

// Appends text to out, escaped as asked. Forbidden control characters become blanks (as zero
// bytes of the input do), unpaired surrogates the replacement character.
void appendText(std::u16string& out, std::u16string_view text, Escape escape)
{
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run = i;
        while (run < text.size() && isPlain(text[run]))
            ++run;
        out.append(text.substr(i, run - i));
        if (run == text.size())
            break;
        i = run;
        const char16_t c = text[i++];
        if (escape != Escape::None) {
            if (const char16_t* reference = escapeFor(c, escape == Escape::Attribute)) {
                out += reference;
                continue;
            }
        }
        if (isForbidden(c)) {
            out.push_back(u' ');
        } else if (isHighSurrogate(c) && i < text.size() && isLowSurrogate(text[i])) {
            out.push_back(c);
            out.push_back(text[i++]);
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            out.push_back(u'\uFFFD');
        } else {
            out.push_back(c);
        }
    }
}

}  // namespace

XMLWriter::XMLWriter() = default;

void XMLWriter::startPlatform()
{
    // Started on first use: identification runs make a writer but never write, and would
    // otherwise start and stop the library once for every rule book they try.
    if (m_platformStarted)
        return;
    std::lock_guard lock(platformMutex());
    try {
        XMLPlatformUtils::Initialize();
    } catch (const xercesc::XMLException&) {
        internal::raiseFormatterUnavailable();
    }
    m_platformStarted = true;
}

XMLWriter::~XMLWriter()
{
    try {
        flushPending();
    } catch (...) {
        // The file stays as far as it got.
    }
    m_formatter.reset();
    m_target.reset();
    if (m_platformStarted) {
        std::lock_guard lock(platformMutex());
        XMLPlatformUtils::Terminate();
    }
}

void XMLWriter::BeginFile(const std::string& path)
{
    startPlatform();
    m_pending.clear();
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
    flushPending();
    m_formatter.reset();
    auto target = std::move(m_target);
    target->close();
}

void XMLWriter::WriteNode(const XmlNode& node)
{
    // The node's attribute map is ordered by name already, as the file wants them.
    writeRaw(u"<");
    writeRaw(node.name);
    for (const auto& [attrName, value] : node.attributes)
        writeAttribute(attrName, value);
    writeRaw(u">");
    writeText(node.text);
    for (const auto& child : node.children)
        WriteNode(*child);
    endElement(node.name);
}

void XMLWriter::writeAttribute(std::u16string_view name, std::u16string_view value)
{
    writeRaw(u" ");
    writeRaw(name);
    writeRaw(u"=\"");
    // Rule-book values never need escaping and come out unchanged; a value a script made up
    // (a record or field name) must still not break the file.
    appendText(m_pending, value, Escape::Attribute);
    writeRaw(u"\"");
}

void XMLWriter::startElement(std::u16string_view name, std::vector<XmlAttribute> attributes)
{
    std::sort(attributes.begin(), attributes.end(),
              [](const XmlAttribute& a, const XmlAttribute& b) { return a.first < b.first; });
    writeRaw(u"<");
    writeRaw(name);
    for (const auto& [attrName, value] : attributes)
        writeAttribute(attrName, value);
    writeRaw(u">");
}

void XMLWriter::startElementSorted(
    std::u16string_view name,
    std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> attributes)
{
    writeRaw(u"<");
    writeRaw(name);
    for (const auto& [attrName, value] : attributes)
        writeAttribute(attrName, value);
    writeRaw(u">");
}

void XMLWriter::writeText(std::u16string_view text)
{
    if (!m_formatter)
        internal::raiseWriteFailed();
    appendText(m_pending, text, Escape::Text);
    if (m_pending.size() >= kFlushThreshold)
        flushPending();
}

void XMLWriter::endElement(std::u16string_view name)
{
    writeRaw(u"</");
    writeRaw(name);
    writeRaw(u">");
}

void XMLWriter::writeRaw(std::u16string_view text)
{
    if (!m_formatter)
        internal::raiseWriteFailed();
    appendText(m_pending, text, Escape::None);
    if (m_pending.size() >= kFlushThreshold)
        flushPending();
}

void XMLWriter::flushPending()
{
    if (m_pending.empty() || !m_formatter)
        return;
    try {
        m_formatter->formatBuf(reinterpret_cast<const XMLCh*>(m_pending.data()), m_pending.size(),
                               XMLFormatter::NoEscapes, XMLFormatter::UnRep_Fail);
    } catch (const xercesc::XMLException&) {
        m_pending.clear();
        internal::raiseWriteFailed();
    } catch (...) {
        m_pending.clear();
        throw;
    }
    m_pending.clear();
}

}  // namespace kado
