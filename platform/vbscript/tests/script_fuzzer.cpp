// libFuzzer entry point: any text given to the host compiles and runs to a
// result or a numbered error (build with -DLUMORA_FUZZ=ON and clang).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/vbscript/errors.h"
#include "platform/vbscript/interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Bytes are taken as Latin-1 so that every input is a text.
    std::u16string text(data, data + size);
    vbs::Interpreter interp;
    interp.setTimeout(std::chrono::milliseconds(100));
    try {
        interp.addCode(text);
    } catch (const vbs::ScriptException&) {
    }
    return 0;
}
