// Expressions the interpreter evaluates without Values (comparisons, And/Or/Not, whole-number
// + and -, Len/Left/Right/Mid/Trim of texts): same results, subtypes and errors as the general
// evaluator, inside procedures (local variables) and at global scope.
#include <gtest/gtest.h>

#include "platform/vbscript/tests/conformance_support.h"

namespace vbs::testing {
namespace {

// Most operands are held in local variables of a function, and TypeName is joined to the value
// where a right number with the wrong subtype would otherwise go unnoticed.
TEST(VbsQuickEval, ValuesAndSubtypes) {
    // Whole-number addition has to widen exactly as the general evaluator does: 32767 + 1 becomes
    // the Long 32768, and 2147483647 + 1 a Double. Empty is blank beside text and zero beside a
    // number. Against the literal 10 the text "9" is compared as a number and is not greater;
    // against a variable holding 10 it is greater, since a text ranks above a number there. In t =
    // Mid(t, 2) source and target are one variable, so the text must not be overwritten before it
    // has been read.
    static const Case cases[] = {
        {"mid one character", u"Function F(s)\n Dim i\n i = 2\n F = Mid(s, i, 1)\nEnd Function", u"F(\"abc\")", u"b"},
        {"mid past the end", u"Function F(s)\n F = \"[\" & Mid(s, 9, 1) & \"]\"\nEnd Function", u"F(\"abc\")", u"[]"},
        {"mid longer than the rest", u"Function F(s)\n F = Mid(s, 2, 99)\nEnd Function", u"F(\"abc\")", u"bc"},
        {"mid to the end of itself", u"Function F(s)\n Dim t\n t = s\n t = Mid(t, 2)\n F = t\nEnd Function", u"F(\"0012\")", u"012"},
        {"left and right of empty", u"Function F()\n Dim e\n F = \"[\" & Left(e, 2) & Right(e, 1) & \"]\"\nEnd Function", u"F()", u"[]"},
        {"trim variants", u"Function F(s)\n F = \"[\" & Trim(s) & \"|\" & LTrim(s) & \"|\" & RTrim(s) & \"]\"\nEnd Function", u"F(\"  a b  \")", u"[a b|a b  |  a b]"},
        {"len is a Long", u"Function F(s)\n Dim n\n n = Len(s)\n F = TypeName(n) & n\nEnd Function", u"F(\"abcd\")", u"Long4"},
        {"len of Empty", u"Function F()\n Dim e, n\n n = Len(e)\n F = TypeName(n) & n\nEnd Function", u"F()", u"Long0"},
        {"integer sum stays Integer", u"Function F()\n Dim a\n a = 1\n a = a + 2\n F = TypeName(a) & a\nEnd Function", u"F()", u"Integer3"},
        {"integer overflow becomes Long", u"Function F()\n Dim a\n a = 32767\n a = a + 1\n F = TypeName(a) & a\nEnd Function", u"F()", u"Long32768"},
        {"long overflow becomes Double", u"Function F()\n Dim a\n a = 2147483647\n a = a + 1\n F = TypeName(a)\nEnd Function", u"F()", u"Double"},
        {"long minus len", u"Function F(s)\n F = Left(s, Len(s) - 2) & \",\" & Right(s, 2)\nEnd Function", u"F(\"12345\")", u"123,45"},
        {"comparison is Boolean", u"Function F(c)\n Dim b\n b = c < \"0\" Or c > \"9\"\n F = TypeName(b) & b\nEnd Function", u"F(\"x\")", u"BooleanTrue"},
        {"empty beside text is blank", u"Function F()\n Dim e\n F = (e = \"\") And (e < \"a\")\nEnd Function", u"F()", u"True"},
        {"empty beside number is zero", u"Function F()\n Dim e\n F = (e = 0) And (e < 1)\nEnd Function", u"F()", u"True"},
        {"boolean compares as -1", u"Function F()\n Dim b\n b = True\n F = b < 0\nEnd Function", u"F()", u"True"},
        {"text against number literal", u"Function F(s)\n F = s > 10\nEnd Function", u"F(\"9\")", u"False"},
        {"text against number variable", u"Function F(s)\n Dim n\n n = 10\n F = s > n\nEnd Function", u"F(\"9\")", u"True"},
        {"global variables", u"Dim g, h\ng = \"abc\"\nh = Mid(g, 2, 1) = \"b\"", u"h", u"True"},
        {"global counter", u"Dim n\nn = 0\nSub Add()\n n = n + 1\nEnd Sub\nAdd : Add", u"TypeName(n) & n", u"Integer2"},
    };
    // In the global row, h = Mid(g, 2, 1) = "b" has an assignment first and a comparison second,
    // so h becomes True.
    runCases(cases);
}

// A comparison with Null has a third outcome besides True and False, and a quick condition has to
// carry it through And, Or and Not up to the place where it is used.
TEST(VbsQuickEval, NullPropagation) {
    // If takes Null as not true and goes to Else, so F is 2. Null And False is a Boolean, because
    // the False side decides it, while Null And True stays Null. Left of Null returns Null even
    // with the count -1, which for a text is error 5: Null is looked at before the count.
    static const Case cases[] = {
        {"null compared is Null", u"Function F()\n Dim n\n n = Null\n F = (n = \"a\")\nEnd Function", u"IsNull(F())", u"True"},
        {"null condition takes else", u"Function F()\n Dim n\n n = Null\n If n = 1 Then F = 1 Else F = 2\nEnd Function", u"F()", u"2"},
        {"null and false is False", u"Function F()\n Dim n\n n = Null\n F = TypeName(n = 1 And 1 = 2)\nEnd Function", u"F()", u"Boolean"},
        {"null and true is Null", u"Function F()\n Dim n\n n = Null\n F = IsNull(n = 1 And 1 = 1)\nEnd Function", u"F()", u"True"},
        {"null or true is True", u"Function F()\n Dim n\n n = Null\n F = (n = 1 Or 1 = 1)\nEnd Function", u"F()", u"True"},
        {"not null is Null", u"Function F()\n Dim n\n n = Null\n F = IsNull(Not (n = 1))\nEnd Function", u"F()", u"True"},
        {"len of null", u"Function F()\n Dim n\n n = Null\n F = IsNull(Len(n))\nEnd Function", u"F()", u"True"},
        {"left of null with any count", u"Function F()\n Dim n\n n = Null\n F = IsNull(Left(n, -1))\nEnd Function", u"F()", u"True"},
        {"mid of null", u"Function F()\n Dim n\n n = Null\n F = IsNull(Mid(n, 1, 1))\nEnd Function", u"F()", u"True"},
    };
    runCases(cases);
}

// Which check comes first is part of the behaviour. Mid tests its start before it looks for Null,
// so Mid(Null, 0) is error 5 although Mid(Null, 1, 1) is Null; Left does it the other way round.
TEST(VbsQuickEval, ErrorsStayTheSame) {
    // A failed assignment leaves its target alone: F is "a", the bad Mid does not touch it, and
    // adding Err.Number gives "a5". In the last row the failing condition is followed by the first
    // statement inside the If, so F becomes 1.
    static const Case cases[] = {
        {"mid start zero", u"Function F(s)\n F = Mid(s, 0, 1)\nEnd Function", u"F(\"abc\")", u"", 5},
        {"mid of null checks start first", u"Function F()\n Dim n\n n = Null\n F = Mid(n, 0)\nEnd Function", u"F()", u"", 5},
        {"mid negative length", u"Function F(s)\n F = Mid(s, 1, -1)\nEnd Function", u"F(\"abc\")", u"", 5},
        {"left negative", u"Function F(s)\n F = Left(s, -1)\nEnd Function", u"F(\"abc\")", u"", 5},
        {"and of texts", u"Function F(s)\n F = s And True\nEnd Function", u"F(\"x\")", u"", 13},
        {"resume next inside a function",
         u"Function F(s)\n On Error Resume Next\n F = \"a\"\n F = Mid(s, 0, 1)\n F = F & Err.Number\nEnd Function", u"F(\"abc\")",
         u"a5"},
        {"resume next enters the block",
         u"Function F(s)\n On Error Resume Next\n F = 0\n If Mid(s, 0) = \"a\" Then F = 1\nEnd Function", u"F(\"abc\")", u"1"},
    };
    runCases(cases);
}

TEST(VbsQuickEval, Loops) {
    // Next adds the step to whatever the counter holds by then. With i = i + 2 in the body, the
    // passes begin at 1, 4, 7 and 10, and after the fourth i is 13, hence "4,13". For an empty
    // text the loop from 1 to 0 does not run, so D keeps the False from its length test. The zero
    // stripping stops at one character, which leaves "0" of "000".
    static const Case cases[] = {
        {"digits only", u"Function D(s)\n Dim i, c\n D = (Len(s) > 0)\n For i = 1 To Len(s)\n  c = Mid(s, i, 1)\n  If c < \"0\" Or c > \"9\" Then D = False\n Next\nEnd Function",
         u"D(\"0123\") & D(\"01a3\") & D(\"\")", u"TrueFalseFalse"},
        {"counter changed in the body", u"Function F()\n Dim i, n\n For i = 1 To 10\n  n = n + 1\n  i = i + 2\n Next\n F = n & \",\" & i\nEnd Function",
         u"F()", u"4,13"},
        {"strip leading zeros", u"Function F(s)\n Dim t\n t = s\n Do While Len(t) > 1 And Left(t, 1) = \"0\"\n  t = Mid(t, 2)\n Loop\n F = t\nEnd Function",
         u"F(\"000120\") & \"|\" & F(\"000\")", u"120|0"},
    };
    runCases(cases);
}

// Loops whose statements all are quick run them without asking their shape again; a character
// is written over the one a variable holds; a one-character text meets a one-character literal
// directly. Whatever falls outside those goes the general way, with the same results and errors.
TEST(VbsQuickEval, CharacterLoops) {
    // After Exit For the counter keeps its value, 3 for "12,5"; a loop that runs out leaves it one
    // past the limit, 4 for "125". A counter turned into the text "5" is converted by Next to the
    // Double 6, which ends the loop. Under Resume Next the failing Mid at i = 0 leaves c Empty,
    // and the loop goes on with "a" and "b". From 32766 to 32768 the counter outgrows an Integer
    // and must be a Long.
    static const Case cases[] = {
        {"exit for from the body", u"Function F(s)\n Dim i, c\n For i = 1 To Len(s)\n  c = Mid(s, i, 1)\n  If c = \",\" Then Exit For\n Next\n F = i\nEnd Function",
         u"F(\"12,5\") & F(\"125\")", u"34"},
        {"counter made text in the body", u"Function F()\n Dim i, c\n For i = 1 To 3\n  c = Mid(\"abc\", 1, 1)\n  If c = \"a\" Then i = \"5\"\n Next\n F = TypeName(i) & i\nEnd Function",
         u"F()", u"Double6"},
        {"error under resume next goes on", u"Function F(s)\n Dim i, c, n\n On Error Resume Next\n For i = 0 To 2\n  c = Mid(s, i, 1)\n  n = n & c & Err.Number & \";\"\n  Err.Clear\n Next\n F = n\nEnd Function",
         u"F(\"ab\")", u"5;a0;b0;"},
        {"error without resume next", u"Function F(s)\n Dim i, c\n For i = 0 To 2\n  c = Mid(s, i, 1)\n Next\nEnd Function", u"F(\"ab\")", u"", 5},
        {"character over its own character", u"Function F(s)\n Dim i, c\n c = \"x\"\n For i = 1 To 2\n  c = Mid(c & s, i, 1)\n Next\n F = c\nEnd Function",
         u"F(\"yz\")", u"y"},
        {"character of a variable into itself", u"Function F(s)\n Dim i\n i = 2\n s = Mid(s, i, 1)\n F = s\n s = Mid(s, i, 1)\n F = F & \"[\" & s & \"]\"\nEnd Function",
         u"F(\"abc\")", u"b[]"},
        {"one character after a longer text", u"Function F(s)\n Dim c\n c = \"long\"\n c = Mid(s, 2, 1)\n F = c & Len(c)\nEnd Function",
         u"F(\"abc\")", u"b1"},
        {"past the end is blank", u"Function F(s)\n Dim i, c\n i = 5\n c = \"q\"\n c = Mid(s, i, 1)\n F = \"[\" & c & \"]\" & (c < \"0\")\nEnd Function",
         u"F(\"abc\")", u"[]True"},
        {"counter of Long", u"Function F(s)\n Dim i, c, n\n For i = 32766 To 32768\n  c = Mid(s, i - 32765, 1)\n  n = n & c\n Next\n F = n & TypeName(i)\nEnd Function",
         u"F(\"abc\")", u"abcLong"},
        {"compare of longer, empty, null and number", u"Function F(v)\n Dim c\n c = v\n F = (c < \"5\")\nEnd Function",
         u"F(\"45\") & F(\"55\") & F(Empty) & IsNull(F(Null)) & F(7)", u"TrueFalseTrueTrueFalse"},
        {"characters outside the first page", u"Function F(s)\n Dim c\n c = Mid(s, 1, 1)\n F = (c > \"z\") & (c = ChrW(&HE9))\nEnd Function",
         u"F(ChrW(&HE9))", u"TrueTrue"},
        {"and of character tests", u"Function F(v)\n Dim c\n c = v\n F = (c >= \"0\" And c <= \"9\") & (c = \"a\" Or c <> \"b\")\nEnd Function",
         u"F(\"5\") & F(\"b\") & F(\"55\") & F(Empty) & \"|\" & IsNull(c >= \"0\" And c <= \"9\")", u"TrueTrueFalseFalseTrueTrueFalseTrue|False"},
        {"or of character tests with null", u"Function F()\n Dim c\n c = Null\n F = IsNull(c < \"0\" Or c > \"9\") & IsNull(c < \"0\" And 1 = 2)\nEnd Function",
         u"F()", u"TrueFalse"},
        {"mid of a number or empty", u"Function F(v)\n Dim i\n i = 2\n F = \"[\" & Mid(v, i, 1) & \"]\"\nEnd Function", u"F(1234) & F(Empty)", u"[2][]"},
    };
    // Texts of other lengths must not be judged by their first character alone: "45" is below "5",
    // but "55" is not, as it goes on where "5" ends. The same row passes Empty, which counts as
    // blank, and Null, whose comparison stays Null.
    runCases(cases);
}

// Left, Mid, Len and comparisons are applied to joined texts here as well as to variables, and the
// result must be that of the complete join.
TEST(VbsQuickEval, JoinedTexts) {
    // Joining Null to Null gives Null, but Null beside Empty counts as blank, so the third row
    // shows empty brackets. In t = "0" & t the old text is needed after the new one has begun, so
    // it has to be read or moved before it is overwritten: "5" becomes "05" and then "05!". Mid(b
    // & a, 3, 1) cuts "cdab" exactly where the second part begins and gives "a".
    static const Case cases[] = {
        {"amount with a comma", u"Function F(t)\n F = Left(t, Len(t) - 2) & \",\" & Right(t, 2)\nEnd Function", u"F(\"12345\")", u"123,45"},
        {"null and null is Null", u"Function F()\n Dim n\n n = Null\n F = IsNull(n & n)\nEnd Function", u"F()", u"True"},
        {"null and empty take part as blank", u"Function F()\n Dim n, e\n n = Null\n F = \"[\" & n & e & \"]\"\nEnd Function", u"F()", u"[]"},
        {"join cut from the front", u"Function F(a, b)\n F = Left(a & b, 3) & \"|\"\nEnd Function", u"F(\"ab\", \"cd\")", u"abc|"},
        {"join cut from the middle", u"Function F(a, b)\n F = Mid(a & b, 2) & \"|\" & Mid(b & a, 3, 1)\nEnd Function", u"F(\"ab\", \"cd\")", u"bcd|a"},
        {"two joins compared", u"Function F(a, b)\n F = (a & b) = (b & a)\nEnd Function", u"F(\"x\", \"x\") & F(\"x\", \"y\")", u"TrueFalse"},
        {"join into its own variable", u"Function F(t)\n t = \"0\" & t\n t = t & \"!\"\n F = t\nEnd Function", u"F(\"5\")", u"05!"},
        {"number joined", u"Function F()\n Dim n\n n = 12\n F = \"n\" & n & TypeName(\"a\" & True)\nEnd Function", u"F()", u"n12String"},
        {"long join", u"Function F(t)\n F = Len(t & t & t)\nEnd Function", u"F(String(3000, \"x\"))", u"9000"},
    };
    runCases(cases);
}

// Chains of operators nest one level per operator (the parser allows 2,000): far deeper than the
// quick evaluator takes.
TEST(VbsQuickEval, LongOperatorChains) {
    // Both texts must outlive the rows below, which hold pointers into them.
    std::u16string sum = u"Function F(n)\n F = n", joined = u"Function F(t)\n F = Len(t";
    // 1,500 operators stay under the parser's limit, so the code has to compile and the evaluation
    // has to cope with the depth. They join 1,501 operands: the sum of ones is 1501, and as many
    // copies of "ab" have 3002 characters.
    for (int i = 0; i < 1500; ++i) {
        sum += u" + n";
        joined += u" & t";
    }
    sum += u"\nEnd Function";
    joined += u")\nEnd Function";
    // The pointers are taken once both texts are complete, since further appending could move the
    // storage. The array is not static like the others, because it would then keep pointers to
    // locals that end with the test.
    const Case cases[] = {
        {"sum", sum.c_str(), u"F(1)", u"1501"},
        {"joined", joined.c_str(), u"F(\"ab\")", u"3002"},
    };
    runCases(cases);
}

// Frames are reused from call to call: every call's variables still start Empty, and an object
// a local variable holds is released when the call ends.
TEST(VbsQuickEval, ReusedFrames) {
    // TypeName(t) is taken before t is assigned, so a value left in the frame by the previous call
    // would show instead of Empty; the long texts check that larger storage is cleared too. In the
    // last row x refers through several levels of Down to the variable a of F: counting down from
    // 3 adds "321" and from 2 adds "21", so each call of F gives "32121".
    static const Case cases[] = {
        {"locals start empty", u"Function F(x)\n Dim t\n F = TypeName(t)\n t = \"a text longer than a few characters\" & x\nEnd Function",
         u"F(1) & F(2) & F(3)", u"EmptyEmptyEmpty"},
        {"locals start empty after a long text", u"Function F(n)\n Dim t\n F = TypeName(t)\n t = String(n, \"x\")\nEnd Function",
         u"F(500) & F(1) & F(2)", u"EmptyEmptyEmpty"},
        {"object released at the end of the call",
         u"Dim log\nClass T\n Sub Class_Terminate()\n  log = log & \"t\"\n End Sub\nEnd Class\nSub S()\n Dim o\n Set o = New T\n log = log & \"s\"\nEnd Sub\nS : log = log & \"|\" : S",
         u"log", u"st|st"},
        {"recursion deeper than the frames kept", u"Function R(n)\n Dim t\n t = n\n If n > 0 Then R = t + R(n - 1) Else R = 0\nEnd Function",
         u"R(100) & \",\" & R(100) & \",\" & R(3)", u"5050,5050,6"},
        {"by reference through kept frames",
         u"Sub Down(ByRef x, n)\n If n > 0 Then\n  x = x & n\n  Down x, n - 1\n End If\nEnd Sub\nFunction F()\n Dim a\n a = \"\"\n Down a, 3\n Down a, 2\n F = a\nEnd Function",
         u"F() & \"|\" & F()", u"32121|32121"},
    };
    // The release must happen as the call ends, not when the frame is next used: "t" has to follow
    // "s" before the "|" is added. R(100) is 100 * 101 / 2, 5050, and R(3) after it must not pick
    // up anything from the deeper calls.
    runCases(cases);
}

} // namespace
} // namespace vbs::testing
