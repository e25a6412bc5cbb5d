// Fuzz entry: decoding any bytes in any supported code page, whole, in two chunks and byte by
// byte (which never takes the block paths), must agree and must not crash; UTF-8 text must survive a round trip through UTF-16.
#include "platform/text/code_page.h"
#include "platform/text/utf.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static constexpr int kCodePages[] = {1200, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258,
                                         28592, 28593, 28597, 28605, 65000, 65001};
    if (size < 2)
        return 0;
    const int codePage = kCodePages[data[0] % std::size(kCodePages)];
    const std::size_t cut = data[1] % (size - 1);
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    std::u16string whole;
    lumora::text::decode(codePage, bytes, whole);
    lumora::text::Decoder decoder(codePage);
    std::u16string chunked;
    decoder.decode(bytes.substr(0, std::min(cut, bytes.size())), chunked);
    decoder.decode(bytes.substr(std::min(cut, bytes.size())), chunked);
    decoder.finish(chunked);
    if (whole != chunked)
        std::abort();
    lumora::text::Decoder byByte(codePage);
    std::u16string single;
    for (char b : bytes)
        byByte.decode(std::string_view(&b, 1), single);
    byByte.finish(single);
    if (whole != single)
        std::abort();

    std::string encoded;
    lumora::text::encode(codePage, whole, encoded);
    const std::u16string utf16 = lumora::text::fromUtf8(bytes);
    if (lumora::text::fromUtf8(lumora::text::toUtf8(utf16)) != utf16)
        std::abort();
    return 0;
}
