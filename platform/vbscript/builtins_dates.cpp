// Date and time functions: Now, Year, DateSerial, DateAdd, DateDiff, DatePart ...
#include <chrono>
#include <ctime>

#include "platform/vbscript/internal/builtin_util.h"
#include "platform/vbscript/internal/date_parts.h"

namespace vbs {

using namespace internal;

// ---------------------------------------------------------------------------
// Pictures
// ---------------------------------------------------------------------------

namespace internal {

namespace {
// Appends v in decimal, padded on the left with zeros to width. A longer number is not cut, so
// 2024 with width 1 is written in full. v must not be negative, because the remainder would then
// give characters below '0'.
void appendNum(std::u16string& s, int v, int width) {
    std::u16string d;
    do {
        d.insert(d.begin(), static_cast<char16_t>(u'0' + v % 10));
        v /= 10;
    } while (v);
    while (static_cast<int>(d.size()) < width) d.insert(d.begin(), u'0');
    s += d;
}
} // namespace

// Expands a date picture such as "dddd, d MMMM yyyy" by taking one run of equal characters at a
// time; the length of the run picks the form. Letters are case sensitive, and characters without a
// meaning here are copied through, however many there are.
std::u16string formatPicture(std::u16string_view p, double serial, const Locale& loc) {
    int y, m, d;
    splitDate(serial, y, m, d);
    // Counted with Sunday as 1, because the locale's day names start with Sunday; the lookups
    // below subtract 1.
    int wd = weekdayOf(dayOf(serial), 1);
    std::u16string out;
    for (size_t i = 0; i < p.size();) {
        char16_t c = p[i];
        size_t n = 1;
        while (i + n < p.size() && p[i + n] == c) ++n;
        if (c == u'\'') {
            size_t end = p.find(u'\'', i + 1);
            // A quote that is never closed makes the rest of the picture literal text. The index
            // then ends up past the end, which the loop condition allows for.
            if (end == std::u16string_view::npos) end = p.size();
            out += p.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (c == u'd') {
            if (n == 1) appendNum(out, d, 1);
            else if (n == 2) appendNum(out, d, 2);
            else if (n == 3) out += loc.dayAbbrevs[static_cast<size_t>(wd - 1)];
            else out += loc.dayNames[static_cast<size_t>(wd - 1)];
        } else if (c == u'M') {
            if (n == 1) appendNum(out, m, 1);
            else if (n == 2) appendNum(out, m, 2);
            else if (n == 3) out += loc.monthAbbrevs[static_cast<size_t>(m - 1)];
            else out += loc.monthNames[static_cast<size_t>(m - 1)];
        } else if (c == u'y') {
            // One or two letters give the year within the century, so 2005 becomes "05".
            if (n <= 2) appendNum(out, y % 100, 2);
            else appendNum(out, y, 4);
        } else {
            out.append(n, c);
        }
        i += n;
    }
    return out;
}

std::u16string formatLongTime(double serial, const Locale& loc) {
    int h, mi, s;
    splitTime(serial, h, mi, s);
    std::u16string out;
    // On a 12-hour clock both midnight and noon show as 12, and 13 becomes 1. The am or pm mark
    // added at the end tells them apart, so it depends on h, not on hh.
    int hh = loc.clock24 ? h : (h % 12 == 0 ? 12 : h % 12);
    appendNum(out, hh, loc.hourLeadingZero ? 2 : 1);
    out.push_back(loc.timeSeparator);
    appendNum(out, mi, 2);
    out.push_back(loc.timeSeparator);
    appendNum(out, s, 2);
    if (!loc.clock24) out += u" " + (h < 12 ? loc.am : loc.pm);
    return out;
}

std::u16string formatShortDate(double serial, const Locale& loc) {
    return formatCalendarDate(serial, loc);
}

} // namespace internal

namespace {

// The current local time as a serial: whole days plus the fraction of the day gone by, so 06:00
// adds 0.25. The time is built from whole seconds, and Now, Date, Time and Timer all share that
// resolution.
double nowSerial() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    // The reentrant form writes to our own tm, where localtime would use a buffer shared between
    // threads.
    localtime_r(&t, &tm);
    // tm counts years from 1900 and months from 0.
    double day = dateSerial(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return day + (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
}

double dateArg(Context& ctx, const Value& v) { return toDate(v, ctx.locale()); }

Value checkedDate(double serial) {
    // Accepts 1 January 100 up to, but not including, 1 January 10000. The condition is written as
    // a negation so that NaN, which fails both comparisons, is rejected as well.
    if (!(serial >= -657434.0 && serial < 2958466.0)) throwError(kErrInvalidCall);
    return Value::date(serial);
}

Value fnNow(Context&, std::span<Value>) { return Value::date(nowSerial()); }
Value fnDate(Context&, std::span<Value>) { return Value::date(std::floor(nowSerial())); }
Value fnTime(Context&, std::span<Value>) {
    double n = nowSerial();
    return Value::date(n - std::floor(n));
}
Value fnTimer(Context&, std::span<Value>) {
    double n = nowSerial();
    return Value::single(static_cast<float>((n - std::floor(n)) * 86400.0));
}

// The part is a template argument, so each script function gets its own plain function to register
// and the switch is settled at compile time. The numbers 0 to 5 must agree with
// registerDateBuiltins. Null gives Null.
template <int Part>
Value datePartFn(Context& ctx, std::span<Value> a) {
    if (a[0].isNull()) return Value::null();
    double s = dateArg(ctx, a[0]);
    int y, m, d, h, mi, sec;
    splitDate(s, y, m, d);
    splitTime(s, h, mi, sec);
    int r = 0;
    switch (Part) {
    case 0: r = y; break;
    case 1: r = m; break;
    case 2: r = d; break;
    case 3: r = h; break;
    case 4: r = mi; break;
    case 5: r = sec; break;
    }
    return Value::integer(static_cast<int16_t>(r));
}

// Reads an optional first day of the week, 1 for Sunday to 7 for Saturday. An absent argument
// gives the fallback, while an explicit 0 asks for the locale's day, so the two can differ.
int firstDayArg(Context& ctx, std::span<Value> a, size_t i, int fallback) {
    if (!has(a, i)) return fallback;
    int v = lng(ctx, a[i]);
    if (v < 0 || v > 7) throwError(kErrInvalidCall);
    return v == 0 ? ctx.locale().firstDayOfWeek : v;
}

// Same scheme for the rule that picks the first week of the year: absent means 1, the week
// containing 1 January, and 0 means the locale's rule.
int firstWeekArg(Context& ctx, std::span<Value> a, size_t i) {
    if (!has(a, i)) return 1;
    int v = lng(ctx, a[i]);
    if (v < 0 || v > 3) throwError(kErrInvalidCall);
    return v == 0 ? ctx.locale().firstWeekOfYear : v;
}

// The result is relative to the chosen first day: a Monday is 2 when weeks start on Sunday and 1
// when they start on Monday.
Value fnWeekday(Context& ctx, std::span<Value> a) {
    if (a[0].isNull()) return Value::null();
    int first = firstDayArg(ctx, a, 1, 1);
    return Value::integer(static_cast<int16_t>(weekdayOf(dayOf(dateArg(ctx, a[0])), first)));
}

Value fnWeekdayName(Context& ctx, std::span<Value> a) {
    int n = lng(ctx, a[0]);
    if (n < 1 || n > 7) throwError(kErrInvalidCall);
    bool abbrev = has(a, 1) && toBool(a[1], ctx.locale());
    int first = firstDayArg(ctx, a, 2, 1);
    // n counts from the chosen first day, but the name tables start at Sunday. With Monday first
    // (2), n = 1 gives index 1, Monday, and n = 7 wraps round to index 0, Sunday.
    size_t idx = static_cast<size_t>((n - 1 + first - 1) % 7);
    return Value::string(abbrev ? ctx.locale().dayAbbrevs[idx] : ctx.locale().dayNames[idx]);
}

Value fnMonthName(Context& ctx, std::span<Value> a) {
    int n = lng(ctx, a[0]);
    if (n < 1 || n > 12) throwError(kErrInvalidCall);
    bool abbrev = has(a, 1) && toBool(a[1], ctx.locale());
    size_t idx = static_cast<size_t>(n - 1);
    return Value::string(abbrev ? ctx.locale().monthAbbrevs[idx] : ctx.locale().monthNames[idx]);
}

Value fnDateSerial(Context& ctx, std::span<Value> a) {
    int y = lng(ctx, a[0]), m = lng(ctx, a[1]), d = lng(ctx, a[2]);
    // Two-digit years are placed in a century: 29 becomes 2029 and 30 becomes 1930. Negative years
    // are left as they are.
    if (y >= 0 && y < 30) y += 2000;
    else if (y >= 30 && y < 100) y += 1900;
    // These limits are deliberately wide: 120000 months and 3650000 days are each about 10000
    // years. Months and days beyond the calendar still reach dateSerial, and checkedDate judges
    // the resulting date.
    if (y < -10000 || y > 10000 || std::abs(m) > 120000 || std::abs(d) > 3650000) throwError(kErrInvalidCall);
    return checkedDate(dateSerial(y, m, d));
}

Value fnTimeSerial(Context& ctx, std::span<Value> a) {
    // Summed in 64 bits, since 600000 hours is already more seconds than 32 bits hold. Parts may
    // exceed their usual range: 1 hour and 90 minutes is 9000 seconds, or 02:30.
    int64_t total = int64_t{lng(ctx, a[0])} * 3600 + int64_t{lng(ctx, a[1])} * 60 + lng(ctx, a[2]);
    return checkedDate(static_cast<double>(total) / 86400.0);
}

Value fnDateValue(Context& ctx, std::span<Value> a) {
    if (a[0].isNull()) return Value::null();
    // The fraction of a serial is a time of day counted forwards even when the day is negative, so
    // -1.25 is 06:00 on day -1. Cutting towards zero keeps day -1; floor would move to day -2.
    return Value::date(std::trunc(dateArg(ctx, a[0])));
}

Value fnTimeValue(Context& ctx, std::span<Value> a) {
    if (a[0].isNull()) return Value::null();
    double s = dateArg(ctx, a[0]);
    // The absolute value is needed for days before the epoch: -1.25 gives 0.25, which is 06:00.
    return Value::date(std::fabs(s - std::trunc(s)));
}

enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

// Maps the interval code, ignoring case, and rejects anything else. Easily confused: "m" is month
// but "n" is minute, "y" is day of the year but "yyyy" is year, "w" is weekday but "ww" is week.
// Callers do this before looking at their dates, so a bad code is an error even if a date is Null.
Interval interval(Context& ctx, const Value& v) {
    std::u16string s = lower(str(ctx, v));
    if (s == u"yyyy") return Interval::Year;
    if (s == u"q") return Interval::Quarter;
    if (s == u"m") return Interval::Month;
    if (s == u"y") return Interval::DayOfYear;
    if (s == u"d") return Interval::Day;
    if (s == u"w") return Interval::Weekday;
    if (s == u"ww") return Interval::Week;
    if (s == u"h") return Interval::Hour;
    if (s == u"n") return Interval::Minute;
    if (s == u"s") return Interval::Second;
    throwError(kErrInvalidCall);
}

// Moves a serial by whole months and keeps its time of day. 31 January 2024 plus 1 gives total
// 24289, hence year 2024 and month 2; February has 29 days, so the result is 29 February.
double addMonths(double serial, int64_t months) {
    int y, m, d;
    splitDate(serial, y, m, d);
    int64_t total = int64_t{y} * 12 + (m - 1) + months;
    // Division must round down for negative totals too, or the month below would leave 1 to 12:
    // total -1 gives year -1 and month 12.
    int ny = static_cast<int>(total >= 0 ? total / 12 : (total - 11) / 12);
    int nm = static_cast<int>(total - int64_t{ny} * 12) + 1;
    // The day is kept, or the month's last day when the month is shorter.
    double next = dateSerial(ny, nm + 1, 1);
    // The gap between the first days of two neighbouring months is the month's length. For
    // December this passes month 13 and relies on dateSerial rolling over to January.
    int lastDay = static_cast<int>(next - dateSerial(ny, nm, 1));
    double day = dateSerial(ny, nm, std::min(d, lastDay));
    double frac = std::fabs(serial - std::trunc(serial));
    // The time of day is added away from zero, so moving a date across the epoch changes the sign
    // of the fraction: day -30 at 06:00 is -30.25.
    return day >= 0 ? day + frac : day - frac;
}

Value fnDateAdd(Context& ctx, std::span<Value> a) {
    Interval iv = interval(ctx, a[0]);
    // Unlike DateDiff and DatePart, which return Null, adding with a Null is an error.
    if (a[1].isNull() || a[2].isNull()) throwError(kErrInvalidNull);
    // The count is cut to a whole number, so adding 1.9 months adds 1. The limit below keeps the
    // later conversion to int64_t and the multiplication by 12 within range.
    double n = std::trunc(dbl(ctx, a[1]));
    if (std::fabs(n) > 1e9) throwError(kErrInvalidCall);
    double s = dateArg(ctx, a[2]);
    switch (iv) {
    case Interval::Year: return checkedDate(addMonths(s, static_cast<int64_t>(n) * 12));
    case Interval::Quarter: return checkedDate(addMonths(s, static_cast<int64_t>(n) * 3));
    case Interval::Month: return checkedDate(addMonths(s, static_cast<int64_t>(n)));
    case Interval::DayOfYear:
    case Interval::Day:
    // For adding, the weekday code means plain days and does not skip weekends.
    case Interval::Weekday: return checkedDate(s + n);
    case Interval::Week: return checkedDate(s + n * 7);
    case Interval::Hour: return checkedDate(s + n / 24.0);
    case Interval::Minute: return checkedDate(s + n / 1440.0);
    case Interval::Second: return checkedDate(s + n / 86400.0);
    }
    return {};
}

// Seconds since the epoch of serials, counting time of day forwards for negative dates too.
int64_t totalSeconds(double serial) {
    int64_t day = static_cast<int64_t>(std::trunc(serial));
    int h, mi, s;
    splitTime(serial, h, mi, s);
    return day * 86400 + h * 3600 + mi * 60 + s;
}

// Division rounded down, where C++ rounds towards zero. DateDiff needs it around the epoch: -1800
// seconds lies in hour -1 and 1800 in hour 0, but plain division would put both in hour 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Start day of the week containing day.
int64_t weekStart(int64_t day, int firstDay) { return day - (weekdayOf(day, firstDay) - 1); }

// First day of week 1, which may fall in the previous December. Take 1 January 2021, a Friday,
// with weeks starting on Monday: dow is 5. Rule 2 wants at least four days in the new year and
// rule 3 a full week, so both give 4 January; the default gives 28 December 2020.
int64_t firstWeekStart(int year, int firstDay, int firstWeek) {
    int64_t jan1 = static_cast<int64_t>(dateSerial(year, 1, 1));
    int dow = weekdayOf(jan1, firstDay);
    switch (firstWeek) {
    case 2: return dow <= 4 ? jan1 - (dow - 1) : jan1 + (8 - dow);
    case 3: return dow == 1 ? jan1 : jan1 + (8 - dow);
    default: return jan1 - (dow - 1);
    }
}

int weekOfYear(double serial, int firstDay, int firstWeek) {
    int y, m, d;
    splitDate(serial, y, m, d);
    int64_t day = dayOf(serial);
    int64_t start = weekStart(day, firstDay);
    int64_t w1 = firstWeekStart(y, firstDay, firstWeek);
    // The week began before this year's week 1, so it is numbered in the previous year: under rule
    // 2 with Monday first, 1 January 2021 is in week 53 of 2020.
    if (start < w1) {
        w1 = firstWeekStart(y - 1, firstDay, firstWeek);
    } else if (firstWeek != 1 && start >= firstWeekStart(y + 1, firstDay, firstWeek)) {
        return 1;
    }
    return static_cast<int>((start - w1) / 7) + 1;
}

// Counts the boundaries crossed between two dates, not the time elapsed: 31 December to 1 January
// is one year, one quarter and one month. The result is negative when the second date is earlier.
Value fnDateDiff(Context& ctx, std::span<Value> a) {
    Interval iv = interval(ctx, a[0]);
    if (a[1].isNull() || a[2].isNull()) return Value::null();
    double s1 = dateArg(ctx, a[1]), s2 = dateArg(ctx, a[2]);
    int firstDay = firstDayArg(ctx, a, 3, 1);
    int y1, m1, d1, y2, m2, d2;
    splitDate(s1, y1, m1, d1);
    splitDate(s2, y2, m2, d2);
    int64_t r = 0;
    switch (iv) {
    case Interval::Year: r = y2 - y1; break;
    case Interval::Quarter: r = (int64_t{y2} * 4 + (m2 - 1) / 3) - (int64_t{y1} * 4 + (m1 - 1) / 3); break;
    case Interval::Month: r = (int64_t{y2} * 12 + m2) - (int64_t{y1} * 12 + m1); break;
    case Interval::DayOfYear:
    case Interval::Day: r = dayOf(s2) - dayOf(s1); break;
    // Whole periods of seven days, whereas the week interval below counts week starts. From
    // Saturday to the next day, with Sunday first, this gives 0 and the week interval gives 1.
    case Interval::Weekday: r = (dayOf(s2) - dayOf(s1)) / 7; break;
    case Interval::Week: r = (weekStart(dayOf(s2), firstDay) - weekStart(dayOf(s1), firstDay)) / 7; break;
    case Interval::Hour: r = floorDiv(totalSeconds(s2), 3600) - floorDiv(totalSeconds(s1), 3600); break;
    case Interval::Minute: r = floorDiv(totalSeconds(s2), 60) - floorDiv(totalSeconds(s1), 60); break;
    case Interval::Second: r = totalSeconds(s2) - totalSeconds(s1); break;
    }
    // Seconds pass the range of a Long after about 68 years, so such results are returned as a
    // Double.
    if (r >= INT32_MIN && r <= INT32_MAX) return Value::longValue(static_cast<int32_t>(r));
    return Value::dbl(static_cast<double>(r));
}

Value fnDatePart(Context& ctx, std::span<Value> a) {
    Interval iv = interval(ctx, a[0]);
    if (a[1].isNull()) return Value::null();
    double s = dateArg(ctx, a[1]);
    int firstDay = firstDayArg(ctx, a, 2, 1);
    int firstWeek = firstWeekArg(ctx, a, 3);
    int y, m, d, h, mi, sec;
    splitDate(s, y, m, d);
    splitTime(s, h, mi, sec);
    int r = 0;
    switch (iv) {
    case Interval::Year: r = y; break;
    // Integer division groups the months in threes: March gives 1 and April gives 2.
    case Interval::Quarter: r = (m - 1) / 3 + 1; break;
    case Interval::Month: r = m; break;
    // Both sides are whole day numbers, so 1 January gives 1 and 1 February gives 32.
    case Interval::DayOfYear: r = static_cast<int>(dayOf(s) - static_cast<int64_t>(dateSerial(y, 1, 1))) + 1; break;
    case Interval::Day: r = d; break;
    case Interval::Weekday: r = weekdayOf(dayOf(s), firstDay); break;
    case Interval::Week: r = weekOfYear(s, firstDay, firstWeek); break;
    case Interval::Hour: r = h; break;
    case Interval::Minute: r = mi; break;
    case Interval::Second: r = sec; break;
    }
    return Value::integer(static_cast<int16_t>(r));
}

} // namespace

void registerDateBuiltins(BuiltinTable& t) {
    t.addFunction({u"Now", 0, 0, fnNow});
    t.addFunction({u"Date", 0, 0, fnDate});
    t.addFunction({u"Time", 0, 0, fnTime});
    t.addFunction({u"Timer", 0, 0, fnTimer});
    // The template number selects the part in datePartFn; swapping two of them would compile and
    // return the wrong part.
    t.addFunction({u"Year", 1, 1, datePartFn<0>});
    t.addFunction({u"Month", 1, 1, datePartFn<1>});
    t.addFunction({u"Day", 1, 1, datePartFn<2>});
    t.addFunction({u"Hour", 1, 1, datePartFn<3>});
    t.addFunction({u"Minute", 1, 1, datePartFn<4>});
    t.addFunction({u"Second", 1, 1, datePartFn<5>});
    t.addFunction({u"Weekday", 1, 2, fnWeekday});
    t.addFunction({u"WeekdayName", 1, 3, fnWeekdayName});
    t.addFunction({u"MonthName", 1, 2, fnMonthName});
    t.addFunction({u"DateSerial", 3, 3, fnDateSerial});
    t.addFunction({u"TimeSerial", 3, 3, fnTimeSerial});
    t.addFunction({u"DateValue", 1, 1, fnDateValue});
    t.addFunction({u"TimeValue", 1, 1, fnTimeValue});
    t.addFunction({u"DateAdd", 3, 3, fnDateAdd});
    t.addFunction({u"DateDiff", 3, 5, fnDateDiff});
    t.addFunction({u"DatePart", 2, 4, fnDatePart});
}

} // namespace vbs
