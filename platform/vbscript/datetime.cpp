// Date serials (days since 1899-12-30, time of day as the fraction) and their
// text forms under a locale.
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>
#include <algorithm>

#include "platform/vbscript/locale.h"
#include "platform/vbscript/value.h"

namespace vbs {

namespace {

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the very end of a year.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Gives the day within the March-based year: March counts as month 0 and January as 10, where
    // (153 * 10 + 2) / 5 = 306 days come before 1 January.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 is the distance from 0000-03-01 to
    // 1970-01-01.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil over the same March-based eras, so the constants of the two functions
// must stay in step.
void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

constexpr int64_t kEpochOffset = 25569; // serial of 1970-01-01

// Day number and second of day of a serial, rounded to the second.
void splitSerial(double serial, int64_t& day, int& secondOfDay) {
    // Truncation keeps the fraction a forward time of day even before day 0: -1.25 is day -1 at
    // 06:00, not day -2 at 18:00.
    double ip = std::trunc(serial);
    double fr = std::fabs(serial - ip);
    int64_t secs = std::llround(fr * 86400.0);
    day = static_cast<int64_t>(ip);
    // Rounding can reach a full 86400 seconds, as 1.999999 does; that becomes midnight of day 2
    // instead of an hour 24.
    if (secs >= 86400) {
        secs -= 86400;
        day += 1;
    }
    secondOfDay = static_cast<int>(secs);
}

void append2(std::u16string& s, int v, bool lead) {
    if (v >= 10 || lead) s.push_back(static_cast<char16_t>(u'0' + (v / 10) % 10));
    s.push_back(static_cast<char16_t>(u'0' + v % 10));
}

void appendNumber(std::u16string& s, int v) {
    for (char c : std::to_string(v)) s.push_back(static_cast<char16_t>(c));
}

} // namespace

// Month and day may lie outside their usual ranges and roll over: (2023, 14, 0) goes to 1 February
// 2024 and then back one day, to 31 January 2024. The year is used as given, with no two-digit
// expansion.
double dateSerial(int32_t year, int32_t month, int32_t day) {
    int64_t m0 = static_cast<int64_t>(month) - 1;
    int64_t y = year + (m0 >= 0 ? m0 / 12 : (m0 - 11) / 12);
    int64_t m = ((m0 % 12) + 12) % 12 + 1;
    return static_cast<double>(daysFromCivil(y, static_cast<unsigned>(m), 1) + kEpochOffset + (day - 1));
}

// Goes through splitSerial so that date and time agree: a serial rounded up to midnight gives the
// next day here and 00:00:00 in splitTime.
void splitDate(double serial, int& year, int& month, int& day) {
    int64_t d;
    int s;
    splitSerial(serial, d, s);
    civilFromDays(d - kEpochOffset, year, month, day);
}

void splitTime(double serial, int& hour, int& minute, int& second) {
    int64_t d;
    int s;
    splitSerial(serial, d, s);
    hour = s / 3600;
    minute = s / 60 % 60;
    second = s % 60;
}

namespace {

void appendCalendarDate(std::u16string& out, int64_t day, const Locale& loc) {
    int y, m, d;
    civilFromDays(day - kEpochOffset, y, m, d);
    auto year = [&] { appendNumber(out, y); };
    auto mon = [&] { append2(out, m, loc.monthLeadingZero); };
    auto dd = [&] { append2(out, d, loc.dayLeadingZero); };
    char16_t sep = loc.dateSeparator;
    switch (loc.dateOrder) {
    case 'M': mon(); out += sep; dd(); out += sep; year(); break;
    case 'D': dd(); out += sep; mon(); out += sep; year(); break;
    default: year(); out += sep; mon(); out += sep; dd(); break;
    }
}

} // namespace

// Truncates instead of using splitSerial, so a time just before midnight keeps its own day. Day 0
// is written as a date here, unlike in formatDate.
std::u16string formatCalendarDate(double serial, const Locale& loc) {
    std::u16string out;
    appendCalendarDate(out, static_cast<int64_t>(std::trunc(serial)), loc);
    return out;
}

std::u16string formatDate(double serial, const Locale& loc) {
    int64_t day;
    int sec;
    splitSerial(serial, day, sec);
    std::u16string out;
    // Day 0 (1899-12-30) is "no date": such a value shows as its time alone, midnight included.
    if (day != 0) appendCalendarDate(out, day, loc);
    if (sec != 0 || day == 0) {
        if (!out.empty()) out.push_back(u' ');
        int h = sec / 3600, mi = sec / 60 % 60, s = sec % 60;
        // On a 12-hour clock, hours 0 and 12 both show as 12 and 13 shows as 1; the am or pm text
        // below tells the halves apart.
        int hh = loc.clock24 ? h : (h % 12 == 0 ? 12 : h % 12);
        append2(out, hh, loc.hourLeadingZero);
        out.push_back(loc.timeSeparator);
        append2(out, mi, true);
        out.push_back(loc.timeSeparator);
        append2(out, s, true);
        if (!loc.clock24) {
            out.push_back(u' ');
            out += h < 12 ? loc.am : loc.pm;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Parsing
// ---------------------------------------------------------------------------

namespace {

struct DateToken {
    enum Kind { Number, Month, Am, Pm } kind;
    int value = 0;
    // Kept because the value alone loses leading zeros: "05" may be expanded to a full year,
    // "0005" may not.
    int digits = 0;
    char16_t sepAfter = 0; // separator that follows (':' marks a time part)
};

// Accepts word as a beginning of name with at least minLen letters, ignoring case, so "sept" fits
// "September". Case is folded only for A to Z and the Latin-1 capitals.
bool matchName(std::u16string_view word, std::u16string_view name, size_t minLen) {
    if (word.size() < minLen || word.size() > name.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char16_t a = word[i], b = name[i];
        if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
        if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
        if (a >= 0xC0 && a <= 0xDE) a = static_cast<char16_t>(a + 32);
        if (b >= 0xC0 && b <= 0xDE) b = static_cast<char16_t>(b + 32);
        if (a != b) return false;
    }
    return true;
}

bool validDate(int y, int m, int d) {
    if (m < 1 || m > 12 || d < 1 || y < 100 || y > 9999) return false;
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d > kDays[m - 1]) return false;
    if (m == 2 && d == 29 && !((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return false;
    return true;
}

// One- and two-digit years split at 30: 29 gives 2029 and 30 gives 1930. A longer spelling such as
// "0029" stays 29, which validDate then refuses.
int fullYear(int y, int digits) {
    if (digits <= 2 && y < 100) return y < 30 ? 2000 + y : 1900 + y;
    return y;
}

int currentYear() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_year + 1900;
}

} // namespace

// Works in three stages: cut the text into tokens, sort them into time and date parts, then decide
// which number is the year, month and day. out is written only on success.
bool parseDate(std::u16string_view text, const Locale& loc, double& out) {
    std::vector<DateToken> tokens;
    size_t i = 0, n = text.size();
    while (i < n) {
        char16_t c = text[i];
        if (c >= u'0' && c <= u'9') {
            DateToken t{DateToken::Number};
            size_t start = i;
            while (i < n && text[i] >= u'0' && text[i] <= u'9') {
                t.value = t.value * 10 + (text[i] - u'0');
                // Stops a long run of digits before t.value can overflow an int.
                if (t.value > 100000) return false;
                ++i;
            }
            t.digits = static_cast<int>(i - start);
            tokens.push_back(t);
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0xC0) {
            size_t start = i;
            while (i < n && ((text[i] >= u'a' && text[i] <= u'z') || (text[i] >= u'A' && text[i] <= u'Z') ||
                             text[i] >= 0xC0)) {
                ++i;
            }
            std::u16string_view w = text.substr(start, i - start);
            if (matchName(w, u"am", 2) || matchName(w, loc.am, std::max<size_t>(1, loc.am.size()))) {
                tokens.push_back({DateToken::Am});
            } else if (matchName(w, u"pm", 2) || matchName(w, loc.pm, std::max<size_t>(1, loc.pm.size()))) {
                tokens.push_back({DateToken::Pm});
            } else {
                int month = 0;
                for (int k = 0; k < 12 && !month; ++k) {
                    if (matchName(w, loc.monthNames[k], 3) || matchName(w, loc.monthAbbrevs[k], 3)) month = k + 1;
                }
                if (!month) {
                    // Locale 1033 serves as a fallback after the locale's own names, so those win;
                    // if it can't be found, this step is skipped.
                    const Locale* us = findLocale(1033);
                    for (int k = 0; us && k < 12 && !month; ++k) {
                        if (matchName(w, us->monthNames[k], 3)) month = k + 1;
                    }
                }
                if (month) {
                    tokens.push_back({DateToken::Month, month});
                } else {
                    bool dayName = false;
                    for (int k = 0; k < 7; ++k) {
                        if (matchName(w, loc.dayNames[k], 2) || matchName(w, loc.dayAbbrevs[k], 2)) dayName = true;
                    }
                    if (!dayName) return false; // weekday names are skipped, other words fail
                }
            }
        } else if (c == u' ' || c == u',' || c == u'\t') {
            ++i;
        } else if (c == u'-' || c == u'/' || c == u'.' || c == u':' || c == loc.dateSeparator ||
                   c == loc.timeSeparator) {
            // A separator needs a token before it, and a token takes only one, so "/5" and "5//6"
            // fail while "5 / 6" passes.
            if (tokens.empty() || tokens.back().sepAfter) return false;
            // The locale's time separator is stored as ':', so the next stage tests one character.
            // Where that separator is '.', "12.30" is read as a time.
            tokens.back().sepAfter = c == loc.timeSeparator ? u':' : c;
            ++i;
        } else {
            return false;
        }
    }
    if (tokens.empty()) return false;

    // Split into time numbers (joined by ':') and date parts.
    std::vector<DateToken> date;
    int timeParts[3] = {0, 0, 0};
    int timeCount = 0;
    bool am = false, pm = false, haveTime = false;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const DateToken& t = tokens[k];
        // A number belongs to the time if ':' follows it or joins it to the number before: in
        // "1/2/2024 10:30" that is 10 and 30.
        bool inTime = t.kind == DateToken::Number &&
                      (t.sepAfter == u':' || (k > 0 && tokens[k - 1].sepAfter == u':' &&
                                               tokens[k - 1].kind == DateToken::Number));
        if (inTime) {
            if (timeCount >= 3) return false;
            timeParts[timeCount++] = t.value;
            haveTime = true;
        } else if (t.kind == DateToken::Am) {
            am = true;
        } else if (t.kind == DateToken::Pm) {
            pm = true;
        } else {
            date.push_back(t);
        }
    }
    if ((am || pm) && !haveTime) {
        // "3 PM": a lone number before the designator is an hour
        if (date.size() == 1 && date[0].kind == DateToken::Number) {
            timeParts[0] = date[0].value;
            timeCount = 1;
            haveTime = true;
            date.clear();
        } else {
            return false;
        }
    }
    double timeFrac = 0;
    if (haveTime) {
        int h = timeParts[0], mi = timeParts[1], s = timeParts[2];
        if (am || pm) {
            // With a marker the hour must be 1 to 12: 12 AM becomes 0, 12 PM stays 12 and 3 PM
            // becomes 15.
            if (h < 1 || h > 12) return false;
            if (am && h == 12) h = 0;
            if (pm && h != 12) h += 12;
        }
        if (h > 23 || mi > 59 || s > 59) return false;
        timeFrac = (h * 3600 + mi * 60 + s) / 86400.0;
    }
    if (date.empty()) {
        if (!haveTime) return false;
        out = timeFrac;
        return true;
    }
    int y = 0, m = 0, d = 0;
    int monthIndex = -1;
    for (size_t k = 0; k < date.size(); ++k) {
        if (date[k].kind == DateToken::Month) {
            if (monthIndex >= 0) return false;
            monthIndex = static_cast<int>(k);
        }
    }
    if (date.size() > 3) return false;
    if (monthIndex >= 0) {
        m = date[monthIndex].value;
        std::vector<DateToken> nums;
        for (size_t k = 0; k < date.size(); ++k) {
            if (static_cast<int>(k) != monthIndex) nums.push_back(date[k]);
        }
        if (nums.size() == 1) {
            d = nums[0].value;
            y = currentYear();
            // "March 5" takes the current year, but a number above 31 can't be a day, so "March
            // 2024" means 1 March 2024.
            if (d > 31) {
                y = fullYear(nums[0].value, nums[0].digits);
                d = 1;
            }
        } else if (nums.size() == 2) {
            // A long or large first number is the year, as in "2024 March 5"; otherwise the day
            // comes first, and "5 March 24" is 5 March 2024.
            if (nums[0].digits >= 3 || nums[0].value > 31) {
                y = fullYear(nums[0].value, nums[0].digits);
                d = nums[1].value;
            } else {
                d = nums[0].value;
                y = fullYear(nums[1].value, nums[1].digits);
            }
        } else {
            return false;
        }
    } else if (date.size() == 3) {
        const DateToken &a = date[0], &b = date[1], &c = date[2];
        // Sets y, m and d only when the reading is a valid date, so a failed try leaves nothing
        // behind for the next one.
        auto tryOrder = [&](char order) {
            int yy, mm, dd;
            switch (order) {
            case 'Y': yy = fullYear(a.value, a.digits); mm = b.value; dd = c.value; break;
            case 'M': mm = a.value; dd = b.value; yy = fullYear(c.value, c.digits); break;
            default: dd = a.value; mm = b.value; yy = fullYear(c.value, c.digits); break;
            }
            if (!validDate(yy, mm, dd)) return false;
            y = yy;
            m = mm;
            d = dd;
            return true;
        };
        bool ok = false;
        if (a.digits >= 3) ok = tryOrder('Y');
        else {
            // The locale's order goes first, then the others. Under 'M', "13/5/2024" fails as
            // month 13 and succeeds as 13 May. A year-first locale reads a long last number as the
            // year, hence the 'D'.
            ok = tryOrder(loc.dateOrder == 'Y' ? (c.digits >= 3 ? 'D' : 'Y') : loc.dateOrder);
            if (!ok) ok = tryOrder(loc.dateOrder == 'M' ? 'D' : 'M');
            // Year first is the last resort: "99/5/13" fails both other readings and becomes 13
            // May 1999.
            if (!ok) ok = tryOrder('Y');
        }
        if (!ok) return false;
    } else if (date.size() == 2) {
        const DateToken &a = date[0], &b = date[1];
        // Two numbers with a year among them mean the first of the month: "2024/3" and "3/2024"
        // are both 1 March 2024.
        if (a.digits >= 3) {
            y = a.value;
            m = b.value;
            d = 1;
        } else if (b.digits >= 3 || b.value > 31) {
            m = a.value;
            y = fullYear(b.value, b.digits);
            d = 1;
        } else {
            y = currentYear();
            if (loc.dateOrder == 'M' || loc.dateOrder == 'Y') {
                m = a.value;
                d = b.value;
            } else {
                d = a.value;
                m = b.value;
            }
            // Under month-first order "25/3" has no month 25, so the numbers change places and
            // give 25 March. If that fails too, the check below rejects it.
            if (!validDate(y, m, d)) std::swap(m, d);
        }
    } else {
        return false;
    }
    if (!validDate(y, m, d)) return false;
    double serial = dateSerial(y, m, d);
    // Before day 0 the time is subtracted, because splitSerial takes the size of the fraction as
    // the time: 06:00 on 1899-12-29 is -1.25.
    out = serial >= 0 ? serial + timeFrac : serial - timeFrac;
    return true;
}

} // namespace vbs
