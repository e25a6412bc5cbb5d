// New RegExp: Test, Execute with Matches and SubMatches, Replace.
#include <gtest/gtest.h>

#include "platform/vbscript/tests/conformance_support.h"

namespace vbs::testing {
namespace {

TEST(VbsRegExp, Members) {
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
        {"typename", u"Set re = New RegExp", u"TypeName(re)", u"IRegExp2"},
        {"match default value", u"Set re = New RegExp\nre.Pattern = \"\\d+\"\nre.Global = True\nFor Each m In re.Execute(\"a1b22\")\n s = s & m & \";\"\nNext",
         u"s & Len(re.Execute(\"x333\")(0))", u"1;22;3"},
    };
    runCases(cases);
}

TEST(VbsRegExp, HostileInputEndsQuickly) {
    static const Case cases[] = {
        {"nested quantifier", u"Set re = New RegExp\nre.Pattern = \"(a*)*b\"", u"re.Test(String(300, \"a\"))", u"False"},
        {"nested group quantifier", u"Set re = New RegExp\nre.Pattern = \"^(\\w+\\s?)*$\"", u"re.Test(String(60, \"a\") & \"!\")", u"False"},
        {"long subject", u"Set re = New RegExp\nre.Pattern = \"(a|b)*c\"", u"re.Test(String(20000, \"a\") & \"c\")", u"True"},
        {"long subject replace", u"Set re = New RegExp\nre.Pattern = \"a\"\nre.Global = True", u"Len(re.Replace(String(20000, \"a\"), \"bb\"))", u"40000"},
        {"back reference on long text refused", u"Set re = New RegExp\nre.Pattern = \"(a)\\1\"", u"re.Test(String(10000, \"a\"))", u"", 5},
        {"back reference", u"Set re = New RegExp\nre.Pattern = \"(\\w)\\1\"", u"re.Execute(\"abccd\")(0).Value", u"cc"},
    };
    runCases(cases);
}

} // namespace
} // namespace vbs::testing
