#include "engine/validation/internal/text_line_reader.h"

#include <sys/types.h>

#include <filesystem>

namespace kado::internal {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kEndOfFile = 0x1A;

}  // namespace

TextLineReader::TextLineReader(std::string_view data)
    : m_memory(data), m_data(data.data()), m_bufLen(data.size()) {}

TextLineReader::TextLineReader() = default;

TextLineReader::~TextLineReader() {
    if (m_file) std::fclose(m_file);
}

bool TextLineReader::open(const std::string& path) {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    m_memory = {};
    m_data = nullptr;
    m_bufLen = m_bufPos = 0;
    m_bufStart = 0;
    m_text = 0;
    m_failed = false;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file) return false;
    m_buffer.resize(kBufferSize);
    m_data = m_buffer.data();
    return true;
}

// Replaces the bytes at hand with the next ones. False at the end of the file or on a failure.
bool TextLineReader::fill() {
    if (!m_file) return false;
    m_bufStart += m_bufLen;
    m_bufPos = 0;
    m_bufLen = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
    if (m_bufLen == 0 && std::ferror(m_file)) m_failed = true;
    return m_bufLen > 0;
}

// The next byte without consuming it, or -1 at the end of the input.
int TextLineReader::peekRaw() {
    if (m_bufPos >= m_bufLen && !fill()) return -1;
    const int byte = static_cast<unsigned char>(m_data[m_bufPos]);
    // Text mode stops at the end-of-file byte; text in memory has been through it already.
    if (m_file && byte == kEndOfFile) return -1;
    return byte;
}

bool TextLineReader::seek(const TextMark& mark) {
    m_text = mark.text;
    if (!m_file) {
        m_bufPos = static_cast<std::size_t>(mark.raw);
        return true;
    }
    if (mark.raw >= m_bufStart && mark.raw <= m_bufStart + m_bufLen) {
        m_bufPos = static_cast<std::size_t>(mark.raw - m_bufStart);
        return true;
    }
    if (fseeko(m_file, static_cast<off_t>(mark.raw), SEEK_SET) != 0) {
        m_failed = true;
        return false;
    }
    std::clearerr(m_file);
    m_bufStart = mark.raw;
    m_bufLen = m_bufPos = 0;
    return true;
}

int TextLineReader::get() {
    const int byte = peekRaw();
    if (byte < 0) return -1;
    ++m_bufPos;
    ++m_text;
    // CR LF reads as LF; a lone CR, or one just before the end, stays.
    if (m_file && byte == '\r' && peekRaw() == '\n') {
        ++m_bufPos;
        return '\n';
    }
    return byte;
}

bool TextLineReader::atEnd() { return peekRaw() < 0; }

bool TextLineReader::readLine(std::string& line) {
    line.clear();
    if (atEnd()) return false;
    for (int c = get(); c >= 0 && c != '\n'; c = get()) line.push_back(static_cast<char>(c));
    return true;
}

}  // namespace kado::internal
