/*
 * Converts between UTF-8, UTF-16 and single code points, putting U+FFFD in place of whatever is
 * invalid. The whole-string functions loop over the one-character ones, and decodeUtf8One can also
 * report a truncated sequence so that a chunked caller can wait for more bytes.
 */
#include "platform/text/utf.h"

namespace lumora::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

void appendUtf8(std::string& out, char32_t c)
{
    if (isSurrogate(c) || c > 0x10FFFF)
        c = kReplacement;
    // The length follows from the value: U+20AC is below 0x10000 and takes three bytes, E2 82 AC.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Returns the number of units written; dst must have room for two when c is above U+FFFF.
std::size_t writeUtf16(char16_t* dst, char32_t c)
{
    if (isSurrogate(c) || c > 0x10FFFF)
        c = kReplacement;
    if (c < 0x10000) {
        dst[0] = static_cast<char16_t>(c);
        return 1;
    }
    // Leaves 20 bits, ten for each half: U+1F600 becomes 0xF600, giving D83D and DE00.
    c -= 0x10000;
    dst[0] = static_cast<char16_t>(0xD800 | (c >> 10));
    dst[1] = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    return 2;
}

void appendUtf16(std::u16string& out, char32_t c)
{
    if (isSurrogate(c) || c > 0x10FFFF)
        c = kReplacement;
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    }
}

std::size_t decodeUtf8One(std::string_view bytes, char32_t& codePoint, bool final)
{
    // Set first, so every early return for bad or truncated input already carries the replacement.
    codePoint = kReplacement;
    if (bytes.empty())
        return 0;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80) {
        codePoint = b0;
        return 1;
    }
    // Lead byte: number of continuation bytes and the allowed range of the first one, which
    // rules out overlong forms, encoded surrogates and values past U+10FFFF up front.
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t value = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        value = b0 & 0x0F;
        // E0 9F 80 would give 0x7C0, which fits in two bytes, and ED A0 80 would give the
        // surrogate 0xD800.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        value = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 1;  // stray continuation byte or a lead byte that never occurs
    }
    std::size_t i = 1;
    for (; i <= need; ++i) {
        if (i >= bytes.size())
            return final ? i : 0;  // truncated: the valid prefix is one invalid unit at the end
        const auto b = static_cast<unsigned char>(bytes[i]);
        // For E2 82 41 this returns 2, and the next call decodes 41 as 'A'.
        if (b < lo || b > hi)
            return i;  // the maximal valid prefix becomes one U+FFFD; b starts anew
        // Only the first continuation byte has a narrowed range.
        lo = 0x80;
        hi = 0xBF;
        value = (value << 6) | (b & 0x3F);
    }
    codePoint = value;
    return i;
}

std::u16string fromUtf8(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        char32_t c;
        // With final set and input left, the result is at least 1, so the loop always ends.
        const std::size_t n = decodeUtf8One(utf8, c, true);
        appendUtf16(out, c);
        utf8.remove_prefix(n);
    }
    return out;
}

std::string toUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra increment skips the
            // low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        appendUtf8(out, c);  // lone surrogates turn into U+FFFD there
    }
    return out;
}

}  // namespace lumora::text
