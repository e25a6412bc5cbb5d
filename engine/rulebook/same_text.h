// sameText: equality of two short UTF-16 texts, compared in place.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace kado {

namespace internal {

inline std::uint64_t fourUnits(const char16_t* at) {
    std::uint64_t units;
    std::memcpy(&units, at, sizeof units);
    return units;
}

inline std::uint32_t twoUnits(const char16_t* at) {
    std::uint32_t units;
    std::memcpy(&units, at, sizeof units);
    return units;
}

}  // namespace internal

// Equal texts, compared four units at a time: attribute names and values are short, and a call
// to the library's comparison would cost as much as the comparison. The last four (or two)
// units are compared as one piece, overlapping the ones before, so no unit is compared alone.
inline bool sameText(std::u16string_view one, std::u16string_view other) {
    const std::size_t n = one.size();
    if (n != other.size()) return false;
    const char16_t* a = one.data();
    const char16_t* b = other.data();
    if (n >= 4) {
        for (std::size_t i = 0; i + 4 < n; i += 4)
            if (internal::fourUnits(a + i) != internal::fourUnits(b + i)) return false;
        return internal::fourUnits(a + n - 4) == internal::fourUnits(b + n - 4);
    }
    if (n >= 2)
        return internal::twoUnits(a) == internal::twoUnits(b) &&
               internal::twoUnits(a + n - 2) == internal::twoUnits(b + n - 2);
    return n == 0 || *a == *b;
}

}  // namespace kado
