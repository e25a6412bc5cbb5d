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
        for (int n = 2; n <= 15; ++n) {
            const std::string digits = std::to_string(n);
            if (number == std::u16string(digits.begin(), digits.end())) return 28590 + n;
        }
    }
    return 0;
}

}  // namespace

int GetCodePage(std::u16string_view name) {
    if (name == u"ASCII+") return kCodePageAsciiPlus;
    if (name == u"UTF-7") return kCodePageUtf7;
    if (name == u"UTF-8") return kCodePageUtf8;
    if (name == u"UNICODE" || name == u"UTF-16") return kCodePageUtf16;
    if (name == u"ISO-8859-1" || name == u"ISO8859-1") return kCodePageWindows1252;
    if (const int iso = isoCodePage(name); iso != 0) return iso;
    constexpr std::u16string_view kWindows = u"WINDOWS-125";
    if (name.size() == kWindows.size() + 1 && name.substr(0, kWindows.size()) == kWindows &&
        name.back() >= u'0' && name.back() <= u'8') {
        return 1250 + (name.back() - u'0');
    }
    throw KadoException(msg::kWrongAttributeValue, "GetCodePage", {u"InFileEncoding"});
}

}  // namespace kado
