#include "engine/com/internal/export_text.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include "platform/database/connection.h"
#include "platform/text/code_page.h"
#include "platform/text/utf.h"

namespace kado::internal {

namespace {

constexpr std::size_t kLongText = 255;  // longer texts are written on one line

}  // namespace

std::u16string_view sqlType(std::u16string_view ruleType)
{
    if (ruleType == u"Date") return u"DATETIME";
    if (ruleType == u"Currency") return u"CURRENCY";
    if (ruleType == u"YESNO") return u"BOOLEAN";
    if (ruleType == u"Integer") return u"INTEGER";
    if (ruleType == u"Memo") return u"MEMO";
    return u"VARCHAR";
}

std::u16string ansiName(std::u16string_view name) { return lumora::text::fromAnsi(lumora::text::toAnsi(name)); }

std::u16string createTableStatement(std::u16string_view table, const std::vector<ExportColumn>& columns)
{
    std::u16string sql = u"CREATE TABLE " + lumora::db::bracketName(table) + u" ( ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) sql += u", ";
        sql += lumora::db::bracketName(columns[i].name) + u" ";
        sql += sqlType(columns[i].ruleType);
    }
    return sql + u" )";
}

ExportForm exportForm(const std::u16string* ruleType)
{
    return ruleType && (*ruleType == u"Currency" || *ruleType == u"Date") ? ExportForm::Bare : ExportForm::Quoted;
}

namespace {

bool isAscii(std::string_view text)
{
    unsigned char all = 0;
    for (char c : text) all |= static_cast<unsigned char>(c);
    return all < 0x80;
}

// A character as it survives the ANSI code page: itself, or what the code page gives back for
// it ('?' where it has none); 0 when that is not one character. Worked out once per character and
// code page, as most values repeat a few letters.
char16_t ansiCharacter(char16_t c)
{
    thread_local int codePage = 0;
    thread_local std::unordered_map<char16_t, char16_t> known;
    const int current = lumora::text::ansiCodePage();
    if (current != codePage) {
        known.clear();
        codePage = current;
    }
    const auto [at, added] = known.try_emplace(c, 0);
    if (added) {
        const std::u16string back = lumora::text::fromAnsi(lumora::text::toAnsi(std::u16string_view(&c, 1)));
        at->second = back.size() == 1 ? back[0] : 0;
    }
    return at->second;
}

// UTF-8 text as it survives the ANSI code page, character by character. False (out unfinished)
// for what is not simply one character at a time: invalid UTF-8, characters beyond 16 bits.
bool ansiText(std::string_view value, std::string& out)
{
    std::string text;
    text.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        const auto b = static_cast<unsigned char>(value[i]);
        if (b < 0x80) {
            text.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        char32_t c = 0;
        std::size_t length = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            c = b & 0x1F;
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            c = b & 0x0F;
            length = 3;
        } else {
            return false;
        }
        if (i + length > value.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(value[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        if ((length == 3 && c < 0x800) || (c >= 0xD800 && c <= 0xDFFF)) return false;
        const char16_t kept = ansiCharacter(static_cast<char16_t>(c));
        if (kept == 0) return false;
        if (kept == c) {
            text.append(value.substr(i, length));
        } else if (kept < 0x80) {
            text.push_back(static_cast<char>(kept));
        } else if (kept < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (kept >> 6)));
            text.push_back(static_cast<char>(0x80 | (kept & 0x3F)));
        } else if (kept >= 0xD800 && kept <= 0xDFFF) {
            return false;
        } else {
            text.push_back(static_cast<char>(0xE0 | (kept >> 12)));
            text.push_back(static_cast<char>(0x80 | ((kept >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (kept & 0x3F)));
        }
        i += length;
    }
    out = std::move(text);
    return true;
}

}  // namespace

std::string_view exportText(ExportForm form, std::string_view value, std::string& out)
{
    bool ascii = true;
    std::string_view text;
    if (form == ExportForm::Bare) {
        // One that holds the delimiter, a quote or a line break is no number or date anyway.
        if (value.find_first_of(";\"\r\n") != std::string_view::npos) return {};
        std::size_t begin = 0, end = value.size();
        while (begin < end && (value[begin] == ' ' || value[begin] == '\t')) ++begin;
        while (end > begin && (value[end - 1] == ' ' || value[end - 1] == '\t')) --end;
        text = value.substr(begin, end - begin);
        ascii = isAscii(text);
    } else {
        ascii = isAscii(value);
        // Long texts lose their line breaks; the length counts UTF-16 units, as it always has,
        // and is never more than two per byte.
        bool flatten = false;
        if (value.size() * 2 > kLongText && value.find_first_of("\r\n") != std::string_view::npos) {
            std::size_t units = 0;
            for (char c : value) {
                const auto b = static_cast<unsigned char>(c);
                if ((b & 0xC0) != 0x80) ++units;
                if (b >= 0xF0) ++units;
            }
            flatten = units > kLongText;
        }
        if (!flatten && value.find('"') == std::string_view::npos) {
            text = value;
        } else {
            out.clear();
            out.reserve(value.size());
            for (char c : value)
                out.push_back(c == '"' || (flatten && (c == '\r' || c == '\n')) ? ' ' : c);
            text = out;
        }
    }
    if (ascii) return text;
    if (!ansiText(text, out))
        out = lumora::text::toUtf8(lumora::text::fromAnsi(lumora::text::toAnsi(lumora::text::fromUtf8(text))));
    return out;
}

std::string systemText(int resultCode)
{
    const auto code = static_cast<std::uint32_t>(resultCode);
    if (code == 0x80004005u) return "Unspecified error";
    char text[64];
    if (code >= 0x80040200u && code <= 0x8004FFFFu)
        std::snprintf(text, sizeof text, "IDispatch error #%d", static_cast<int>(code - 0x80040200u));
    else
        std::snprintf(text, sizeof text, "Unknown error 0x%0lX", static_cast<unsigned long>(code));
    return text;
}

}  // namespace kado::internal
