// Conversion of imported text to column values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumora::db::internal {

// A number written with decimalSymbol, or the Swedish way (decimal comma, blanks or points
// between thousands): "1234.5", "1 234,50", "1.234,50", "-12", "+3". Nothing when the text is
// not a number.
std::optional<double> parseNumber(std::u16string_view text, char16_t decimalSymbol);

// A date and optional time as "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss". Accepted:
// "YYYY-MM-DD" (also with '/' or '.'), "YYYYMMDD", "YYMMDD", "DD.MM.YYYY", each optionally
// followed by a time "hh:mm[:ss[.fraction]]", or a time alone (on 1899-12-30, the zero date).
// A fraction of a second is kept: "YYYY-MM-DD hh:mm:ss.fraction".
std::optional<std::string> parseDateTime(std::u16string_view text);

// Yes/No: True/False, Yes/No, Ja/Nej, On/Off or a number (non-zero is yes).
std::optional<bool> parseBoolean(std::u16string_view text, char16_t decimalSymbol);

}  // namespace lumora::db::internal
