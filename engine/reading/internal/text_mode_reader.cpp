#include "engine/reading/internal/text_mode_reader.h"

#include <algorithm>
#include <cstring>

namespace kado::internal {

namespace {
constexpr char kEndOfFile = 0x1A;
}

TextModeReader::TextModeReader(std::istream& stream) : m_stream(stream) {
    const std::streamoff start = m_stream.tellg();
    m_base = start < 0 ? 0 : static_cast<std::int64_t>(start);
    m_streamDone = !m_stream.good();
}

bool TextModeReader::have(std::size_t count) {
    while (m_len - m_pos < count) {
        if (m_streamDone) return false;
        // Keep the unread tail at the front, then fill the rest of the block.
        if (m_pos > 0) {
            std::memmove(m_raw.data(), m_raw.data() + m_pos, m_len - m_pos);
            m_base += static_cast<std::int64_t>(m_pos);
            m_len -= m_pos;
            m_pos = 0;
        }
        m_stream.read(m_raw.data() + m_len, static_cast<std::streamsize>(m_raw.size() - m_len));
        const std::streamsize got = m_stream.gcount();
        if (got <= 0 || !m_stream.good()) m_streamDone = true;  // read errors end the input too
        if (got > 0) m_len += static_cast<std::size_t>(got);
    }
    return true;
}

std::size_t TextModeReader::readBytes(char* out, std::size_t max) {
    std::size_t n = 0;
    while (n < max && !m_ended) {
        if (m_pos == m_len && !have(1)) break;
        // Copy the run up to the next byte that needs a look.
        const std::size_t room = max - n;
        const std::size_t avail = m_len - m_pos;
        const char* src = m_raw.data() + m_pos;
        // Two library scans (vectorised) instead of a test per byte: the run is a line long.
        std::size_t run = std::min(avail, room);
        if (const void* cr = std::memchr(src, '\r', run)) run = static_cast<std::size_t>(static_cast<const char*>(cr) - src);
        if (const void* eof = std::memchr(src, kEndOfFile, run)) run = static_cast<std::size_t>(static_cast<const char*>(eof) - src);
        std::memcpy(out + n, src, run);
        n += run;
        m_pos += run;
        if (run == avail || n == max) continue;
        const char c = m_raw[m_pos];
        if (c == kEndOfFile) {
            m_ended = true;
            break;
        }
        // A carriage return: dropped when a line feed follows.
        if (have(2) && m_raw[m_pos + 1] == '\n') {
            ++m_pos;
            continue;
        }
        out[n++] = '\r';
        ++m_pos;
    }
    return n;
}

std::size_t TextModeReader::readUnits(char16_t* out, std::size_t max) {
    auto unitAt = [this](std::size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(m_raw[i]) |
                                     (static_cast<unsigned char>(m_raw[i + 1]) << 8));
    };
    std::size_t n = 0;
    while (n < max && !m_ended) {
        if (!have(2)) break;  // nothing, or an odd last byte, is left
        const char16_t u = unitAt(m_pos);
        if (u == 0x1A) {
            m_ended = true;
            break;
        }
        if (u == u'\r' && have(4) && unitAt(m_pos + 2) == u'\n') {
            m_pos += 2;
            continue;
        }
        out[n++] = u;
        m_pos += 2;
    }
    return n;
}

}  // namespace kado::internal
