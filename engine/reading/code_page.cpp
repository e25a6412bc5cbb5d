/*
 * Turns an encoding name into a code page number and, separately, tests whether bytes can be
 * UTF-8. The two public functions share no state and can be called in any order. Name lookup tries
 * fixed names first, then the ISO and Windows families, and throws when nothing matches.
 */
#include "engine/reading/code_page.h"

#include <string>

#include "engine/messages/kado_exception.h"

namespace kado {

namespace {

// "ISO-8859-n" / "ISO8859-n" for n = 2..15 gives 28590 + n; 0 when the name is not of that form.
int isoCodePage(std::u16string_view name) {
    for (std::u16string_view prefix : {std::u16string_view(u"ISO-8859-"), std::u16string_view(u"ISO8859-")}) {
        if (name.substr(0, prefix.size()) != prefix) continue;
        const std::u16string_view number = name.substr(prefix.size());
        // Comparing with the printed number accepts only its exact form: "ISO-8859-15" gives
        // 28605, while "ISO-8859-02" and "ISO-8859-1" give 0.
        for (int n = 2; n <= 15; ++n) {
            const std::string digits = std::to_string(n);
            if (number == std::u16string(digits.begin(), digits.end())) return 28590 + n;
        }
    }
    return 0;
}

}  // namespace

int GetCodePage(std::u16string_view name) {
    if (name == u"AUTO") return kCodePageAuto;
    if (name == u"ASCII+") return kCodePageAsciiPlus;
    if (name == u"UTF-7") return kCodePageUtf7;
    if (name == u"UTF-8") return kCodePageUtf8;
    if (name == u"UNICODE" || name == u"UTF-16") return kCodePageUtf16;
    if (name == u"ISO-8859-1" || name == u"ISO8859-1") return kCodePageWindows1252;
    if (const int iso = isoCodePage(name); iso != 0) return iso;
    constexpr std::u16string_view kWindows = u"WINDOWS-125";
    // The length test comes first, so exactly one character follows the prefix: "WINDOWS-1252"
    // gives 1250 + 2 = 1252.
    if (name.size() == kWindows.size() + 1 && name.substr(0, kWindows.size()) == kWindows &&
        name.back() >= u'0' && name.back() <= u'8') {
        return 1250 + (name.back() - u'0');
    }
    throw KadoException(msg::kWrongAttributeValue, "GetCodePage", {u"InFileEncoding"});
}

bool LooksLikeUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
        // C0 and C1 could only start overlong forms, and leads above F4 would pass U+10FFFF, so
        // both fall through to the rejection.
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        for (int k = 1; k <= more; ++k) {
            // Bytes that are present are still checked: a final E2 82 is accepted, but E2 41 fails
            // at the second byte. Empty and pure ASCII input also give true.
            if (i + static_cast<std::size_t>(k) >= bytes.size()) return true;  // cut off by the end
            const auto c = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return false;
        }
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

}  // namespace kado
