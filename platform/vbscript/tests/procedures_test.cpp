// Functions and Subs: arguments by reference and by value, recursion, Exit.
#include <gtest/gtest.h>

#include "platform/vbscript/tests/conformance_support.h"

namespace vbs::testing {
namespace {

// Arguments go by reference unless the parameter says ByVal. In Inc (x) the parentheses make the
// argument an expression, so a copy is changed and x stays 1; in Call Inc(x) they belong to the
// call and x becomes 2. A function returns what was last assigned to its own name, or Empty if
// nothing was.
TEST(VbsProcedures, CallsAndArguments) {
    // An undeclared name assigned in a procedure is local unless a global of that name exists: tmp
    // is 3 inside F but Empty outside. Growing array a while one of its elements is passed by
    // reference gives error 10, since the ReDim would take away the storage the parameter refers
    // to. Text run by Execute or Eval sees the locals of the procedure that calls it.
    static const Case cases[] = {
        {"function result", u"Function Twice(x)\n Twice = x * 2\nEnd Function", u"Twice(21)", u"42"},
        {"function without result", u"Function F()\nEnd Function", u"IsEmpty(F())", u"True"},
        {"byref default", u"Sub Inc(n)\n n = n + 1\nEnd Sub\nx = 1\nInc x", u"x", u"2"},
        {"byval", u"Sub Inc(ByVal n)\n n = n + 1\nEnd Sub\nx = 1\nInc x", u"x", u"1"},
        {"parenthesised arg is byval", u"Sub Inc(n)\n n = n + 1\nEnd Sub\nx = 1\nInc (x)", u"x", u"1"},
        {"call keyword byref", u"Sub Inc(n)\n n = n + 1\nEnd Sub\nx = 1\nCall Inc(x)", u"x", u"2"},
        {"byref expression is a copy", u"Sub Inc(n)\n n = n + 1\nEnd Sub\nx = 1\nInc x + 0", u"x", u"1"},
        {"recursion", u"Function Fact(n)\n If n <= 1 Then Fact = 1 Else Fact = n * Fact(n - 1)\nEnd Function", u"Fact(10)", u"3628800"},
        {"exit function", u"Function F(x)\n F = 1\n If x Then Exit Function\n F = 2\nEnd Function", u"F(True) & F(False)", u"12"},
        {"exit sub", u"Sub S()\n r = 1\n Exit Sub\n r = 2\nEnd Sub\nDim r\nS", u"r", u"1"},
        {"local shadows global", u"x = 1\nSub S()\n Dim x\n x = 5\nEnd Sub\nS", u"x", u"1"},
        {"global visible", u"x = 1\nSub S()\n x = 5\nEnd Sub\nS", u"x", u"5"},
        {"implicit local", u"Function F()\n tmp = 3\n F = tmp\nEnd Function", u"F() & IsEmpty(tmp)", u"3True"},
        {"global declared after function", u"Function F()\n F = g\nEnd Function\nDim g\ng = 7", u"F()", u"7"},
        {"wrong argument count", u"Function F(a, b)\nEnd Function", u"F(1)", u"", 450},
        {"undefined procedure", u"", u"Nope(1)", u"", 13},
        {"array byref", u"Sub SetIt(a)\n a(0) = 9\nEnd Sub\nDim arr(1)\nSetIt arr", u"arr(0)", u"9"},
        {"array element byref", u"Sub Inc(n)\n n = n + 1\nEnd Sub\nDim arr(2)\narr(1) = 5\nInc arr(1)", u"arr(1)", u"6"},
        {"array locked during call", u"Sub Grow(n)\n ReDim a(10)\nEnd Sub\nReDim a(2)\nGrow a(1)", u"0", u"", 10},
        {"deep recursion stops", u"Function R(n)\n R = R(n + 1)\nEnd Function", u"R(1)", u"", 28},
        {"eval", u"x = 4", u"Eval(\"x * 2\")", u"8"},
        {"execute", u"Execute \"y = 3\"", u"y", u"3"},
        {"executeglobal function", u"ExecuteGlobal \"Function G() : G = 5 : End Function\"", u"G()", u"5"},
        {"execute sees locals", u"Function F()\n Dim v\n v = 2\n Execute \"v = v * 10\"\n F = v\nEnd Function", u"F()", u"20"},
        {"eval sees locals", u"Function F(p)\n F = Eval(\"p + 1\")\nEnd Function", u"F(4)", u"5"},
        {"script engine", u"", u"ScriptEngine() & ScriptEngineMajorVersion()", u"VBScript5"},
        {"sub call with parens and two args fails", u"Sub S(a, b)\nEnd Sub\nS(1, 2)", u"0", u"", 1044},
    };
    runCases(cases);
}

// A function whose result depends on its arguments alone may give an earlier call's result
// again; every other function, and every change of what it depends on, must be run anew.
TEST(VbsProcedures, RepeatedCallsFollowTheirState) {
    // F(v) must run again although it was called before, because it changes v: a is 2, the second
    // call gives 3 and leaves v at 3. True and -1 compare equal but give different text, so a kept
    // result has to be told apart by subtype too. The locale and the procedures called are also
    // things a result depends on, and a call that failed has no result to give again.
    static const Case cases[] = {
        {"reads a global", u"Dim g\ng = 1\nFunction F(x)\n F = x + g\nEnd Function\na = F(1)\ng = 10",
         u"a & \",\" & F(1)", u"2,11"},
        {"assigns its byref argument", u"Function F(x)\n x = x + 1\n F = x\nEnd Function\nv = 1\na = F(v)",
         u"a & \",\" & F(v) & \",\" & v", u"2,3,3"},
        {"callee redefined", u"Function G()\n G = 1\nEnd Function\nFunction F(x)\n F = x & G()\nEnd Function\n"
                             u"a = F(\"a\")\nExecuteGlobal \"Function G() : G = 2 : End Function\"",
         u"a & F(\"a\")", u"a1a2"},
        {"failed call fails again", u"Function F(x)\n F = 10 / x\nEnd Function\nOn Error Resume Next\na = F(0)",
         u"F(0)", u"", 11},
        {"locale changed", u"Function F(x)\n F = CStr(x)\nEnd Function\na = F(1.5)\nSetLocale 1033",
         u"a & \"|\" & F(1.5)", u"1,5|1.5"},
        {"same number, other subtype", u"Function F(x)\n F = x & \"\"\nEnd Function", u"F(True) & F(-1)", u"True-1"},
        {"random numbers", u"Function F(x)\n F = Rnd() + x\nEnd Function", u"F(1) <> F(1)", u"True"},
        {"pure callee with loop", u"Function D(s)\n Dim i\n D = 0\n For i = 1 To Len(s)\n"
                                  u"  If Mid(s, i, 1) >= \"0\" And Mid(s, i, 1) <= \"9\" Then D = D + 1\n Next\n"
                                  u"End Function\nFunction F(s)\n F = D(s) & \"/\" & Len(s)\nEnd Function",
         u"F(\"a1b2\") & F(\"a1b2\") & F(\"123\")", u"2/42/43/3"},
        {"arguments that rarely repeat, then repeat", u"Function Sq(x)\n Sq = x * x\nEnd Function\n"
                                                      u"For i = 1 To 3000\n t = t + Sq(i) + Sq(i Mod 7)\nNext",
         u"t & \",\" & Sq(12) & \",\" & Sq(3000)", u"9004539478,144,9000000"},
    };
    // The sum in the last row is that of the squares from 1 to 3000, 9004500500, plus the squares
    // of the remainders: 428 full cycles of 91 and a rest of 30, 38978. Sq(i) brings a new
    // argument on each pass while Sq(i Mod 7) keeps returning to seven of them.
    runCases(cases);
}

// Calls reuse the slots of earlier calls: each call must still start with every local Empty and
// every parameter its own, whatever the call before left behind.
TEST(VbsProcedures, EachCallStartsAfresh) {
    // G(10) gives 11 and must not write to x, which the call before had bound to the same
    // parameter; x is still 2 afterwards. H(0) fails after setting t, so H(2) returns "dirty" if
    // the slot was not emptied on the way out. When F(1) ends, releasing o runs Class_Terminate,
    // which calls F again while the first call's slots are being emptied; it adds "0" to r, and
    // the whole reads "0120".
    static const Case cases[] = {
        {"locals start empty", u"Function F(x)\n Dim t\n F = IsEmpty(t)\n t = x\nEnd Function\n"
                               u"a = F(String(100, \"a\"))\nb = F(\"b\")",
         u"a & b & F(1)", u"TrueTrueTrue"},
        {"byref parameter not kept", u"Function G(n)\n n = n + 1\n G = n\nEnd Function\nx = 1\na = G(x)\nb = G(10)",
         u"a & \",\" & b & \",\" & x & \",\" & G(x) & \",\" & x", u"2,11,2,3,3"},
        {"after an error", u"Function H(x)\n Dim t\n If Not IsEmpty(t) Then H = \"dirty\" : Exit Function\n"
                           u" t = 1\n H = 10 / x\nEnd Function\nOn Error Resume Next\na = H(0)",
         u"H(2)", u"5"},
        {"called again while its slots are emptied",
         u"Class C\n Sub Class_Terminate\n  r = r & F(0)\n End Sub\nEnd Class\n"
         u"Function F(k)\n Dim o\n If k = 1 Then Set o = New C\n F = k\nEnd Function\nDim r\nx = F(1)",
         u"r & x & F(2) & r", u"0120"},
        {"recursion keeps each level's locals", u"Function S(n)\n Dim t\n t = n\n If n > 0 Then S = S(n - 1) & t Else S = t\n"
                                               u"End Function",
         u"S(6) & S(3)", u"01234560123"},
    };
    // In the recursion row t is appended only after the inner call has returned, so S(3) gives
    // "0123" only if each level still has its own t.
    runCases(cases);
}

} // namespace
} // namespace vbs::testing
