// Mutations of valid scripts: whatever the text, compiling and running it ends
// in a result or a numbered error, never a crash or a hang.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/vbscript/errors.h"
#include "platform/vbscript/interpreter.h"

namespace vbs::testing {
namespace {

// Valid scripts, each centred on other parts of the language. The rounds take them in turn, so
// every one is mutated more than 300 times.
const char16_t* const kSeeds[] = {
    u"Function F(a, b)\n If a > b Then F = a Else F = b\nEnd Function\nx = F(3, 4) & Mid(\"abcdef\", 2, 3)\n",
    u"Dim a(3)\nFor i = 0 To 3\n a(i) = i * 2\nNext\nReDim Preserve a(5)\ns = Join(a, \",\")\n",
    u"Select Case x\nCase 1, 2\n y = \"a\"\nCase Is > 5\n y = \"b\"\nCase Else\n y = \"c\"\nEnd Select\n",
    u"Class C\n Private m\n Property Get V()\n  V = m\n End Property\n Property Let V(x)\n  m = x\n End Property\nEnd Class\nSet o = New C\no.V = 5\n",
    u"On Error Resume Next\nx = 1 / 0\nDo While i < 10\n i = i + 1\n If i = 5 Then Exit Do\nLoop\nErr.Clear\n",
    u"Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"k\", 1\nFor Each k In d.Keys\n s = s & k & d(k)\nNext\n",
    u"Set re = New RegExp\nre.Pattern = \"(\\d+)-(\\d+)\"\nre.Global = True\nr = re.Replace(\"1-2 3-4\", \"$2-$1\")\n",
    u"x = FormatNumber(1234.5, 2) & DateAdd(\"m\", 1, #1/31/2024#) & CStr(&HFF) & Replace(\"a.b\", \".\", \",\")\n",
    u"With CreateObject(\"Scripting.Dictionary\")\n .Add 1, 2\n n = .Count\nEnd With\nWhile n > 0 : n = n - 1 : Wend\n",
};

// Many of these open something without closing it, such as a quote, a parenthesis or a block,
// which unbalances a script that was well formed. Others are cut-off or very large literals.
const char16_t* const kFragments[] = {
    u"(", u")", u"\"", u"'", u":", u"\n", u" _\n", u",", u".", u"=", u"<>", u"&", u"+", u"-", u"*", u"^",
    u"If ", u"Then ", u"End ", u"Else ", u"For ", u"Next ", u"Do ", u"Loop ", u"Sub ", u"Function ",
    u"Class ", u"Set ", u"Dim ", u"ReDim ", u"Call ", u"New ", u"Me", u"Nothing", u"Null", u"#1/1/2024#",
    u"&H", u"1E308", u"999999999999", u"-", u"Exit For", u"With ", u"Select Case ", u"Case ", u"x(", u"a(1, 2)",
};

// The text is taken by value, so the seed stays intact; the generator is taken by reference, so
// each round continues the sequence instead of repeating it.
std::u16string mutate(std::u16string s, std::mt19937& rng) {
    int steps = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < steps; ++k) {
        // The position may equal the length, where an insertion appends. Deleting and duplicating
        // skip that position, as no text starts there.
        size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (rng() % 5) {
        case 0: // delete a span
            // A span that reaches past the end is cut off by erase, and substr below does the
            // same.
            if (!s.empty() && pos < s.size()) s.erase(pos, 1 + rng() % 8);
            break;
        case 1: // insert a fragment
            s.insert(pos, kFragments[rng() % std::size(kFragments)]);
            break;
        case 2: // duplicate a span
            if (!s.empty() && pos < s.size()) s.insert(pos, s.substr(pos, 1 + rng() % 20));
            break;
        case 3: // random character
            // Codes 0 to 127, so null and control characters get into the text as well.
            s.insert(s.begin() + static_cast<std::ptrdiff_t>(pos), static_cast<char16_t>(rng() % 128));
            break;
        default: // swap two characters
            // Both indexes may be the same, which leaves the text as it was.
            if (s.size() > 1) std::swap(s[rng() % s.size()], s[rng() % s.size()]);
            break;
        }
    }
    return s;
}

TEST(VbsFuzz, MutatedScriptsFailCleanly) {
    // The seed is fixed and the generator's sequence is set by the standard, so a failing round
    // number leads back to the same text.
    std::mt19937 rng(20240105);
    int compiled = 0, failed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::u16string text = mutate(kSeeds[round % std::size(kSeeds)], rng);
        Interpreter interp;
        // A mutation can make a loop endless, for instance by deleting its counter step. The limit
        // turns that into a ScriptException, which counts as a failure like the others.
        interp.setTimeout(std::chrono::milliseconds(50));
        try {
            interp.addCode(text);
            // Counts scripts that compiled and also ran to their end, since addCode executes the
            // global statements and throws their runtime errors too.
            ++compiled;
        } catch (const ScriptException& e) {
            ++failed;
            // The upper 16 bits must be the base common to the language's errors; the lower 16
            // carry the number.
            uint32_t hr = static_cast<uint32_t>(e.hresult);
            // Every failure is a numbered language error with a line.
            ASSERT_EQ(hr & 0xFFFF0000u, kErrorBase) << "round " << round;
            ASSERT_NE(e.number(), 0);
            ASSERT_GE(e.line, 0);
        }
    }
    // The mutations exercise both paths.
    EXPECT_GT(compiled, 50);
    // Low bounds that keep the test from passing emptily, as it would if mutation changed nothing
    // or broke every script.
    EXPECT_GT(failed, 500);
}

TEST(VbsFuzz, DeepNestingIsRefused) {
    struct Row {
        const char* name;
        std::u16string text;
    };
    // The first three rows are valid but for their depth: 5,000 levels against the 2,000 the
    // parser allows.
    const Row rows[] = {
        {"parentheses", u"x = " + std::u16string(5000, u'(') + u"1" + std::u16string(5000, u')')},
        {"unary minus", u"x = " + std::u16string(5000, u'-') + u"1"},
        {"not", [] {
             std::u16string s = u"x = ";
             for (int i = 0; i < 5000; ++i) s += u"Not ";
             return s + u"1";
         }()},
        {"nested ifs", [] {
             std::u16string s;
             for (int i = 0; i < 3000; ++i) s += u"If 1 Then\n";
             return s;
         }()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Interpreter interp;
        // Any error number will do; what matters is an exception instead of an exhausted stack.
        EXPECT_THROW(interp.addCode(r.text), ScriptException);
    }
}

TEST(VbsFuzz, ResourceLimits) {
    struct Row {
        const char* name;
        const char16_t* text;
        int32_t number;
    };
    // Doubling from two characters reaches 2^31 after 30 passes, so the string limit is met
    // quickly. The array would need 100,001 times 100,001 elements, about ten thousand million,
    // and must be refused before it is allocated.
    static const Row rows[] = {
        {"string doubling", u"s = \"ab\"\nDo\n s = s & s\nLoop", 14},
        {"huge space", u"s = Space(2000000000)", 14},
        {"huge array", u"ReDim a(100000, 100000)", 7},
        {"endless recursion", u"Sub R()\n R\nEnd Sub\nR", 28},
    };
    // No timeout is set here: each script has to end by the limit it runs into, with exactly that
    // error number.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Interpreter interp;
        try {
            interp.addCode(r.text);
            ADD_FAILURE() << "no error";
        } catch (const ScriptException& e) {
            EXPECT_EQ(e.number(), r.number);
        }
    }
}

} // namespace
} // namespace vbs::testing
