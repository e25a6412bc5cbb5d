// Fuzz entry: any bytes as a rule book must load or fail with a KadoException.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/attribute_values.h"
#include "engine/rulebook/regel_bok.h"
#include "platform/text/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        kado::RegelBok book;
        auto root = book.LoadContent(bytes, "/nonexistent/");
        bool mayEnd = false;
        bool inOrder = false;
        if (root) book.GetCandidates(*root, mayEnd, inOrder);
    } catch (const kado::KadoException&) {
    }
    // The attribute parsers on their own, with the bytes as one attribute value.
    const std::u16string value = lumora::text::fromUtf8(bytes);
    try {
        kado::parseIdentifyString(value);
    } catch (const kado::KadoException&) {
    }
    try {
        kado::parseReplace(value);
    } catch (const kado::KadoException&) {
    }
    return 0;
}
