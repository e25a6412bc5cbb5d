// Reading a bank file line by line in text mode, without holding more than a buffer of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kado::internal {

// A place in the input: its offset in the text (line ends as LF) and in the bytes read.
struct TextMark {
    std::size_t text = 0;   // offset in the text
    std::uint64_t raw = 0;  // offset in the file's bytes
};

// Gives the lines of a file read as Windows text mode does (CR LF becomes LF, a byte 0x1A ends
// the input), or of text already in memory. Only a fixed buffer is held, so any place given out
// by tell() can be returned to with seek().
class TextLineReader {
public:
    // Reads `data`, already in text mode; `data` must outlive the reader.
    explicit TextLineReader(std::string_view data);
    // Reads nothing until open().
    TextLineReader();
    ~TextLineReader();
    TextLineReader(const TextLineReader&) = delete;
    TextLineReader& operator=(const TextLineReader&) = delete;

    // Opens the file at `path` (UTF-8) from its start. False when it cannot be opened.
    bool open(const std::string& path);
    // Where the next character would be read.
    TextMark tell() const { return {m_text, m_bufStart + m_bufPos}; }
    // Moves to a place given out by tell(). False when the file cannot be read there.
    bool seek(const TextMark& mark);
    // The next character, or -1 at the end of the input.
    int get();
    // True when no character is left.
    bool atEnd();
    // Reads up to the next LF (consumed, not stored) or the end into `line`. False when nothing
    // was left to read.
    bool readLine(std::string& line);
    // True when the last read stopped because the file could not be read.
    bool failed() const { return m_failed; }

private:
    bool fill();
    int peekRaw();

    std::FILE* m_file = nullptr;   // the file, or null for text in memory
    std::string_view m_memory;     // the text in memory
    std::vector<char> m_buffer;    // bytes read from the file
    const char* m_data = nullptr;  // the bytes at hand
    std::size_t m_bufLen = 0;      // bytes at hand
    std::size_t m_bufPos = 0;      // next byte at hand
    std::uint64_t m_bufStart = 0;  // file offset of the first byte at hand
    std::size_t m_text = 0;        // text offset of the next character
    bool m_failed = false;         // a read failed
};

}  // namespace kado::internal
