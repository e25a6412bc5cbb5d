// Widening a block of bytes to UTF-16 at once, for the plain ASCII text bank files are mostly
// made of: the decoders then look up or decode only the bytes from 0x80 up.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumora::text {

constexpr std::size_t kAsciiBlock = 16;

// Writes the kAsciiBlock bytes at src, each widened as it is, to dst and returns how many of
// them lead below 0x80. Units from that count on are scratch the caller overwrites or drops.
inline std::size_t widenAsciiBlock(const unsigned char* src, char16_t* dst) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8), _mm_unpackhi_epi8(bytes, zero));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    return high == 0 ? kAsciiBlock : static_cast<std::size_t>(__builtin_ctz(high));
#else
    std::size_t ascii = kAsciiBlock;
    for (std::size_t i = 0; i < kAsciiBlock; ++i) {
        dst[i] = src[i];
        if (src[i] >= 0x80 && ascii == kAsciiBlock) ascii = i;
    }
    return ascii;
#endif
}

}  // namespace lumora::text
