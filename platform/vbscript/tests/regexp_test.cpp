// New RegExp: Test, Execute with Matches and SubMatches, Replace.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/vbscript/errors.h"
#include "platform/vbscript/interpreter.h"

#include "platform/vbscript/tests/conformance_support.h"

namespace vbs::testing {
namespace {

// A case holds a script to run first, an expression, the text expected from it and, in the failing
// ones, an error number. In "execute global" the pattern finds 1, 22 and 333 at offsets 1, 4 and
// 8. Match 1 is therefore 22 with FirstIndex 4 and Length 2, since offsets and match indexes count
// from 0.
TEST(VbsRegExp, Members) {
    // In "replace specials", $$ gives one dollar sign, $& the match, $` the text before it and $'
    // the text after it. $2 and $9 stay as written because the pattern has a single group. An
    // empty match must still move the search on: a* over "baa" matches nothing at 0, "aa" at 1 and
    // nothing at 3, which makes three matches.
    static const Case cases[] = {
        {"test", u"Set re = New RegExp\nre.Pattern = \"^\\d{4}-\\d{2}$\"", u"re.Test(\"2024-01\") & re.Test(\"2024-1\")", u"TrueFalse"},
        {"ignore case", u"Set re = New RegExp\nre.Pattern = \"abc\"\nre.IgnoreCase = True", u"re.Test(\"xABCx\")", u"True"},
        {"case sensitive by default", u"Set re = New RegExp\nre.Pattern = \"abc\"", u"re.Test(\"ABC\")", u"False"},
        {"execute first only", u"Set re = New RegExp\nre.Pattern = \"\\d+\"\nSet m = re.Execute(\"a1 b22 c333\")", u"m.Count & m(0).Value", u"11"},
        {"execute global", u"Set re = New RegExp\nre.Pattern = \"\\d+\"\nre.Global = True\nSet m = re.Execute(\"a1 b22 c333\")",
         u"m.Count & \":\" & m.Item(2).Value & \":\" & m(1).FirstIndex & \":\" & m(1).Length", u"3:333:4:2"},
        {"submatches", u"Set re = New RegExp\nre.Pattern = \"(\\w+)@(\\w+)\"\nSet m = re.Execute(\"mail ab@cd\")",
         u"m(0).SubMatches(0) & \"|\" & m(0).SubMatches(1) & \"|\" & m(0).SubMatches.Count", u"ab|cd|2"},
        {"for each match", u"Set re = New RegExp\nre.Pattern = \"[a-z]\"\nre.Global = True\nFor Each x In re.Execute(\"a1b2\")\n s = s & x.Value\nNext", u"s", u"ab"},
        {"replace first", u"Set re = New RegExp\nre.Pattern = \"0\"", u"re.Replace(\"1000\", \"x\")", u"1x00"},
        {"replace global", u"Set re = New RegExp\nre.Pattern = \"0\"\nre.Global = True", u"re.Replace(\"1000\", \"x\")", u"1xxx"},
        {"replace groups", u"Set re = New RegExp\nre.Pattern = \"(\\d{4})(\\d{2})(\\d{2})\"", u"re.Replace(\"20240105\", \"$1-$2-$3\")", u"2024-01-05"},
        {"bad pattern", u"Set re = New RegExp\nre.Pattern = \"(a\"", u"re.Test(\"a\")", u"", 5020},
        {"replace specials", u"Set re = New RegExp\nre.Pattern = \"(b)\"", u"re.Replace(\"abc\", \"[$$|$&|$`|$'|$1|$2|$9]\")",
         u"a[$|b|a|c|b|$2|$9]c"},
        {"replace empty matches", u"Set re = New RegExp\nre.Pattern = \"x*\"\nre.Global = True", u"re.Replace(\"abc\", \"-\")", u"-a-b-c-"},
        {"execute after an empty match", u"Set re = New RegExp\nre.Pattern = \"a*\"\nre.Global = True\nSet m = re.Execute(\"baa\")",
         u"m.Count & \":\" & m(1).FirstIndex & \":\" & m(1).Value", u"3:1:aa"},
        {"word boundary after the start", u"Set re = New RegExp\nre.Pattern = \"\\bb\"", u"re.Test(\"ab\") & re.Test(\"a b\")", u"FalseTrue"},
        {"typename", u"Set re = New RegExp", u"TypeName(re)", u"IRegExp2"},
        {"match default value", u"Set re = New RegExp\nre.Pattern = \"\\d+\"\nre.Global = True\nFor Each m In re.Execute(\"a1b22\")\n s = s & m & \";\"\nNext",
         u"s & Len(re.Execute(\"x333\")(0))", u"1;22;3"},
    };
    runCases(cases);
}

// The nested quantifiers have exponentially many ways to split the run of letters, and the subject
// is built so that the match fails. A matcher that tried them all would not come back, so these
// cases also test how the search is done.
TEST(VbsRegExp, HostileInputEndsQuickly) {
    // Work that could grow too large ends in an error instead of a long run: error 5 for a back
    // reference over 10000 characters, 28 for a pattern that is too long or too deeply nested. The
    // short back reference case shows that the feature itself works.
    static const Case cases[] = {
        {"nested quantifier", u"Set re = New RegExp\nre.Pattern = \"(a*)*b\"", u"re.Test(String(300, \"a\"))", u"False"},
        {"nested group quantifier", u"Set re = New RegExp\nre.Pattern = \"^(\\w+\\s?)*$\"", u"re.Test(String(60, \"a\") & \"!\")", u"False"},
        {"long subject", u"Set re = New RegExp\nre.Pattern = \"(a|b)*c\"", u"re.Test(String(20000, \"a\") & \"c\")", u"True"},
        {"long subject replace", u"Set re = New RegExp\nre.Pattern = \"a\"\nre.Global = True", u"Len(re.Replace(String(20000, \"a\"), \"bb\"))", u"40000"},
        {"back reference on long text refused", u"Set re = New RegExp\nre.Pattern = \"(a)\\1\"", u"re.Test(String(10000, \"a\"))", u"", 5},
        {"back reference", u"Set re = New RegExp\nre.Pattern = \"(\\w)\\1\"", u"re.Execute(\"abccd\")(0).Value", u"cc"},
        {"deeply nested groups", u"Set re = New RegExp\nre.Pattern = String(100000, \"(\") & \"a\" & String(100000, \")\")",
         u"re.Test(\"a\")", u"", 28},
        {"long pattern", u"Set re = New RegExp\nre.Pattern = String(20000, \"a\")", u"re.Test(\"a\")", u"", 28},
    };
    runCases(cases);
}

// A search whose every start position runs to the end of a long text is quadratic; the time-out
// stops it.
TEST(VbsRegExp, TheTimeOutStopsALongSearch) {
    // The whole search is one call in one statement, so the time-out has to be noticed inside the
    // matching. A check made between statements would come too late.
    Interpreter interp;
    interp.setTimeout(std::chrono::milliseconds(300));
    const auto started = std::chrono::steady_clock::now();
    try {
        interp.addCode(u"Set re = New RegExp\nre.Pattern = \"(a|b)*c\"\nx = re.Test(String(200000, \"a\"))\n");
        // Reached when the search finishes within the time allowed, in which case the test has
        // shown nothing about the time-out.
        ADD_FAILURE() << "no error";
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.number(), kErrTimeout);
    }
    // The bound is far above the 300 ms limit so that a slow machine still passes, while a search
    // that ignores the limit for long does not.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

} // namespace
} // namespace vbs::testing
