// sameText: equality of two short UTF-16 texts, compared in place.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace kado {

// Equal texts, compared four units at a time: attribute names and values are short, and a call
// to the library's comparison would cost as much as the comparison.
inline bool sameText(std::u16string_view one, std::u16string_view other) {
    std::size_t n = one.size();
    if (n != other.size()) return false;
    const char16_t* a = one.data();
    const char16_t* b = other.data();
    for (; n >= 4; n -= 4, a += 4, b += 4) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        if (x != y) return false;
    }
    for (; n > 0; --n)
        if (*a++ != *b++) return false;
    return true;
}

}  // namespace kado
