/*
 * Classifies and case-maps UTF-16 text one code unit at a time, independent of the locale the
 * program has set. Classes below 0x100 come from a table built on first use, and higher characters
 * go to the C library with a private UTF-8 locale. Surrogate halves have no class and map to
 * themselves. compareNoCase builds on the single-character toUpper.
 */
#include "platform/text/char_class.h"

#include <cwctype>

#include <locale.h>
#include <wctype.h>

namespace lumora::text {

namespace {

// Class bits of the Latin-1 range, so that the common characters need no locale at all.
enum : unsigned char {
    kUpper = 1,
    kLower = 2,
    kDigit = 4,
    kSpace = 8,
    kPunct = 16,
    kAlpha = 32,
};

// Later assignments replace earlier ones: À (0xC0) first gets kPunct and then kUpper | kAlpha. The
// signs × (0xD7) and ÷ (0xF7) sit among the letters and are left out, so they stay punctuation.
struct Latin1Table {
    unsigned char bits[256];
    Latin1Table()
    {
        for (int c = 0; c < 256; ++c) {
            unsigned char b = 0;
            if (c >= 'A' && c <= 'Z') b = kUpper | kAlpha;
            else if (c >= 'a' && c <= 'z') b = kLower | kAlpha;
            else if (c >= '0' && c <= '9') b = kDigit;
            else if ((c >= 0x09 && c <= 0x0D) || c == 0x20) b = kSpace;
            else if ((c > 0x20 && c < 0x7F) || c >= 0xA0) b = kPunct;  // C1 controls stay 0
            if (c >= 0xC0 && c <= 0xDE && c != 0xD7) b = kUpper | kAlpha;
            if (c >= 0xDF && c != 0xF7) b = kLower | kAlpha;
            // Feminine and masculine ordinals and micro sign count as lower-case letters.
            if (c == 0xAA || c == 0xB5 || c == 0xBA) b = kLower | kAlpha;
            bits[c] = b;
        }
    }
};

const Latin1Table& latin1()
{
    static const Latin1Table table;
    return table;
}

// A UTF-8 C locale for the characters beyond Latin-1, independent of setlocale.
locale_t utf8Locale()
{
    // Created once and kept for the whole run. It is null when the system has neither name, so
    // callers must check it.
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!l)
            l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

bool isSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

bool hasClass(char16_t c, unsigned char bit, int (*fn)(wint_t, locale_t))
{
    if (c < 0x100)
        return (latin1().bits[c] & bit) != 0;
    if (isSurrogate(c))
        return false;
    const locale_t loc = utf8Locale();
    return loc && fn(static_cast<wint_t>(c), loc) != 0;
}

}  // namespace

bool isUpper(char16_t c) { return hasClass(c, kUpper, iswupper_l); }
bool isLower(char16_t c) { return hasClass(c, kLower, iswlower_l); }
// Only 0 to 9 count; digits of other scripts do not.
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isSpace(char16_t c) { return hasClass(c, kSpace, iswspace_l); }
bool isAlpha(char16_t c) { return hasClass(c, kAlpha, iswalpha_l); }
bool isAlnum(char16_t c) { return isDigit(c) || isAlpha(c); }
bool isPunct(char16_t c) { return hasClass(c, kPunct, iswpunct_l); }

char16_t toUpper(char16_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
    if (isSurrogate(c))
        return c;
    const locale_t loc = utf8Locale();
    // Without the locale only Latin-1 letters are mapped: å (0xE5) becomes Å (0xC5). ÿ (0xFF)
    // stays, as its capital lies outside Latin-1.
    if (!loc)
        return (c >= 0xE0 && c <= 0xFE && c != 0xF7) ? static_cast<char16_t>(c - 0x20) : c;
    const wint_t u = towupper_l(static_cast<wint_t>(c), loc);
    // A result that does not fit one UTF-16 unit is dropped and the character kept.
    return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

char16_t toLower(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
    if (isSurrogate(c))
        return c;
    const locale_t loc = utf8Locale();
    if (!loc)
        return (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? static_cast<char16_t>(c + 0x20) : c;
    const wint_t l = towlower_l(static_cast<wint_t>(c), loc);
    return l <= 0xFFFF ? static_cast<char16_t>(l) : c;
}

// Maps unit for unit, so the length never changes.
std::u16string toUpper(std::u16string_view text)
{
    std::u16string out(text);
    for (auto& c : out)
        c = toUpper(c);
    return out;
}

std::u16string toLower(std::u16string_view text)
{
    std::u16string out(text);
    for (auto& c : out)
        c = toLower(c);
    return out;
}

// Orders by upper-case code units, so the underscore (0x5F) sorts after the ASCII letters. With an
// equal start the shorter text comes first: "ab" against "ABC" gives -1.
int compareNoCase(std::u16string_view a, std::u16string_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = toUpper(a[i]);
        const char16_t y = toUpper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace lumora::text
