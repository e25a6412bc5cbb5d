#include "engine/com/internal/export_text.h"

#include <cstdint>
#include <cstdio>

#include "platform/database/connection.h"
#include "platform/text/code_page.h"

namespace kado::internal {

namespace {

constexpr std::size_t kLongText = 255;  // longer texts are written on one line

bool inAnsi(char16_t c)
{
    std::string bytes;
    bool lost = false;
    return lumora::text::encode(lumora::text::ansiCodePage(), std::u16string_view(&c, 1), bytes, &lost) && !lost;
}

// Currency and date values go in without quotes: one that holds the delimiter, a quote or a line
// break is no number or date anyway and would break the line apart, so it is left empty.
bool breaksLine(std::u16string_view value)
{
    return value.find_first_of(u";\"\r\n") != std::u16string_view::npos;
}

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

std::u16string_view schemaType(std::u16string_view ruleType)
{
    const std::u16string_view sql = sqlType(ruleType);
    return sql == u"VARCHAR" ? u"Text" : sql;
}

std::u16string ansiName(std::u16string_view name) { return lumora::text::fromAnsi(lumora::text::toAnsi(name)); }

std::u16string importFileName(std::u16string_view table)
{
    std::u16string name = u"import_";
    for (char16_t c : table) {
        const bool unsafe = c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u']' || c == u'#' || !inAnsi(c);
        if (!unsafe) {
            name.push_back(c);
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%04X", static_cast<unsigned>(c));
        for (const char* p = hex; *p; ++p) name.push_back(static_cast<char16_t>(*p));
    }
    return name + u".txt";
}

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

std::u16string importStatement(std::u16string_view table, std::u16string_view fileName, std::u16string_view folder)
{
    std::u16string where(folder);
    if (where.empty() || where.back() != u'/') where.push_back(u'/');
    return u"INSERT INTO " + lumora::db::bracketName(table) + u" SELECT * FROM " + lumora::db::bracketName(fileName) +
           u" in " + lumora::db::quoteText(where) + u" \"Text;HDR=Yes;\" ";
}

std::string schemaSection(std::u16string_view fileName, const std::vector<ExportColumn>& columns)
{
    std::u16string text = u"[" + std::u16string(fileName) + u"]\r\n";
    text += u"ColNameHeader=True\r\nFormat=Delimited(;)\r\nMaxScanRows=0\r\nCharacterSet=ANSI\r\n"
            u"CurrencyDigits=2\r\nCurrencyDecimalSymbol=.\r\n";
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const std::string number = std::to_string(k + 1);
        text += u"Col" + std::u16string(number.begin(), number.end()) + u"=\"" + columns[k].name + u"\" ";
        text += schemaType(columns[k].ruleType);
        text += u"\r\n";
    }
    return lumora::text::toAnsi(text);
}

std::string headerLine(const std::vector<ExportColumn>& columns)
{
    std::u16string text;
    for (std::size_t k = 0; k < columns.size(); ++k) text += (k ? u";" : u"") + columns[k].name;
    return lumora::text::toAnsi(text) + "\r\n";
}

std::u16string exportValue(const std::u16string* ruleType, std::u16string_view value)
{
    if (ruleType && (*ruleType == u"Currency" || *ruleType == u"Date"))
        return breaksLine(value) ? std::u16string() : std::u16string(value);
    std::u16string text = u"\"";
    const bool flatten = value.size() > kLongText;
    for (char16_t c : value) {
        if (c == u'"' || (flatten && (c == u'\r' || c == u'\n')))
            text.push_back(u' ');
        else
            text.push_back(c);
    }
    text.push_back(u'"');
    return text;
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
