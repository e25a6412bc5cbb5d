// String functions.
#include <gtest/gtest.h>

#include "platform/vbscript/tests/conformance_support.h"

namespace vbs::testing {
namespace {

// The functions need no script beforehand, so the expression does all the work; a trailing 5 is
// the expected error number. Positions count from 1: Mid with start 0 is an error, while a length
// beyond the end just returns what is there. Replace with a start returns the text from that
// position on, so "a-b-c" from 3 gives "b+c" without the "a-".
TEST(VbsStrings, Functions) {
    // Numbers become text with a decimal comma here, so 12.5 has length 4 and "a" & 1.5 is "a1,5".
    // The three StrComp results -1, 1 and 0 join to "-110". Asc answers in the ANSI code page,
    // where the euro sign is 128, while AscW gives the UTF-16 unit. Escape writes å as %E5, and %u
    // takes four hex digits. String repeats the first character of a text, or the character with
    // the given code.
    static const Case cases[] = {
        {"len", u"", u"Len(\"abcd\")", u"4"},
        {"len number", u"", u"Len(12.5)", u"4"},
        {"len null", u"", u"Len(Null)", u"<Null>"},
        {"left", u"", u"Left(\"abcdef\", 3)", u"abc"},
        {"left too long", u"", u"Left(\"ab\", 5)", u"ab"},
        {"right", u"", u"Right(\"abcdef\", 2)", u"ef"},
        {"mid", u"", u"Mid(\"abcdef\", 2, 3)", u"bcd"},
        {"mid to end", u"", u"Mid(\"abcdef\", 4)", u"def"},
        {"mid past end", u"", u"Mid(\"abc\", 5, 2)", u""},
        {"mid zero start", u"", u"Mid(\"abc\", 0, 1)", u"", 5},
        {"mid negative length", u"", u"Mid(\"abc\", 1, -1)", u"", 5},
        {"left negative", u"", u"Left(\"abc\", -1)", u"", 5},
        {"instr", u"", u"InStr(\"abcabc\", \"c\")", u"3"},
        {"instr start", u"", u"InStr(4, \"abcabc\", \"c\")", u"6"},
        {"instr missing", u"", u"InStr(\"abc\", \"x\")", u"0"},
        {"instr text compare", u"", u"InStr(1, \"ABC\", \"b\", vbTextCompare)", u"2"},
        {"instr empty needle", u"", u"InStr(2, \"abc\", \"\")", u"2"},
        {"instrrev", u"", u"InStrRev(\"abcabc\", \"b\")", u"5"},
        {"instrrev start", u"", u"InStrRev(\"abcabc\", \"b\", 4)", u"2"},
        {"replace", u"", u"Replace(\"a-b-c\", \"-\", \"+\")", u"a+b+c"},
        {"replace count", u"", u"Replace(\"a-b-c\", \"-\", \"\", 1, 1)", u"ab-c"},
        {"replace start cuts", u"", u"Replace(\"a-b-c\", \"-\", \"+\", 3)", u"b+c"},
        {"replace text", u"", u"Replace(\"aXbx\", \"x\", \"_\", 1, -1, 1)", u"a_b_"},
        {"trim", u"", u"\"[\" & Trim(\"  a b  \") & \"]\"", u"[a b]"},
        {"ltrim", u"", u"\"[\" & LTrim(\"  a \") & \"]\"", u"[a ]"},
        {"rtrim", u"", u"\"[\" & RTrim(\"  a \") & \"]\"", u"[  a]"},
        {"ucase swedish", u"", u"UCase(\"åäö abc\")", u"ÅÄÖ ABC"},
        {"lcase", u"", u"LCase(\"ÅÄÖ ABC\")", u"åäö abc"},
        {"space", u"", u"\"[\" & Space(3) & \"]\"", u"[   ]"},
        {"string", u"", u"String(3, \"xy\")", u"xxx"},
        {"string code", u"", u"String(2, 65)", u"AA"},
        {"strreverse", u"", u"StrReverse(\"abc\")", u"cba"},
        {"strcomp", u"", u"StrComp(\"a\", \"b\") & StrComp(\"b\", \"a\") & StrComp(\"A\", \"a\", 1)", u"-110"},
        {"split join", u"", u"Join(Split(\"a,b,c\", \",\"), \"|\")", u"a|b|c"},
        {"split ubound", u"", u"UBound(Split(\"a b c\"))", u"2"},
        {"split empty", u"", u"UBound(Split(\"\", \",\"))", u"-1"},
        {"split limit", u"", u"Split(\"a,b,c\", \",\", 2)(1)", u"b,c"},
        {"filter", u"", u"Join(Filter(Array(\"ab\", \"cd\", \"xb\"), \"b\"), \",\")", u"ab,xb"},
        {"filter exclude", u"", u"Join(Filter(Array(\"ab\", \"cd\"), \"b\", False), \",\")", u"cd"},
        {"asc", u"", u"Asc(\"A\")", u"65"},
        {"asc euro", u"", u"Asc(ChrW(8364))", u"128"},
        {"asc empty", u"", u"Asc(\"\")", u"", 5},
        {"ascw", u"", u"AscW(\"ä\")", u"228"},
        {"chr", u"", u"Chr(65) & Chr(229)", u"Aå"},
        {"chr range", u"", u"Chr(300)", u"", 5},
        {"chrw", u"", u"ChrW(8364)", u"€"},
        {"escape", u"", u"Escape(\"a b&å\")", u"a%20b%26%E5"},
        {"unescape", u"", u"Unescape(\"a%20b%u20AC\")", u"a b€"},
        {"vbcrlf", u"", u"Len(vbCrLf)", u"2"},
        {"concat number", u"", u"\"a\" & 1.5", u"a1,5"},
    };
    // The cases are independent of one another, so new ones can go anywhere in the table.
    runCases(cases);
}

} // namespace
} // namespace vbs::testing
