// Date functions and formatting.
#include <gtest/gtest.h>

#include "platform/vbscript/tests/conformance_support.h"

namespace vbs::testing {
namespace {

TEST(VbsDates, Functions) {
    // Date literals between # signs are read month first whatever the locale, while the results
    // are written in the Swedish form, without a time when it is midnight. DateSerial carries
    // out-of-range parts: month 13 of 2024 is January 2025 and day 0 of March is the last day of
    // February. DateAdd clamps instead, so a month after January 31 is February 29.
    static const Case cases[] = {
        {"dateserial", u"", u"DateSerial(2024, 2, 29)", u"2024-02-29"},
        {"dateserial carries", u"", u"DateSerial(2024, 13, 1)", u"2025-01-01"},
        {"dateserial day zero", u"", u"DateSerial(2024, 3, 0)", u"2024-02-29"},
        {"dateserial two digit year", u"", u"Year(DateSerial(99, 1, 1))", u"1999"},
        {"timeserial", u"", u"TimeSerial(13, 5, 9)", u"13:05:09"},
        {"parts", u"d = #3/15/2024 10:20:30#", u"Year(d) & Month(d) & Day(d) & Hour(d) & Minute(d) & Second(d)", u"2024315102030"},
        {"weekday sunday based", u"", u"Weekday(#1/7/2024#)", u"1"},
        {"weekday monday based", u"", u"Weekday(#1/7/2024#, vbMonday)", u"7"},
        {"weekdayname", u"", u"WeekdayName(2)", u"måndag"},
        {"monthname", u"", u"MonthName(1) & MonthName(10, True)", u"januariokt"},
        {"cdate iso", u"", u"CDate(\"2024-01-05\")", u"2024-01-05"},
        {"cdate with time", u"", u"CDate(\"2024-01-05 08:30\")", u"2024-01-05 08:30:00"},
        {"isdate", u"", u"IsDate(\"2024-02-30\") & IsDate(\"2024-02-28\") & IsDate(\"abc\")", u"FalseTrueFalse"},
        {"datevalue", u"", u"DateValue(\"2024-01-05 10:00\")", u"2024-01-05"},
        {"timevalue", u"", u"TimeValue(\"10:30:00\")", u"10:30:00"},
        {"dateadd month clamps", u"", u"DateAdd(\"m\", 1, #1/31/2024#)", u"2024-02-29"},
        {"dateadd days", u"", u"DateAdd(\"d\", -1, #1/1/2024#)", u"2023-12-31"},
        {"dateadd year", u"", u"DateAdd(\"yyyy\", 1, #2/29/2024#)", u"2025-02-28"},
        {"dateadd hours", u"", u"DateAdd(\"h\", 25, #1/1/2024#)", u"2024-01-02 01:00:00"},
        {"datediff days", u"", u"DateDiff(\"d\", #1/1/2024#, #3/1/2024#)", u"60"},
        {"datediff months", u"", u"DateDiff(\"m\", #1/31/2024#, #2/1/2024#)", u"1"},
        {"datediff years", u"", u"DateDiff(\"yyyy\", #12/31/2023#, #1/1/2024#)", u"1"},
        {"datediff negative", u"", u"DateDiff(\"d\", #1/10/2024#, #1/1/2024#)", u"-9"},
        {"datepart quarter", u"", u"DatePart(\"q\", #8/1/2024#)", u"3"},
        {"datepart day of year", u"", u"DatePart(\"y\", #2/1/2024#)", u"32"},
        {"iso week", u"", u"DatePart(\"ww\", #1/1/2021#, vbMonday, vbFirstFourDays)", u"53"},
        {"iso week 1", u"", u"DatePart(\"ww\", #1/4/2021#, vbMonday, vbFirstFourDays)", u"1"},
        {"bad interval", u"", u"DateAdd(\"x\", 1, Now)", u"", 5},
        {"date is today", u"", u"Date = Int(Now)", u"True"},
        {"date subtraction", u"", u"#1/3/2024# - #1/1/2024#", u"2"},
        {"date plus number", u"", u"#1/1/2024# + 1", u"2024-01-02"},
        {"formatdatetime long", u"", u"FormatDateTime(#1/5/2024#, vbLongDate)", u"den 5 januari 2024"},
        {"formatdatetime short", u"", u"FormatDateTime(#1/5/2024 13:00#, vbShortDate)", u"2024-01-05"},
        {"formatdatetime short time", u"", u"FormatDateTime(#1/5/2024 08:07:06#, vbShortTime)", u"08:07"},
        {"formatdatetime long time", u"", u"FormatDateTime(#1/5/2024 08:07:06#, vbLongTime)", u"08:07:06"},
    };
    // DateDiff counts boundaries crossed, not elapsed time: December 31 to January 1 is one year.
    // Sunday January 7 is day 1 counted from Sunday and day 7 counted from Monday. January 1, 2021
    // is a Friday, so most of its week lies in 2020 and vbFirstFourDays gives week 53; the
    // following Monday opens week 1.
    runCases(cases);
}

TEST(VbsDates, UsLocale) {
    // "2/3/2024" is chosen because both orders are valid dates: month first gives 2, day first
    // would give 3.
    static const Case cases[] = {
        {"cdate us order", u"", u"Month(CDate(\"2/3/2024\"))", u"2"},
        {"long date us", u"", u"FormatDateTime(#1/5/2024#, vbLongDate)", u"Friday, January 5, 2024"},
        {"weekdayname us", u"", u"WeekdayName(1, True)", u"Sun"},
    };
    runCases(cases, 1033);
}

TEST(VbsFormatting, Numbers) {
    static const Case cases[] = {
        {"formatnumber default", u"", u"FormatNumber(1234.5)", u"1\u00A0234,50"},
        {"formatnumber digits", u"", u"FormatNumber(3.14159, 3)", u"3,142"},
        {"formatnumber no group", u"", u"FormatNumber(1234567.891, 2, , , 0)", u"1234567,89"},
        {"formatnumber negative", u"", u"FormatNumber(-5, 1)", u"-5,0"},
        {"formatnumber parens", u"", u"FormatNumber(-5, 0, , -1)", u"(5)"},
        {"formatnumber no leading zero", u"", u"FormatNumber(0.5, 2, 0)", u",50"},
        {"formatnumber half away", u"", u"FormatNumber(2.5, 0)", u"3"},
        {"formatnumber string", u"", u"FormatNumber(\"1000\", 0)", u"1\u00A0000"},
        {"formatcurrency", u"", u"FormatCurrency(1234.5)", u"1\u00A0234,50 kr"},
        {"formatcurrency negative", u"", u"FormatCurrency(-3)", u"-3,00 kr"},
        {"formatpercent", u"", u"FormatPercent(0.256, 1)", u"25,6%"},
        {"round banker", u"", u"Round(2.5)", u"2"},
        {"round banker odd", u"", u"Round(3.5)", u"4"},
        {"round digits", u"", u"Round(1.235, 2)", u"1,24"},
        {"int negative", u"", u"Int(-2.5)", u"-3"},
        {"fix negative", u"", u"Fix(-2.5)", u"-2"},
        {"abs", u"", u"Abs(-3)", u"3"},
        {"sgn", u"", u"Sgn(-0.5)", u"-1"},
        {"sqr", u"", u"Sqr(16)", u"4"},
        {"sqr negative", u"", u"Sqr(-1)", u"", 5},
        {"hex", u"", u"Hex(255) & \" \" & Hex(-1)", u"FF FFFF"},
        {"hex long", u"", u"Hex(-40000)", u"FFFF63C0"},
        {"oct", u"", u"Oct(8)", u"10"},
        {"isnumeric", u"", u"IsNumeric(\"12,5\") & IsNumeric(\"1.5\") & IsNumeric(\"\") & IsNumeric(\" 7 \")", u"TrueFalseFalseTrue"},
        {"rnd range", u"", u"Rnd() < 1", u"True"},
    };
    // Hex follows the subtype: -1 is a 16-bit Integer and gives FFFF, but -40000 does not fit in
    // one, so it becomes a Long with eight digits. IsNumeric follows the locale, which accepts
    // "12,5" and refuses "1.5".
    runCases(cases);
}

TEST(VbsFormatting, UsLocale) {
    // In the "setlocale" case the setup switches to 1053 and x receives the previous locale, 1033.
    // The expression then writes 1.5 with a comma and appends x, giving "1,5" followed by "1033".
    // The next case still reports 1033 because it starts with a new interpreter.
    static const Case cases[] = {
        {"formatnumber us", u"", u"FormatNumber(1234.5)", u"1,234.50"},
        {"formatcurrency us", u"", u"FormatCurrency(1234.5)", u"$1,234.50"},
        {"formatcurrency us negative", u"", u"FormatCurrency(-1)", u"($1.00)"},
        {"setlocale", u"x = SetLocale(1053)", u"CStr(1.5) & x", u"1,51033"},
        {"getlocale", u"", u"GetLocale()", u"1033"},
    };
    runCases(cases, 1033);
}

} // namespace
} // namespace vbs::testing
