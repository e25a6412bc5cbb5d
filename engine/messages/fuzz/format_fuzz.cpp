// Fuzz entry: any format text with any arguments stays within the message bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/messages/messages.h"
#include "platform/text/utf.h"

// The first half of the input becomes the format and the second half both a wide and a narrow
// argument, so directives meet texts, the input size, a negative number and an unsigned one. An
// overlong result aborts, which the fuzzer records as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t half = bytes.size() / 2;
    const std::u16string format = lumora::text::fromUtf8(std::string_view(bytes).substr(0, half));
    const std::u16string wide = lumora::text::fromUtf8(std::string_view(bytes).substr(half));
    const std::u16string out = kado::formatMessage(
        format, {wide, std::string_view(bytes).substr(half), static_cast<int>(size), -1, 0x80u});
    if (out.size() > kado::kMaxMessageLength) std::abort();
    return 0;
}
