// Locale data for conversions and formatting (the script's SetLocale).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vbs {

// Everything conversions and Format* functions need to know about one locale.
struct Locale {
    uint32_t lcid = 1053;              // Windows locale identifier
    char16_t decimal = u',';           // decimal separator
    std::u16string thousands;          // digit-group separator
    char16_t dateSeparator = u'-';     // short date separator
    char16_t timeSeparator = u':';     // time separator
    char dateOrder = 'Y';              // 'Y' y-m-d, 'M' m-d-y, 'D' d-m-y
    bool dayLeadingZero = true;        // short date writes 05 rather than 5
    bool monthLeadingZero = true;      // short date writes 01 rather than 1
    bool clock24 = true;               // long time in 24 hours
    bool hourLeadingZero = true;       // long time writes 08 rather than 8
    std::u16string am, pm;             // designators when !clock24
    std::u16string currency;           // currency symbol
    int currencyPositive = 3;          // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $" (Windows LOCALE_ICURRENCY)
    int currencyNegative = 8;          // Windows LOCALE_INEGCURR pattern
    int currencyDigits = 2;            // decimals of FormatCurrency
    bool leadingZero = true;           // "0,5" rather than ",5"
    int negativeNumber = 1;            // Windows LOCALE_INEGNUMBER: 1 "-1,1"
    int firstDayOfWeek = 2;            // vbMonday = 2 for Swedish (vbSunday = 1)
    int firstWeekOfYear = 2;           // vbFirstFourDays = 2 for Swedish (vbFirstJan1 = 1)
    std::array<std::u16string, 12> monthNames;      // "januari" ...
    std::array<std::u16string, 12> monthAbbrevs;    // "jan" ...
    std::array<std::u16string, 7> dayNames;         // Sunday first: "söndag" ...
    std::array<std::u16string, 7> dayAbbrevs;       // "sön" ...
    std::u16string longDateFormat;                  // picture for vbLongDate, e.g. "'den 'd MMMM yyyy"
};

// The locale for an identifier, or nullptr when it is not known.
const Locale* findLocale(uint32_t lcid);
// The Swedish default locale (1053).
const Locale& defaultLocale();

} // namespace vbs
