// Windows code pages: decoding to and encoding from UTF-16 with the results Windows gives.
//
// Supported: 1250-1258, 28591-28599, 28603, 28605 (the ISO-8859 parts Windows has), 1200
// (UTF-16 LE), 65000 (UTF-7) and 65001 (UTF-8). Windows-1252 uses our own table, in which the
// five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) decode to the C1
// controls of the same number; the other single-byte pages are tabulated from iconv, with
// Windows' C1 controls for undefined bytes 0x80-0x9F and U+FFFD for other undefined bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumora::text {

constexpr int kCodePageUtf16Le = 1200;     // UTF-16 little endian
constexpr int kCodePageWindows1252 = 1252; // Western European (Windows)
constexpr int kCodePageUtf7 = 65000;       // UTF-7
constexpr int kCodePageUtf8 = 65001;       // UTF-8

// True when decode and encode handle the code page.
bool isSupportedCodePage(int codePage);

// Decodes a complete byte string; false (out unchanged) for an unsupported code page.
bool decode(int codePage, std::string_view bytes, std::u16string& out);

// Encodes text; characters the code page cannot hold become '?' and set *usedDefault.
// False (out unchanged) for an unsupported code page.
bool encode(int codePage, std::u16string_view text, std::string& out,
            bool* usedDefault = nullptr);

// The code page file contents are read and written in: LUMORA_ANSI_CODEPAGE when it names a
// supported code page, else Windows-1252.
int ansiCodePage();

// Decodes bytes in the ANSI code page.
std::u16string fromAnsi(std::string_view bytes);

// Encodes text in the ANSI code page, '?' for what it cannot hold.
std::string toAnsi(std::u16string_view text);

// The "ASCII+" byte mapping of old Swedish 7-bit files: the byte to decode as Windows-1252
// instead. Bytes from 0x7F up that the table does not name become 0xC3 (Ã).
unsigned char asciiPlusToWindows1252(unsigned char byte);

// Decodes a byte stream chunk by chunk. A character split between two chunks is kept until the
// next chunk completes it, so the result equals decoding the whole input at once.
class Decoder {
public:
    // A decoder for the code page; check supported() before use.
    explicit Decoder(int codePage);

    // True when the code page is supported.
    bool supported() const { return m_supported; }

    // The code page given at construction.
    int codePage() const { return m_codePage; }

    // Decodes the next chunk, appending to out; an incomplete final character is held back.
    void decode(std::string_view bytes, std::u16string& out);

    // Ends the input: a held-back incomplete UTF-8 or UTF-7 character becomes U+FFFD, an odd
    // UTF-16 byte is dropped.
    void finish(std::u16string& out);

    // Bytes held back from the last chunk.
    std::size_t pendingBytes() const { return m_pending.size(); }

private:
    void decodeTable(std::string_view bytes, std::u16string& out) const;
    void decodeUtf8(std::string_view bytes, std::u16string& out);
    void decodeUtf16(std::string_view bytes, std::u16string& out);
    void decodeUtf7(std::string_view bytes, std::u16string& out);

    int m_codePage;
    bool m_supported;
    const char16_t* m_table = nullptr; // 256 entries for single-byte code pages
    bool m_asciiTable = false;         // the table keeps every byte below 0x80 as it is
    std::string m_pending;             // start of a character split by a chunk end
    // UTF-7 state between chunks.
    bool m_inBase64 = false;
    bool m_base64Fresh = false;        // just after '+': "+-" stands for '+'
    unsigned m_bits = 0;
    int m_bitCount = 0;
};

}  // namespace lumora::text
