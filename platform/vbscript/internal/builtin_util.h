// Helpers shared by the library files: argument access and text folding.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/vbscript/builtins.h"
#include "platform/vbscript/errors.h"
#include "platform/vbscript/locale.h"
#include "platform/vbscript/value.h"

namespace vbs::internal {

// An omitted optional argument ("Foo(a, , c)").
inline bool isMissing(const Value& v) {
    return v.type() == VarType::Error && v.asInt() == static_cast<int32_t>(0x80020004u);
}
// Whether argument i was given.
inline bool has(std::span<Value> a, size_t i) { return i < a.size() && !isMissing(a[i]); }

inline std::u16string str(Context& ctx, const Value& v) { return toString(v, ctx.locale()); }
inline int32_t lng(Context& ctx, const Value& v) { return toLong(v, ctx.locale()); }
inline double dbl(Context& ctx, const Value& v) { return toDouble(v, ctx.locale()); }

// Lower case of one unit (ASCII and Latin-1 letters, and the other common European letters).
inline char16_t lowerChar(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    if (c >= 0x100 && c < 0x180 && (c & 1) == 0) return static_cast<char16_t>(c + 1);
    return c;
}
inline char16_t upperChar(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    if (c >= 0x100 && c < 0x180 && (c & 1) == 1) return static_cast<char16_t>(c - 1);
    return c;
}
inline std::u16string lower(std::u16string_view s) {
    std::u16string r(s);
    for (auto& c : r) c = lowerChar(c);
    return r;
}

// Throws 14 when a result would be longer than the library allows.
inline void checkLength(size_t n) { checkStringLength(n); }

} // namespace vbs::internal
