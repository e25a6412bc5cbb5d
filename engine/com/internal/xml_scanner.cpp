/*
 * Turns blocks of a file into start tags, text and end tags, one for each call of next(). next()
 * picks a token scanner by the state and the bytes at m_begin, and the scanner answers Ok, Fault
 * or More. On More, refill() reads on and the token is scanned again from its first byte, so the
 * scanners set m_consumed and m_lines only on success. The following call of next() moves past the
 * token, which lets names and text stay views into the buffer until then. reset() has to come
 * first, since it supplies the file.
 */
#include "engine/com/internal/xml_scanner.h"

#include <array>
#include <cstring>

namespace kado::internal {

namespace {

// Blocks read at a time; a token longer than half the buffer doubles it.
constexpr std::size_t kBlockSize = std::size_t{64} << 10;
// Compared byte for byte by scanDeclaration(), so a declaration with other quotes or spacing gives
// a Fault. It holds no line end, which is why next() leaves m_line alone after passing it.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Byte classes. Controls, a raw carriage return (expat would turn it into a line feed) and DEL
// are left to expat.
enum : unsigned char { kPlain, kNewline, kTab, kLess, kAmp, kBracket, kQuote, kApos, kHigh, kOther };

// The order of the classes matters: scanText() runs over everything up to kTab in one comparison,
// so a class that needs handling in text must come after kTab.
constexpr std::array<unsigned char, 256> kClass = [] {
    std::array<unsigned char, 256> c{};
    for (int i = 0; i < 256; ++i) c[i] = i >= 0x80 ? kHigh : (i >= 0x20 && i < 0x7F) ? kPlain : kOther;
    c['\n'] = kNewline;
    c['\t'] = kTab;
    c['<'] = kLess;
    c['&'] = kAmp;
    c[']'] = kBracket;
    c['"'] = kQuote;
    c['\''] = kApos;
    return c;
}();

// ASCII names only: a name with other letters goes to expat, which knows the tables.
constexpr std::array<bool, 256> kNameStart = [] {
    std::array<bool, 256> n{};
    for (int i = 'A'; i <= 'Z'; ++i) n[i] = n[i + 'a' - 'A'] = true;
    n['_'] = n[':'] = true;
    return n;
}();
constexpr std::array<bool, 256> kNameChar = [] {
    std::array<bool, 256> n = kNameStart;
    for (int i = '0'; i <= '9'; ++i) n[i] = true;
    n['.'] = n['-'] = true;
    return n;
}();

// Where plain char is signed, a byte from 0x80 up would be a negative table index without this
// cast.
unsigned char u(char c) { return static_cast<unsigned char>(c); }

// Length of the UTF-8 sequence at p when it encodes a character XML allows; 0 when not (or when
// in doubt), -1 when the buffer ends inside it.
int utf8Length(const char* p, const char* end)
{
    // The lead byte fixes the length and narrows the second byte, which rules out overlong forms,
    // surrogates and values above U+10FFFF. For example, E0 80 80 fails because 0x80 is below
    // 0xA0, and ED A0 80, which would be U+D800, fails because 0xA0 is above 0x9F.
    const unsigned char b = u(p[0]);
    int length;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (end - p < length) return -1;
    if (u(p[1]) < low || u(p[1]) > high) return 0;
    for (int i = 2; i < length; ++i)
        if (u(p[i]) < 0x80 || u(p[i]) > 0xBF) return 0;
    // U+FFFE and U+FFFF are no characters.
    if (b == 0xEF && u(p[1]) == 0xBF && u(p[2]) >= 0xBE) return 0;
    return length;
}

// Expects a value that isXmlChar() has accepted and does no check of its own. U+20AC, for example,
// takes the three-byte branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give E2 82 AC.
void putUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Needed for character references, whose value never passes through kClass or utf8Length(). It
// refuses &#0; and &#xD800; but lets &#13; through, although a raw carriage return is a Fault.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

enum class Ref { Ok, Fault, More };

// Decodes the reference after '&' at p into `out` and moves p past its ';'.
Ref decodeReference(const char*& p, const char* end, std::string& out)
{
    // Works on a copy, so p stays where it was unless the result is Ok.
    const char* q = p;
    if (q == end) return Ref::More;
    if (*q == '#') {
        ++q;
        if (q == end) return Ref::More;
        const bool hex = *q == 'x';
        if (hex) ++q;
        char32_t value = 0;
        const char* digits = q;
        for (;; ++q) {
            if (q == end) return Ref::More;
            const char c = *q;
            int digit;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            else break;
            value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
            // Testing after each digit keeps the value from wrapping: at most 0x10FFFF goes into
            // the next round, and 0x10FFFF * 16 + 15 still fits in 32 bits. For &#x41; the value
            // goes 4, then 4 * 16 + 1 = 65, which is 'A'.
            if (value > 0x10FFFF) return Ref::Fault;
        }
        // The first test catches a reference without digits, such as "&#;" or "&#x;".
        if (q == digits || *q != ';' || !isXmlChar(value)) return Ref::Fault;
        putUtf8(out, value);
        p = q + 1;
        return Ref::Ok;
    }
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    const std::string_view rest(q, static_cast<std::size_t>(end - q));
    for (const auto& [entity, c] : kEntities) {
        if (rest.substr(0, entity.size()) == entity) {
            out += c;
            p = q + entity.size();
            return Ref::Ok;
        }
        // The buffer ends inside what may still become this entity, such as "am" of "amp;".
        // Without this test a reference cut by a block border would be taken for an unknown
        // entity.
        if (rest.size() < entity.size() && entity.substr(0, rest.size()) == rest) return Ref::More;
    }
    return Ref::Fault;
}

}  // namespace

// One byte more than is read: a '<' after the last byte read stops the inner loops, which then
// need no bound check per byte.
XmlScanner::XmlScanner() : m_buffer(kBlockSize + 1, '<') {}

// Does not seek: `offset` only feeds the reported positions, so the caller must have placed `file`
// there already. The buffer and the strings in m_open keep their memory from an earlier scan.
void XmlScanner::reset(std::FILE* file, std::uint64_t offset, std::uint64_t line, std::string_view openElement)
{
    m_file = file;
    m_begin = m_end = 0;
    // The empty buffer needs its closing '<' too, as m_end is now 0.
    m_buffer[0] = '<';
    m_bufferOffset = offset;
    m_line = line;
    m_eof = false;
    m_readError = false;
    m_pendingEnd = false;
    m_consumed = m_lines = 0;
    m_depth = 0;
    m_atStart = offset == 0 && openElement.empty();
    if (openElement.empty()) {
        m_state = State::Prolog;
    } else {
        m_state = State::Content;
        if (m_open.empty()) m_open.emplace_back();
        m_open[0].assign(openElement);
        // The given element counts as open, so its end tag is matched against m_open[0] and brings
        // the depth to 0, which starts the epilog.
        m_depth = 1;
    }
}

// Moves the unconsumed bytes to the front and reads behind them. Pointers and views into the
// buffer are invalid afterwards. It returns true even when the read brought nothing; m_eof then
// makes the next call return false.
bool XmlScanner::refill()
{
    if (m_eof) return false;
    char* data = m_buffer.data();
    const std::size_t keep = m_end - m_begin;
    if (m_begin > 0) {
        std::memmove(data, data + m_begin, keep);
        m_bufferOffset += m_begin;
        m_begin = 0;
        m_end = keep;
    }
    // The last byte is reserved for the closing '<'. With a capacity of 65536 and 40000 bytes
    // kept, 25536 are free, less than half, so the capacity becomes 131072.
    const std::size_t capacity = m_buffer.size() - 1;
    if (capacity - m_end < capacity / 2) {
        m_buffer.resize(capacity * 2 + 1);
        data = m_buffer.data();
    }
    const std::size_t want = m_buffer.size() - 1 - m_end;
    std::size_t got = std::fread(data + m_end, 1, want, m_file);
    if (got < want) {
        m_eof = true;
        if (std::ferror(m_file)) m_readError = true;
    }
    // A byte 0x1A ends the input, as reading in text mode has it.
    if (const void* stop = std::memchr(data + m_end, 0x1A, got)) {
        // Cuts off the 0x1A and what follows it. Only the new bytes are searched, as the kept ones
        // went through this in an earlier call.
        got = static_cast<std::size_t>(static_cast<const char*>(stop) - (data + m_end));
        m_eof = true;
    }
    m_end += got;
    // Must follow every change of m_end, or the loops without a bound check would run past the
    // data.
    data[m_end] = '<';
    return true;
}

XmlScanner::Token XmlScanner::finish(Token token)
{
    m_state = State::Done;
    m_pendingEnd = false;
    m_consumed = m_lines = 0;
    m_final = token;
    return token;
}

XmlScanner::Token XmlScanner::fail()
{
    // A read error takes precedence, because input cut short by it can look like a fault in the
    // XML.
    return finish(m_readError ? Token::ReadError : Token::GiveUp);
}

XmlScanner::Token XmlScanner::next()
{
    // The previous token is passed only now, so that its views held until this call.
    m_begin += m_consumed;
    m_line += m_lines;
    m_consumed = m_lines = 0;
    if (m_state == State::Done) return m_final;
    if (m_pendingEnd) {
        // For "<a/>" the start tag went out in the previous call and raised the depth; this call
        // lowers it again. m_name still holds the element's name.
        m_pendingEnd = false;
        if (--m_depth == 0) m_state = State::Epilog;
        return Token::EndTag;
    }
    if (m_readError) return finish(Token::ReadError);
    for (;;) {
        // Taken anew in each round, because refill() may have moved the bytes or reallocated the
        // buffer.
        const char* data = m_buffer.data();
        const char* p = data + m_begin;
        const char* end = data + m_end;
        if (m_state != State::Content) {
            // Outside the document element only blanks may stand between the constructs.
            while (p < end && (*p == ' ' || *p == '\t' || *p == '\n')) {
                if (*p == '\n') ++m_line;
                ++p;
                m_atStart = false;
            }
            // Blanks are consumed at once, unlike tokens, so a later refill() does not count their
            // line ends twice.
            m_begin = static_cast<std::size_t>(p - data);
        }
        Step step = Step::More;
        if (p < end) {
            m_tokenOffset = m_bufferOffset + m_begin;
            m_tokenLine = m_line;
            if (m_state == State::Epilog) return fail();
            if (*p != '<') {
                step = m_state == State::Content ? scanText(p, end) : Step::Fault;
                if (step == Step::Ok) return Token::Text;
            } else if (end - p < 2) {
                step = Step::More;
            } else if (p[1] == '/') {
                step = m_state == State::Content ? scanEndTag(p, end) : Step::Fault;
                if (step == Step::Ok) {
                    if (--m_depth == 0) m_state = State::Epilog;
                    return Token::EndTag;
                }
            } else if (p[1] == '?' && m_atStart) {
                step = scanDeclaration(p, end);
                if (step == Step::Ok) {
                    // The declaration is no token for the caller, so it is passed here and the
                    // loop goes on to the next construct.
                    m_begin += m_consumed;
                    m_consumed = 0;
                    m_atStart = false;
                    continue;
                }
            } else {
                // Comments, CDATA, a document type and processing instructions fall to expat
                // here, as a name that does not start right.
                step = scanStartTag(p, end);
                if (step == Step::Ok) {
                    m_atStart = false;
                    m_state = State::Content;
                    if (m_depth == m_open.size()) m_open.emplace_back();
                    // Copied, because m_name points into the buffer and the end tag may come many
                    // blocks later.
                    m_open[m_depth++].assign(m_name);
                    return Token::StartTag;
                }
            }
        } else if (m_eof) {
            // The input ends: well formed only after the document element.
            if (m_readError) return finish(Token::ReadError);
            return m_state == State::Epilog ? finish(Token::End) : fail();
        }
        if (step == Step::Fault) return fail();
        // The buffer ends inside the token: read on and scan it again from its start.
        if (!refill() || m_readError) {
            if (m_readError) return finish(Token::ReadError);
            if (p >= end) continue;  // only blanks were left; the end is handled above
            // The input ends in the middle of a token, such as "<row" without its '>'.
            return fail();
        }
    }
}

XmlScanner::Step XmlScanner::scanDeclaration(const char* p, const char* end)
{
    const std::size_t have = static_cast<std::size_t>(end - p);
    if (have < kDeclaration.size())
        return std::string_view(p, have) == kDeclaration.substr(0, have) ? Step::More : Step::Fault;
    if (std::string_view(p, kDeclaration.size()) != kDeclaration) return Step::Fault;
    m_consumed = kDeclaration.size();
    return Step::Ok;
}

XmlScanner::Step XmlScanner::scanStartTag(const char* p, const char* end)
{
    const char* q = p + 1;
    if (!kNameStart[u(*q)]) return Step::Fault;
    while (kNameChar[u(*++q)]) {
    }
    // The loop stopped at the closing '<', so the name may go on in the next block.
    if (q == end) return Step::More;
    m_name = std::string_view(p + 1, static_cast<std::size_t>(q - p - 1));
    m_attributeCount = 0;
    m_decoded.clear();
    std::size_t lines = 0;
    // Where each value decoded into m_decoded stands; views are made once it stops growing.
    struct Decoded { std::size_t at, size; };
    Decoded spans[16];
    bool anyDecoded = false;
    for (;;) {
        const char* blank = q;
        while (q < end && (*q == ' ' || *q == '\t' || *q == '\n')) {
            if (*q == '\n') ++lines;
            ++q;
        }
        if (q == end) return Step::More;
        if (*q == '>') {
            ++q;
            break;
        }
        if (*q == '/') {
            if (q + 1 == end) return Step::More;
            if (q[1] != '>') return Step::Fault;
            q += 2;
            m_pendingEnd = true;
            break;
        }
        // An attribute needs a blank before it: in a="1"b="2" nothing was skipped after the first
        // value, so q still equals `blank`.
        if (q == blank || !kNameStart[u(*q)]) return Step::Fault;
        const char* nameStart = q;
        while (kNameChar[u(*++q)]) {
        }
        const std::string_view attributeName(nameStart, static_cast<std::size_t>(q - nameStart));
        while (q < end && (*q == ' ' || *q == '\t' || *q == '\n')) {
            if (*q == '\n') ++lines;
            ++q;
        }
        if (q == end) return Step::More;
        if (*q != '=') return Step::Fault;
        ++q;
        while (q < end && (*q == ' ' || *q == '\t' || *q == '\n')) {
            if (*q == '\n') ++lines;
            ++q;
        }
        if (q == end) return Step::More;
        if (*q != '"' && *q != '\'') return Step::Fault;
        const char quote = *q++;
        const char* valueStart = q;
        std::size_t at = 0, size = 0;
        bool decoded = false;
        const Step value = scanAttributeValue(q, end, quote, lines, at, size, decoded);
        if (value != Step::Ok) {
            m_pendingEnd = false;
            return value;
        }
        for (std::size_t i = 0; i < m_attributeCount; ++i)
            if (m_attributes[i].name == attributeName) return Step::Fault;
        // More attributes than an internal file has: expat's business.
        if (m_attributeCount == std::size(spans)) return Step::Fault;
        if (m_attributeCount == m_attributes.size()) m_attributes.emplace_back();
        // npos marks a value that needed no decoding and keeps its view into the buffer.
        spans[m_attributeCount] = {decoded ? at : std::string::npos, size};
        anyDecoded = anyDecoded || decoded;
        m_attributes[m_attributeCount++] = {attributeName,
                                            std::string_view(valueStart, static_cast<std::size_t>(q - 1 - valueStart))};
    }
    // Appending a later value may reallocate m_decoded, so views are made last. A="a&amp;b"
    // B="c&lt;d" leaves "a&bc<d" with spans {0, 3} and {3, 3}.
    if (anyDecoded)
        for (std::size_t i = 0; i < m_attributeCount; ++i)
            if (spans[i].at != std::string::npos)
                m_attributes[i].value = std::string_view(m_decoded).substr(spans[i].at, spans[i].size);
    m_consumed = static_cast<std::size_t>(q - p);
    m_lines = lines;
    return Step::Ok;
}

XmlScanner::Step XmlScanner::scanAttributeValue(const char*& p, const char* end, char quote, std::size_t& lines,
                                                std::size_t& decodedAt, std::size_t& decodedSize, bool& decoded)
{
    const char* q = p;
    const char* run = q;  // bytes not yet copied while decoding
    decoded = false;
    for (;;) {
        while (kClass[u(*q)] == kPlain) ++q;
        if (q == end) return Step::More;
        switch (kClass[u(*q)]) {
        case kQuote:
        case kApos:
            // The other kind of quote is ordinary content here.
            if (*q == quote) {
                if (decoded) {
                    m_decoded.append(run, q);
                    decodedSize = m_decoded.size() - decodedAt;
                }
                p = q + 1;
                return Step::Ok;
            }
            ++q;
            break;
        // Unlike in text, "]]>" is allowed in an attribute value.
        case kBracket: ++q; break;
        case kNewline:
        case kTab:
            // A blank in a value reads as a space.
            if (*q == '\n') ++lines;
            if (!decoded) {
                decoded = true;
                decodedAt = m_decoded.size();
            }
            m_decoded.append(run, q);
            m_decoded += ' ';
            run = ++q;
            break;
        case kAmp: {
            if (!decoded) {
                decoded = true;
                decodedAt = m_decoded.size();
            }
            m_decoded.append(run, q);
            ++q;
            // The decoded character goes straight into m_decoded, so a line feed written as &#10;
            // stays one, while a raw line feed becomes a space.
            const Ref ref = decodeReference(q, end, m_decoded);
            if (ref != Ref::Ok) return ref == Ref::More ? Step::More : Step::Fault;
            run = q;
            break;
        }
        case kHigh: {
            const int length = utf8Length(q, end);
            if (length <= 0) return length < 0 ? Step::More : Step::Fault;
            q += length;
            break;
        }
        default: return Step::Fault;  // '<', controls
        }
    }
}

XmlScanner::Step XmlScanner::scanText(const char* p, const char* end)
{
    const char* q = p;
    const char* run = q;
    bool decoded = false;
    std::size_t lines = 0;
    for (;;) {
        while (kClass[u(*q)] <= kTab) {
            if (*q == '\n') ++lines;
            ++q;
        }
        // A run of text is complete only at a real '<', so it is never handed out in pieces at a
        // block border.
        if (q == end) return Step::More;
        switch (kClass[u(*q)]) {
        case kLess:
            if (decoded) {
                m_decoded.append(run, q);
                m_text = m_decoded;
            } else {
                m_text = std::string_view(p, static_cast<std::size_t>(q - p));
            }
            m_consumed = static_cast<std::size_t>(q - p);
            m_lines = lines;
            return Step::Ok;
        case kQuote:
        case kApos: ++q; break;
        case kBracket:
            // "]]>" may not stand in text.
            if (end - q < 3) return Step::More;
            if (q[1] == ']' && q[2] == '>') return Step::Fault;
            // Moves one byte only: in "]]]>" the first bracket passes and the second one then
            // finds the forbidden sequence.
            ++q;
            break;
        case kAmp: {
            if (!decoded) {
                decoded = true;
                m_decoded.clear();
            }
            m_decoded.append(run, q);
            ++q;
            const Ref ref = decodeReference(q, end, m_decoded);
            if (ref != Ref::Ok) return ref == Ref::More ? Step::More : Step::Fault;
            run = q;
            break;
        }
        case kHigh: {
            const int length = utf8Length(q, end);
            if (length <= 0) return length < 0 ? Step::More : Step::Fault;
            q += length;
            break;
        }
        default: return Step::Fault;
        }
    }
}

XmlScanner::Step XmlScanner::scanEndTag(const char* p, const char* end)
{
    const char* q = p + 2;
    if (q == end) return Step::More;
    if (!kNameStart[u(*q)]) return Step::Fault;
    while (kNameChar[u(*++q)]) {
    }
    const std::string_view name(p + 2, static_cast<std::size_t>(q - p - 2));
    std::size_t lines = 0;
    while (q < end && (*q == ' ' || *q == '\t' || *q == '\n')) {
        if (*q == '\n') ++lines;
        ++q;
    }
    if (q == end) return Step::More;
    // The name must be that of the innermost open element. The depth is left to next(), which
    // lowers it once the tag is accepted.
    if (*q != '>' || m_depth == 0 || name != m_open[m_depth - 1]) return Step::Fault;
    m_name = name;
    m_consumed = static_cast<std::size_t>(q + 1 - p);
    m_lines = lines;
    return Step::Ok;
}

}  // namespace kado::internal
