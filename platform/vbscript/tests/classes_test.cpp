// Classes: fields, methods, properties, Initialize/Terminate, Me, New.
#include <gtest/gtest.h>

#include "platform/vbscript/tests/conformance_support.h"

namespace vbs::testing {
namespace {

// Shared setup for the cases below. It ends in a newline so that more statements can be appended,
// and it leaves c holding a Counter whose m_n is 10. Twice reads through Me.Value, so it also
// exercises the property from inside the class.
constexpr const char16_t* kCounter =
    u"Class Counter\n"
    u" Private m_n\n"
    u" Public Name\n"
    u" Private Sub Class_Initialize()\n  m_n = 10\n End Sub\n"
    u" Public Sub Add(k)\n  m_n = m_n + k\n End Sub\n"
    u" Public Property Get Value()\n  Value = m_n\n End Property\n"
    u" Public Property Let Value(v)\n  m_n = v\n End Property\n"
    u" Public Function Twice()\n  Twice = Me.Value * 2\n End Function\n"
    u"End Class\n"
    u"Set c = New Counter\n";

TEST(VbsClasses, Members) {
    // Where an error number is given, the expected text is not compared. The "set non object" case
    // fails while its setup code runs, so its expression is a mere filler.
    static const Case cases[] = {
        {"initialize", kCounter, u"c.Value", u"10"},
        {"typename", kCounter, u"TypeName(c)", u"Counter"},
        {"private field hidden", kCounter, u"c.m_n", u"", 438},
        {"unknown member", kCounter, u"c.Nope", u"", 438},
        {"class not defined", u"", u"New Nope", u"", 506},
        {"nothing", u"Set o = Nothing", u"TypeName(o)", u"Nothing"},
        {"set non object", u"Set x = 1", u"0", u"", 424},
        {"object variable not set", u"Set o = Nothing", u"o.Value", u"", 91},
    };
    runCases(cases);
}

TEST(VbsClasses, LetOfObjectWithoutDefaultFails) {
    // Counter has no default property, so assigning c without Set finds no value to copy. The "0"
    // would be evaluated only if the assignment passed.
    Outcome o = evaluate(std::u16string(kCounter) + u"x = c", u"0");
    EXPECT_EQ(o.error, 438);
}

TEST(VbsClasses, Behaviour) {
    std::u16string base = kCounter;
    // The code is owned as a string here because it is joined at run time; the raw pointers of
    // Case would outlive the temporary strings.
    struct Row {
        const char* name;
        std::u16string code;
        const char16_t* expr;
        const char16_t* expected;
    };
    // The setup gives every row its own objects, starting from 10. With two instances only d is
    // raised, so 10 and 11 join to "1011". In "terminate runs", setting x to Nothing drops the
    // last reference and Class_Terminate appends "t" to the global log. In "method byref", Bump
    // changes the caller's own x from 1 to 2.
    const Row rows[] = {
        {"method call", base + u"c.Add 5", u"c.Value", u"15"},
        {"property let", base + u"c.Value = 3", u"c.Value", u"3"},
        {"me", base + u"c.Value = 4", u"c.Twice()", u"8"},
        {"public field", base + u"c.Name = \"n\"", u"c.Name", u"n"},
        {"two instances", base + u"Set d = New Counter\nd.Add 1", u"c.Value & d.Value", u"1011"},
        {"terminate runs", u"Dim log\nClass T\n Sub Class_Terminate()\n  log = log & \"t\"\n End Sub\nEnd Class\nSet x = New T\nSet x = Nothing",
         u"log", u"t"},
        {"default property", u"Class D\n Public Default Property Get Item(i)\n  Item = i * 3\n End Property\nEnd Class\nSet o = New D",
         u"o(2)", u"6"},
        {"property set", u"Class Holder\n Private m\n Property Set Obj(v)\n  Set m = v\n End Property\n Property Get Obj()\n  Set Obj = m\n End Property\nEnd Class\nSet h = New Holder\nSet h.Obj = New Holder",
         u"TypeName(h.Obj)", u"Holder"},
        {"is same", base + u"Set d = c", u"d Is c", u"True"},
        {"is different", base + u"Set d = New Counter", u"d Is c", u"False"},
        {"method byref", base + u"Class Bumper\n Sub Bump(n)\n  n = n + 1\n End Sub\nEnd Class\nSet b = New Bumper\nx = 1\nb.Bump x", u"x", u"2"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Outcome o = evaluate(r.code, r.expr);
        EXPECT_EQ(o.error, 0) << utf8(o.text);
        EXPECT_EQ(utf8(o.text), utf8(r.expected));
    }
}

} // namespace
} // namespace vbs::testing
