/*
 * Runs script cases and compares their outcome as text or as an error number. runCases hands each
 * case to evaluate, which builds an interpreter for that case alone, so variables and locale
 * changes cannot leak into the next one. Texts are converted by utf8 before comparison so that
 * failure messages are readable.
 */
#include "platform/vbscript/tests/conformance_support.h"

#include <gtest/gtest.h>

#include "platform/vbscript/errors.h"
#include "platform/vbscript/interpreter.h"

namespace vbs::testing {

std::string utf8(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. The extra ++i consumes the second half.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) out.push_back(static_cast<char>(c));
        else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

Outcome evaluate(std::u16string_view code, std::u16string_view expr, uint32_t lcid) {
    Interpreter interp;
    interp.setLocale(lcid);
    Outcome out;
    try {
        if (!code.empty()) interp.addCode(code);
        Value v = interp.eval(expr);
        switch (v.type()) {
        case VarType::Null: out.text = u"<Null>"; break;
        case VarType::Empty: out.text = u"<Empty>"; break;
        case VarType::Array: out.text = u"<Array>"; break;
        case VarType::Object:
            out.text = v.asObject() ? u"<Object:" + v.asObject()->typeName() + u">" : u"<Nothing>";
            break;
        // Uses the locale in force after the expression, so a script that calls SetLocale also
        // changes how its result is written.
        default: out.text = toString(v, interp.locale()); break;
        }
    } catch (const ScriptException& e) {
        // Reached for failures in the setup code as well as in the expression; text then holds the
        // description instead of a result.
        out.error = e.number();
        out.line = e.line;
        out.text = e.description;
    }
    return out;
}

void runCases(std::span<const Case> cases, uint32_t lcid) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = evaluate(c.code, c.expr, lcid);
        // Only the number is compared for an expected error. EXPECT rather than ASSERT lets the
        // remaining cases run after a failure.
        if (c.error) {
            EXPECT_EQ(o.error, c.error) << "result: " << utf8(o.text);
        } else {
            EXPECT_EQ(o.error, 0) << utf8(o.text);
            EXPECT_EQ(utf8(o.text), utf8(c.expected));
        }
    }
}

} // namespace vbs::testing
