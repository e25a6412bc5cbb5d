// Field values as programs want them: amounts and counts as exact decimal numbers, dates as ISO
// text, amounts with the decimal mark a reader asks for. The kind of a field comes from the Type
// of its format in the rule book of its file part.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kado {
class RegelBok;
}

namespace kado::cli {

// What a field's value is.
enum class FieldKind { Text, Amount, Count, Date };

// The kind of a format Type ("Currency", "Integer", "Date", else text).
FieldKind kindOfType(const std::u16string& type);

// The kinds of fields by file type and unit ID, each file type's rule book loaded once.
class FieldKinds {
public:
    // Rule books are found through `indexFile`; empty: every field is text.
    explicit FieldKinds(std::string indexFile);
    ~FieldKinds();
    FieldKind kind(const std::string& fileType, const std::string& unitId);

private:
    std::string m_indexFile;
    std::map<std::string, std::unique_ptr<RegelBok>> m_books;  // null: no rule book for the type
};

// The value as the text of an exact JSON number: the digits as written, a decimal point for the
// mark, no leading zeros ("1234,56" -> "1234.56", "000012" -> "12"). Empty when the value is no
// number of that kind (a count has no fraction).
std::optional<std::string> jsonNumber(const std::string& value, FieldKind kind);

// A date as CCYY-MM-DD when it is written CCYYMMDD or already so; else unchanged.
std::string isoDate(const std::string& value);

// An amount with `mark` as its decimal mark ("1234,56" -> "1234.56" for '.'); other values and
// kinds unchanged.
std::string withDecimalMark(const std::string& value, FieldKind kind, char mark);

}  // namespace kado::cli
