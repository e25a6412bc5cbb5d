// The host interface with a host object behind IDispatch.
#include "platform/vbscript/script_host.h"

#include <gtest/gtest.h>

#include "platform/vbscript/interpreter.h"

#include "platform/vbscript/tests/conformance_support.h"
#include "platform/vbscript/tests/test_dispatch.h"

namespace vbs::testing {
namespace {

// Drives a script host from outside, through text, prepared statements and evaluated expressions,
// and checks results, error reports and effects on a counted IDispatch object that scripts know as
// FIELDS. The fixture sets the language and registers the object before each test, so script code
// can write to it and the test can read the same object directly in C++. The prepared-statement
// tests hold a statement compiled ahead to the behaviour of its text, across repeated and nested
// runs, new declarations, resets and other hosts. The rest cover state kept between calls,
// timeouts, result types and objects that outlive their host.
class VbsScriptHost : public ::testing::Test {
protected:
    // Each test gets a new object and host. The language is set first because a host without one
    // refuses code.
    void SetUp() override {
        field = com::make<TestObject>();
        ASSERT_EQ(host.setLanguage(u"VBScript"), S_OK);
        // With false, members are reached through the name FIELDS; ObjectWithGlobalMembers passes
        // true to make them callable without it.
        ASSERT_EQ(host.addObject(u"FIELDS", field.get(), false), S_OK);
    }

    // Gives the result as text whatever its type: a string is copied out of the BSTR before v
    // frees it, anything else is converted. A failed evaluation is recorded with the host's
    // description but doesn't stop the test, since the fatal ASSERT macros can't be used in a
    // function that returns a value.
    std::u16string evalText(const std::u16string& expr) {
        com::Variant v;
        HRESULT hr = host.eval(expr, &v);
        EXPECT_EQ(hr, S_OK) << utf8(host.lastError().description);
        if (v.vt == VT_BSTR) return std::u16string(com::bstrView(v.bstrVal));
        com::Variant s;
        // VARIANT_ALPHABOOL makes a Boolean come out as "True" or "False"; without it True would
        // be "-1" and the checks on u"True" would fail.
        VariantChangeType(&s, &v, VARIANT_ALPHABOOL, VT_BSTR);
        return std::u16string(com::bstrView(s.bstrVal));
    }

    ScriptHost host;
    // The object behind FIELDS. Reading value or calls here bypasses the dispatch interface, so a
    // check doesn't add to the call count.
    com::ComPtr<TestObject> field;
};

TEST_F(VbsScriptHost, PropertiesAndMethods) {
    field->value = u"20240105";
    // One statement both reads and writes the property: Mid takes "2024" from position 1 and "01"
    // from position 5, and the put stores "2024-01".
    EXPECT_EQ(host.executeStatement(
                  u"FIELDS.FieldValue = Mid(FIELDS.FieldValue, 1, 4) & \"-\" & Mid(FIELDS.FieldValue, 5, 2)"),
              S_OK);
    EXPECT_EQ(field->value, u"2024-01");
    EXPECT_EQ(evalText(u"FIELDS.Add(2, 3)"), u"5");
    // The same method called as a statement, where nobody takes the result.
    EXPECT_EQ(host.executeStatement(u"FIELDS.Add 2, 3"), S_OK);
    EXPECT_EQ(evalText(u"FIELDS.Child.FieldValue & \"x\""), u"x");
    // The child is made on the first read and then kept, so a value put through one FIELDS.Child
    // is there when the next expression reads it.
    EXPECT_EQ(host.executeStatement(u"FIELDS.Child.FieldValue = \"c\""), S_OK);
    EXPECT_EQ(evalText(u"FIELDS.Child.FieldValue"), u"c");
    EXPECT_EQ(evalText(u"TypeName(FIELDS.Child) <> \"\""), u"True");
}

// A number given to a BSTR parameter is turned into text by the script's locale: 1234 / 100 is
// 12.34 and arrives as "12,34".
TEST_F(VbsScriptHost, FractionalNumbersReachTextPropertiesInTheScriptLocale) {
    ASSERT_EQ(host.executeStatement(u"FIELDS.FieldValue = 1234 / 100"), S_OK);
    // Add takes LONGs, so 2.4 becomes 2 and the sum is 5. Had the number gone through text in the
    // script locale, it would be "2,4".
    EXPECT_EQ(field->value, u"12,34");
    // A numeric parameter still gets the number.
    EXPECT_EQ(evalText(u"FIELDS.Add(2.4, 3)"), u"5");
    // SetLocale takes effect within the same text, so the assignment after the colon already
    // writes a decimal point.
    ASSERT_EQ(host.executeStatement(u"SetLocale 1033 : FIELDS.FieldValue = 0.5"), S_OK);
    EXPECT_EQ(field->value, u"0.5");
}

TEST_F(VbsScriptHost, ByReferenceArgument) {
    // DoubleIt accepts nothing but VT_BYREF | VT_VARIANT, so the host must pass the variable
    // itself and not a copy. The method replaces its 21 with 42 in place.
    EXPECT_EQ(host.addCode(u"Dim n\nn = 21\nFIELDS.DoubleIt n\n"), S_OK) << utf8(host.lastError().description);
    EXPECT_EQ(evalText(u"n"), u"42");
}

TEST_F(VbsScriptHost, FailingMethodSurfacesItsError) {
    HRESULT hr = host.executeStatement(u"x = 1\nFIELDS.Fail");
    EXPECT_EQ(hr, E_FAIL);
    const ScriptError& e = host.lastError();
    // The object's own HRESULT, source and description come through unchanged, not replaced by a
    // runtime error of the interpreter.
    EXPECT_EQ(e.number, E_FAIL);
    EXPECT_EQ(e.source, u"TestSource");
    EXPECT_EQ(e.description, u"Broken on purpose");
    EXPECT_EQ(e.line, 2);
    // Handled by the script, the error is visible in Err.
    EXPECT_EQ(host.addCode(u"On Error Resume Next\nFIELDS.Fail\nnum = Err.Number\nsrc = Err.Source\n"), S_OK);
    // E_FAIL, 0x80004005, read as a signed 32-bit number.
    EXPECT_EQ(evalText(u"num"), u"-2147467259");
    EXPECT_EQ(evalText(u"src"), u"TestSource");
}

TEST_F(VbsScriptHost, UnknownMember) {
    EXPECT_NE(host.executeStatement(u"FIELDS.Nope = 1"), S_OK);
    // The low word holds the language's error number: 0x1B6 is 438.
    EXPECT_EQ(static_cast<uint32_t>(host.lastError().number), 0x800A01B6u);
    EXPECT_EQ(host.lastError().source, u"Microsoft VBScript runtime error");
}

// A call to a name that nothing declares is a type mismatch, 0x0D or 13, raised when the statement
// runs, and its description carries the name.
TEST_F(VbsScriptHost, UndefinedProcedure) {
    EXPECT_EQ(static_cast<uint32_t>(host.executeStatement(u"CheckIt FIELDS.FieldValue")), 0x800A000Du);
    EXPECT_EQ(host.lastError().description, u"Type mismatch: 'CheckIt'");
}

TEST_F(VbsScriptHost, CompilationErrorReport) {
    // 0x3EE is 1006, the missing parenthesis. The report gives the whole source line, with its
    // leading space.
    EXPECT_EQ(static_cast<uint32_t>(host.addCode(u"Sub A()\n x = (1\nEnd Sub\n")), 0x800A03EEu);
    const ScriptError& e = host.lastError();
    EXPECT_EQ(e.source, u"Microsoft VBScript compilation error");
    EXPECT_EQ(e.description, u"Expected ')'");
    EXPECT_EQ(e.line, 2);
    EXPECT_GT(e.column, 0);
    EXPECT_EQ(e.text, u" x = (1");
}

TEST_F(VbsScriptHost, CodeStaysBetweenStatements) {
    ASSERT_EQ(host.addCode(u"Dim total\nFunction Bump(n)\n total = total + n\n Bump = total\nEnd Function\n"), S_OK);
    // Each statement is a separate call into the host, yet total lives on: 2, 4, 6. The function's
    // result is dropped here and used in the assignment below, which brings total to 7.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(host.executeStatement(u"Bump 2"), S_OK);
    EXPECT_EQ(evalText(u"total"), u"6");
    EXPECT_EQ(host.executeStatement(u"FIELDS.FieldValue = Bump(1)"), S_OK);
    EXPECT_EQ(field->value, u"7");
}

// Texts of the same length with the same first, middle and last characters share a place in the
// table of recent texts; each must still run its own code, also from a buffer changed in place,
// and nothing compiled before a reset may run after it.
TEST_F(VbsScriptHost, RecentTextsRunTheirOwnCode) {
    std::u16string text = u"x = 11";
    ASSERT_EQ(host.executeStatement(text), S_OK);
    EXPECT_EQ(evalText(u"x"), u"11");
    // Index 4 is neither the first, the middle nor the last character, so "x = 21" lands in the
    // same place as "x = 11", in the same buffer. Neither the place nor the address can tell the
    // two apart; the full text must be compared.
    text[4] = u'2';
    ASSERT_EQ(host.executeStatement(text), S_OK);
    EXPECT_EQ(evalText(u"x"), u"21");
    ASSERT_EQ(host.executeStatement(u"x = 11"), S_OK);
    EXPECT_EQ(evalText(u"x"), u"11");

    ASSERT_EQ(host.addCode(u"Function F()\n F = 1\nEnd Function"), S_OK);
    ASSERT_EQ(host.executeStatement(u"y = F()"), S_OK);
    EXPECT_EQ(evalText(u"y"), u"1");
    ASSERT_EQ(host.reset(), S_OK);
    // The declarations differ from those before the reset as well as the function body, so
    // anything kept from the earlier compilation of "y = F()" would not fit them.
    ASSERT_EQ(host.addCode(u"Dim a, b, c\nFunction F()\n F = 2\nEnd Function"), S_OK);
    ASSERT_EQ(host.executeStatement(u"y = F()"), S_OK);
    EXPECT_EQ(evalText(u"y"), u"2");
}

// A prepared statement runs as its text does: the same errors (number, source, description,
// line, text) and the same effects, on its first run and on the next ones, with compiled Subs
// and without.
TEST(VbsPreparedStatement, RunsAsItsText) {
    // n and seen record what ran and in which order. Fail changes n before it divides by zero, so
    // the 10 added must remain after the error. Grow writes to its own parameter: "ab" becomes
    // "ab+" and the result "ab+3".
    const std::u16string code =
        u"Dim n, seen\n"
        u"Sub Bump\n n = n + 1\nEnd Sub\n"
        u"Sub Note(a, b)\n seen = seen & a & b\n FIELDS.FieldValue = seen\nEnd Sub\n"
        u"Sub Fail\n n = n + 10\n n = 1 / 0\nEnd Sub\n"
        u"Sub Careful(a)\n On Error Resume Next\n n = n + a\n n = 1 / 0\n seen = seen & Err.Number\nEnd Sub\n"
        u"Function Wrap(t, m)\n n = n + 1\n Wrap = m & t & m\nEnd Function\n"
        u"Function Grow(t)\n t = t & \"+\"\n Grow = t & Len(t)\nEnd Function\n"
        u"Function Broken(t)\n Broken = t / 0\nEnd Function\n"
        // Reads and changes a global: not pure, run at every statement.
        u"Function Tally()\n n = n + 1\n Tally = seen & n\nEnd Function\n"
        // Pure: its results are recalled from its table, longer and shorter by turns.
        u"Function Flip(t)\n If Len(t) > 3 Then Flip = \"ab\" Else Flip = \"abcdef\"\nEnd Function\n";
    // Order matters, as state carries over from one statement to the next: Late is declared by one
    // text and called by the following one. Wrapping FIELDS.Calls puts the object's call count
    // into the value, so an extra or missing property access shows up in the comparison. Flip
    // feeds on its own result: "ab" gives "abcdef", which gives "ab" again.
    const std::u16string statements[] = {
        u"n = n + 1",
        u"Bump",
        u"Note \"a\", 3",
        u"Call Note(\"c\", 4)",
        u"Note -1, \"e\"",
        u"Note \"a\"",
        u"Fail",
        u"x = 1\nFail",
        u"Careful 2",
        u"On Error Resume Next : Fail : seen = seen & Err.Number",
        u"Missing 1",
        u"Bump : Bump",
        u"x = (1",
        u"Sub Late\n n = n * 2\nEnd Sub",
        u"Late",
        u"FIELDS.FieldValue = Wrap(FIELDS.FieldValue, \"|\")",
        u"FIELDS.FieldValue = Grow(FIELDS.FieldValue)",
        u"FIELDS.FieldValue = Wrap(FIELDS.Calls, FIELDS.FieldValue)",
        u"FIELDS.FieldValue = Broken(FIELDS.FieldValue)",
        u"FIELDS.FieldValue = Flip(FIELDS.FieldValue)",
        u"FIELDS.FieldValue = Wrap(FIELDS.FieldValue)",
        u"FIELDS.FieldValue = Wrap(FIELDS.Nope, 1)",
        u"FIELDS.FieldValue = TypeName(FIELDS.Child) & Wrap(FIELDS.Child, 1)",
        u"FIELDS.FieldValue = Wrap(FIELDS.Child, 1)",
        u"FIELDS.Nope = Wrap(1, 2)",
        u"FIELDS.FieldValue = Bump(1)",
        u"FIELDS.FieldValue = CStr(n)",
        u"FIELDS.FieldValue = Tally()",
        u"FIELDS.FieldValue = Tally() & Tally",
        u"FIELDS.FieldValue = Broken(n)",
        u"FIELDS.FieldValue = CLng(\"x\" & n)",
        u"FIELDS.FieldValue = Null",
        u"FIELDS.FieldValue = n * 2.5",
        u"FIELDS.FieldValue = FIELDS.FieldValue & n",
        u"FIELDS.FieldValue = FIELDS.Child",
        u"FIELDS.FieldValue = Unknown",
        u"FIELDS.Calls = n",
        u"Set FIELDS.FieldValue = FIELDS.Child",
    };
    // New hosts for each mode, so both passes start from the same state.
    for (const bool compiled : {true, false}) {
        ScriptHost byText, byHandle;
        // Two separate objects, one for each host, so that effects on the object can be compared.
        auto textField = com::make<TestObject>();
        auto handleField = com::make<TestObject>();
        for (auto [host, field] : {std::pair{&byText, textField.get()}, std::pair{&byHandle, handleField.get()}}) {
            ASSERT_EQ(host->setLanguage(u"VBScript"), S_OK);
            ASSERT_EQ(host->addObject(u"FIELDS", field, false), S_OK);
            host->interpreter().setCompiledFunctions(compiled);
            ASSERT_EQ(host->addCode(code), S_OK) << utf8(host->lastError().description);
        }
        for (const std::u16string& text : statements) {
            SCOPED_TRACE(utf8(text) + (compiled ? " (compiled)" : " (general path)"));
            // Prepared once and run four times: run 0 is the first use, the later ones reuse
            // whatever it kept.
            PreparedStatement prepared(text);
            for (int run = 0; run < 4; ++run) {
                const HRESULT expected = byText.executeStatement(text);
                EXPECT_EQ(byHandle.executeStatement(prepared), expected);
                // Compared after successful runs too, so an error left over on one side alone is
                // also a difference.
                const ScriptError& want = byText.lastError();
                const ScriptError& got = byHandle.lastError();
                EXPECT_EQ(got.number, want.number);
                EXPECT_EQ(got.source, want.source);
                EXPECT_EQ(got.description, want.description);
                EXPECT_EQ(got.line, want.line);
                EXPECT_EQ(got.column, want.column);
                EXPECT_EQ(got.text, want.text);
                EXPECT_EQ(handleField->value, textField->value);
                com::Variant a, b;
                // Joining with & gives a string, so bstrVal can be read without checking the type.
                ASSERT_EQ(byText.eval(u"n & \"|\" & seen & \"|\" & Err.Number", &a), S_OK);
                ASSERT_EQ(byHandle.eval(u"n & \"|\" & seen & \"|\" & Err.Number", &b), S_OK);
                EXPECT_EQ(com::bstrView(b.bstrVal), com::bstrView(a.bstrVal));
            }
        }
    }
}

// A host object that, given its first value, runs the statement that gave it once more, nested.
class Reentrant : public Object {
public:
    std::u16string typeName() const override { return u"Reentrant"; }
    // Names are matched exactly, case included, so the script must write Seed and Value as they
    // stand here.
    int32_t memberId(std::u16string_view name) override {
        return name == u"Seed" ? 1 : name == u"Value" ? 2 : kUnknownMember;
    }
    Value invoke(Context&, int32_t id, InvokeKind kind, std::span<Value> args) override {
        // Each read gives a string one longer than the last, "a", "aa", "aaa", so every run of the
        // statement has an argument and a result of its own.
        if (id == 1 && kind == InvokeKind::Get) return Value::string(std::u16string(++m_reads, u'a'));
        if (id != 2 || kind != InvokeKind::Let || args.size() != 1) throwError(kErrNoMember);
        // A copy, taken before the nested run can touch the argument.
        const std::u16string before = args[0].asString();
        // Only the outermost Let starts a nested run; without the depth check each nested Let
        // would start another, without end.
        if (m_depth++ == 0) m_interp->executeStatement(*m_statement);
        --m_depth;
        // The argument is read again after the nested run. If that run had overwritten it, the two
        // halves would differ, as in "aa/aaaa".
        given.push_back(before + u"/" + args[0].asString());
        return {};
    }

    // Borrowed pointers. The test sets both before the first run, because the first Let follows
    // them.
    Interpreter* m_interp = nullptr;
    PreparedStatement* m_statement = nullptr;
    std::vector<std::u16string> given;  // each value as given / as it was once the Let ended

private:
    int m_reads = 0;
    int m_depth = 0;
};

// A prepared assignment run again while its own run hands its result over keeps its result
// and arguments apart from the nested run's.
TEST(VbsPreparedStatement, ANestedRunKeepsItsOwnResult) {
    Interpreter interp;
    auto sink = std::make_shared<Reentrant>();
    interp.addNamedItem(u"SINK", sink, false);
    interp.addCode(u"Function Twice(t)\n Twice = t & t\nEnd Function\n");
    PreparedStatement statement(u"SINK.Value = Twice(SINK.Seed)");
    sink->m_interp = &interp;
    sink->m_statement = &statement;
    interp.executeStatement(statement);
    interp.executeStatement(statement);
    // The nested run finishes first, so its value comes first. Run one reads "a" and then, nested,
    // "aa", giving "aaaa" before "aa"; run two reads three and four letters, giving eight before
    // six.
    const std::vector<std::u16string> expected = {u"aaaa/aaaa", u"aa/aa", u"aaaaaaaa/aaaaaaaa", u"aaaaaa/aaaaaa"};
    EXPECT_EQ(sink->given, expected);
}

// What a prepared statement calls follows the code added, a reset, a name that stops being a
// Sub and the host it runs in, as its text would.
TEST_F(VbsScriptHost, APreparedStatementFollowsTheDeclarations) {
    // Prepared before any Greet exists, so the name can't be settled at construction.
    PreparedStatement call(u"Greet \"!\"");
    ASSERT_EQ(host.addCode(u"Sub Greet(t)\n FIELDS.FieldValue = \"one\" & t\nEnd Sub\n"), S_OK);
    ASSERT_EQ(host.executeStatement(call), S_OK);
    EXPECT_EQ(field->value, u"one!");
    ASSERT_EQ(host.addCode(u"Sub Greet(t)\n FIELDS.FieldValue = \"two\" & t\nEnd Sub\n"), S_OK);
    ASSERT_EQ(host.executeStatement(call), S_OK);
    EXPECT_EQ(field->value, u"two!");
    ASSERT_EQ(host.reset(), S_OK);
    // A reset drops the named objects as well, so FIELDS must be added again before Greet can
    // write to it.
    ASSERT_EQ(host.addObject(u"FIELDS", field.get(), false), S_OK);
    ASSERT_EQ(host.addCode(u"Dim a, b\nSub Greet(t)\n FIELDS.FieldValue = \"three\" & t\nEnd Sub\n"), S_OK);
    ASSERT_EQ(host.executeStatement(call), S_OK);
    EXPECT_EQ(field->value, u"three!");
    // Greet is now a Function; the statement still calls it and drops the result.
    ASSERT_EQ(host.addCode(u"Function Greet(t)\n FIELDS.FieldValue = \"four\" & t\nEnd Function\n"), S_OK);
    ASSERT_EQ(host.executeStatement(call), S_OK);
    EXPECT_EQ(field->value, u"four!");
    ASSERT_EQ(host.reset(), S_OK);
    ASSERT_EQ(host.addObject(u"FIELDS", field.get(), false), S_OK);
    EXPECT_EQ(static_cast<uint32_t>(host.executeStatement(call)), 0x800A000Du);
    EXPECT_EQ(host.lastError().description, u"Type mismatch: 'Greet'");

    // Run by another host in between, it runs that host's code there and this one's here.
    for (int i = 0; i < 2; ++i) {
        // Each round makes a new host, which may sit at the address of the one just destroyed, so
        // an address alone would not tell them apart.
        ScriptHost other;
        ASSERT_EQ(other.setLanguage(u"VBScript"), S_OK);
        ASSERT_EQ(other.addObject(u"FIELDS", field.get(), false), S_OK);
        ASSERT_EQ(other.addCode(u"Sub Greet(t)\n FIELDS.FieldValue = \"five\" & t\nEnd Sub\n"), S_OK);
        // Cleared so that "five!" from the previous round can't pass for this one's.
        field->value.clear();
        ASSERT_EQ(other.executeStatement(call), S_OK);
        EXPECT_EQ(field->value, u"five!");
    }
    // This host still has no Greet after its reset; running the other host's Sub here would be
    // wrong.
    EXPECT_EQ(static_cast<uint32_t>(host.executeStatement(call)), 0x800A000Du);
}

TEST_F(VbsScriptHost, MemberIdsAreCachedPerCallSite) {
    field->value = u"a";
    for (int i = 0; i < 5; ++i) ASSERT_EQ(host.executeStatement(u"FIELDS.FieldValue = FIELDS.FieldValue & \"b\""), S_OK);
    EXPECT_EQ(field->value, u"abbbbb");
    // Each run makes one get and one put, so five runs make 10 calls: remembering a member's id
    // must not save the call itself.
    EXPECT_EQ(field->calls, 10);
}

TEST_F(VbsScriptHost, LanguageAndReset) {
    ScriptHost other;
    EXPECT_NE(other.addCode(u"x = 1"), S_OK); // no language yet
    EXPECT_NE(other.setLanguage(u"JScript"), S_OK);
    // The refused name leaves the language unset. The accepted one is matched without regard to
    // case and reported in its standard spelling.
    EXPECT_EQ(other.language(), u"");
    EXPECT_EQ(other.setLanguage(u"vbscript"), S_OK);
    EXPECT_EQ(other.language(), u"VBScript");

    ASSERT_EQ(host.addCode(u"Dim k\nk = 5"), S_OK);
    EXPECT_EQ(host.reset(), S_OK);
    // An undeclared name reads as Empty. That the expression runs at all shows the language
    // survives the reset.
    EXPECT_EQ(evalText(u"IsEmpty(k)"), u"True");
    EXPECT_NE(host.executeStatement(u"FIELDS.FieldValue = 1"), S_OK); // objects are gone too
}

TEST_F(VbsScriptHost, TimeoutStopsEndlessStatement) {
    ASSERT_EQ(host.setTimeout(100), S_OK);
    EXPECT_NE(host.executeStatement(u"Do : Loop"), S_OK);
    EXPECT_EQ(host.lastError().source, u"Microsoft VBScript runtime error");
    // The limit applies to each statement: one that timed out leaves the host usable and the next
    // starts with its own time.
    EXPECT_EQ(host.executeStatement(u"FIELDS.FieldValue = \"ok\""), S_OK);
    EXPECT_EQ(field->value, u"ok");
    // The same in a Sub called by a prepared statement, compiled or not; the next run is on time.
    ASSERT_EQ(host.addCode(u"Dim n\nSub Spin(t)\n Do\n n = n + 1\n Loop\nEnd Sub\n"), S_OK);
    PreparedStatement spin(u"Spin 1");
    for (const bool compiled : {true, false}) {
        host.interpreter().setCompiledFunctions(compiled);
        // 0x1770 is 6000, the number of the timeout error, the same whether Spin runs compiled or
        // not.
        EXPECT_EQ(static_cast<uint32_t>(host.executeStatement(spin)), 0x800A1770u);
        EXPECT_EQ(host.lastError().description, u"Script timed out");
    }
    PreparedStatement ok(u"FIELDS.FieldValue = \"ok again\"");
    EXPECT_EQ(host.executeStatement(ok), S_OK);
    EXPECT_EQ(field->value, u"ok again");
}

TEST_F(VbsScriptHost, ObjectWithGlobalMembers) {
    auto global = com::make<TestObject>();
    ASSERT_EQ(host.addObject(u"G", global.get(), true), S_OK);
    // Both FieldValue and Add resolve to the object without its name: Add gives 3 and the put
    // stores "set3".
    ASSERT_EQ(host.executeStatement(u"FieldValue = \"set\" & Add(1, 2)"), S_OK) << utf8(host.lastError().description);
    EXPECT_EQ(global->value, u"set3");
    EXPECT_EQ(evalText(u"FieldValue & G.FieldValue"), u"set3set3");
}

TEST_F(VbsScriptHost, EvalResultTypes) {
    com::Variant v;
    ASSERT_EQ(host.eval(u"1 + 2", &v), S_OK);
    // Small whole numbers are 16-bit in the language, so the sum of two stays VT_I2.
    EXPECT_EQ(v.vt, VT_I2);
    EXPECT_EQ(v.iVal, 3);
    com::Variant d;
    ASSERT_EQ(host.eval(u"CreateObject(\"Scripting.Dictionary\")", &d), S_OK);
    ASSERT_EQ(d.vt, VT_DISPATCH);
    com::Variant count;
    EXPECT_EQ(com::getProperty(d.pdispVal, u"Count", &count), S_OK);
    EXPECT_EQ(count.lVal, 0);
}

TEST(VbsScriptHostLifetime, ObjectsHandedOutOutliveTheHost) {
    // Declared outside the block so that it is released after the host's destructor has run. The
    // class has a Class_Terminate, so even that release concerns script code whose host is gone.
    com::Variant obj;
    {
        ScriptHost host;
        ASSERT_EQ(host.setLanguage(u"VBScript"), S_OK);
        ASSERT_EQ(host.addCode(u"Class K\n Public V\n Sub Class_Terminate()\n  V = 0\n End Sub\nEnd Class\n"), S_OK);
        ASSERT_EQ(host.eval(u"New K", &obj), S_OK);
        ASSERT_EQ(obj.vt, VT_DISPATCH);
    }
    // The host is gone: calls fail cleanly, and releasing the object is safe.
    com::Variant v;
    EXPECT_TRUE(FAILED(com::getProperty(obj.pdispVal, u"V", &v)));
}

} // namespace
} // namespace vbs::testing
