// Pure Functions run as compiled code: every case is evaluated with compiled code and with the
// general path only, and both must give the same subtype, text, error number and line; each case
// also says whether the compiled code finishes the call, gives up on it or is not made at all.
#include <gtest/gtest.h>

#include <string>

#include "platform/vbscript/errors.h"
#include "platform/vbscript/interpreter.h"
#include "platform/vbscript/result_cache.h"
#include "platform/vbscript/tests/conformance_support.h"

namespace vbs::testing {
namespace {

// The rule books' own helpers.
constexpr const char16_t* kRuleBook =
    u"Function RbEndastSiffror(s)\n Dim i, c\n RbEndastSiffror = (Len(s) > 0)\n For i = 1 To "
    u"Len(s)\n"
    u"  c = Mid(s, i, 1)\n  If c < \"0\" Or c > \"9\" Then RbEndastSiffror = False\n Next\nEnd "
    u"Function\n"
    u"Function RbBelopp(s, negativ)\n Dim t\n t = Trim(s)\n If Not RbEndastSiffror(t) Then\n  "
    u"RbBelopp = t\n"
    u"  Exit Function\n End If\n Do While Len(t) > 3 And Left(t, 1) = \"0\"\n  t = Mid(t, 2)\n "
    u"Loop\n"
    u" Do While Len(t) < 3\n  t = \"0\" & t\n Loop\n t = Left(t, Len(t) - 2) & \",\" & Right(t, "
    u"2)\n"
    u" If negativ And t <> \"0,00\" Then t = \"-\" & t\n RbBelopp = t\nEnd Function\n"
    u"Function RbDatum8(s)\n Dim t\n t = Trim(s)\n If Len(t) = 8 And RbEndastSiffror(t) Then\n"
    u"  RbDatum8 = Left(t, 4) & \"-\" & Mid(t, 5, 2) & \"-\" & Right(t, 2)\n Else\n  RbDatum8 = "
    u"t\n End If\nEnd Function\n"
    u"Function RbDatum6(s)\n Dim t\n t = Trim(s)\n If Len(t) = 6 And RbEndastSiffror(t) Then\n"
    u"  If CLng(Left(t, 2)) < 80 Then\n   RbDatum6 = RbDatum8(\"20\" & t)\n  Else\n   RbDatum6 = "
    u"RbDatum8(\"19\" & t)\n"
    u"  End If\n Else\n  RbDatum6 = t\n End If\nEnd Function\n"
    u"Function RbArBelopp(v)\n Dim t\n t = v\n If Left(t, 1) = \"-\" Then t = Mid(t, 2)\n "
    u"RbArBelopp = False\n"
    u" If Len(t) >= 4 Then\n  If Mid(t, Len(t) - 2, 1) = \",\" And RbEndastSiffror(Left(t, Len(t) "
    u"- 3)) _\n"
    u"   And RbEndastSiffror(Right(t, 2)) Then RbArBelopp = True\n End If\nEnd Function\n"
    u"Function RbOre(v)\n Dim t, negativ\n t = v\n negativ = (Left(t, 1) = \"-\")\n If negativ "
    u"Then t = Mid(t, 2)\n"
    u" If RbArBelopp(v) Then\n  RbOre = CDbl(Left(t, Len(t) - 3) & Right(t, 2))\n  If negativ Then "
    u"RbOre = -RbOre\n"
    u" Else\n  RbOre = 0\n End If\nEnd Function\n"
    u"Function RbKronor(ore)\n If ore < 0 Then\n  RbKronor = RbBelopp(CStr(Abs(ore)), True)\n "
    u"Else\n"
    u"  RbKronor = RbBelopp(CStr(ore), False)\n End If\nEnd Function\n"
    u"Function AgTeckenBelopp(s)\n Dim t, sista, i\n t = Trim(s)\n sista = Right(t, 1)\n i = "
    u"InStr(\"\u00e5JKLMNOPQR\", sista)\n"
    u" If i = 0 And sista = \"}\" Then i = 1\n If Len(t) > 1 And i > 0 Then\n"
    u"  AgTeckenBelopp = RbBelopp(Left(t, Len(t) - 1) & CStr(i - 1), True)\n Else\n"
    u"  AgTeckenBelopp = RbBelopp(t, False)\n End If\nEnd Function\n";

// Smaller functions for the edges.
constexpr const char16_t* kEdges =
    u"Function Plus1(n)\n Plus1 = n + 1\nEnd Function\n"
    u"Function Minus(a, b)\n Minus = a - b\nEnd Function\n"
    u"Function Join3(a, b, c)\n Join3 = a & b & c\nEnd Function\n"
    u"Function Half(n)\n Half = n / 2\nEnd Function\n"
    u"Function Kind(v)\n Kind = TypeName(v)\nEnd Function\n"
    u"Function Sign(v)\n If v > 0 Then\n  Sign = 1\n ElseIf v < 0 Then\n  Sign = -1\n Else\n  Sign "
    u"= 0\n End If\nEnd Function\n"
    u"Function Both(a, b)\n Both = (a = 1) And (b = 1)\nEnd Function\n"
    u"Function Either(a, b)\n If a = 1 Or b = 1 Then Either = \"yes\" Else Either = \"no\"\nEnd "
    u"Function\n"
    u"Function Truth(v)\n If v Then Truth = \"T\" Else Truth = \"F\"\nEnd Function\n"
    u"Function Count(n)\n Dim i, k\n For i = n To 1 Step -1\n  k = k + 1\n  If k = 5 Then Exit "
    u"For\n Next\n Count = k & \"/\" & i\nEnd Function\n"
    u"Function Steps(n)\n Dim i\n For i = 1 To n\n  i = i + 1\n Next\n Steps = i\nEnd Function\n"
    u"Function Until3()\n Dim k\n Do\n  k = k + 1\n  If k > 100 Then Exit Do\n Loop Until k = 3\n "
    u"Until3 = k\nEnd Function\n"
    u"Function Wend3()\n Dim k\n While k < 3\n  k = k + 1\n Wend\n Wend3 = k\nEnd Function\n"
    u"Function Twice(s)\n Twice = Join3(s, \"-\", Trim(s))\nEnd Function\n"
    u"Function Fact(n)\n If n <= 1 Then Fact = 1 Else Fact = n * Fact(n - 1)\nEnd Function\n"
    u"Function Grow(s, n)\n Dim i, t\n t = s\n For i = 1 To n\n  t = t & t\n Next\n Grow = "
    u"Len(t)\nEnd Function\n"
    u"Function Cut(s, n)\n Cut = Left(s, n) & \"|\" & Right(s, n) & \"|\" & Mid(s, n)\nEnd "
    u"Function\n"
    u"Function Swap2(s)\n Dim t\n t = s\n t = Mid(t, 2) & Left(t, 1)\n Swap2 = t\nEnd Function\n"
    u"Function Nothing2()\nEnd Function\n"
    u"Dim gCount\n"
    u"Function Chk(v)\n gCount = gCount + 1\n"
    u" If Trim(v) <> \"\" And Not RbEndastSiffror(v) Then Chk = \"bad\" Else Chk = \"ok\"\nEnd "
    u"Function\n"
    u"Function ChkResume(v)\n On Error Resume Next\n gCount = gCount + 1\n ChkResume = \"no\"\n"
    u" If Mid(v, 0, 1) = \"\" Or RbEndastSiffror(v) Then ChkResume = \"in\"\nEnd Function\n"
    u"Function ChkObj()\n Dim o\n gCount = 1\n Set o = New RegExp\n"
    u" If RbEndastSiffror(o) Then ChkObj = 1 Else ChkObj = 2\nEnd Function\n"
    u"Function Lt0(v)\n If v < \"0\" Then Lt0 = \"lt\" Else Lt0 = \"ge\"\nEnd Function\n"
    u"Function Rep(n)\n Dim i, s\n For i = 1 To n\n"
    u"  s = s & RbBelopp(CStr(i Mod 7), i Mod 2 = 0) & RbDatum8(\"2024010\" & (i Mod 3))\n Next\n "
    u"Rep = s\nEnd Function\n"
    u"Function Deep(n)\n If n > 0 Then\n  Deep = Deep(n - 1)\n ElseIf RbEndastSiffror(\"12\") "
    u"Then\n"
    u"  Deep = \"digits\"\n End If\nEnd Function\n"
    u"Function Inc(s)\n Inc = s & \"x\"\nEnd Function\n"
    u"Function IncTwice(s)\n Dim t, i\n t = s\n For i = 1 To 2\n  t = Inc(t)\n Next\n IncTwice = "
    u"t\nEnd Function\n"
    u"Function NotIf(v)\n If Not v Then NotIf = \"t\" Else NotIf = \"f\"\nEnd Function\n"
    u"Function NotAnd(a, b)\n NotAnd = a And Not b\n"
    u" If a Or Not b Then NotAnd = NotAnd & \"y\" Else NotAnd = NotAnd & \"n\"\nEnd Function\n"
    u"Function NotCall(v)\n If Not Sign(v) Then NotCall = \"t\" Else NotCall = \"f\"\n"
    u" NotCall = NotCall & (Not Both(v, 1)) & (Both(v, 1) Or Both(1, v))\n"
    u" NotCall = NotCall & (Sign(v) And Both(v, 1))\n"
    u"End Function\n"
    u"Function Mixed(a, b)\n Mixed = b And (a = 1)\n If b Or a = 1 Then Mixed = Mixed & \"y\" "
    u"Else Mixed = Mixed & \"n\"\nEnd Function\n"
    u"Function Cuts(s, n)\n Cuts = (Trim(s) = \"ab\") & (Left(s, n) < \"b\")\n"
    u" Cuts = Cuts & (\"b\" < Right(s, n))\n"
    u" Cuts = Cuts & ((Left(s, 1) = \"a\") Or (Right(s, 1) = \"c\"))\n"
    u" If Mid(s, n) <> \"\" And Mid(s, 2, 1) = \"b\" Then Cuts = Cuts & \"y\"\nEnd Function\n"
    u"Function Num(s)\n Dim t\n t = s\n Num = CLng(Right(t, 2)) + CDbl(Mid(t, 2, 3))\n"
    u" t = CLng(Left(t, 2))\n Num = Num & \"|\" & t\nEnd Function\n"
    u"Function Paren(s)\n Dim t\n t = s\n t = (\"<\" & t)\n t = (t & \">\")\n t = (Mid(t, 2))\n"
    u" Paren = (Len(t) > 2) & t\nEnd Function\n"
    u"Function Lens(s, n)\n Lens = (Len(s) > n) & (n < Len(s))\n"
    u" If Len(s) >= n Then Lens = Lens & \"y\"\n"
    u" Lens = Lens & ((Len(s) < 3) Or (Len(s) = n))\nEnd Function\n"
    u"Function LenSum(s, n)\n LenSum = (Len(s) - n) & \"|\" & (n - Len(s)) & \"|\" & (Len(s) + n)\n"
    u"End Function\n"
    u"Function LenMinus(s, n)\n LenMinus = Len(s) - n\nEnd Function\n"
    u"Function Versus(s, v)\n Versus = (Trim(s) = v)\nEnd Function\n"
    u"Function OrRaise(a, s)\n If a = 1 Or s > 10 Then OrRaise = \"t\" Else OrRaise = \"f\"\nEnd "
    u"Function\n"
    u"Function AndRaise(a, s)\n If a = 1 And s = True Then AndRaise = \"t\" Else AndRaise = "
    u"\"f\"\nEnd Function\n"
    u"Function Strip(s)\n Dim t\n t = s\n Do While Len(t) > 1 And Left(t, 1) = \"0\"\n  t = Mid(t, "
    u"2)\n Loop\n"
    u" Strip = t\nEnd Function\n"
    u"Function OrLeft(a, s)\n If a = 1 Or Left(s, 1) > 5 Then OrLeft = \"t\" Else OrLeft = "
    u"\"f\"\nEnd Function\n"
    u"Function Ch(s, i)\n Ch = \"[\" & Mid(s, i, 1) & \"]\"\nEnd Function\n"
    u"Function LastI(a, b, st)\n Dim i\n For i = a To b Step st\n Next\n LastI = i\nEnd Function\n"
    u"Function ToL(s)\n ToL = CLng(s)\nEnd Function\n"
    u"Function ToD(s)\n ToD = CDbl(s)\nEnd Function\n"
    u"Function Cls(s, i)\n Dim c\n c = Mid(s, i, 1)\n If c >= \"a\" And c <= \"z\" Then\n  Cls = "
    u"\"l\"\n"
    u" ElseIf c = \"-\" Then\n  Cls = \"d\"\n ElseIf c <> \"\" Then\n  Cls = \"o\"\n Else\n  Cls = "
    u"\"e\"\n"
    u" End If\nEnd Function\n"
    u"Function Moves(s, n)\n Dim i, k, t, m, d\n t = s\n m = n\n d = Len(s) - 1\n"
    u" For i = 1 To m + Len(t) Step d\n  t = t & \"x\"\n  m = 0\n  d = 5\n  k = k + 1\n Next\n"
    u" Moves = k & \"|\" & i & \"|\" & t & \"|\" & m\nEnd Function\n"
    u"Function Lead(s)\n If Left(s, 1) = \"-\" Then Lead = \"m\" & Left(s, 1) Else Lead = \"p\" & "
    u"Left(s, 1)\nEnd Function\n"
    // The counter's subtype shows in Hex(-i), four digits for an Integer.
    u"Function Scan(s, a, b, st)\n Dim i, c, k, m\n k = \"-\"\n For i = a To b Step st\n"
    u"  c = Mid(s, i, 1)\n  If c >= \"0\" And c <= \"9\" Then\n   k = \"d\"\n"
    u"  ElseIf c = \"!\" Then\n   m = True\n   Exit For\n  ElseIf c <> \" \" Then\n"
    u"   k = \"o\"\n   k = \"x\"\n  End If\n Next\n"
    u" Scan = k & m & \"|\" & i & \" \" & Hex(-i) & \"|\" & IsEmpty(c) & IsNull(c) & c\n"
    u"End Function\n"
    u"Function Lent(s)\n Lent = InStr(s, s) & Replace(s, s, s & s) & StrComp(s, s)\nEnd Function\n"
    // Small Functions whose bodies go in place of their calls, and their callers.
    u"Function Clip(s)\n If Len(s) > 3 Then\n  Clip = Left(s, 3)\n  Exit Function\n End If\n"
    u" Clip = s & \"!\"\nEnd Function\n"
    u"Function UseClip(a, b)\n Dim t\n t = a\n t = Clip(t)\n UseClip = Clip(t) & \"|\" & Clip(b) & "
    u"t\n"
    u"End Function\n"
    u"Function Pad(ByVal s)\n s = s & \".\"\n Pad = s\nEnd Function\n"
    u"Function UsePad(t)\n UsePad = Pad(t) & \"|\" & Pad(Pad(t)) & \"|\" & t\nEnd Function\n"
    u"Function Bump(s)\n s = s & \"+\"\n Bump = Len(s)\nEnd Function\n"
    u"Function UseBump(t)\n Dim u\n u = t\n UseBump = Bump(u) & \"|\" & u\nEnd Function\n"
    u"Function Fresh(n)\n Dim k\n k = k & n\n If n = 2 Then Fresh = \"two\" & k Else Fresh = k\n"
    u"End Function\n"
    u"Function UseFresh(n)\n Dim i, s\n For i = 1 To n\n  s = s & Fresh(i) & "
    u"IsEmpty(Fresh(Empty))\n"
    u" Next\n UseFresh = s\nEnd Function\n"
    u"Function UseDigits(v)\n If RbEndastSiffror(v) Then UseDigits = \"d\" Else UseDigits = \"n\"\n"
    u"End Function\n";

// How the compiled run of a case has to end, judged by the interpreter's two counters. Finished
// needs at least one finished call and none given up; GaveUp needs at least one given up, whatever
// else finished; General needs both counters at 0.
enum class Path { Finished, GaveUp, General };

// One row of the table. It states no expected value: the general path's answer is the yardstick,
// so a row fixes only the expression and the way its compiled run ends.
struct CompiledCase {
    const char* name;
    // May join several calls with &, which makes the row stricter: under Finished, one call giving
    // up fails it. Sign(5) & Sign(-2) & Sign(0) & Sign(Empty) takes each branch of the chain and
    // gives "1-100".
    const char16_t* expr;
    Path path;
};

// What one evaluation left behind, whether it returned or raised, in a form that two runs can be
// compared by.
struct Result {
    // The subtype, a colon and the text of the value, or the description of the error.
    // RbOre("-1234,56") drops the sign, joins "1234" and "56", converts and negates, giving
    // "Double:-123456"; a Long of the same amount would differ in the prefix.
    std::u16string text;
    // Stays 0 when the evaluation returned a value.
    int32_t error = 0;
    int line = 0;
    // Read after failures too, since many of the rows that give up also end in an error.
    Interpreter::CompiledCalls calls;
};

// Evaluates expr in an interpreter of its own, so globals such as gCount, remembered results and
// the counters start afresh and rows cannot influence each other. The two runs of a row differ
// only in the compiled switch.
Result evaluateWith(bool compiled, std::u16string_view expr) {
    Interpreter interp;
    // A locale with a decimal comma, which the rule book's amounts are written with: Half(3) reads
    // "1,5", and CLng("2,5") is a conversion that succeeds.
    interp.setLocale(1053);
    interp.setCompiledFunctions(compiled);
    Result r;
    try {
        interp.addCode(kRuleBook);
        // Goes into the same global namespace as the rule book, because Chk, Rep, Deep and
        // UseDigits call its functions. Both texts are added inside the try: if one failed to
        // compile, both runs would report the same error, and the counters would then fail the
        // rows that expect compiled code to run.
        interp.addCode(kEdges);
        Value v = interp.eval(expr);
        // Null and Empty are not converted to text; they show as their subtype and a bare colon.
        // That keeps them apart from each other and from an empty String, which has nothing after
        // its colon either.
        r.text = typeName(v) + u":" +
                 (v.isNull() || v.isEmpty() ? std::u16string() : toString(v, interp.locale()));
    } catch (const ScriptException& e) {
        // The plain error number, such as 13, rather than the HRESULT. The description takes the
        // place of the value's text, so a run that fails where the other succeeds already differs
        // in text.
        r.error = e.number();
        r.line = e.line;
        r.text = e.description;
    }
    // Placed after the try so that it also runs when the evaluation raised; Truth("abc") raises
    // and yet must show a call given up.
    r.calls = interp.compiledCalls();
    return r;
}

// Evaluates each row twice, compiled and general, and compares the outcomes before looking at the
// path. Giving up does not imply an error: LastI(1, 2, 0.5) gives up on its Double step, and the
// answer is still the Double 2,5, from counting 1, 1.5, 2 and stopping at 2.5.
TEST(VbsCompiledFunction, SameAsTheGeneralPath) {
    // Rows on number subtypes ask Kind inside the expression, since & turns the whole into a
    // String: Plus1(32767) passes the Integer range, so its row reads "Long32768". Rows on loops
    // expose the counter left behind. Moves("ab", 3) takes the limit 3 + 2 = 5 and the step 2 - 1
    // = 1 before its body changes m, d and t, so it makes five passes and gives "5|6|abxxxxx|0";
    // reading them again on each pass would end differently.
    static const CompiledCase cases[] = {
        // The rule books' functions.
        {"digits", u"RbEndastSiffror(\"0123456789\")", Path::Finished},
        {"digits with a letter", u"RbEndastSiffror(\"01a3\")", Path::Finished},
        {"digits of empty text", u"RbEndastSiffror(\"\")", Path::Finished},
        {"digits of Empty", u"RbEndastSiffror(Empty)", Path::Finished},
        {"digits of a number", u"RbEndastSiffror(123)", Path::Finished},
        {"digits of Null", u"RbEndastSiffror(Null)", Path::GaveUp},
        {"digits of long text", u"RbEndastSiffror(String(5000, \"7\") & \"x\")", Path::Finished},
        {"amount", u"RbBelopp(\"0000012345\", False)", Path::Finished},
        {"negative amount", u"RbBelopp(\"  00000500\", True)", Path::Finished},
        {"zero amount stays unsigned", u"RbBelopp(\"000\", True)", Path::Finished},
        {"short amount", u"RbBelopp(\"5\", False)", Path::Finished},
        {"no amount", u"RbBelopp(\" 12a \", False)", Path::Finished},
        {"negativ as number", u"RbBelopp(\"123\", 1)", Path::Finished},
        {"negativ as text", u"RbBelopp(\"123\", \"x\")", Path::GaveUp},
        {"date", u"RbDatum8(\"20240105\")", Path::Finished},
        {"date not digits", u"RbDatum8(\"2024010X\")", Path::Finished},
        {"six-digit date", u"RbDatum6(\"850105\") & RbDatum6(\"240105\")", Path::Finished},
        {"is amount", u"RbArBelopp(\"-123,45\") & RbArBelopp(\"12,3\") & RbArBelopp(\"1,234\")",
         Path::Finished},
        {"ore is a Double", u"RbOre(\"-1234,56\")", Path::Finished},
        {"ore of no amount", u"RbOre(\"abc\")", Path::Finished},
        {"kronor", u"RbKronor(-123456) & RbKronor(7)", Path::Finished},
        {"kronor of a Double", u"RbKronor(1.5)", Path::Finished},
        {"over-punched total",
         u"AgTeckenBelopp(\"00012J\") & AgTeckenBelopp(\"0001}\") & AgTeckenBelopp(\"00015\")",
         Path::Finished},
        // Whole numbers and their subtypes.
        {"integer stays Integer", u"Kind(Plus1(5))", Path::Finished},
        {"integer overflow becomes Long", u"Kind(Plus1(32767)) & Plus1(32767)", Path::Finished},
        {"long overflow becomes Double", u"Kind(Plus1(2147483647)) & Plus1(2147483647)",
         Path::Finished},
        {"long minus integer", u"Kind(Minus(CLng(5), 2)) & Minus(CLng(5), 2)", Path::Finished},
        {"empty plus one", u"Kind(Plus1(Empty))", Path::Finished},
        {"text plus one", u"Kind(Plus1(\"41\")) & Plus1(\"41\")", Path::Finished},
        {"null plus one", u"Kind(Plus1(Null))", Path::Finished},
        {"boolean plus one", u"Kind(Plus1(True)) & Plus1(True)", Path::Finished},
        {"double result", u"Half(3)", Path::Finished},
        {"join of numbers and Null", u"Join3(1, Null, 2.5)", Path::Finished},
        {"join of texts", u"Join3(\"a\", \"\", \"c\")", Path::Finished},
        // Conditions.
        {"elseif chain", u"Sign(5) & Sign(-2) & Sign(0) & Sign(Empty)", Path::Finished},
        {"text against a number literal raises 13", u"Sign(\"abc\")", Path::GaveUp},
        {"and of comparisons with Null", u"Kind(Both(Null, 1)) & Both(1, 1) & Both(1, 2)",
         Path::Finished},
        {"or of a comparison that raises", u"OrRaise(1, \"abc\")", Path::GaveUp},
        {"or of a comparison with a number literal",
         u"OrRaise(1, \"12\") & OrRaise(2, \"12\") & OrRaise(2, 5)", Path::Finished},
        {"and of a comparison with a Boolean literal that raises", u"AndRaise(2, \"abc\")",
         Path::GaveUp},
        {"or and and of Null in a condition",
         u"OrRaise(Null, 20) & OrRaise(Null, 5) & AndRaise(Null, True) & AndRaise(1, True) & "
         u"AndRaise(1, Null)",
         Path::Finished},
        {"omitted argument", u"Join3(1, , 2)", Path::GaveUp},
        {"leading zeros stripped",
         u"Strip(\"000\") & Strip(\"0012\") & Strip(\"\") & Strip(5) & Strip(0.05)",
         Path::Finished},
        {"leading zeros of Null", u"IsNull(Strip(Null))", Path::Finished},
        {"leading zeros up to the last character",
         u"Strip(\"0\") & \"|\" & Strip(\"00a0\") & \"|\" & Strip(\"a00\") & \"|\" & "
         u"Strip(\"0000000000000007\")",
         Path::Finished},
        {"or of a call against a number literal that raises", u"OrLeft(1, \"abc\")", Path::GaveUp},
        {"or of a call against a number literal",
         u"OrLeft(2, \"7x\") & OrLeft(1, \"x\") & OrLeft(2, 3)", Path::GaveUp},
        {"not and its jump",
         u"NotIf(True) & NotIf(False) & NotIf(Null) & NotIf(0) & NotIf(5) & NotIf(Empty)",
         Path::Finished},
        {"calls and the not, and or or of them",
         u"NotCall(1) & NotCall(0) & NotCall(-3) & NotCall(Null)", Path::Finished},
        {"not of text that is no truth", u"NotIf(\"abc\")", Path::GaveUp},
        {"not and the and or or of it",
         u"NotAnd(True, False) & NotAnd(False, True) & NotAnd(False, False) & NotAnd(True, Null) & "
         u"NotAnd(5, False) & NotAnd(True, 4)",
         Path::Finished},
        {"not and an and that raises", u"NotAnd(\"x\", True)", Path::GaveUp},
        {"comparison and the and or or of it",
         u"Mixed(1, True) & Mixed(2, True) & Mixed(1, False) & Mixed(1, 3) & Mixed(2, 6) & "
         u"Mixed(Null, True) & Mixed(1, Null) & Mixed(2, Null)",
         Path::Finished},
        {"comparison and an or that raises", u"Mixed(1, \"x\")", Path::GaveUp},
        {"texts cut and compared at once",
         u"Cuts(\"ab\", 1) & Cuts(\" ab \", 2) & Cuts(\"ba\", 5) & Cuts(\"xbc\", 3) & Cuts(12, 1)",
         Path::Finished},
        {"texts cut and converted at once", u"Num(\"12345\") & \",\" & Num(\"91,567\")",
         Path::Finished},
        {"text cut and converted that is no number", u"Num(\"1x345\")", Path::GaveUp},
        {"parenthesized values into their own operands", u"Paren(\"ab\") & Paren(\"\")",
         Path::Finished},
        {"lengths compared at once",
         u"Lens(\"abc\", 2) & Lens(\"\", 0) & Lens(\"abcd\", CLng(4)) & Lens(12345, 5)",
         Path::Finished},
        {"lengths compared with no whole number",
         u"Lens(\"ab\", 2.5) & Lens(\"ab\", Null) & Lens(\"ab\", \"2\") & Lens(\"ab\", Empty)",
         Path::Finished},
        {"lengths added and subtracted at once",
         u"LenSum(\"abcd\", 1) & LenSum(\"\", 0) & LenSum(\"ab\", CLng(-2147483647)) & "
         u"LenSum(\"ab\", 1.5) & LenSum(\"ab\", Null) & LenSum(\"ab\", True) & "
         u"Kind(LenMinus(\"ab\", 1)) & Kind(LenMinus(\"ab\", CLng(-2147483647))) & "
         u"Kind(LenMinus(\"ab\", 1.5))",
         Path::Finished},
        {"text trimmed and compared with no text",
         u"Versus(\"5\", 5) & Versus(\" a\", \"a\") & Kind(Versus(\"a\", Null)) & Versus(\"a\", "
         u"Empty)",
         Path::Finished},
        {"or jumps", u"Either(1, Null) & Either(Null, 1) & Either(Null, 2) & Either(2, 3)",
         Path::Finished},
        {"against one character",
         u"Lt0(\"/\") & Lt0(\"0\") & Lt0(\"00\") & Lt0(\"\") & Lt0(Empty) & Lt0(Null)",
         Path::Finished},
        {"number against one character", u"Lt0(5) & Lt0(-1) & Lt0(True)", Path::Finished},
        {"condition of a number",
         u"Truth(0) & Truth(2) & Truth(Null) & Truth(Empty) & Truth(\"True\")", Path::Finished},
        {"condition of text that is no truth", u"Truth(\"abc\")", Path::GaveUp},
        // Loops.
        {"for down with exit", u"Count(9) & \",\" & Count(3)", Path::Finished},
        {"counter changed in the body", u"Kind(Steps(10)) & Steps(10)", Path::Finished},
        {"for with a text bound", u"Steps(\"4\")", Path::GaveUp},
        {"for past the Integer range", u"Kind(LastI(32765, 32767, 1)) & LastI(32765, 32767, 1)",
         Path::Finished},
        {"for with a Long limit", u"Kind(LastI(1, CLng(3), 1)) & LastI(1, CLng(3), 1)",
         Path::Finished},
        {"for stepping down past the limit", u"LastI(10, 1, -4) & LastI(1, 0, 1) & LastI(0, 1, -1)",
         Path::Finished},
        {"for near the Long limit", u"LastI(2147483646, 2147483647, 1)", Path::GaveUp},
        {"for with a Double step", u"LastI(1, 2, 0.5)", Path::GaveUp},
        {"limit and step taken once", u"Moves(\"ab\", 3) & \",\" & Moves(\"abc\", 4)",
         Path::Finished},
        {"do until", u"Until3()", Path::Finished},
        {"while", u"Wend3()", Path::Finished},
        // Calls, errors and what is not compiled.
        {"compiled calling compiled", u"Twice(\" ab \")", Path::Finished},
        // Bodies in place of calls.
        {"in place with Exit Function", u"UseClip(\"abcdef\", \"ab\") & UseClip(\"\", Empty)",
         Path::Finished},
        {"in place setting its ByVal parameter", u"UsePad(\"x\") & UsePad(5)", Path::Finished},
        // The caller sees the change, so neither is pure.
        {"ByRef parameter set by the callee", u"UseBump(\"ab\")", Path::General},
        {"in place cleared at each call", u"UseFresh(3)", Path::Finished},
        {"in place of a number", u"UseDigits(123) & UseDigits(\"12\") & UseDigits(\"\")",
         Path::Finished},
        {"in place giving up on Null", u"UseDigits(Null)", Path::GaveUp},
        {"repeated calls inside compiled code", u"Rep(600)", Path::Finished},
        {"result into its own argument", u"IncTwice(\"a\")", Path::Finished},
        {"recursion is not compiled", u"Fact(5)", Path::General},
        {"string growth", u"Grow(\"ab\", 10)", Path::Finished},
        {"negative count raises 5", u"Cut(\"abc\", -1)", Path::GaveUp},
        {"mid from zero raises 5", u"Cut(\"abc\", 0)", Path::GaveUp},
        {"cuts", u"Cut(\"abcdef\", 2) & Cut(\"ab\", 9)", Path::Finished},
        {"text rotated in place", u"Swap2(\"abc\")", Path::Finished},
        {"one character", u"Ch(\"abc\", 2) & Ch(\"abc\", 9) & Ch(\"\", 1) & Ch(\"ab\", CLng(1))",
         Path::Finished},
        {"one character of a number", u"Ch(12345, 2)", Path::Finished},
        {"one character of Null", u"Ch(Null, 1)", Path::Finished},
        {"first character",
         u"Lead(\"-1\") & Lead(\"1\") & Lead(\"\") & Lead(-5) & Lead(Null) & Lead(True)",
         Path::Finished},
        {"one character from zero raises 5", u"Ch(\"abc\", 0)", Path::GaveUp},
        {"one character from a text position", u"Ch(\"abc\", \"2\")", Path::Finished},
        {"no result is Empty", u"Kind(Nothing2())", Path::Finished},
        {"object argument", u"Kind(New RegExp)", Path::General},
        // Conditions of other code calling compiled Functions.
        {"condition of other code", u"Chk(\"123\") & Chk(\"12x\") & Chk(\"  \")", Path::Finished},
        {"condition of other code with Null", u"Chk(Null)", Path::GaveUp},
        {"failing condition under resume next", u"ChkResume(\"12\")", Path::GaveUp},
        {"condition of an object", u"ChkObj()", Path::GaveUp},
        {"condition as deep as calls go", u"Deep(398)", Path::Finished},
        {"condition past the deepest call", u"Deep(399)", Path::General},
        {"wrong argument count", u"Plus1(1, 2)", Path::General},
        {"cdbl of text that is no number", u"RbOre(\"12a,45\")", Path::Finished},
        {"clng overflow raises 6", u"RbDatum6(\"99999999999\")", Path::Finished},
        // CLng and CDbl of digits without the library; any other text with it.
        {"clng of digits", u"ToL(\"0042\")", Path::Finished},
        {"clng of nine digits", u"ToL(\"999999999\")", Path::Finished},
        {"clng of ten digits", u"ToL(\"2147483648\")", Path::GaveUp},
        {"clng of a blank", u"ToL(\" 12\")", Path::Finished},
        {"clng of empty text", u"ToL(\"\")", Path::GaveUp},
        {"clng of a decimal", u"ToL(\"2,5\")", Path::Finished},
        {"cdbl of digits", u"ToD(\"000123\")", Path::Finished},
        {"clng of eighteen digits", u"ToL(\"000000002147483647\") & ToL(\"000000000000000000\")",
         Path::Finished},
        {"clng of eighteen digits out of range", u"ToL(\"000000002147483648\")", Path::GaveUp},
        {"cdbl of eighteen digits",
         u"ToD(\"123456789012345678\") & \"|\" & ToD(\"000000000000000042\") & \"|\" & "
         u"ToD(\"900719925474099312\") & \"|\" & ToD(\"1234567890123456789\")",
         Path::Finished},
        {"cdbl of a number", u"ToD(7)", Path::Finished},
        {"cdbl of a sign", u"ToD(\"-12\")", Path::Finished},
        // A character taken and compared against constant characters at once.
        {"class of a letter", u"Cls(\"abc\", 2) & Cls(\"a\", 1) & Cls(\"z\", 1)", Path::Finished},
        {"class of a dash", u"Cls(\"a-c\", 2)", Path::Finished},
        {"class of others", u"Cls(\"A{`\", 1) & Cls(\"A{`\", 2) & Cls(\"A{`\", 3)", Path::Finished},
        {"class past the end", u"Cls(\"ab\", 5)", Path::Finished},
        {"class of a number", u"Cls(57, 2)", Path::Finished},
        {"class of Null", u"Cls(Null, 1)", Path::Finished},
        {"class of Empty", u"Cls(Empty, 1)", Path::Finished},
        // Loops over a text's characters, run at once where the counter walks the text by one.
        {"digits with a letter first, inside, last",
         u"RbEndastSiffror(\"a123\") & RbEndastSiffror(\"12a3\") & RbEndastSiffror(\"123a\")",
         Path::Finished},
        {"scan with an Integer limit",
         u"Scan(\"1a 2\", 1, 4, 1) & Scan(\"a 1 \", 1, 4, 1) & Scan(\"1\u00e5\", 1, 2, 1)",
         Path::Finished},
        {"scan with a Long limit", u"Scan(\"1a 2\", 1, CLng(4), 1) & Scan(\"1a\", CLng(1), 2, 1)",
         Path::Finished},
        {"scan of no pass", u"Scan(\"\", 1, 0, 1) & Scan(\"ab\", 3, 2, 1) & Scan(\"ab\", 2, 1, 1)",
         Path::Finished},
        {"scan left by Exit For",
         u"Scan(\"12!a\", 1, 4, 1) & Scan(\"!a\", 1, 2, 1) & Scan(\"!a\", 1, CLng(2), 1)",
         Path::Finished},
        {"scan past the text", u"Scan(\"1a\", 1, 4, 1) & Scan(\"1a\", 2, 3, 1)", Path::Finished},
        {"scan by two and down",
         u"Scan(\"1a2b\", 1, 4, 2) & Scan(\"1a2b\", 4, 1, -1) & Scan(\"1a\", 1, 2, CLng(1))",
         Path::Finished},
        {"scan of a number", u"Scan(1234, 2, 3, 1)", Path::Finished},
        {"scan of Null", u"Scan(Null, 1, 2, 1)", Path::Finished},
        {"scan from zero raises 5", u"Scan(\"ab\", 0, 2, 1)", Path::GaveUp},
        {"scan up to the Integer limit", u"Scan(String(32767, \"7\"), 32765, 32767, 1)",
         Path::Finished},
        // Library functions lent their arguments, one slot twice.
        {"one text as two arguments", u"Lent(\"ab\")", Path::Finished},
        {"one long text as two arguments", u"Lent(String(300, \"a\"))", Path::Finished},
    };
    // The checks below do not stop the loop, so one run reports every row that differs, not just
    // the first.
    for (const CompiledCase& c : cases) {
        // Adds the row's name to any failure reported before the end of this pass; the checks
        // themselves would show only the differing values.
        SCOPED_TRACE(c.name);
        const Result compiled = evaluateWith(true, c.expr);
        const Result general = evaluateWith(false, c.expr);
        // Compared as UTF-8 so that a failure prints readable text. The subtype prefix makes this
        // a check of type as well: "Integer:5" and "String:5" are different results.
        EXPECT_EQ(utf8(compiled.text), utf8(general.text));
        EXPECT_EQ(compiled.error, general.error);
        // A call that gives up and then raises must still name the statement where the general
        // path raises, so the number alone is not enough. Both are 0 when the evaluation succeeds.
        EXPECT_EQ(compiled.line, general.line);
        // Proves that the switch took effect. If compiled code ran here too, the comparisons above
        // would set it against itself and could not show a difference.
        EXPECT_EQ(general.calls.finished + general.calls.gaveUp, 0u);
        switch (c.path) {
            case Path::Finished:
                // The number is left open because a call need not count by itself: Outer, further
                // down, counts once per evaluation although it calls Txt twice.
                EXPECT_GT(compiled.calls.finished, 0u);
                // Giving up would still produce the right answer, so the comparisons above cannot
                // notice it. This check is what shows that a supported form has fallen back to the
                // general path.
                EXPECT_EQ(compiled.calls.gaveUp, 0u);
                break;
            case Path::GaveUp:
                // Finished calls are not examined, since an expression or a caller may complete
                // some compiled calls before another gives up.
                EXPECT_GT(compiled.calls.gaveUp, 0u);
                break;
            // Covers calls for which compiled code is not entered at all: recursion, a ByRef
            // parameter the callee changes, a wrong argument count, an object argument, and calls
            // nested too deep. Deep(398) nests 399 calls of Deep, so the digits check at the
            // bottom is the 400th and still finishes; Deep(399) makes it the 401st, and both
            // counters must stay 0.
            case Path::General:
                EXPECT_EQ(compiled.calls.finished, 0u);
                EXPECT_EQ(compiled.calls.gaveUp, 0u);
                break;
        }
    }
}

// Texts drawn from the characters bank files and the rule books' checks care about, run through
// the rule books' functions one after another in one interpreter (so remembered results and the
// tables of earlier results take part) with compiled code and without.
TEST(VbsCompiledFunction, DrawnTextsAgreeWithTheGeneralPath) {
    // Of the 21 characters, 13 are digits and four of those are zeros, so that numeric texts and
    // the removal of leading zeros come up often. The blanks exercise Trim, while "J", "å" and "}"
    // are last characters that AgTeckenBelopp treats specially. There is no quotation mark, so a
    // drawn text can stand between quotes without escaping.
    static const char16_t kAlphabet[] = u"0000123456789  -,}J\u00e5X";
    // The % marks where the quoted text goes, once per call. The functions overlap on purpose:
    // RbDatum6 calls RbDatum8, RbOre calls RbArBelopp, and most of the rule book reaches
    // RbEndastSiffror, so the same arguments recur within a round. For a text such as "00012J",
    // AgTeckenBelopp finds J at position 2, appends "1" to "00012" and has RbBelopp turn "000121"
    // into "-1,21".
    static const char16_t* const kCalls[] = {
        u"RbEndastSiffror(%)",
        u"RbBelopp(%, False)",
        u"RbBelopp(%, True)",
        u"RbDatum8(%)",
        u"RbDatum6(%)",
        u"RbArBelopp(%)",
        u"RbOre(%)",
        u"AgTeckenBelopp(%)",
        u"Chk(%)",
        u"Ch(%, 3)",
        u"Lt0(%)",
    };
    // Both live through all rounds, so whatever they remember from earlier texts is in play. The
    // first keeps its default setting; the count at the end thereby also shows that compiled
    // functions are on unless switched off.
    Interpreter compiled, general;
    general.setCompiledFunctions(false);
    for (Interpreter* in : {&compiled, &general}) {
        in->addCode(kRuleBook);
        in->addCode(kEdges);
    }
    // Reduces an evaluation to one text, so a value and an error can be compared alike. Errors are
    // reduced to their number, as in "error 13"; line and description are left to the table of
    // cases above.
    auto outcome = [](Interpreter& in, const std::u16string& expr) {
        try {
            Value v = in.eval(expr);
            return typeName(v) + u":" +
                   (v.isNull() || v.isEmpty() ? std::u16string() : toString(v, in.locale()));
        } catch (const ScriptException& e) {
            return u"error " + toString(Value::longValue(e.number()), in.locale());
        }
    };
    // A fixed seed and a generator written out here give the same texts on every run and every
    // standard library, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] {
        // The unsigned product wraps at 32 bits, which is well defined and part of the generator.
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 30, giving 0 to 32767. The lowest bits of such a generator repeat after
        // very few steps and would make poor draws.
        return (seed >> 16) & 0x7FFF;
    };
    // 300 texts through 11 calls make 3300 expressions for each interpreter.
    for (int round = 0; round < 300; ++round) {
        std::u16string text = u"\"";
        // Lengths run from 0 to 14, which takes in the empty text, amounts too short for two
        // decimals, and the six and eight characters the date functions test for. The first draw
        // is 21468, and 21468 % 15 gives length 3.
        const size_t length = next() % 15;
        // std::size counts the terminating zero of the literal, so one is taken off to keep it out
        // of the texts. The first three draws, 9988, 22117 and 3498, give the indexes 13, 4 and
        // 12: a blank, "1" and "9". RbBelopp trims that text, pads "19" to "019" and answers
        // "0,19".
        for (size_t i = 0; i < length; ++i) text += kAlphabet[next() % (std::size(kAlphabet) - 1)];
        text += u"\"";
        for (const char16_t* call : kCalls) {
            std::u16string expr(call);
            expr.replace(expr.find(u'%'), 1, text);
            // Shows the complete expression with a failure, ready to be evaluated by itself or
            // added to the table of cases.
            SCOPED_TRACE(utf8(expr));
            EXPECT_EQ(utf8(outcome(compiled, expr)), utf8(outcome(general, expr)));
        }
    }
    // Agreement alone would also hold if compiled code never ran. The bound lies well below the
    // 3300 expressions, leaving room for calls that give up or are answered without running.
    EXPECT_GT(compiled.compiledCalls().finished, 1000u);
}

// A compiled call's last result is taken again only under the locale it was made in.
TEST(VbsCompiledFunction, RememberedResultsFollowTheLocale) {
    Interpreter interp;
    // Outer asks for Txt(d) twice with the same argument, so the second call is one that a
    // remembered result could answer.
    interp.addCode(
        u"Function Txt(d)\n Txt = CStr(d)\nEnd Function\nFunction Outer(d)\n Outer = Txt(d) & "
        u"\"|\" & Txt(d)\nEnd Function\n");
    interp.setLocale(1053);
    // Runs first under the comma locale, so that "1,5" is the result that could be remembered. The
    // 1.5 in the expression is a script literal, whose decimal point does not depend on the
    // locale.
    EXPECT_EQ(utf8(interp.eval(u"Outer(1.5)").asString()), "1,5|1,5");
    interp.setLocale(1033);
    // The same argument again: only the locale differs, so taking the earlier result would show as
    // "1,5" here.
    EXPECT_EQ(utf8(interp.eval(u"Outer(1.5)").asString()), "1.5|1.5");
    // Exactly one finished call for each evaluation of Outer. It shows that the second evaluation
    // ran compiled code again, and that the calls of Txt inside are not counted separately.
    EXPECT_EQ(interp.compiledCalls().finished, 2u);
}

// Code that gives up on nearly every call stops being tried; results stay the same.
TEST(VbsCompiledFunction, StopsTryingCodeThatGivesUp) {
    Interpreter interp;
    // The rule book is not needed, since Truth calls no other function.
    interp.addCode(kEdges);
    try {
        // Establishes the cause once: a condition on a text that is no truth raises a type
        // mismatch. The loop below then only has to check that something is raised.
        interp.eval(u"Truth(\"abc\")");
        // Reached only if nothing was raised. It records a failure and returns from the test, so
        // the handler below is not involved.
        FAIL() << "expected a type mismatch";
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.number(), kErrTypeMismatch);
    }
    // The arguments run from "xa" to "xz" and start over after 26, none of them a text that reads
    // as a truth, so every call has to raise. This holds both while compiled code is tried and
    // after it no longer is, which shows that the change is invisible to scripts.
    for (int i = 0; i < 200; ++i) {
        EXPECT_THROW(interp.eval(u"Truth(\"x" +
                                 std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"\")"),
                     ScriptException);
    }
    const auto tried = interp.compiledCalls().gaveUp;
    // There have been 201 failing calls by now, so fewer than 200 given up means that some went
    // directly to the general path. The exact point of stopping is left to the interpreter.
    EXPECT_LT(tried, 200u);
    EXPECT_THROW(interp.eval(u"Truth(\"y\")"), ScriptException);
    // A text not used before still raises but leaves the counter alone, so the code is no longer
    // tried for new arguments either.
    EXPECT_EQ(interp.compiledCalls().gaveUp, tried);
}

// The table of earlier results, on its own: every result found is the one kept with exactly
// those arguments, also where a call made while another runs (recursion) takes the place that
// one prepared; and a result found between every new one stays however many pass through.
TEST(VbsResultCache, FindsOnlyResultsOfTheSameArguments) {
    ResultCache table;
    // Hashes and prepares a call with the single argument v. The array of pointers lives only
    // during the call, which is enough because the table copies the arguments into its entry.
    auto prepare = [&table](const Value& v) {
        const Value* a[] = {&v};
        return table.prepare(a, ResultCache::hashOf(a));
    };
    // Looks v up with the same hash function as prepare, without which it would search another
    // pair of places. A miss reads "none", which no kept result in this loop equals.
    auto found = [&table](const Value& v) -> std::string {
        const Value* a[] = {&v};
        const Value* r = table.find(a, ResultCache::hashOf(a));
        return r ? utf8(r->asString()) : "none";
    };
    // 8000 calls over 256 pairs of places come to about 31 for each pair, so places are taken over
    // again and again, and arguments of both kinds meet in one pair.
    for (int32_t i = 0; i < 4000; ++i) {
        // The same digits as a Long and as a text: different arguments.
        const std::string digits = std::to_string(i);
        const Value outer = Value::longValue(i);
        const Value inner = Value::string(std::u16string(digits.begin(), digits.end()));
        // Prepared first and kept last, the order in which a function finishes when its body makes
        // another call. The ticket has to survive whatever the inner call does to the table.
        const size_t outerTicket = prepare(outer);
        table.keep(prepare(inner), Value::string(u"inner"));
        // May be refused. In an empty table with both arguments in pair 0, outer gets place 0 with
        // serial 1, ticket 512. Its entry is not yet valid, so inner takes place 0 again with
        // serial 2. Keeping outer then compares 512 / 512 = 1 with the serial 2 and drops the
        // result instead of storing it under inner's arguments.
        table.keep(outerTicket, Value::string(u"outer"));
        SCOPED_TRACE(i);
        // Tests for the wrong answer rather than for the right one, because a miss is allowed: a
        // result that was dropped or replaced gives "none", and the call would simply be worked
        // out anew.
        EXPECT_NE(found(inner), "outer");
        EXPECT_NE(found(outer), "inner");
    }
    // A text argument, so it cannot equal any of the Longs that pass through below, even where
    // they share its pair.
    const Value often = Value::string(u"20240131");
    table.keep(prepare(often), Value::boolean(true));
    // Each new Long is prepared and kept at once, so it fills a place in its pair. When that is
    // the pair of often, it must take the other place.
    for (int32_t i = 0; i < 4000; ++i) {
        const Value once = Value::longValue(i);
        table.keep(prepare(once), Value::boolean(false));
        const Value* a[] = {&often};
        // The lookup is part of what is tested, because find marks the place as used last. With
        // often at place 0 of its pair, a new result goes to place 1 and becomes the recent one;
        // this lookup makes place 0 recent again, so the next newcomer replaces place 1. Looking
        // only after the loop would let a second newcomer push often out.
        const Value* r = table.find(a, ResultCache::hashOf(a));
        // Stops at the first loss, since nothing puts the result back and every later pass would
        // fail as well. The null check comes before asBool, and i tells how many results had
        // passed through.
        ASSERT_TRUE(r && r->asBool()) << i;
    }
}

}  // namespace
}  // namespace vbs::testing
