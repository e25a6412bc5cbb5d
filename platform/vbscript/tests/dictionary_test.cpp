// Scripting.Dictionary and the limits of CreateObject.
#include <gtest/gtest.h>

#include "platform/vbscript/tests/conformance_support.h"

namespace vbs::testing {
namespace {

// The two items differ in subtype, a number and a string, so a lookup that lands on the wrong key
// shows in the result. The newline at the end lets a row append its own statement directly after
// this text.
constexpr const char16_t* kSetup =
    u"Set d = CreateObject(\"Scripting.Dictionary\")\n"
    u"d.Add \"a\", 1\n"
    u"d.Add \"b\", \"two\"\n";

// A fifth value in a row is the error number expected in place of a result. Keys are matched by
// subtype as well as value, so after adding 1 the key "1" does not exist.
TEST(VbsDictionary, Members) {
    static const Case cases[] = {
        {"count", kSetup, u"d.Count", u"2"},
        {"item", kSetup, u"d.Item(\"b\")", u"two"},
        {"default member", kSetup, u"d(\"a\")", u"1"},
        {"exists", kSetup, u"d.Exists(\"a\") & d.Exists(\"z\")", u"TrueFalse"},
        {"keys in order", kSetup, u"Join(d.Keys, \",\")", u"a,b"},
        {"items", kSetup, u"Join(d.Items, \",\")", u"1,two"},
        {"duplicate add", kSetup, u"d.Add(\"a\", 3)", u"", 457},
        {"remove missing", kSetup, u"d.Remove(\"zz\")", u"", 32811},
        {"binary compare by default", kSetup, u"d.Exists(\"A\")", u"False"},
        {"typename", kSetup, u"TypeName(d)", u"Dictionary"},
        {"numeric keys", u"Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add 1, \"x\"", u"d.Exists(1) & d.Exists(\"1\")", u"TrueFalse"},
        {"other objects refused", u"", u"CreateObject(\"Scripting.FileSystemObject\")", u"", 429},
        {"shell refused", u"", u"CreateObject(\"WScript.Shell\")", u"", 429},
        {"getobject refused", u"", u"GetObject(\"x\")", u"", 429},
    };
    runCases(cases);
}

TEST(VbsDictionary, Changes) {
    std::u16string s = kSetup;
    struct Row {
        const char* name;
        // Owned text, because the rows are built by concatenation and a pointer into such a
        // temporary would dangle.
        std::u16string code;
        const char16_t* expr;
        const char16_t* expected;
    };
    // Reading d("q") inserts the missing key, so the count goes from 2 to 3. Renaming "a" to "z"
    // keeps its place in the order, giving "z,b". The text compare row does without the common
    // setup because CompareMode can be set only while the dictionary is empty.
    const Row rows[] = {
        {"assign item", s + u"d(\"a\") = 5", u"d(\"a\")", u"5"},
        {"assign adds", s + u"d(\"c\") = 3", u"d.Count", u"3"},
        {"reading adds", s + u"x = d(\"q\")", u"d.Count", u"3"},
        {"remove", s + u"d.Remove \"a\"", u"Join(d.Keys, \",\")", u"b"},
        {"remove all", s + u"d.RemoveAll", u"d.Count", u"0"},
        {"rename key", s + u"d.Key(\"a\") = \"z\"", u"Join(d.Keys, \",\")", u"z,b"},
        {"text compare", u"Set d = CreateObject(\"Scripting.Dictionary\")\nd.CompareMode = vbTextCompare\nd.Add \"Key\", 1",
         u"d.Exists(\"KEY\")", u"True"},
        {"for each keys", s + u"For Each k In d\n r = r & k\nNext", u"r", u"ab"},
        {"object items", s + u"Set d(\"o\") = CreateObject(\"Scripting.Dictionary\")", u"TypeName(d(\"o\"))", u"Dictionary"},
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
