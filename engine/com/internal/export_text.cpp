#include "engine/com/internal/export_text.h"

#include <cstdint>
#include <cstdio>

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

void exportText(ExportForm form, std::string_view value, std::string& out)
{
    out.clear();
    bool ascii = true;
    if (form == ExportForm::Bare) {
        // One that holds the delimiter, a quote or a line break is no number or date anyway.
        if (value.find_first_of(";\"\r\n") != std::string_view::npos) return;
        std::size_t begin = 0, end = value.size();
        while (begin < end && (value[begin] == ' ' || value[begin] == '\t')) ++begin;
        while (end > begin && (value[end - 1] == ' ' || value[end - 1] == '\t')) --end;
        out.assign(value.substr(begin, end - begin));
        for (char c : out) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    } else {
        // Long texts lose their line breaks; the length counts UTF-16 units, as it always has.
        std::size_t units = 0;
        for (char c : value) {
            const auto b = static_cast<unsigned char>(c);
            if ((b & 0xC0) != 0x80) ++units;
            if (b >= 0xF0) ++units;
            ascii = ascii && b < 0x80;
        }
        const bool flatten = units > kLongText;
        out.reserve(value.size());
        for (char c : value)
            out.push_back(c == '"' || (flatten && (c == '\r' || c == '\n')) ? ' ' : c);
    }
    if (!ascii) out = lumora::text::toUtf8(lumora::text::fromAnsi(lumora::text::toAnsi(lumora::text::fromUtf8(out))));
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
