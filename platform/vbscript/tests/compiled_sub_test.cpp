// Subs run as compiled code (compiled_sub.h): every case runs a statement with compiled code and
// with the general path only, against host objects that record every member read and
// assignment in order, and both must give the same record, globals, error number and line.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/vbscript/builtins.h"
#include "platform/vbscript/errors.h"
#include "platform/vbscript/interpreter.h"

namespace vbs::testing {
namespace {

// A host object: members read and assigned are written to a shared record. Fails raises on
// every use, Self gives the object itself.
class Recorder : public Object {
public:
    // The record is borrowed, not owned: it must outlive every call of invoke. The preset
    // fieldname matters to the scripts: it ends in "S", so Name2 adds 10 to gAntal, and starts
    // with "B", so FirstRead adds 2. The preset fieldvalue holds until something assigns the
    // member, as runWith does for FIELDS.
    Recorder(std::u16string name, std::vector<std::u16string>& record)
        : m_name(std::move(name)), m_record(record) {
        m_values[u"fieldvalue"] = Value::string(u"12345");
        m_values[u"fieldname"] = Value::string(u"Belopp_82S");
    }
    std::u16string typeName() const override { return u"Recorder"; }
    // Gives ids from 1, in the order of this list. FieldName folds to "fieldname" at index 1 and
    // so gets id 2. The loop bound must follow the length of the list, and invoke has to keep the
    // same order.
    int32_t memberId(std::u16string_view name) override {
        static const char16_t* const kNames[] = {u"fieldvalue", u"fieldname", u"boolval",
                                                 u"stringval",  u"fails",     u"self"};
        const std::u16string folded = foldCase(name);
        for (int32_t i = 0; i < 6; ++i)
            if (folded == kNames[i]) return i + 1;
        return kUnknownMember;
    }
    Value invoke(Context& ctx, int32_t id, InvokeKind kind, std::span<Value> args) override {
        // Indexed by the id from memberId; the empty first entry takes up slot 0, which is never
        // handed out. A member added to one list has to be added to the other at the matching
        // place.
        static const char16_t* const kNames[] = {
            u"", u"fieldvalue", u"fieldname", u"boolval", u"stringval", u"fails", u"self"};
        const std::u16string member = kNames[id];
        if (kind == InvokeKind::Get) {
            // Recorded before any raise, so a read that fails still leaves its entry and a read
            // done twice shows up as two.
            m_record.push_back(u"get " + m_name + u"." + member);
            if (member == u"fails") throwError(kErrOverflow);
            // Works only while a shared_ptr owns the object, which is why runWith makes both
            // recorders with make_shared.
            if (member == u"self") return Value::object(shared_from_this());
            // A member that was never assigned gets a default Value here, as StringVal would if
            // read before its first assignment.
            return m_values[member];
        }
        // Any kind other than Get ends up here and is taken as an assignment, with the new value
        // last in args, so args must not be empty.
        m_record.push_back(u"put " + m_name + u"." + member + u"=" +
                           toString(args.back(), ctx.locale()));
        // A different error from the one for reads, so the number alone tells which use of Fails
        // raised. The throw comes before the store, so the member keeps its old value.
        if (member == u"fails") throwError(kErrDivByZero);
        m_values[member] = args.back();
        return {};
    }

private:
    std::u16string m_name;
    // FIELDS and RESULT share one vector, which keeps the order of effects across both objects and
    // not just within each.
    std::vector<std::u16string>& m_record;
    std::map<std::u16string, Value> m_values;
};

// The top level sets gAntal, gSumma and gArr and leaves gObj Empty. Siffror is True only for a
// non-empty text of digits. With "01a3", KollaSiffror reads FieldValue, Siffror turns False at the
// third character, and Fel then assigns BoolVal before StringVal, so each round leaves one get and
// two puts. VBScript's And evaluates both sides, so Siffror runs for a blank field too, though
// nothing is reported then.
constexpr const char16_t* kScript =
    u"Function Siffror(s)\n Dim i, c\n Siffror = (Len(s) > 0)\n For i = 1 To Len(s)\n"
    u"  c = Mid(s, i, 1)\n  If c < \"0\" Or c > \"9\" Then Siffror = False\n Next\nEnd Function\n"
    u"Sub Fel(text)\n RESULT.BoolVal = 0\n RESULT.StringVal = text\nEnd Sub\n"
    u"Sub KollaSiffror()\n Dim v\n v = FIELDS.FieldValue\n"
    u" If Trim(v) <> \"\" And Not Siffror(v) Then Fel \"digits only\"\nEnd Sub\n"
    u"Dim gAntal, gSumma, gArr, gObj\n"
    u"gAntal = 0 : gSumma = 0 : gArr = Array(1, 2)\n"
    u"Sub Rakna()\n Dim v\n v = FIELDS.FieldValue\n"
    u" If Not Siffror(v) Then\n  Fel \"no amount\"\n  Exit Sub\n End If\n"
    u" gAntal = gAntal + 1\n gSumma = gSumma + CDbl(v)\nEnd Sub\n"
    u"Sub KollaAntal(niva)\n Dim v, n\n v = FIELDS.FieldValue\n"
    u" If niva = \"Del\" Then n = gAntal Else n = gSumma\n"
    u" If Not Siffror(v) Then\n  Fel \"digits only\"\n ElseIf CDbl(v) <> n Then\n"
    u"  Fel \"count is \" & n & \".\"\n End If\nEnd Sub\n"
    // gives up in its third statement (Siffror of Null), after two effects
    u"Sub Sent(x)\n gAntal = 7\n RESULT.StringVal = \"a\"\n If Siffror(x) Then gSumma = 1\n"
    u" gSumma = gSumma + 2\nEnd Sub\n"
    u"Sub Name2()\n Dim id\n id = FIELDS.FieldName\n If Right(id, 1) = \"S\" Then gAntal = gAntal "
    u"+ 10\nEnd Sub\n"
    u"Sub GetObject2()\n Dim v\n v = FIELDS.Self\n gAntal = 3\nEnd Sub\n"
    u"Sub GetFails()\n Dim v\n gAntal = 5\n RESULT.BoolVal = 0\n v = FIELDS.Fails\n gAntal = "
    u"6\nEnd Sub\n"
    u"Sub PutFails()\n gAntal = 8\n RESULT.Fails = 1\n gAntal = 9\nEnd Sub\n"
    u"Sub PutThenGet()\n Dim v\n RESULT.StringVal = \"x\"\n v = RESULT.StringVal\n gSumma = v & "
    u"\"y\"\nEnd Sub\n"
    u"Sub ReadArray()\n Dim n\n gAntal = 1\n n = gArr\n gSumma = 2\nEnd Sub\n"
    u"Sub ReadObject()\n gAntal = 1\n gSumma = gObj + 1\nEnd Sub\n"
    u"Sub Resumes()\n On Error Resume Next\n gAntal = 1 / 0\n gSumma = 4\nEnd Sub\n"
    u"Sub Loops()\n Dim i\n For i = 1 To 3\n  gAntal = gAntal + i\n Next\nEnd Sub\n"
    u"Sub SetTo(p)\n gAntal = 11\n RESULT.StringVal = p\nEnd Sub\n"
    u"Sub ByRefGlobal()\n SetTo gAntal\nEnd Sub\n"
    u"Sub Raises()\n gAntal = 12\n gSumma = \"abc\" + 1\n gAntal = 13\nEnd Sub\n"
    u"Sub Nested()\n gAntal = gAntal + 1\n KollaSiffror\n gSumma = gAntal\nEnd Sub\n"
    u"Sub Deep(n)\n If n > 0 Then Deep n - 1\nEnd Sub\n"
    // reads first in a statement, then gives up (Siffror of Null) or gets an object
    u"Sub FirstRead(x)\n gAntal = 1\n If FIELDS.FieldValue = \"GENAST\" Then Exit Sub\n"
    u" If Siffror(Left(FIELDS.FieldValue, 2) + x) Then gSumma = 5\n"
    u" If Left(FIELDS.FieldName, 1) = \"B\" Then gAntal = gAntal + 2\nEnd Sub\n"
    u"Sub FirstThenSent(x)\n If FIELDS.FieldValue = \"GENAST\" Then Exit Sub\n"
    u" If Siffror(x) Then gSumma = 5\n gAntal = 2\nEnd Sub\n"
    u"Sub FirstObject()\n gAntal = 4\n gSumma = Len(FIELDS.Self)\nEnd Sub\n"
    u"Sub FirstFails()\n gAntal = 4\n If Trim(FIELDS.Fails) = \"\" Then gSumma = 1\nEnd Sub\n"
    // calls of Subs that read the host themselves, so are called, not put in place
    u"Sub Outer()\n gAntal = 2\n If FIELDS.FieldValue = \"GENAST\" Then Exit Sub\n KollaSiffror\n"
    u" gSumma = gAntal + 1\nEnd Sub\n"
    u"Sub OuterFails()\n gAntal = 3\n GetFails\n gAntal = 4\nEnd Sub\n"
    u"Sub OuterCounts()\n gAntal = 1\n Rakna\n gSumma = gAntal * 10\nEnd Sub\n"
    u"Sub OuterArgs(x)\n KollaAntal x & \"\"\n KollaAntal \"Del\"\nEnd Sub\n"
    u"Sub ReadInLoop(x)\n Dim k, t\n While FIELDS.FieldValue <> \"\" And k < 3\n  k = k + 1\n  If "
    u"k = 2 Then "
    u"t = Siffror(x)\n Wend\n gAntal = k\n gSumma = t\nEnd Sub\n"
    // a Function with Siffror's body in place of its call, giving up on Null after effects
    u"Function Digits2(s)\n If Siffror(s) Then Digits2 = \"d\" Else Digits2 = \"n\"\nEnd Function\n"
    u"Sub SentInPlace(x)\n gAntal = 7\n RESULT.StringVal = Digits2(x)\n gSumma = Digits2(x & "
    u"\"\")\n"
    u"End Sub\n"
    u"Sub LongText()\n Dim t, n\n t = String(5000, \"a\")\n n = gArr\n gSumma = Len(t)\nEnd Sub\n";

struct SubCase {
    const char* name;
    const char16_t* field;      // FIELDS.FieldValue
    const char16_t* statement;  // run at global scope
};

// What one run leaves behind, for comparison with the other run. An error and line of 0 mean that
// no ScriptException was caught.
struct Outcome {
    std::vector<std::u16string> record;
    std::u16string globals;
    int32_t error = 0;
    int line = 0;
    Interpreter::CompiledCalls calls;
};

// Each run gets its own interpreter and host objects, so no globals, members or counters carry
// over from one mode to the other.
Outcome runWith(bool compiled, const SubCase& c) {
    Interpreter interp;
    interp.setLocale(1053);
    interp.setCompiledFunctions(compiled);
    Outcome out;
    auto fields = std::make_shared<Recorder>(u"FIELDS", out.record);
    interp.addNamedItem(u"FIELDS", fields, false);
    interp.addNamedItem(u"RESULT", std::make_shared<Recorder>(u"RESULT", out.record), false);
    interp.addCode(kScript);
    Value field[1] = {Value::string(c.field)};
    // Id 1 is fieldvalue. Going through invoke adds a put to the record, which has to be cleared
    // before the statement runs.
    fields->invoke(interp, 1, InvokeKind::Let, field);
    out.record.clear();
    // Twice: the second call finds the code made by the first.
    for (int round = 0; round < 2 && out.error == 0; ++round) {
        // An error ends the rounds, so a statement that raises at once runs a single time.
        // Otherwise effects add up: "Rakna : Rakna" with "250" counts four times, leaving gAntal
        // at 4 and gSumma at 1000.
        try {
            interp.executeStatement(c.statement);
        } catch (const ScriptException& e) {
            out.error = e.number();
            out.line = e.line;
        }
    }
    // Read after an error as well, so half-done work is compared: PutFails stops at its assignment
    // to RESULT and leaves gAntal at 8, not 9. TypeName keeps a number and a text that print alike
    // apart.
    Value g = interp.eval(
        u"TypeName(gAntal) & \":\" & gAntal & \"|\" & TypeName(gSumma) & \":\" & gSumma");
    out.globals = g.asString();
    out.calls = interp.compiledCalls();
    return out;
}

// The general run supplies the expected values, so a new row needs only a field and a statement.
TEST(VbsCompiledSub, SameAsTheGeneralPath) {
    static const SubCase cases[] = {
        {"digits pass", u"0123", u"KollaSiffror"},
        {"a letter fails", u"01a3", u"KollaSiffror"},
        {"blank passes", u"   ", u"KollaSiffror"},
        {"counters", u"250", u"Rakna : Rakna"},
        {"counters refuse", u"25x", u"Rakna"},
        {"count agrees", u"0", u"KollaAntal \"Del\""},
        {"count differs", u"3", u"KollaAntal \"Del\""},
        {"sum via the other global", u"0", u"KollaAntal \"Fil\""},
        {"gives up after effects", u"1", u"Sent Null"},
        {"finishes the same Sub", u"1", u"Sent \"12\""},
        {"body in place gives up after effects", u"1", u"SentInPlace Null"},
        {"body in place finishes", u"1", u"SentInPlace \"12\" : SentInPlace 3.5"},
        {"field name", u"1", u"Name2"},
        {"host read gives an object", u"1", u"GetObject2"},
        {"host read raises", u"1", u"GetFails"},
        {"assignment raises", u"1", u"PutFails"},
        {"read after assignment", u"1", u"PutThenGet"},
        {"global holding an array", u"1", u"ReadArray"},
        {"global holding Empty", u"1", u"ReadObject"},
        {"On Error in the Sub", u"1", u"Resumes"},
        {"On Error in the caller", u"1",
         u"On Error Resume Next : GetFails : RESULT.StringVal = Err.Number"},
        {"loop with effects", u"1", u"Loops"},
        {"global by reference", u"1", u"ByRefGlobal"},
        {"raising expression", u"1", u"Raises"},
        {"Sub calling a Sub", u"9x", u"Nested"},
        {"recursion", u"1", u"Deep 3"},
        {"out of stack", u"1", u"Deep 1000"},
        {"first read", u"12", u"FirstRead \"3\""},
        {"first read stops", u"GENAST", u"FirstRead \"3\""},
        {"first read, then gives up", u"12", u"FirstRead Null"},
        {"first read, the next statement gives up", u"12", u"FirstThenSent Null"},
        {"first read gives an object", u"1", u"FirstObject"},
        {"first read raises", u"1", u"FirstFails"},
        {"Sub called", u"12", u"Outer"},
        {"Sub called, a letter", u"1a", u"Outer"},
        {"Sub called raises", u"1", u"OuterFails"},
        {"Sub called sets a global", u"5", u"OuterCounts"},
        {"Sub called with arguments", u"0", u"OuterArgs \"Del\""},
        {"long text kept for the general path", u"1", u"LongText"},
        {"read in a loop's condition", u"1", u"ReadInLoop \"12\""},
        {"read in a loop's condition, gives up", u"1", u"ReadInLoop Null"},
    };
    for (const SubCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The general path goes first and is the reference for the comparisons below.
        const Outcome general = runWith(false, c);
        const Outcome compiled = runWith(true, c);
        EXPECT_EQ(compiled.record, general.record);
        EXPECT_EQ(compiled.globals, general.globals);
        EXPECT_EQ(compiled.error, general.error);
        EXPECT_EQ(compiled.line, general.line);
        // Shows that the switch really turns compiled code off; otherwise the comparison would set
        // compiled code against itself.
        EXPECT_EQ(general.calls.finished, 0u);
    }
}

// The checks of the rule books finish as compiled code; a Sub that gives up is taken over.
TEST(VbsCompiledSub, ChecksFinishCompiled) {
    // Equal outcomes alone would not show that compiled code ran at all, so the counters are
    // checked here.
    const Outcome ok = runWith(true, {"digits", u"0123", u"KollaSiffror"});
    EXPECT_GT(ok.calls.finished, 0u);
    EXPECT_EQ(ok.calls.gaveUp, 0u);
    const Outcome taken = runWith(true, {"gives up", u"1", u"Sent Null"});
    EXPECT_GT(taken.calls.gaveUp, 0u);
    // FirstRead has already read FieldValue in the statement where Siffror gets Null. The row with
    // the same statement in the table above checks that taking over adds no second read to the
    // record.
    const Outcome replayed = runWith(true, {"first read, then gives up", u"12", u"FirstRead Null"});
    EXPECT_GT(replayed.calls.gaveUp, 0u);
    // "12" + "3" gives "123", all digits, so the same Sub gets through without giving up.
    const Outcome first = runWith(true, {"first read", u"12", u"FirstRead \"3\""});
    EXPECT_EQ(first.calls.gaveUp, 0u);
    const Outcome called = runWith(true, {"Sub called", u"12", u"Outer"});
    EXPECT_GE(called.calls.finished, 4u);  // Outer and KollaSiffror, twice
    EXPECT_EQ(called.calls.gaveUp, 0u);
}

}  // namespace
}  // namespace vbs::testing

namespace vbs::testing {
namespace {

// A statement that only names a Sub runs without the statement dispatch: its errors keep the
// line of the Sub's statement that raised them, and the Sub's own error handling holds.
TEST(VbsCompiledSub, StatementNamingASub) {
    // Here the expected values are fixed, and both modes must meet them.
    struct Case {
        const char16_t* statement;
        int32_t error;
        int line;
    };
    static const Case cases[] = {
        {u"Boom", kErrDivByZero, 3},
        {u"Quiet", 0, 0},
        {u"Boom : Quiet", kErrDivByZero, 3},
        {u"NoSuchSub", 0, 0},  // an undeclared variable
    };
    for (bool compiled : {false, true}) {
        for (const Case& c : cases) {
            // Narrows the text unit by unit, which stays readable only while the statements are
            // plain ASCII.
            SCOPED_TRACE(std::string(
                c.statement, c.statement + std::char_traits<char16_t>::length(c.statement)));
            Interpreter interp;
            interp.setCompiledFunctions(compiled);
            // Moving lines in this script changes the line expected in the table.
            interp.addCode(
                u"Dim n\nSub Boom()\n n = 1 / 0\nEnd Sub\n"
                u"Sub Quiet()\n On Error Resume Next\n n = 1 / 0\nEnd Sub\n");
            // Set anew for each case, so a statement that does not throw compares as 0 and 0.
            int32_t error = 0;
            int line = 0;
            try {
                interp.executeStatement(c.statement);
            } catch (const ScriptException& e) {
                error = e.number();
                line = e.line;
            }
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(line, c.line);
        }
    }
}

}  // namespace
}  // namespace vbs::testing
