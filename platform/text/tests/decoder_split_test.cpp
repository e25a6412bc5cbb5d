// The chunk decoder against plain per-byte references, over random text that mixes long ASCII
// runs (the block path) with high bytes and broken sequences, cut at random points.
#include <gtest/gtest.h>

#include <random>

#include "platform/text/code_page.h"
#include "platform/text/utf.h"

namespace lumora::text {
namespace {

// Mostly ASCII with runs long enough for whole blocks, some high bytes and UTF-8 pieces.
std::string randomBytes(std::mt19937& rng) {
    static const char* const kPieces[] = {"\xC3\xA5", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                          "\xC3",     "\xE2\x82",     "\xED\xA0\x80",
                                          "\x80",     "+AOU-",        "+-"};
    std::string bytes;
    const int parts = static_cast<int>(rng() % 12);
    for (int p = 0; p < parts; ++p) {
        switch (rng() % 4) {
            case 0:
                bytes.append(rng() % 40, static_cast<char>(' ' + rng() % 95));
                break;
            case 1:
                bytes.push_back(static_cast<char>(rng() % 256));
                break;
            case 2:
                bytes += kPieces[rng() % std::size(kPieces)];
                break;
            default:
                for (int i = static_cast<int>(rng() % 24); i > 0; --i)
                    bytes.push_back(static_cast<char>(rng() % 128));
        }
    }
    return bytes;
}

// Decoding byte by byte never reaches a block; UTF-8 and UTF-16 have references of their own.
std::u16string reference(int codePage, std::string_view bytes) {
    std::u16string out;
    if (codePage == kCodePageUtf8) return fromUtf8(bytes);
    if (codePage == kCodePageUtf16Le) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                static_cast<unsigned char>(bytes[i + 1]) << 8));
        return out;
    }
    Decoder d(codePage);
    for (char b : bytes) d.decode(std::string_view(&b, 1), out);
    d.finish(out);
    return out;
}

TEST(DecoderSplit, RandomChunksEqualThePerByteReference) {
    const int codePages[] = {1200,  1250,  1251,  1252,  1253,  1254,  1255,  1256,
                             1257,  1258,  28591, 28592, 28593, 28594, 28595, 28596,
                             28597, 28598, 28599, 28603, 28605, 65000, 65001};
    std::mt19937 rng(20270104);
    for (int codePage : codePages) {
        for (int round = 0; round < 300; ++round) {
            const std::string bytes = randomBytes(rng);
            SCOPED_TRACE(testing::Message() << "code page " << codePage << " round " << round);
            Decoder d(codePage);
            ASSERT_TRUE(d.supported());
            std::u16string out = u"kept";  // text already there stays
            std::string_view rest = bytes;
            while (!rest.empty()) {
                const std::size_t cut = rng() % (rest.size() + 1);
                d.decode(rest.substr(0, cut), out);
                rest.remove_prefix(cut);
            }
            d.finish(out);
            EXPECT_EQ(out, u"kept" + reference(codePage, bytes));
        }
    }
}

}  // namespace
}  // namespace lumora::text
