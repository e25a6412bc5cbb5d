// XmlScanner: a strict pull scanner for internal files, the shape our own writer emits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kado::internal {

// An attribute as the scanner hands it out: views valid until the next token.
struct XmlAttributeView {
    std::string_view name;
    std::string_view value;  // UTF-8, references decoded
};

// Reads UTF-8 XML from a file in large blocks and hands out start tags, text and end tags as
// views into its buffer; only text or values holding a reference (or a blank to normalise) are
// copied. It checks what it reads as strictly as expat would, but it knows only the shape of an
// internal file: the writer's declaration, elements, attributes, text, the five entities and
// character references. Anything else, and every fault, ends the scan with GiveUp at the token
// concerned, after every token before it was handed out: the caller then reads on with expat,
// which reports the fault in its own words or handles the construct. So the scanner never has to
// be right about a message, only about never accepting what expat would refuse.
class XmlScanner {
public:
    enum class Token { StartTag, EndTag, Text, End, GiveUp, ReadError };

    XmlScanner();

    // Starts reading `file` at byte `offset`, which stands on line `line`. With `openElement`
    // empty the scan starts at the document's beginning; otherwise inside that element, whose
    // start tag lies before `offset`. A byte 0x1A ends the input.
    void reset(std::FILE* file, std::uint64_t offset, std::uint64_t line, std::string_view openElement);

    // The next token; after End, GiveUp or ReadError it stays there.
    Token next();

    // The element of a StartTag or EndTag.
    std::string_view name() const { return m_name; }
    // The attributes of a StartTag in document order.
    const XmlAttributeView* attributes() const { return m_attributes.data(); }
    std::size_t attributeCount() const { return m_attributeCount; }
    // The content of a Text token, a whole run of text up to the next tag.
    std::string_view text() const { return m_text; }
    // File offset and line of the token's first byte.
    std::uint64_t offset() const { return m_tokenOffset; }
    std::uint64_t line() const { return m_tokenLine; }

private:
    enum class State { Prolog, Content, Epilog, Done };
    // What a token parse found: a token, a fault, or the buffer ending inside the token.
    enum class Step { Ok, Fault, More };

    Step scanStartTag(const char* p, const char* end);
    Step scanEndTag(const char* p, const char* end);
    Step scanText(const char* p, const char* end);
    Step scanDeclaration(const char* p, const char* end);
    Step scanAttributeValue(const char*& p, const char* end, char quote, std::size_t& lines,
                            std::size_t& decodedAt, std::size_t& decodedSize, bool& decoded);
    bool refill();
    Token finish(Token token);
    Token fail();

    std::FILE* m_file = nullptr;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0;         // first byte not yet consumed
    std::size_t m_end = 0;           // bytes of the buffer read
    std::uint64_t m_bufferOffset = 0;  // file offset of m_buffer[0]
    std::uint64_t m_line = 1;        // line of m_buffer[m_begin]
    bool m_eof = false;              // nothing more will be read
    bool m_readError = false;
    State m_state = State::Prolog;
    bool m_atStart = true;           // nothing consumed since the document's start
    bool m_pendingEnd = false;       // an empty-element tag owes its end tag

    std::vector<std::string> m_open;  // names of the open elements (reused strings)
    std::size_t m_depth = 0;
    Token m_final = Token::End;       // what every call returns once the scan is over

    // The current token; `m_consumed` bytes and `m_lines` line ends to pass once it is handed out.
    std::size_t m_consumed = 0;
    std::size_t m_lines = 0;
    std::uint64_t m_tokenOffset = 0;
    std::uint64_t m_tokenLine = 1;
    std::string_view m_name;
    std::string_view m_text;
    std::vector<XmlAttributeView> m_attributes;
    std::size_t m_attributeCount = 0;
    std::string m_decoded;  // text and values that needed decoding
};

}  // namespace kado::internal
