#include "engine/output/xml_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/output/internal/output_errors.h"
#include "engine/output/xml_file_target.h"
#include "engine/rulebook/xml_node.h"

namespace kado {

namespace {

constexpr std::u16string_view kDeclaration = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr std::u16string_view kDocumentElement = u"KadoInternalFile";
constexpr std::u16string_view kFilePart = u"file";
constexpr std::u16string_view kFileType = u"FileType";

// Bytes gathered before they go to the file: large blocks keep the system calls few.
constexpr std::size_t kBufferBytes = 64 * 1024;
// The most bytes one UTF-16 unit can become: a reference such as "&quot;".
constexpr std::size_t kWidestUnit = 6;

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Characters XML 1.0 cannot carry at all, not even as references. Control bytes of a bank
// file would otherwise make the whole internal file unreadable.
bool isForbidden(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
}

// The references of the escaping modes: element text escapes &, <, > and carriage return;
// attribute values &, <, double quote, line feed, carriage return and tab.
std::string_view escapeFor(char16_t c, bool attribute)
{
    switch (c) {
    case u'&': return "&amp;";
    case u'<': return "&lt;";
    case u'>': return attribute ? std::string_view() : "&gt;";
    case u'"': return attribute ? "&quot;" : std::string_view();
    case u'\r': return "&#xD;";
    case u'\n': return attribute ? "&#xA;" : std::string_view();
    case u'\t': return attribute ? "&#x9;" : std::string_view();
    default: return {};
    }
}

// ASCII characters copied as they are in every mode.
constexpr std::array<bool, 128> kPlainAscii = [] {
    std::array<bool, 128> plain{};
    for (char c = 0x20; c < 0x7F; ++c)
        plain[static_cast<unsigned char>(c)] = c != '&' && c != '<' && c != '>' && c != '"';
    plain[0x7F] = true;
    return plain;
}();

char* putUtf8(char* out, char32_t c)
{
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

#if defined(__SSE2__)
// Bit mask (two bits per unit) of the units of `units` that are plain ASCII in every mode.
inline unsigned plainMask(__m128i units)
{
    // Shifted so that exactly 0x20..0x7F fall below 0x8060 when compared as signed.
    const __m128i shifted = _mm_add_epi16(units, _mm_set1_epi16(0x7FE0));
    const __m128i inRange = _mm_cmplt_epi16(shifted, _mm_set1_epi16(static_cast<short>(0x8060)));
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('&')), _mm_cmpeq_epi16(units, _mm_set1_epi16('<'))),
        _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('>')), _mm_cmpeq_epi16(units, _mm_set1_epi16('"'))));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(special, inRange)));
}
#endif

// Copies the plain ASCII units at the front of [it, end) to `out`, several at a time; returns
// the first unit not copied. Names and most field texts are plain throughout, so the
// per-character checks of the caller run only for the few units that need them. `out` has
// room for every unit at its widest, so a whole block may be stored before the run is known
// to cover it.
inline const char16_t* copyPlainRun(const char16_t* it, const char16_t* end, char*& out)
{
#if defined(__SSE2__)
    while (end - it >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(it));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
        const unsigned mask = plainMask(units);
        if (mask != 0xFFFF) {
            const unsigned plain = static_cast<unsigned>(__builtin_ctz(~mask)) / 2;
            out += plain;
            return it + plain;
        }
        out += 8;
        it += 8;
    }
    if (end - it >= 4) {
        const __m128i units = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(it));
        const __m128i packed = _mm_packus_epi16(units, units);
        const auto bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(packed));
        std::copy_n(reinterpret_cast<const char*>(&bytes), 4, out);
        const unsigned mask = plainMask(units) | 0xFF00;
        if (mask != 0xFFFF) {
            const unsigned plain = static_cast<unsigned>(__builtin_ctz(~mask)) / 2;
            out += plain;
            return it + plain;
        }
        out += 4;
        it += 4;
    }
#else
    (void)end;
    (void)out;
#endif
    return it;
}

// Escapes and encodes `text` at `out`, which has room for every unit at its widest; returns
// the end of what was written.
[[gnu::always_inline]] inline char* encode(char* out, std::u16string_view text, bool escape, bool attribute)
{
    const char16_t* it = text.data();
    const char16_t* const end = it + text.size();
    while (it != end) {
        it = copyPlainRun(it, end, out);
        if (it == end)
            break;
        const char16_t c = *it++;
        if (c < 0x80 && kPlainAscii[c]) {
            *out++ = static_cast<char>(c);
            continue;
        }
        if (escape) {
            if (const std::string_view reference = escapeFor(c, attribute); !reference.empty()) {
                out = std::copy(reference.begin(), reference.end(), out);
                continue;
            }
        }
        // Forbidden control characters become blanks (as zero bytes of the input do),
        // unpaired surrogates the replacement character.
        if (isForbidden(c)) {
            *out++ = ' ';
        } else if (isHighSurrogate(c) && it != end && isLowSurrogate(*it)) {
            const char32_t low = *it++;
            out = putUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (low - 0xDC00));
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            out = putUtf8(out, 0xFFFD);
        } else {
            out = putUtf8(out, c);
        }
    }
    return out;
}

// Moves W bytes; a fixed width compiles to plain loads and stores.
template <std::size_t W>
void moveBytes(char* to, const char* from)
{
    std::memcpy(to, from, W);
}

// Copies `n` bytes of kept markup to `out` in a few fixed-size moves, overlapping at the end:
// tags are a few dozen bytes, for which a library call costs more than the copy.
inline char* copyMarkup(char* out, const char* from, std::size_t n)
{
    if (n >= 16) {
        for (std::size_t i = 0; i + 16 < n; i += 16)
            moveBytes<16>(out + i, from + i);
        moveBytes<16>(out + n - 16, from + n - 16);
    } else if (n >= 8) {
        moveBytes<8>(out, from);
        moveBytes<8>(out + n - 8, from + n - 8);
    } else if (n >= 4) {
        moveBytes<4>(out, from);
        moveBytes<4>(out + n - 4, from + n - 4);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = from[i];
    }
    return out + n;
}

// Copies markup of N - 1 ASCII characters (a literal) at `out`.
template <std::size_t N>
char* markup(char* out, const char (&text)[N])
{
    for (std::size_t i = 0; i + 1 < N; ++i)
        *out++ = text[i];
    return out;
}

// Writes ` name="value"` at `out`, the value escaped for an attribute.
[[gnu::always_inline]] inline char* attribute(char* out, std::u16string_view name, std::u16string_view value)
{
    *out++ = ' ';
    out = encode(out, name, false, false);
    out = markup(out, "=\"");
    out = encode(out, value, true, true);
    *out++ = '"';
    return out;
}

}  // namespace

XMLWriter::XMLWriter() = default;

XMLWriter::~XMLWriter() = default;

void XMLWriter::BeginFile(const std::string& path)
{
    m_used = 0;
    m_target.reset();
    m_target = std::make_unique<XMLFileTarget>(path);
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(kBufferBytes);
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
    auto target = std::move(m_target);
    target->close();
}

void XMLWriter::writeStartTag(const XmlNode& node)
{
    // One room for the whole tag (at its widest) in the common case, instead of one per piece.
    std::size_t units = node.name.size();
    for (const auto& [attrName, value] : node.attributes)
        units += attrName.size() + value.size() + 4;
    if (char* out = room(units * kWidestUnit + 2)) {
        *out++ = '<';
        out = encode(out, node.name, false, false);
        for (const auto& [attrName, value] : node.attributes) {
            out = attribute(out, attrName, value);
        }
        *out++ = '>';
        m_used = static_cast<std::size_t>(out - m_buffer.get());
        return;
    }
    writeAscii("<");
    writeRaw(node.name);
    for (const auto& [attrName, value] : node.attributes)
        writeAttribute(attrName, value);
    writeAscii(">");
}

char* XMLWriter::room(std::size_t bytes)
{
    if (!m_target)
        internal::raiseWriteFailed();
    if (kBufferBytes - m_used < bytes)
        flushPending();
    return kBufferBytes - m_used < bytes ? nullptr : m_buffer.get() + m_used;
}

char* XMLWriter::putSlow(char* out, std::u16string_view text, Escape escape, std::size_t after)
{
    m_used = static_cast<std::size_t>(out - m_buffer.get());
    flushPending();
    if (text.size() * kWidestUnit + after <= kBufferBytes)
        return encode(m_buffer.get(), text, escape != Escape::None, escape == Escape::Attribute);
    append(text, escape);
    if (kBufferBytes - m_used < after)
        flushPending();
    return m_buffer.get() + m_used;
}

[[gnu::always_inline]] inline char* XMLWriter::put(char* out, std::u16string_view text, Escape escape,
                                                   std::size_t after)
{
    if (static_cast<std::size_t>(m_buffer.get() + kBufferBytes - out) < text.size() * kWidestUnit + after)
        return putSlow(out, text, escape, after);
    return encode(out, text, escape != Escape::None, escape == Escape::Attribute);
}

[[gnu::always_inline]] inline bool XMLWriter::writeKeptLeaf(const XmlNode& node, std::size_t place)
{
    if (!m_target)
        internal::raiseWriteFailed();
    const internal::LeafTagCache::Tags* tags = m_leafTags.find(place, node);
    if (!tags)
        return false;
    char* out = put(m_buffer.get() + m_used, {}, Escape::None, tags->start.size());
    out = copyMarkup(out, tags->start.data(), tags->start.size());
    out = put(out, node.text, Escape::Text, tags->end.size());
    out = copyMarkup(out, tags->end.data(), tags->end.size());
    m_used = static_cast<std::size_t>(out - m_buffer.get());
    return true;
}

void XMLWriter::WriteNode(const XmlNode& node)
{
    // The node's attribute map is ordered by name already, as the file wants them.
    if (node.children.empty()) {
        writeLeaf(node, std::string_view::npos);
    } else {
        writeStartTag(node);
        writeText(node.text);
        // The leaves with kept tags are written in this loop, without a call for each.
        std::size_t place = 0;
        for (const auto& child : node.children) {
            if (!child->children.empty())
                WriteNode(*child);
            else if (!writeKeptLeaf(*child, place))
                writeLeaf(*child, place);
            ++place;
        }
        endElement(node.name);
    }
}

void XMLWriter::writeLeaf(const XmlNode& node, std::size_t place)
{
    if (writeKeptLeaf(node, place))
        return;
    // Room is made piece by piece, each piece leaving room for the markup after it: no pass
    // over the attributes to measure the element first.
    char* out = put(m_buffer.get() + m_used, {}, Escape::None, 1);
    const std::size_t flushes = m_flushes;
    char* const start = out;
    *out++ = '<';
    out = put(out, node.name, Escape::None, 1);
    for (const auto& [attrName, value] : node.attributes) {
        *out++ = ' ';
        out = put(out, attrName, Escape::None, 2);
        out = markup(out, "=\"");
        out = put(out, value, Escape::Attribute, 2);
        *out++ = '"';
    }
    *out++ = '>';
    const std::string_view startTag(start, static_cast<std::size_t>(out - start));
    const bool startWhole = m_flushes == flushes;
    out = put(out, node.text, Escape::Text, 2);
    const std::size_t flushesAfterText = m_flushes;
    char* const end = out;
    out = markup(out, "</");
    out = put(out, node.name, Escape::None, 1);
    *out++ = '>';
    m_used = static_cast<std::size_t>(out - m_buffer.get());
    // Kept only when both tags still stand whole in the buffer.
    if (place < internal::LeafTagCache::kPlaces && startWhole && m_flushes == flushesAfterText)
        m_leafTags.keep(place, node, startTag, std::string_view(end, static_cast<std::size_t>(out - end)));
}

void XMLWriter::writeAttribute(std::u16string_view name, std::u16string_view value)
{
    if (char* out = room((name.size() + value.size()) * kWidestUnit + 4)) {
        out = attribute(out, name, value);
        m_used = static_cast<std::size_t>(out - m_buffer.get());
        return;
    }
    writeAscii(" ");
    writeRaw(name);
    writeAscii("=\"");
    // Rule-book values never need escaping and come out unchanged; a value a script made up
    // (a record or field name) must still not break the file.
    append(value, Escape::Attribute);
    writeAscii("\"");
}

void XMLWriter::startElement(std::u16string_view name, std::vector<XmlAttribute> attributes)
{
    std::sort(attributes.begin(), attributes.end(),
              [](const XmlAttribute& a, const XmlAttribute& b) { return a.first < b.first; });
    writeAscii("<");
    writeRaw(name);
    for (const auto& [attrName, value] : attributes)
        writeAttribute(attrName, value);
    writeAscii(">");
}

void XMLWriter::startElementSorted(
    std::u16string_view name,
    std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> attributes)
{
    std::size_t units = name.size();
    for (const auto& [attrName, value] : attributes)
        units += attrName.size() + value.size() + 4;
    if (char* out = room(units * kWidestUnit + 2)) {
        *out++ = '<';
        out = encode(out, name, false, false);
        for (const auto& [attrName, value] : attributes) {
            out = attribute(out, attrName, value);
        }
        *out++ = '>';
        m_used = static_cast<std::size_t>(out - m_buffer.get());
        return;
    }
    writeAscii("<");
    writeRaw(name);
    for (const auto& [attrName, value] : attributes)
        writeAttribute(attrName, value);
    writeAscii(">");
}

void XMLWriter::writeText(std::u16string_view text) { append(text, Escape::Text); }

void XMLWriter::endElement(std::u16string_view name)
{
    if (char* out = room(name.size() * kWidestUnit + 3)) {
        out = markup(out, "</");
        out = encode(out, name, false, false);
        *out++ = '>';
        m_used = static_cast<std::size_t>(out - m_buffer.get());
        return;
    }
    writeAscii("</");
    writeRaw(name);
    writeAscii(">");
}

void XMLWriter::writeRaw(std::u16string_view text) { append(text, Escape::None); }

void XMLWriter::writeAscii(std::string_view markup)
{
    if (!m_target)
        internal::raiseWriteFailed();
    if (kBufferBytes - m_used < markup.size())
        flushPending();
    std::copy(markup.begin(), markup.end(), m_buffer.get() + m_used);
    m_used += markup.size();
}

void XMLWriter::append(std::u16string_view text, Escape escape)
{
    if (!m_target)
        internal::raiseWriteFailed();
    const bool attribute = escape == Escape::Attribute;
    if (text.size() <= (kBufferBytes - m_used) / kWidestUnit) {
        char* out = encode(m_buffer.get() + m_used, text, escape != Escape::None, attribute);
        m_used = static_cast<std::size_t>(out - m_buffer.get());
        return;
    }
    std::size_t i = 0;
    while (i < text.size()) {
        if (kBufferBytes - m_used < kWidestUnit)
            flushPending();
        char* out = m_buffer.get() + m_used;
        // As many units as the buffer has room for at their widest: no check per byte.
        const std::size_t end = i + std::min(text.size() - i, (kBufferBytes - m_used) / kWidestUnit);
        while (i < end) {
            const char16_t c = text[i++];
            if (c < 0x80 && kPlainAscii[c]) {
                *out++ = static_cast<char>(c);
                continue;
            }
            if (escape != Escape::None) {
                if (const std::string_view reference = escapeFor(c, attribute); !reference.empty()) {
                    out = std::copy(reference.begin(), reference.end(), out);
                    continue;
                }
            }
            // Forbidden control characters become blanks (as zero bytes of the input do),
            // unpaired surrogates the replacement character.
            if (isForbidden(c)) {
                *out++ = ' ';
            } else if (isHighSurrogate(c) && i < text.size() && isLowSurrogate(text[i])) {
                const char32_t low = text[i++];
                out = putUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (low - 0xDC00));
            } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
                out = putUtf8(out, 0xFFFD);
            } else {
                out = putUtf8(out, c);
            }
        }
        m_used = static_cast<std::size_t>(out - m_buffer.get());
    }
}

void XMLWriter::flushPending()
{
    if (m_used == 0 || !m_target)
        return;
    // Emptied first: a failed write is reported once, not again for the same bytes.
    const std::size_t used = m_used;
    m_used = 0;
    ++m_flushes;
    m_target->write(m_buffer.get(), used);
}

}  // namespace kado
