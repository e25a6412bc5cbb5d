/*
 * Turns field values, kept as text, into typed output. FieldKinds looks up a field's kind from its
 * file type and unit ID, and callers pass that kind with the value to jsonNumber or
 * withDecimalMark, while isoDate goes by the value alone. Both number functions rest on
 * splitDecimal and work on digits as text, so no amount passes through a floating-point type. A
 * value that does not fit its kind is not an error: it comes back unchanged, or as nullopt from
 * jsonNumber.
 */
#include "tools/kado/field_values.h"

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/index/index_handler.h"
#include "engine/rulebook/regel_bok.h"
#include "platform/text/utf.h"

namespace kado::cli {
namespace {

// Empty text is no number, which is what makes splitDecimal refuse "-", ",56" and "1234,".
bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Splits "-1234,56" into sign, whole part and fraction; false when it is no decimal number.
bool splitDecimal(const std::string& value, bool& negative, std::string& whole, std::string& fraction) {
    std::string text = value;
    negative = !text.empty() && text[0] == '-';
    if (negative) text.erase(0, 1);
    // The first mark splits the text. In "1.234,56" the fraction becomes "234,56", whose comma
    // fails allDigits, so grouped thousands are refused rather than misread.
    const std::size_t mark = text.find_first_of(",.");
    whole = text.substr(0, mark);
    fraction = mark == std::string::npos ? std::string() : text.substr(mark + 1);
    if (!allDigits(whole)) return false;
    return mark == std::string::npos || allDigits(fraction);
}

}  // namespace

FieldKind kindOfType(const std::u16string& type) {
    if (type == u"Currency") return FieldKind::Amount;
    if (type == u"Integer") return FieldKind::Count;
    if (type == u"Date") return FieldKind::Date;
    return FieldKind::Text;
}

FieldKinds::FieldKinds(std::string indexFile) : m_indexFile(std::move(indexFile)) {}
FieldKinds::~FieldKinds() = default;

// The first call for a file type loads its rule book, and later calls find it in m_books. A failed
// load is stored as null, so it is not tried again for the next field.
FieldKind FieldKinds::kind(const std::string& fileType, const std::string& unitId) {
    auto it = m_books.find(fileType);
    if (it == m_books.end()) {
        std::unique_ptr<RegelBok> book;
        if (!m_indexFile.empty() && !fileType.empty()) {
            try {
                IndexHandler index;
                index.init(m_indexFile);
                book = std::make_unique<RegelBok>();
                book->Load(index.GetRuleFile(lumora::text::fromUtf8(fileType)));
            } catch (const KadoException&) {
                book.reset();  // no rule book: its values stay text
            }
        }
        it = m_books.emplace(fileType, std::move(book)).first;
    }
    if (!it->second) return FieldKind::Text;
    const UnitFormat* format = it->second->format(lumora::text::fromUtf8(unitId));
    return format ? kindOfType(format->type) : FieldKind::Text;
}

std::optional<std::string> jsonNumber(const std::string& value, FieldKind kind) {
    if (kind != FieldKind::Amount && kind != FieldKind::Count) return std::nullopt;
    bool negative = false;
    std::string whole, fraction;
    if (!splitDecimal(value, negative, whole, fraction)) return std::nullopt;
    if (kind == FieldKind::Count && !fraction.empty()) return std::nullopt;
    // JSON allows no leading zeros. "-0012,50" has the whole part "0012", cut to "12", and gives
    // "-12.50"; a whole part of zeros alone keeps one "0".
    const std::size_t first = whole.find_first_not_of('0');
    whole = first == std::string::npos ? "0" : whole.substr(first);
    std::string out = negative ? "-" + whole : whole;
    if (!fraction.empty()) out += "." + fraction;
    return out;
}

std::string isoDate(const std::string& value) {
    if (value.size() == 8 && allDigits(value))
        return value.substr(0, 4) + "-" + value.substr(4, 2) + "-" + value.substr(6, 2);
    return value;
}

std::string withDecimalMark(const std::string& value, FieldKind kind, char mark) {
    if (kind != FieldKind::Amount) return value;
    bool negative = false;
    std::string whole, fraction;
    // An amount without a fraction has no mark to change. Leading zeros stay here, unlike in
    // jsonNumber: "0012,50" becomes "0012.50" for '.'.
    if (!splitDecimal(value, negative, whole, fraction) || fraction.empty()) return value;
    return (negative ? "-" : "") + whole + mark + fraction;
}

}  // namespace kado::cli
