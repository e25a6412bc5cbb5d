// UTF-8 <-> UTF-16 conversion for engine text (UTF-16) and file names (UTF-8).
#pragma once

#include <string>
#include <string_view>

namespace lumora::text {

// Decodes UTF-8; each maximal invalid subsequence becomes one U+FFFD.
std::u16string fromUtf8(std::string_view utf8);

// Encodes UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view utf16);

// Appends the UTF-8 form of one code point (U+FFFD for surrogates and values past U+10FFFF).
void appendUtf8(std::string& out, char32_t codePoint);

// Appends the UTF-16 form of one code point (U+FFFD for surrogates and values past U+10FFFF).
void appendUtf16(std::u16string& out, char32_t codePoint);

// Writes the UTF-16 form of one code point to dst, which has room for two units, as
// appendUtf16 would append it; returns the number of units written.
std::size_t writeUtf16(char16_t* dst, char32_t codePoint);

// Decodes one UTF-8 sequence at the start of `bytes`. Returns the number of bytes it
// takes (at least 1 for non-empty input); `codePoint` is U+FFFD for an invalid sequence.
// Returns 0 when `bytes` holds only the valid start of a longer sequence and `final` is false,
// so a caller reading in chunks can wait for more bytes.
std::size_t decodeUtf8One(std::string_view bytes, char32_t& codePoint, bool final = true);

}  // namespace lumora::text
