// Expressions, operators and conversions.
#include <gtest/gtest.h>

#include "platform/vbscript/tests/conformance_support.h"

namespace vbs::testing {
namespace {

// Numbers appear with a decimal comma because the rows run under the default locale of these
// tests, not that of US English.
TEST(VbsExpressions, Arithmetic) {
    static const Case cases[] = {
        {"integer add", u"", u"1 + 2", u"3"},
        {"precedence", u"", u"2 + 3 * 4", u"14"},
        {"power before minus", u"", u"-2 ^ 2", u"-4"},
        {"power left assoc", u"", u"2 ^ 3 ^ 2", u"64"},
        {"int division", u"", u"5 \\ 2", u"2"},
        {"int division rounds operands", u"", u"7.6 \\ 2", u"4"},
        {"mod", u"", u"7 Mod 3", u"1"},
        {"mod negative", u"", u"-7 Mod 3", u"-1"},
        {"division is double", u"", u"TypeName(4 / 2)", u"Double"},
        {"decimal comma", u"", u"1 / 4", u"0,25"},
        {"integer overflow promotes", u"", u"TypeName(32767 + 1)", u"Long"},
        {"long overflow promotes", u"", u"TypeName(2147483647 + 1)", u"Double"},
        {"string plus number", u"", u"\"10\" + 5", u"15"},
        {"string plus string", u"", u"\"10\" + \"5\"", u"105"},
        {"empty plus empty", u"", u"TypeName(Empty + Empty)", u"Integer"},
        {"null propagates", u"", u"Null + 1", u"<Null>"},
        {"division by zero", u"", u"1 / 0", u"", 11},
        {"int division by zero", u"", u"1 \\ 0", u"", 11},
        {"non numeric string", u"", u"\"abc\" * 2", u"", 13},
        {"hex literal", u"", u"&HFF", u"255"},
        {"hex literal negative", u"", u"&HFFFF", u"-1"},
        {"octal literal", u"", u"&O17", u"15"},
        {"exponent literal", u"", u"1.5E3", u"1500"},
        {"large double", u"", u"1E+20 * 1", u"1E+20"},
        {"small double", u"", u"0.00001 * 1", u"1E-05"},
        {"fifteen digits", u"", u"0.1 + 0.2", u"0,3"},
        {"boolean arithmetic", u"", u"True + True", u"-2"},
    };
    runCases(cases);
}

TEST(VbsExpressions, ConcatenationAndComparison) {
    // A number literal makes the comparison numeric: "10" < 9 is False, though as text "10" sorts
    // before "9". Text compares by character code, so "a" (97) is not below "B" (66). Null And
    // False is False and Null Or True is True, because the unknown side cannot change the outcome;
    // Null = Null stays Null.
    static const Case cases[] = {
        {"ampersand numbers", u"", u"1 & 2", u"12"},
        {"null concat", u"", u"Null & \"a\"", u"a"},
        {"null concat both", u"", u"Null & Null", u"<Null>"},
        {"literal number vs string", u"", u"\"10\" < 9", u"False"},
        {"numeric string equals number literal", u"", u"\"10\" = 10", u"True"},
        {"variables: number less than string", u"a = \"10\" : b = 9", u"b < a", u"True"},
        {"string compare binary", u"", u"\"a\" < \"B\"", u"False"},
        {"empty equals zero", u"", u"Empty = 0", u"True"},
        {"empty equals empty string", u"", u"Empty = \"\"", u"True"},
        {"null comparison", u"", u"Null = Null", u"<Null>"},
        {"not", u"", u"Not True", u"False"},
        {"not integer", u"", u"Not 0", u"-1"},
        {"and booleans", u"", u"True And False", u"False"},
        {"or bitwise", u"", u"5 Or 2", u"7"},
        {"xor", u"", u"True Xor True", u"False"},
        {"eqv", u"", u"False Eqv False", u"True"},
        {"imp", u"", u"True Imp False", u"False"},
        {"null and false", u"", u"Null And False", u"False"},
        {"null or true", u"", u"Null Or True", u"True"},
        {"comparison before not", u"", u"Not 1 = 2", u"True"},
        {"is nothing", u"Set o = Nothing", u"o Is Nothing", u"True"},
    };
    runCases(cases);
}

TEST(VbsExpressions, Conversions) {
    // Halves round to the even neighbour, 2.5 to 2 and 3.5 to 4. A date literal is read month
    // first whatever the locale, so #1/5/2024# is the fifth of January. CStr refuses Null with
    // error 94, whereas the & operator accepts it.
    static const Case cases[] = {
        {"cstr swedish", u"", u"CStr(1.5)", u"1,5"},
        {"clng bankers", u"", u"CLng(2.5)", u"2"},
        {"clng bankers up", u"", u"CLng(3.5)", u"4"},
        {"cint overflow", u"", u"CInt(40000)", u"", 6},
        {"cdbl swedish", u"", u"CDbl(\"1,25\") * 2", u"2,5"},
        {"cbool string", u"", u"CBool(\"true\")", u"True"},
        {"cstr true", u"", u"CStr(True)", u"True"},
        {"date literal", u"", u"CStr(#1/5/2024#)", u"2024-01-05"},
        {"date with time", u"", u"CStr(#1/5/2024 13:45:10#)", u"2024-01-05 13:45:10"},
        {"cstr null", u"", u"CStr(Null)", u"", 94},
        {"typename long", u"", u"TypeName(100000)", u"Long"},
        {"vartype string", u"", u"VarType(\"a\")", u"8"},
    };
    runCases(cases);
}

// The same values as in the conversions above, so what differs here comes from the locale alone.
TEST(VbsExpressions, UsLocale) {
    static const Case cases[] = {
        {"cstr us", u"", u"CStr(1.5)", u"1.5"},
        {"date us", u"", u"CStr(#1/5/2024#)", u"1/5/2024"},
        {"time us", u"", u"CStr(#1/5/2024 13:45:10#)", u"1/5/2024 1:45:10 PM"},
    };
    // The second argument is the locale identifier the rows run under; 1033 is US English.
    runCases(cases, 1033);
}

TEST(VbsExpressions, OtherLocales) {
    // SetLocale takes a name or a number and acts on what is formatted later. Zero returns to the
    // default: the last row sets US English first, and the comma in "0,5" shows that it was
    // undone. The British row turns the month-first literal into day-first 05/01/2024.
    static const Case cases[] = {
        {"german number", u"SetLocale \"de-de\"", u"FormatNumber(1234.5) & \" \" & CStr(1.5)", u"1.234,50 1,5"},
        {"german date", u"SetLocale 1031", u"CStr(#1/5/2024#)", u"05.01.2024"},
        {"british date", u"SetLocale 2057", u"CStr(#1/5/2024 13:00#)", u"05/01/2024 13:00:00"},
        {"norwegian month", u"SetLocale 1044", u"MonthName(5)", u"mai"},
        {"danish thousands", u"SetLocale 1030", u"FormatNumber(1234567, 0)", u"1.234.567"},
        {"unknown locale", u"", u"SetLocale(12345)", u"", 5},
        {"back to default", u"SetLocale 1033\nSetLocale 0", u"CStr(0.5)", u"0,5"},
    };
    runCases(cases);
}

} // namespace
} // namespace vbs::testing
