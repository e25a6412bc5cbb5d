// InputBuffer: a window of decoded text over an input file, with the pattern search of rule books.
#pragma once

#include <algorithm>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rulebook/unit_definition.h"
#include "platform/text/code_page.h"

namespace kado {

namespace internal {
class TextModeReader;
}  // namespace internal

// Decoded text not yet consumed, read from a stream in chunks as searches need it, or cut out of
// another buffer (then without a stream). Positions are counted from the front of the window;
// "absolute" positions add what has been consumed. Operations never read outside the text:
// positions before the front or past the end are cut to the text there is.
class InputBuffer {
public:
    using Pos = std::int64_t;  // a character position (UTF-16 units)

    static constexpr Pos kChunkUnits = 500;    // most units decoded at a time
    static constexpr Pos kMinWindow = 1000;    // text kept ready when the input allows
    static constexpr Pos kLineLimit = 10000;   // reach of line and field searches

    // An empty buffer without a stream.
    InputBuffer();
    // A buffer holding `text`, without a stream.
    explicit InputBuffer(std::u16string text);
    ~InputBuffer();
    InputBuffer(InputBuffer&&) noexcept;
    InputBuffer& operator=(InputBuffer&&) noexcept;
    InputBuffer(const InputBuffer&) = delete;
    InputBuffer& operator=(const InputBuffer&) = delete;

    // Reads `stream` (opened binary; text-mode rules are applied here) in the encoding named
    // `encodingName`, from its current position. Raises 540 for an unknown encoding.
    void attach(std::istream& stream, std::u16string_view encodingName);

    // Decodes until at least max(n, 1000) characters are there or the input ends; true when
    // at least n are there.
    // The check is inline: most calls (a line cut out for its fields, a window already
    // full) read nothing, and the call would cost more than the check.
    bool EnsureAvailable(Pos n) {
        if (!m_inputEnded && length() < std::max(n, kMinWindow)) fill(n);
        return length() >= n;
    }
    // True when position p lies at or beyond the end of the input.
    bool AtEnd(Pos p) {
        if (p < 0) p = 0;
        EnsureAvailable(p + 1);
        return p >= length();
    }

    Pos position() const { return m_consumed; }          // characters consumed so far
    // Line ends among the characters consumed.
    std::int64_t linesConsumed() const {
        settleLineEnds();
        return m_lineEnds;
    }
    std::int64_t streamPosition() const;                 // byte offset reached in the stream; -1 without one
    bool hasStream() const { return m_reader != nullptr; }  // attached to a stream
    int codePage() const { return m_codePage; }          // from GetCodePage; 1252 without a stream
    Pos length() const { return static_cast<Pos>(m_text.size() - m_front); }  // characters in the window
    // The window's text; valid until the next call that reads input or consumes.
    std::u16string_view text() const { return std::u16string_view(m_text).substr(m_front); }
    // The character at p (0 outside the window).
    char16_t at(Pos p) const { return p >= 0 && p < length() ? m_text[m_front + p] : u'\0'; }
    // A copy of the window's text.
    std::u16string str() const { return std::u16string(text()); }
    // The window's text, moved out without a copy; the buffer is left empty.
    std::u16string release();
    // Makes this a buffer without a stream holding `text`, reusing its storage.
    void assign(std::u16string_view text);

    // Start of the first match of `pattern` (pattern notation) at or after `from`, starting no
    // later than `limit` (from + 1000 when limit < from), or -1. `end` gets the position of the
    // match's last character. Reads more input as the search needs.
    Pos Find(std::u16string_view pattern, Pos from, Pos limit, Pos& end);
    // Find without the end.
    Pos Find(std::u16string_view pattern, Pos from, Pos limit);

    // A new buffer (no stream) holding text[p .. p+count-1], cut to what exists; consumes nothing.
    InputBuffer Peek(Pos p, Pos count);
    // Like Peek, but the stretch is removed from this buffer and counted as consumed.
    InputBuffer Take(Pos p, Pos count);
    // Consumes n characters from the front. Inline, as every field read from a line ends here.
    void skip(Pos n) {
        if (n <= 0) return;
        EnsureAvailable(n + kChunkUnits);
        consumeFront(n);
    }

    // Position of the next line terminator at or after `from` (searched up to from + 10000);
    // min(10000, length) when there is none. The first terminator found (CR LF, LF, CR) is kept.
    Pos FindLineEnd(Pos from);
    // Position just after the terminator that FindLineEnd(from) finds.
    Pos NextLineStart(Pos from);
    // Consumes the line at `from` with its terminator, at most `max` characters of it.
    void ReadLine(Pos from, Pos max);
    // The terminator detected so far (empty until the first line search finds one).
    const std::u16string& lineTerminator() const { return m_lineTerminator; }

    // Start of separated field n (from 1), quotation marks honoured; searches reach 10000.
    Pos FieldStart(int n, std::u16string_view separator, std::u16string_view quotation);
    // Position of the last character of separated field n.
    Pos FieldEnd(int n, std::u16string_view separator, std::u16string_view quotation);

    // Stores the pairs, applies them to the current text and to all text decoded later.
    void SetReplacements(std::vector<Replacement> pairs);

private:
    // Pattern search steps (input_buffer_find.cpp).
    Pos findPattern(std::u16string_view pattern, Pos from, Pos limit, Pos& end, bool mayRetry);
    Pos findWithoutAlternatives(std::u16string_view pattern, Pos from, Pos limit, Pos& end);
    Pos findAroundClass(std::u16string_view left, bool (*inClass)(char16_t), std::u16string_view right,
                        Pos from, Pos limit, Pos& end);
    // Literal search: first start in [from, limit], reading input as needed.
    Pos findLiteral(std::u16string_view literal, Pos from, Pos limit);

    // EnsureAvailable's reading: chunks until max(n, 1000) characters are there or the input ends.
    void fill(Pos n);
    // Reads and decodes one chunk of at most `units` units; false when the input has ended.
    bool readChunk(Pos units);
    // "AUTO": from the first non-ASCII byte on, UTF-8 when the bytes are, else Windows-1252.
    void detectEncoding(std::string_view bytes);
    // Replaces in decoded text, holding back its end while a pair could run on into the next chunk.
    void replaceAcrossChunks(std::u16string& chunk);
    // The cut moved back to the start of any pair's match in `text` that would run over it.
    std::size_t cutBeforeCrossingMatch(const std::u16string& text, std::size_t cut, std::size_t longest) const;
    // At the end of the input: the text held back, replaced and appended; false when there is none.
    bool flushHeldBack();
    // Drops n characters from the front (n within the window).
    void consumeFront(Pos n) {
        n = std::clamp<Pos>(n, 0, length());
        m_front += static_cast<std::size_t>(n);
        m_consumed += n;
        if (m_front == m_text.size()) dropConsumed();
    }
    // Once all of the window is consumed: its line ends counted, its storage emptied.
    void dropConsumed();
    // Removes n characters at p (not the front); they count as consumed.
    void eraseInside(Pos p, Pos n);
    // Applies m_replacements to `text` (replacements.cpp).
    void replaceIn(std::u16string& text) const;
    // Forgets the cached results that depend on the window's content.
    void invalidateCaches();
    // Adds the line ends among n units of m_text from index `at` to m_lineEnds.
    void countLineEnds(std::size_t at, std::size_t n) const;
    // Counts the line ends of the consumed text not yet counted. Consuming only moves the
    // front: most buffers (a line cut out for its fields) are reused before anyone asks, so
    // counting waits until the text is dropped, the terminator changes, or the count is read.
    void settleLineEnds() const;

    std::u16string m_text;             // window storage; the text begins at m_front
    std::u16string m_chunk;            // decoding scratch, kept for its storage
    std::size_t m_front = 0;           // characters of m_text already consumed
    Pos m_consumed = 0;                // characters consumed in total
    mutable std::int64_t m_lineEnds = 0;     // line ends counted (LF; CR where CR alone ends lines)
    mutable std::size_t m_countedTo = 0;     // consumed text of m_text before this is counted
    int m_codePage = 1252;             // from GetCodePage
    std::unique_ptr<internal::TextModeReader> m_reader;  // the input, when attached
    std::unique_ptr<lumora::text::Decoder> m_decoder;    // byte code pages only
    bool m_inputEnded = true;          // nothing more to read
    bool m_atInputStart = false;       // next chunk is the first of the input (byte-order mark)
    bool m_detectEncoding = false;     // "AUTO": the first non-ASCII bytes still to decide
    std::u16string m_lineTerminator;   // up to two characters; empty until detected
    std::vector<Pos> m_fieldStarts;    // absolute start of field k at entry k; empty means {0, 0}
    std::vector<Replacement> m_replacements;  // applied to text as it is decoded
    std::u16string m_heldBack;                // decoded, not yet replaced: a pair may straddle it
    Pos m_lineEndFrom = -1;            // a FindLineEnd argument (absolute), -1 when none cached
    Pos m_lineEndResult = 0;           // the terminator it found (absolute)
};

}  // namespace kado
