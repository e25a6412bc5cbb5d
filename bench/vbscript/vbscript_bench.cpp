// Statements per second of the script host: the formatting statements rule
// books run once per field, against a host object, and plain script code.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/vbscript/interpreter.h"
#include "platform/vbscript/script_host.h"
#include "platform/vbscript/tests/test_dispatch.h"

namespace {

using vbs::ScriptHost;
using vbs::testing::TestObject;

// A typical formatting statement: reformat a date field through FIELDS.
void BM_FormattingStatement(benchmark::State& state) {
    ScriptHost host;
    host.setLanguage(u"VBScript");
    auto field = com::make<TestObject>();
    host.addObject(u"FIELDS", field.get(), false);
    const std::u16string statement =
        u"FIELDS.FieldValue = Mid(FIELDS.FieldValue, 1, 4) & \"-\" & Mid(FIELDS.FieldValue, 5, 2)";
    for (auto _ : state) {
        field->value = u"20240105";
        if (host.executeStatement(statement) != S_OK) state.SkipWithError("statement failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormattingStatement);

// A validation statement calling a function from a module.
void BM_ValidationStatement(benchmark::State& state) {
    ScriptHost host;
    host.setLanguage(u"VBScript");
    auto field = com::make<TestObject>();
    auto result = com::make<TestObject>();
    host.addObject(u"FIELDS", field.get(), false);
    host.addObject(u"RESULT", result.get(), false);
    host.addCode(u"Function IsAmount(s)\n IsAmount = Len(Trim(s)) > 0 And IsNumeric(s)\nEnd Function\n");
    field->value = u"0001234500";
    const std::u16string statement =
        u"If Not IsAmount(FIELDS.FieldValue) Then RESULT.FieldValue = \"Felaktigt belopp\"";
    for (auto _ : state) {
        if (host.executeStatement(statement) != S_OK) state.SkipWithError("statement failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ValidationStatement);

// Statements inside a loop: the interpreter's own speed without host calls.
void BM_LoopStatements(benchmark::State& state) {
    vbs::Interpreter interp;
    interp.addCode(u"Sub Work(n)\n Dim i, s, t\n For i = 1 To n\n  s = s + i\n  t = Left(\"abcdef\", 3) & i\n Next\nEnd Sub\n");
    const int64_t n = 10000;
    for (auto _ : state) interp.executeStatement(u"Work 10000");
    // Three statements per iteration: the addition, the concatenation, the loop step.
    state.SetItemsProcessed(state.iterations() * n * 3);
}
BENCHMARK(BM_LoopStatements);

// A rule book's own check walking a text character by character (Mid, two comparisons), then
// building a text of its digits: what field checks spend most of their time on. Per character.
void BM_CharacterLoop(benchmark::State& state) {
    vbs::Interpreter interp;
    interp.addCode(u"Function OnlyDigits(s)\n Dim i, c\n OnlyDigits = (Len(s) > 0)\n For i = 1 To Len(s)\n"
                   u"  c = Mid(s, i, 1)\n  If c < \"0\" Or c > \"9\" Then OnlyDigits = False\n Next\nEnd Function\n"
                   u"Function Digits(s)\n Dim i, c, r\n r = \"\"\n For i = 1 To Len(s)\n  c = Mid(s, i, 1)\n"
                   u"  If c >= \"0\" And c <= \"9\" Then r = r & c\n Next\n Digits = r\nEnd Function\n"
                   u"Dim text\ntext = \"00000123456789012345\"\n");
    for (auto _ : state) interp.executeStatement(u"If OnlyDigits(text) Then text = Digits(text)");
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_CharacterLoop);

// A rule book's amount formatting (a digit check, leading zeros, the decimal comma) called from
// other code with a different amount each time, as on a real file; with pure Functions run as
// compiled code (1) and the general way only (0). Per call.
void BM_PureFunctionCalls(benchmark::State& state) {
    vbs::Interpreter interp;
    interp.setCompiledFunctions(state.range(0) == 1);
    interp.addCode(u"Function OnlyDigits(s)\n Dim i, c\n OnlyDigits = (Len(s) > 0)\n For i = 1 To Len(s)\n"
                   u"  c = Mid(s, i, 1)\n  If c < \"0\" Or c > \"9\" Then OnlyDigits = False\n Next\nEnd Function\n"
                   u"Function Amount(s, negative)\n Dim t\n t = Trim(s)\n If Not OnlyDigits(t) Then\n  Amount = t\n"
                   u"  Exit Function\n End If\n Do While Len(t) > 3 And Left(t, 1) = \"0\"\n  t = Mid(t, 2)\n Loop\n"
                   u" Do While Len(t) < 3\n  t = \"0\" & t\n Loop\n t = Left(t, Len(t) - 2) & \",\" & Right(t, 2)\n"
                   u" If negative Then t = \"-\" & t\n Amount = t\nEnd Function\n"
                   u"Dim r\nSub Work(n)\n Dim j\n For j = 1 To n\n  r = Amount(\"00000\" & (100000 + j), False)\n Next\nEnd Sub\n");
    const int64_t n = 1000;
    for (auto _ : state) interp.executeStatement(u"Work 1000");
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PureFunctionCalls)->Arg(0)->Arg(1);

// The digit check alone on texts of range(0) characters, each different, so that no table of
// earlier results answers: the per-character cost of a compiled loop. Per character.
void BM_DigitCheckLength(benchmark::State& state) {
    vbs::Interpreter interp;
    interp.addCode(u"Function OnlyDigits(s)\n Dim i, c\n OnlyDigits = (Len(s) > 0)\n For i = 1 To Len(s)\n"
                   u"  c = Mid(s, i, 1)\n  If c < \"0\" Or c > \"9\" Then OnlyDigits = False\n Next\nEnd Function\n"
                   u"Dim r, texts(1023)\nSub Fill(n)\n Dim j\n For j = 0 To 1023\n"
                   u"  texts(j) = Right(String(n, \"0\") & CStr(j * 7919 + 100003), n)\n Next\nEnd Sub\n"
                   u"Sub Work()\n Dim j, k\n For j = 0 To 1023\n  k = OnlyDigits(texts(j))\n Next\nEnd Sub\n");
    interp.executeStatement(u"Fill " + std::u16string(1, static_cast<char16_t>(u'0' + state.range(0) / 10)) +
                            std::u16string(1, static_cast<char16_t>(u'0' + state.range(0) % 10)));
    for (auto _ : state) interp.executeStatement(u"Work");
    state.SetItemsProcessed(state.iterations() * 1024 * state.range(0));
}
BENCHMARK(BM_DigitCheckLength)->Arg(8)->Arg(32);

} // namespace

BENCHMARK_MAIN();
