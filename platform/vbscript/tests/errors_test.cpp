// Errors: On Error, the Err object, compilation errors with their lines.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/vbscript/errors.h"
#include "platform/vbscript/interpreter.h"
#include "platform/vbscript/tests/conformance_support.h"

namespace vbs::testing {
namespace {

// The Err object keeps its state from the setup to the expression evaluated after it, which is how
// rows read Err.Number. Where the setup itself must fail, the expression is a mere "0".
TEST(VbsErrors, OnErrorAndErr) {
    // A procedure without a handler is abandoned at the error and the caller resumes at its own
    // next statement: x = F() fails, y = 1 runs, and y & Err.Number gives "1" and "11", so "111".
    // A failed If condition resumes at the next statement too, and that is the first one inside
    // the block. vbObjectError + 1 is -2147221504 + 1.
    static const Case cases[] = {
        {"resume next", u"On Error Resume Next\nx = 1 / 0\ny = 2", u"y & \",\" & Err.Number", u"2,11"},
        {"err description", u"On Error Resume Next\nx = CLng(\"a\")", u"Err.Description", u"Type mismatch"},
        {"err source", u"On Error Resume Next\nx = 1 / 0", u"Err.Source", u"Microsoft VBScript runtime error"},
        {"err clear", u"On Error Resume Next\nx = 1 / 0\nErr.Clear", u"Err.Number", u"0"},
        {"goto 0 clears", u"On Error Resume Next\nx = 1 / 0\nOn Error GoTo 0", u"Err.Number", u"0"},
        {"goto 0 stops resuming", u"On Error Resume Next\nOn Error GoTo 0\nx = 1 / 0", u"0", u"", 11},
        {"raise", u"", u"Err.Raise(5)", u"", 5},
        {"raise custom", u"On Error Resume Next\nErr.Raise 1000, \"Mine\", \"Custom text\"",
         u"Err.Number & Err.Source & Err.Description", u"1000MineCustom text"},
        {"raise vbObjectError", u"On Error Resume Next\nErr.Raise vbObjectError + 1",
         u"Err.Number", u"-2147221503"},
        {"error inside function resumes caller", u"Function F()\n F = 1 / 0\nEnd Function\nOn Error Resume Next\nx = F()\ny = 1",
         u"y & Err.Number", u"111"},
        {"handler local to function", u"Function F()\n On Error Resume Next\n F = 1 / 0\n F = 7\nEnd Function", u"F()", u"7"},
        {"if condition error enters block", u"On Error Resume Next\nr = 0\nIf 1 / 0 Then\n r = 1\nEnd If", u"r", u"1"},
        {"unhandled after handler function", u"Function F()\n On Error Resume Next\n F = 1 / 0\nEnd Function\nx = F()", u"x", u"<Empty>"},
    };
    runCases(cases);
}

// The expected line is where the parser finds the fault, not where the block was opened.
TEST(VbsErrors, CompilationErrorsCarryLineAndNumber) {
    struct Row {
        const char* name;
        const char16_t* code;
        int32_t number;
        int line;
    };
    static const Row rows[] = {
        {"missing end if", u"x = 1\nIf x Then\n y = 2\n", 1014, 4},
        {"end of another block inside if", u"Sub S()\nIf x Then\nEnd Sub", 1012, 3},
        {"missing then", u"If x\n y = 1\nEnd If", 1017, 1},
        {"unterminated string", u"x = 1\ny = \"abc", 1033, 2},
        {"expected expression", u"x = \n", 1023, 1},
        {"bad character", u"x = 1\ny = 2 $ 3", 1032, 2},
        {"expected end of statement", u"x = 1 2", 1025, 1},
        {"missing next", u"For i = 1 To 2\n x = i", 1020, 2},
        {"missing loop", u"Do\n x = 1\n", 1019, 3},
        {"missing wend", u"While x\n", 1018, 2},
        {"missing end function", u"Function F()\n F = 1\n", 1014, 3},
        {"wrong end", u"Function F()\nEnd Sub", 1015, 2},
        {"invalid exit", u"Exit Do", 1039, 1},
        {"missing end select", u"Select Case x\nCase 1\n", 1022, 3},
        {"missing identifier", u"Dim 5", 1010, 1},
        {"missing paren", u"x = (1 + 2", 1006, 1},
        {"redefined", u"Function F()\nEnd Function\nFunction F()\nEnd Function", 1041, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new interpreter for each row, so that a procedure such as F defined by one row cannot
        // count as a redefinition in another.
        Interpreter interp;
        try {
            interp.addCode(r.code);
            // Reached only when the code was accepted; without it such a row would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const ScriptException& e) {
            EXPECT_TRUE(e.compile);
            EXPECT_EQ(e.number(), r.number) << utf8(e.description);
            EXPECT_EQ(e.line, r.line);
            // The language's number sits in the low part of the result code: 1014 is 0x3F6, which
            // makes 0x800A03F6. The casts keep the comparison unsigned.
            EXPECT_EQ(static_cast<uint32_t>(e.hresult), 0x800A0000u + static_cast<uint32_t>(r.number));
        }
    }
}

TEST(VbsErrors, RuntimeErrorsCarryLine) {
    Interpreter interp;
    try {
        interp.addCode(u"x = 1\ny = 2\nz = x / 0\n");
        ADD_FAILURE() << "no error";
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.number(), 11);
        EXPECT_EQ(e.line, 3);
        EXPECT_FALSE(e.compile);
    }
}

// On Error Resume Next must not swallow the timeout, or the loop would simply go on. The loop has
// no body, so the limit has to be noticed by the loop itself.
TEST(VbsErrors, EndlessLoopTimesOut) {
    Interpreter interp;
    interp.setTimeout(std::chrono::milliseconds(200));
    try {
        interp.addCode(u"On Error Resume Next\nDo\nLoop\n");
        ADD_FAILURE() << "no error";
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.number(), kErrTimeout);
    }
    // The interpreter stays usable afterwards.
    EXPECT_EQ(toString(interp.eval(u"1 + 1"), interp.locale()), u"2");
}

// Script text that would drive the interpreter's recursion past the stack ends in "Out of stack
// space" (28), or, where nothing needs the depth, just works.
TEST(VbsErrors, InputCannotRunTheStackOut) {
    // A sum of 20,001 operands, harmless to look at, but each operator nests one level deeper.
    std::u16string flat = u"1";
    for (int i = 0; i < 20000; ++i) flat += u"+1";
    // Every call evaluates 1,500 nested additions before the next call is made, so stack is used
    // up far faster than the number of calls suggests. F has no end condition and can stop only by
    // an error.
    std::u16string deepFirst = u"Function F(n)\nF = F(n + 1)";
    for (int i = 0; i < 1500; ++i) deepFirst += u" + 1";
    deepFirst += u"\nEnd Function";
    // In the chain rows each object holds the previous one, so dropping the last reference
    // releases 300,000 of them in a row; releasing them by plain recursion would go that deep.
    // Their expression is a constant that shows the interpreter got past the release.
    const struct {
        const char* name;
        std::u16string code;
        std::u16string expr;
        std::u16string expected;  // empty: error 28 expected
    } rows[] = {
        {"flat expression", u"", flat, u""},
        {"flat expression built for Eval", u"s = \"1\"\nFor i = 1 To 20000\ns = s & \"+1\"\nNext", u"Eval(s)", u""},
        {"recursion through deep expressions", deepFirst, u"F(1)", u""},
        {"a long chain of linked objects released",
         u"Class Node\nPublic Nxt\nEnd Class\nSet h = Nothing\nFor i = 1 To 300000\nSet n = New Node\nSet n.Nxt = h\nSet h = n\nNext\n"
         u"Set n = Nothing\nSet h = Nothing",
         u"\"released\"", u"released"},
        {"a long chain of dictionaries released",
         u"For i = 1 To 300000\nSet d = CreateObject(\"Scripting.Dictionary\")\nd.Add 1, h\nSet h = d\nNext\n"
         u"Set d = Nothing\nSet h = Nothing",
         u"\"released\"", u"released"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Interpreter interp;
        // Generous, since a short limit could end the loops of 300,000 objects with the timeout
        // error before the release is reached.
        interp.setTimeout(std::chrono::milliseconds(60000));
        try {
            if (!row.code.empty()) interp.addCode(row.code);
            const Value v = interp.eval(row.expr);
            // This also catches a row that should have failed: its expected text is empty, while a
            // sum that did get evaluated would give digits.
            EXPECT_EQ(toString(v, interp.locale()), row.expected);
        } catch (const ScriptException& e) {
            EXPECT_TRUE(row.expected.empty()) << e.number();
            EXPECT_EQ(e.number(), 28);
        }
    }
}

} // namespace
} // namespace vbs::testing
