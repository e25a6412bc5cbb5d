// Statements: If, Select Case, loops, With, Exit.
#include <gtest/gtest.h>

#include "platform/vbscript/tests/conformance_support.h"

namespace vbs::testing {
namespace {

TEST(VbsControlFlow, Conditionals) {
    // Each setup leaves its answer in r or in a and b, which the expression then reads. A Null
    // condition counts as false without raising an error, so r keeps its 0, while the string
    // "True" converts to a true condition. A Select Case with no matching branch and no Case Else
    // does nothing, which is why r starts at 5 in "select no match": a wrongly taken branch would
    // show as 1.
    static const Case cases[] = {
        {"block if", u"x = 5\nIf x > 3 Then\n r = \"big\"\nElse\n r = \"small\"\nEnd If", u"r", u"big"},
        {"elseif", u"x = 2\nIf x = 1 Then\n r = 1\nElseIf x = 2 Then\n r = 2\nElse\n r = 3\nEnd If", u"r", u"2"},
        {"single line if", u"x = 1 : If x = 1 Then r = \"a\" Else r = \"b\"", u"r", u"a"},
        {"single line else", u"x = 0 : If x = 1 Then r = \"a\" Else r = \"b\"", u"r", u"b"},
        {"single line two statements", u"If True Then a = 1 : b = 2", u"a + b", u"3"},
        {"null condition is false", u"r = 0 : If Null Then r = 1", u"r", u"0"},
        {"string condition", u"r = 0 : If \"True\" Then r = 1", u"r", u"1"},
        {"select value", u"x = 3\nSelect Case x\nCase 1, 2\n r = \"low\"\nCase 3\n r = \"three\"\nCase Else\n r = \"other\"\nEnd Select", u"r", u"three"},
        {"select range", u"x = 15\nSelect Case x\nCase 1 To 9\n r = 1\nCase 10 To 19\n r = 2\nEnd Select", u"r", u"2"},
        {"select is", u"x = 100\nSelect Case x\nCase Is < 10\n r = 1\nCase Is >= 50\n r = 2\nEnd Select", u"r", u"2"},
        {"select string", u"x = \"b\"\nSelect Case x\nCase \"a\"\n r = 1\nCase \"b\"\n r = 2\nEnd Select", u"r", u"2"},
        {"select else", u"Select Case 9\nCase 1\n r = 1\nCase Else\n r = 0\nEnd Select", u"r", u"0"},
        {"select no match", u"r = 5\nSelect Case 9\nCase 1\n r = 1\nEnd Select", u"r", u"5"},
    };
    runCases(cases);
}

TEST(VbsControlFlow, Loops) {
    // A finished For leaves its counter one step past the bound, so 1 To 3 ends with 4, while Exit
    // For leaves it where it was. Step -3 from 10 visits 10, 7, 4 and 1, then stops at -2. The
    // 0.25 step is exact in binary, so the fifth pass lands on 1 itself. In "nested exit" the
    // inner loop counts only j = 1 before leaving, once for each of three outer passes. In "exit
    // do through for" the Exit Do leaves both loops at i = 2.
    static const Case cases[] = {
        {"for sum", u"s = 0\nFor i = 1 To 10\n s = s + i\nNext", u"s", u"55"},
        {"for step", u"s = \"\"\nFor i = 10 To 1 Step -3\n s = s & i & \",\"\nNext", u"s", u"10,7,4,1,"},
        {"for counter after loop", u"For i = 1 To 3\nNext", u"i", u"4"},
        {"for fractional step", u"n = 0\nFor x = 0 To 1 Step 0.25\n n = n + 1\nNext", u"n", u"5"},
        {"for not entered", u"n = 0\nFor i = 5 To 1\n n = n + 1\nNext", u"n", u"0"},
        {"exit for", u"For i = 1 To 10\n If i = 4 Then Exit For\nNext", u"i", u"4"},
        {"for bounds of several subtypes",
         u"Function F(s)\n F = \"\"\n For i = 1 To Len(s)\n  F = F & TypeName(i)\n Next\n"
         u" For i = 32766 To Len(s) + 32765\n  F = F & TypeName(i)\n Next\n F = F & TypeName(i)\nEnd Function",
         u"F(\"ab\") & \",\" & F(\"\")", u"IntegerLongIntegerLongLong,Integer"},
        {"for bound of text", u"n = 0\nFor i = \"2\" To \"4\"\n n = n + 1\nNext", u"n & TypeName(i)", u"3Double"},
        {"for bound of Null", u"For i = 1 To Null\nNext", u"0", u"", 94},
        {"for each array", u"s = 0\nFor Each v In Array(1, 2, 3)\n s = s + v\nNext", u"s", u"6"},
        {"do while", u"i = 0\nDo While i < 5\n i = i + 1\nLoop", u"i", u"5"},
        {"do until", u"i = 0\nDo Until i = 3\n i = i + 1\nLoop", u"i", u"3"},
        {"do loop while runs once", u"i = 10\nDo\n i = i + 1\nLoop While i < 5", u"i", u"11"},
        {"do loop until", u"i = 0\nDo\n i = i + 2\nLoop Until i >= 7", u"i", u"8"},
        {"exit do", u"i = 0\nDo\n i = i + 1\n If i = 6 Then Exit Do\nLoop", u"i", u"6"},
        {"while wend", u"i = 0\nWhile i < 4\n i = i + 1\nWend", u"i", u"4"},
        {"nested exit", u"n = 0\nFor i = 1 To 3\n For j = 1 To 3\n  If j = 2 Then Exit For\n  n = n + 1\n Next\nNext", u"n", u"3"},
        {"exit do through for", u"n = 0\nDo\n For i = 1 To 5\n  n = n + 1\n  If i = 2 Then Exit Do\n Next\nLoop", u"n", u"2"},
        {"line continuation", u"s = \"a\" & _\n  \"b\"", u"s", u"ab"},
        {"comments", u"' comment\nx = 1 ' trailing\nRem another\ny = 2", u"x + y", u"3"},
    };
    // In the subtype case, F("ab") sees an Integer on the first pass and a Long on the second in
    // both loops, and a Long after the last one, where the counter has reached 32768. F("") enters
    // neither loop, yet i has still been given its Integer start value, hence the lone "Integer"
    // after the comma. Text bounds turn the counter into a Double.
    runCases(cases);
}

TEST(VbsControlFlow, ArraysAndDim) {
    // The number in Dim is the highest index, so a(3) has four elements and UBound gives 3.
    // Assigning an array copies it, which is why a(0) is still 1 after b(0) becomes 9. Erase on a
    // fixed array empties its elements but keeps them, so a(1) can still be read.
    static const Case cases[] = {
        {"dim fixed", u"Dim a(3)\na(0) = 1 : a(3) = 4", u"a(0) + a(3)", u"5"},
        {"ubound", u"Dim a(7)", u"UBound(a)", u"7"},
        {"two dimensions", u"Dim m(2, 3)\nm(1, 2) = \"x\"", u"m(1, 2) & UBound(m, 2)", u"x3"},
        {"out of range", u"Dim a(2)", u"a(3)", u"", 9},
        {"redim", u"Dim a()\nReDim a(4)\na(4) = 1", u"UBound(a)", u"4"},
        {"redim preserve", u"ReDim a(1)\na(0) = \"k\"\nReDim Preserve a(5)", u"a(0) & UBound(a)", u"k5"},
        {"redim fixed fails", u"Dim a(2)\nReDim a(3)", u"0", u"", 10},
        {"array literal", u"a = Array(\"x\", \"y\")", u"a(1)", u"y"},
        {"array copy on assign", u"a = Array(1, 2)\nb = a\nb(0) = 9", u"a(0)", u"1"},
        {"erase", u"Dim a(2)\na(1) = 5\nErase a", u"IsEmpty(a(1))", u"True"},
        {"const", u"Const K = 10\nConst S = \"a\" & \"b\"", u"K & S", u"10ab"},
        {"const assign fails", u"Const K = 1\nK = 2", u"K", u"", 501},
        {"option explicit", u"Option Explicit\nDim a\na = 1\nb = 2", u"a", u"", 500},
        {"with", u"Set d = CreateObject(\"Scripting.Dictionary\")\nWith d\n .Add \"a\", 1\n .Add \"b\", 2\nEnd With", u"d.Count", u"2"},
    };
    // For the cases where the setup itself fails, such as "redim fixed fails" and "option
    // explicit", the expression is never evaluated. Under Option Explicit it is the undeclared b
    // that raises error 500, since a is declared.
    runCases(cases);
}

} // namespace
} // namespace vbs::testing
