// Date arithmetic shared by the date and format functions.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/vbscript/locale.h"
#include "platform/vbscript/value.h"

namespace vbs::internal {

// Day number (integer part) of a serial.
inline int64_t dayOf(double serial) {
    int y, m, d;
    splitDate(serial, y, m, d);
    return static_cast<int64_t>(dateSerial(y, m, 1)) + d - 1;
}

// Weekday 1..7 with firstDay (1 = Sunday .. 7 = Saturday) counting as 1.
inline int weekdayOf(int64_t day, int firstDay) {
    // Serial 1 (1899-12-31) was a Sunday.
    int64_t sundayBased = ((day - 1) % 7 + 7) % 7; // 0 = Sunday
    return static_cast<int>((sundayBased - (firstDay - 1) + 7) % 7) + 1;
}

// Renders a date picture ("yyyy-MM-dd", "'den 'd MMMM yyyy", "dddd, MMMM d, yyyy").
std::u16string formatPicture(std::u16string_view picture, double serial, const Locale& loc);
// Long time of the locale ("13:05:09", "1:05:09 PM").
std::u16string formatLongTime(double serial, const Locale& loc);
// Short date of the locale.
std::u16string formatShortDate(double serial, const Locale& loc);

} // namespace vbs::internal
