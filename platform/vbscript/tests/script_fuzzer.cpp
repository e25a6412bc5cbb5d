// libFuzzer entry point: any text given to the host compiles and runs to a result or a numbered
// error (build with -DLUMORA_FUZZ=ON and clang). The first byte picks the path: statements, one
// expression for Eval, or a regular expression (pattern, a line break, the text searched).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/vbscript/errors.h"
#include "platform/vbscript/interpreter.h"

namespace {

// A VBScript string literal of any text: quotes doubled, line breaks and other control
// characters spliced in with ChrW.
std::u16string literal(std::u16string_view text) {
    std::u16string out = u"\"";
    for (char16_t c : text) {
        if (c == u'"') {
            out += u"\"\"";
        } else if (c < 0x20) {
            const std::string code = std::to_string(static_cast<int>(c));
            out += u"\" & ChrW(" + std::u16string(code.begin(), code.end()) + u") & \"";
        } else {
            out += c;
        }
    }
    return out + u"\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Bytes are taken as Latin-1 so that every input is a text.
    const std::u16string text(data + 1, data + size);
    vbs::Interpreter interp;
    interp.setTimeout(std::chrono::milliseconds(100));
    try {
        switch (data[0] % 3) {
        case 0: interp.addCode(text); break;
        case 1: interp.eval(text); break;
        default: {
            const size_t cut = text.find(u'\n');
            const std::u16string pattern = text.substr(0, cut);
            const std::u16string subject = cut == std::u16string::npos ? u"" : text.substr(cut + 1);
            interp.addCode(u"Set re = New RegExp\nre.Global = True\nre.IgnoreCase = " +
                           std::u16string(data[0] & 4 ? u"True" : u"False") + u"\nre.Pattern = " + literal(pattern) +
                           u"\ns = " + literal(subject) +
                           u"\nt = re.Test(s)\nSet m = re.Execute(s)\nr = re.Replace(s, \"[$1$&]\")\n");
            break;
        }
        }
    } catch (const vbs::ScriptException&) {
    }
    return 0;
}
