// Cases where the interpreter once differed from the language's documented behaviour: rounding
// of formatted amounts, dates without a day part, error sources, block If errors, Null in
// Replace, and GetRef.
#include <gtest/gtest.h>

#include "platform/vbscript/errors.h"
#include "platform/vbscript/interpreter.h"
#include "platform/vbscript/script_host.h"
#include "platform/vbscript/tests/conformance_support.h"

namespace vbs::testing {
namespace {

TEST(VbsDocumented, ResultsAndRuntimeErrors) {
    static const Case cases[] = {
        // Formatting works from the value cut to 15 significant digits: 1.005 is 1.01, not the
        // 1.00 that rounding the binary 1.00499999... gives.
        {"formatnumber 1.005", u"", u"FormatNumber(1.005, 2)", u"1,01"},
        {"formatnumber 1.255", u"", u"FormatNumber(1.255, 2)", u"1,26"},
        {"formatnumber 0.285", u"", u"FormatNumber(0.285, 2)", u"0,29"},
        {"formatnumber negative half", u"", u"FormatNumber(-1.005, 2)", u"-1,01"},
        {"formatnumber carry", u"", u"FormatNumber(9.995, 2)", u"10,00"},
        {"formatnumber tiny rounds to zero", u"", u"FormatNumber(-0.004, 2)", u"0,00"},
        {"formatnumber small half", u"", u"FormatNumber(0.005, 2)", u"0,01"},
        {"formatnumber large", u"", u"FormatNumber(123456789012.345, 2)", u"123\u00A0456\u00A0789\u00A0012,35"},
        {"formatcurrency 1.005", u"", u"FormatCurrency(1.005)", u"1,01 kr"},
        {"formatpercent", u"", u"FormatPercent(0.01005, 2)", u"1,01%"},
        // A date without a day part is a time alone.
        {"cstr timeserial zero", u"", u"CStr(TimeSerial(0, 0, 0))", u"00:00:00"},
        {"cstr timevalue midnight", u"", u"CStr(TimeValue(\"00:00\"))", u"00:00:00"},
        {"formatdatetime zero", u"", u"FormatDateTime(0)", u"00:00:00"},
        {"short date of zero keeps the date", u"", u"FormatDateTime(0, 2)", u"1899-12-30"},
        {"date with a day part", u"", u"CStr(DateSerial(2024, 5, 1))", u"2024-05-01"},
        {"date and time", u"", u"CStr(DateSerial(2024, 5, 1) + TimeSerial(8, 5, 0))", u"2024-05-01 08:05:00"},
        // Error sources carry the maker's name.
        {"err source runtime", u"On Error Resume Next\nx = 1 / 0", u"Err.Source", u"Microsoft VBScript runtime error"},
        // Null in Replace is an invalid use of Null.
        {"replace null text", u"", u"Replace(Null, \"a\", \"b\")", u"", 94},
        {"replace null find", u"", u"Replace(\"abc\", Null, \"b\")", u"", 94},
        // GetRef: a reference to a Sub or Function, called through its default member.
        {"getref function", u"Function Twice(n)\n Twice = n * 2\nEnd Function\nSet f = GetRef(\"Twice\")", u"f(21)", u"42"},
        {"getref sub", u"Dim hits\nSub Hit()\n hits = hits + 1\nEnd Sub\nSet s = GetRef(\"hit\")\ns()\nCall s()", u"hits", u"2"},
        {"getref type name", u"Sub S()\nEnd Sub", u"TypeName(GetRef(\"S\"))", u"Object"},
        {"getref unknown", u"", u"GetRef(\"Missing\")", u"", 5},
        {"getref variable", u"Dim v", u"GetRef(\"v\")", u"", 5},
        {"getref wrong arguments", u"Function One(a)\n One = a\nEnd Function\nSet f = GetRef(\"One\")", u"f(1, 2)", u"", 450},
    };
    runCases(cases);
}

TEST(VbsDocumented, BlockIfWithoutEndIfExpectsEnd) {
    Interpreter interp;
    try {
        interp.addCode(u"If x Then\n y = 1\n");
        ADD_FAILURE() << "no error";
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.number(), 1014);
        EXPECT_EQ(e.description, u"Expected 'End'");
    }
}

TEST(VbsDocumented, HostErrorSources) {
    ScriptHost host;
    ASSERT_EQ(host.setLanguage(u"VBScript"), S_OK);
    EXPECT_TRUE(FAILED(host.executeStatement(u"x = 1 / 0")));
    EXPECT_EQ(host.lastError().source, u"Microsoft VBScript runtime error");
    EXPECT_TRUE(FAILED(host.addCode(u"If x Then\n")));
    EXPECT_EQ(host.lastError().source, u"Microsoft VBScript compilation error");
    EXPECT_EQ(host.lastError().number, static_cast<HRESULT>(0x800A03F6u));  // 1014
}

}  // namespace
}  // namespace vbs::testing
