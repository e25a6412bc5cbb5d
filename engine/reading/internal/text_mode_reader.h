// Reads an input stream the way a file opened in text mode reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>

namespace kado::internal {

// Byte or UTF-16 reader over a binary stream that turns CR LF into LF and stops at 0x1A.
// For UTF-16 input the rules apply to whole 16-bit units, so a 0x1A or 0x0D byte inside
// another character does not cut the text.
class TextModeReader {
public:
    // Starts reading `stream` from its current position.
    explicit TextModeReader(std::istream& stream);

    // Reads up to `max` bytes into `out`; returns how many, 0 once the input has ended.
    std::size_t readBytes(char* out, std::size_t max);

    // Reads up to `max` little-endian UTF-16 units into `out`; an odd final byte is dropped.
    std::size_t readUnits(char16_t* out, std::size_t max);

    // Byte offset in the stream of the next byte not yet handed out.
    std::int64_t position() const { return m_base + static_cast<std::int64_t>(m_pos); }

private:
    // Makes at least `count` unread bytes present if the stream has them; false otherwise.
    bool have(std::size_t count);

    std::istream& m_stream;
    std::array<char, 8192> m_raw{};  // bytes read from the stream, m_pos..m_len not yet used
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
    std::int64_t m_base = 0;   // stream offset of m_raw[0]
    bool m_streamDone = false; // the stream has nothing more (end or read error)
    bool m_ended = false;      // a 0x1A was met: the input ends there
};

}  // namespace kado::internal
