// String functions: Len, Left, Mid, InStr, Replace, Split, Join ...
#include <algorithm>

#include "platform/vbscript/internal/builtin_util.h"

namespace vbs {

using namespace internal;

namespace {

// The Windows-1252 characters of codes 128-159 (Chr and Asc work in the ANSI code page).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Left out, the compare mode means binary. A negative mode is an invalid call and any other
// nonzero one turns on the caseless compare, so 2 acts like 1.
bool textCompare(Context& ctx, std::span<Value> a, size_t i) {
    if (!has(a, i)) return false;
    int32_t mode = lng(ctx, a[i]);
    if (mode < 0) throwError(kErrInvalidCall);
    return mode != 0;
}

// With text set, both sides are folded into copies first. The index found in the copy is used on
// the original, which holds only while lower keeps the length.
size_t find(std::u16string_view hay, std::u16string_view needle, size_t from, bool text) {
    if (!text) return hay.find(needle, from);
    std::u16string h = lower(hay), n = lower(needle);
    return h.find(n, from);
}

size_t rfind(std::u16string_view hay, std::u16string_view needle, size_t from, bool text) {
    if (!text) return hay.rfind(needle, from);
    std::u16string h = lower(hay), n = lower(needle);
    return h.rfind(needle.empty() ? n : n, from);
}

// Null stays Null. Other values that are not strings are measured by their text form, so the
// number 123 has length 3. The count is in UTF-16 code units.
Value lenOf(Context& ctx, const Value& s) {
    if (s.isNull()) return Value::null();
    if (s.isString()) return Value::longValue(static_cast<int32_t>(s.asString().size()));
    return Value::longValue(static_cast<int32_t>(str(ctx, s).size()));
}

Value leftOf(Context& ctx, const Value& s, const Value& count) {
    if (s.isNull()) return Value::null();
    int32_t n = lng(ctx, count);
    if (n < 0) throwError(kErrInvalidCall);
    if (s.isString()) return Value::string(s.asString().substr(0, static_cast<size_t>(n)));
    return Value::string(str(ctx, s).substr(0, static_cast<size_t>(n)));
}

Value rightOf(Context& ctx, const Value& s, const Value& count) {
    if (s.isNull()) return Value::null();
    int32_t n = lng(ctx, count);
    if (n < 0) throwError(kErrInvalidCall);
    // t may refer to tmp for the rest of the function, so tmp needs its own name here and cannot
    // be a temporary inside the conditional.
    std::u16string tmp;
    const std::u16string& t = s.isString() ? s.asString() : (tmp = str(ctx, s));
    // Caps the count, as t.size() - k is unsigned and would wrap for a count beyond the length.
    // For "hello" and 2 the copy begins at index 3, giving "lo".
    size_t k = std::min(t.size(), static_cast<size_t>(n));
    return Value::string(t.substr(t.size() - k));
}

// len null: to the end.
Value midOf(Context& ctx, const Value& s, const Value& startValue, const Value* lenValue) {
    // Both numbers are checked before the Null test, so a start of 0 raises an error even for a
    // Null text. leftOf and rightOf test Null first.
    int32_t start = lng(ctx, startValue);
    if (start <= 0) throwError(kErrInvalidCall);
    int32_t len = -1;
    if (lenValue) {
        len = lng(ctx, *lenValue);
        if (len < 0) throwError(kErrInvalidCall);
    }
    if (s.isNull()) return Value::null();
    std::u16string tmp;
    const std::u16string& t = s.isString() ? s.asString() : (tmp = str(ctx, s));
    if (static_cast<size_t>(start) > t.size()) return Value::string(u"");
    size_t from = static_cast<size_t>(start - 1);
    // For "hello", start 2 and length 3, from is 1 and the result is "ell". A length past the end
    // is cut short by substr.
    return Value::string(len < 0 ? t.substr(from) : t.substr(from, static_cast<size_t>(len)));
}

Value fnLen(Context& ctx, std::span<Value> a) { return lenOf(ctx, a[0]); }
Value fnLeft(Context& ctx, std::span<Value> a) { return leftOf(ctx, a[0], a[1]); }
Value fnRight(Context& ctx, std::span<Value> a) { return rightOf(ctx, a[0], a[1]); }
Value fnMid(Context& ctx, std::span<Value> a) { return midOf(ctx, a[0], a[1], has(a, 2) ? &a[2] : nullptr); }

// The direct forms take pointers to the arguments in place of a span and end in the same helpers,
// so a rule changed there holds for both ways of calling.
Value directLen(Context& ctx, const Value* const* a, size_t) { return lenOf(ctx, *a[0]); }
Value directLeft(Context& ctx, const Value* const* a, size_t) { return leftOf(ctx, *a[0], *a[1]); }
Value directRight(Context& ctx, const Value* const* a, size_t) { return rightOf(ctx, *a[0], *a[1]); }
// n is tested before a[2] is read, since the array may hold only two pointers.
Value directMid(Context& ctx, const Value* const* a, size_t n) {
    return midOf(ctx, *a[0], *a[1], n > 2 && !isMissing(*a[2]) ? a[2] : nullptr);
}

// The optional start comes first, so the argument count decides the layout: two mean text and
// needle, three or more mean start, text, needle and perhaps a compare mode.
Value fnInStr(Context& ctx, std::span<Value> a) {
    size_t i = 0;
    int32_t start = 1;
    if (a.size() >= 3) {
        if (a[0].isNull()) throwError(kErrInvalidNull);
        start = lng(ctx, a[0]);
        if (start <= 0) throwError(kErrInvalidCall);
        i = 1;
    }
    const Value& h = a[i];
    const Value& n = a[i + 1];
    bool text = a.size() >= 3 ? textCompare(ctx, a, i + 2) : false;
    // A Null text or needle gives Null, but only after start and the compare mode were checked, so
    // bad values there still raise an error.
    if (h.isNull() || n.isNull()) return Value::null();
    std::u16string hay = str(ctx, h), needle = str(ctx, n);
    // Tested before the empty needle, so an empty text gives 0 even then: start 1 is greater than
    // size 0.
    if (static_cast<size_t>(start) > hay.size()) return Value::longValue(0);
    if (needle.empty()) return Value::longValue(start);
    // Positions are 1-based for the script and 0-based here. For "abcabc", "bc" and start 3 the
    // search begins at index 2 and finds 4, so the result is 5.
    size_t p = find(hay, needle, static_cast<size_t>(start - 1), text);
    return Value::longValue(p == std::u16string::npos ? 0 : static_cast<int32_t>(p + 1));
}

Value fnInStrRev(Context& ctx, std::span<Value> a) {
    if (a[0].isNull() || a[1].isNull()) return Value::null();
    std::u16string hay = str(ctx, a[0]), needle = str(ctx, a[1]);
    int32_t start = has(a, 2) ? lng(ctx, a[2]) : -1;
    if (start == 0 || start < -1) throwError(kErrInvalidCall);
    bool text = textCompare(ctx, a, 3);
    if (start == -1) start = static_cast<int32_t>(hay.size());
    if (needle.empty()) return Value::longValue(start);
    if (static_cast<size_t>(start) > hay.size()) return Value::longValue(0);
    // Without this test the unsigned subtraction below would wrap for a needle longer than start.
    if (needle.size() > static_cast<size_t>(start)) return Value::longValue(0);
    // A match has to end at start or before it. For "abcabc", "bc" and start 5 the last allowed
    // index is 5 - 2 = 3, so the match at 4 is passed over and the one at 1 gives 2.
    size_t p = rfind(hay, needle, static_cast<size_t>(start) - needle.size(), text);
    return Value::longValue(p == std::u16string::npos ? 0 : static_cast<int32_t>(p + 1));
}

Value fnReplace(Context& ctx, std::span<Value> a) {
    if (a[0].isNull() || a[1].isNull() || a[2].isNull()) throwError(kErrInvalidNull);
    std::u16string s = str(ctx, a[0]), what = str(ctx, a[1]), with = str(ctx, a[2]);
    int32_t start = has(a, 3) ? lng(ctx, a[3]) : 1;
    int32_t count = has(a, 4) ? lng(ctx, a[4]) : -1;
    if (start <= 0 || count < -1) throwError(kErrInvalidCall);
    bool text = textCompare(ctx, a, 5);
    // The result begins at start, as the language defines it.
    if (static_cast<size_t>(start) > s.size()) return Value::string(u"");
    s = s.substr(static_cast<size_t>(start - 1));
    if (what.empty() || count == 0) return Value::string(std::move(s));
    // The search runs on the folded copies while the output is cut from s, so untouched parts keep
    // their case. Here too the positions fit only while lower keeps the length.
    std::u16string folded = text ? lower(s) : std::u16string();
    std::u16string foldedWhat = text ? lower(what) : std::u16string();
    const std::u16string& hay = text ? folded : s;
    const std::u16string& needle = text ? foldedWhat : what;
    std::u16string out;
    size_t pos = 0;
    int32_t done = 0;
    // Each round copies the gap before a match, then the new text, and resumes behind the match,
    // so inserted text is not searched again: replacing "aa" by "a" in "aaa" gives "aa". An empty
    // needle was ruled out above because pos would never advance.
    for (;;) {
        size_t p = hay.find(needle, pos);
        if (p == std::u16string::npos || (count >= 0 && done >= count)) break;
        out.append(s, pos, p - pos);
        out += with;
        checkLength(out.size());
        pos = p + needle.size();
        ++done;
    }
    out.append(s, pos, std::u16string::npos);
    return Value::string(std::move(out));
}

// Only U+0020 counts as blank for the three trim functions; tabs, line breaks and no-break spaces
// stay.
bool isBlank(char16_t c) { return c == u' '; }

Value fnTrim(Context& ctx, std::span<Value> a) {
    if (a[0].isNull()) return Value::null();
    std::u16string s = str(ctx, a[0]);
    // b and e bound the part to keep. If there are only blanks, b runs up to e, the second loop
    // does not start and the result is empty.
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return Value::string(s.substr(b, e - b));
}

Value fnLTrim(Context& ctx, std::span<Value> a) {
    if (a[0].isNull()) return Value::null();
    std::u16string s = str(ctx, a[0]);
    size_t b = 0;
    while (b < s.size() && isBlank(s[b])) ++b;
    return Value::string(s.substr(b));
}

Value fnRTrim(Context& ctx, std::span<Value> a) {
    if (a[0].isNull()) return Value::null();
    std::u16string s = str(ctx, a[0]);
    size_t e = s.size();
    while (e > 0 && isBlank(s[e - 1])) --e;
    return Value::string(s.substr(0, e));
}

Value fnUCase(Context& ctx, std::span<Value> a) {
    if (a[0].isNull()) return Value::null();
    std::u16string s = str(ctx, a[0]);
    for (auto& c : s) c = upperChar(c);
    return Value::string(std::move(s));
}

Value fnLCase(Context& ctx, std::span<Value> a) {
    if (a[0].isNull()) return Value::null();
    return Value::string(lower(str(ctx, a[0])));
}

Value fnSpace(Context& ctx, std::span<Value> a) {
    int32_t n = lng(ctx, a[0]);
    if (n < 0) throwError(kErrInvalidCall);
    checkLength(static_cast<size_t>(n));
    return Value::string(std::u16string(static_cast<size_t>(n), u' '));
}

Value fnString(Context& ctx, std::span<Value> a) {
    int32_t n = lng(ctx, a[0]);
    if (n < 0) throwError(kErrInvalidCall);
    if (a[1].isNull()) return Value::null();
    char16_t c;
    if (a[1].isString()) {
        if (a[1].asString().empty()) throwError(kErrInvalidCall);
        c = a[1].asString()[0];
    } else {
        int32_t code = lng(ctx, a[1]);
        // Keeps the low byte, so no number is out of range: 321 gives 65, the letter A.
        c = static_cast<char16_t>(code & 0xFF);
    }
    checkLength(static_cast<size_t>(n));
    return Value::string(std::u16string(static_cast<size_t>(n), c));
}

Value fnStrReverse(Context& ctx, std::span<Value> a) {
    if (a[0].isNull()) throwError(kErrInvalidNull);
    std::u16string s = str(ctx, a[0]);
    std::reverse(s.begin(), s.end());
    return Value::string(std::move(s));
}

Value fnStrComp(Context& ctx, std::span<Value> a) {
    if (a[0].isNull() || a[1].isNull()) return Value::null();
    bool text = textCompare(ctx, a, 2);
    std::u16string x = str(ctx, a[0]), y = str(ctx, a[1]);
    if (text) {
        x = lower(x);
        y = lower(y);
    }
    // compare goes by code unit values and may return any negative or positive number, hence the
    // reduction below. "a" against "B" gives 1 in binary (97 over 66) but -1 once both are folded.
    int c = x.compare(y);
    return Value::integer(static_cast<int16_t>(c < 0 ? -1 : c > 0 ? 1 : 0));
}

Value fnSplit(Context& ctx, std::span<Value> a) {
    if (a[0].isNull()) throwError(kErrInvalidNull);
    std::u16string s = str(ctx, a[0]);
    std::u16string delim = has(a, 1) ? str(ctx, a[1]) : u" ";
    int32_t limit = has(a, 2) ? lng(ctx, a[2]) : -1;
    if (limit < -1) throwError(kErrInvalidCall);
    bool text = textCompare(ctx, a, 3);
    std::vector<Value> parts;
    // An empty text gives an array with no elements, not one that holds an empty text.
    if (s.empty() || limit == 0) return Value::array(ArrayData::vector({}));
    if (delim.empty()) {
        parts.push_back(Value::string(s));
        return Value::array(ArrayData::vector(std::move(parts)));
    }
    std::u16string hay = text ? lower(s) : s;
    std::u16string needle = text ? lower(delim) : delim;
    size_t pos = 0;
    for (;;) {
        // Stops one part early because the rest is added after the loop: "a,b,c" with limit 2
        // gives "a" and "b,c".
        if (limit > 0 && static_cast<int32_t>(parts.size()) == limit - 1) break;
        size_t p = hay.find(needle, pos);
        if (p == std::u16string::npos) break;
        parts.push_back(Value::string(s.substr(pos, p - pos)));
        pos = p + needle.size();
    }
    // A text that ends with the delimiter yields a last empty part. pos is at most s.size(), which
    // substr still accepts.
    parts.push_back(Value::string(s.substr(pos)));
    return Value::array(ArrayData::vector(std::move(parts)));
}

// Only more than one dimension is refused, so an array without bounds passes. The reference does
// not own the array and must not be used beyond the life of v.
const ArrayData& oneDimensional(const Value& v) {
    if (!v.isArray()) throwError(kErrTypeMismatch);
    const ArrayData& arr = *v.asArray();
    if (arr.bounds.size() > 1) throwError(kErrSubscript);
    return arr;
}

Value fnJoin(Context& ctx, std::span<Value> a) {
    const ArrayData& arr = oneDimensional(a[0]);
    std::u16string delim = has(a, 1) ? str(ctx, a[1]) : u" ";
    std::u16string out;
    for (size_t i = 0; i < arr.items.size(); ++i) {
        if (i) out += delim;
        // A Null item adds nothing but its delimiter stays: "a", Null and "b" joined with "-" give
        // "a--b".
        if (!arr.items[i].isNull()) out += str(ctx, arr.items[i]);
        checkLength(out.size());
    }
    return Value::string(std::move(out));
}

Value fnFilter(Context& ctx, std::span<Value> a) {
    const ArrayData& arr = oneDimensional(a[0]);
    if (a[1].isNull()) throwError(kErrInvalidNull);
    std::u16string value = str(ctx, a[1]);
    bool include = has(a, 2) ? toBool(a[2], ctx.locale()) : true;
    bool text = textCompare(ctx, a, 3);
    std::vector<Value> out;
    for (auto& item : arr.items) {
        std::u16string s = str(ctx, item);
        // An empty search value is found at index 0 of each item, so it keeps them all when
        // include is true and none when it is false.
        bool found = find(s, value, 0, text) != std::u16string::npos;
        if (found == include) out.push_back(Value::string(std::move(s)));
    }
    return Value::array(ArrayData::vector(std::move(out)));
}

Value fnAsc(Context& ctx, std::span<Value> a) {
    if (a[0].isNull()) throwError(kErrInvalidNull);
    std::u16string s = str(ctx, a[0]);
    if (s.empty()) throwError(kErrInvalidCall);
    char16_t c = s[0];
    // Below 128 and from 160 to 255 the code page and Unicode agree, so only the 32 codes between
    // need the table, where the index is the distance from 128: U+20AC at index 0 gives 128.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return Value::integer(static_cast<int16_t>(c));
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == c) return Value::integer(static_cast<int16_t>(128 + i));
    }
    return Value::integer(63); // '?' as the ANSI conversion gives
}

Value fnAscW(Context& ctx, std::span<Value> a) {
    if (a[0].isNull()) throwError(kErrInvalidNull);
    std::u16string s = str(ctx, a[0]);
    if (s.empty()) throwError(kErrInvalidCall);
    // The result is a signed 16-bit number, so units from 0x8000 up turn negative: 0xFFFF gives
    // -1. fnChrW takes such numbers back.
    return Value::integer(static_cast<int16_t>(s[0]));
}

Value fnChr(Context& ctx, std::span<Value> a) {
    int32_t code = lng(ctx, a[0]);
    if (code < 0 || code > 255) throwError(kErrInvalidCall);
    char16_t c = code >= 128 && code < 160 ? kCp1252High[code - 128] : static_cast<char16_t>(code);
    return Value::string(std::u16string(1, c));
}

Value fnChrW(Context& ctx, std::span<Value> a) {
    int32_t code = lng(ctx, a[0]);
    if (code < -32768 || code > 65535) throwError(kErrInvalidCall);
    // The mask makes the signed and unsigned forms of a code unit meet: -1 and 65535 both give
    // 0xFFFF.
    return Value::string(std::u16string(1, static_cast<char16_t>(code & 0xFFFF)));
}

Value fnEscape(Context& ctx, std::span<Value> a) {
    if (a[0].isNull()) return Value::null();
    std::u16string s = str(ctx, a[0]), out;
    static const char16_t* kSafe = u"@*_+-./";
    static const char kHex[] = "0123456789ABCDEF";
    for (char16_t c : s) {
        // Units that are not safe become %XX below 0x100 and %uXXXX from there on: U+00E9 gives
        // %E9 and U+20AC gives %u20AC.
        bool safe = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                    (c < 0x80 && std::u16string_view(kSafe).find(c) != std::u16string_view::npos);
        if (safe) out.push_back(c);
        else if (c < 0x100) {
            out.push_back(u'%');
            out.push_back(static_cast<char16_t>(kHex[c >> 4]));
            out.push_back(static_cast<char16_t>(kHex[c & 15]));
        } else {
            out += u"%u";
            for (int shift = 12; shift >= 0; shift -= 4) out.push_back(static_cast<char16_t>(kHex[(c >> shift) & 15]));
        }
    }
    return Value::string(std::move(out));
}

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

Value fnUnescape(Context& ctx, std::span<Value> a) {
    if (a[0].isNull()) return Value::null();
    std::u16string s = str(ctx, a[0]), out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The four digits sit at i + 2 to i + 5, so i + 5 has to be a valid index.
        if (s[i] == u'%' && i + 5 < s.size() + 0 && (s[i + 1] == u'u' || s[i + 1] == u'U')) {
            int v = 0;
            bool ok = true;
            for (size_t k = 2; k < 6; ++k) {
                int h = hexValue(s[i + k]);
                if (h < 0) ok = false;
                // A bad digit spoils v with its -1, but ok then keeps v from being used. For
                // %u20AC v goes 2, 32, 522, 8364.
                v = v * 16 + h;
            }
            if (ok) {
                out.push_back(static_cast<char16_t>(v));
                i += 5;
                continue;
            }
        }
        if (s[i] == u'%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char16_t>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
            continue;
        }
        // Also reached by a percent sign that starts no full escape, so "100%" and "%zz" come back
        // unchanged.
        out.push_back(s[i]);
    }
    return Value::string(std::move(out));
}

} // namespace

// The two numbers after each name bound the argument count. The functions rely on them, as they
// read required arguments by index without a check, so change a bound only together with its
// function.
void registerStringBuiltins(BuiltinTable& t) {
    t.addFunction({u"Len", 1, 1, fnLen, false, false, directLen});
    t.addFunction({u"Left", 2, 2, fnLeft, false, false, directLeft});
    t.addFunction({u"Right", 2, 2, fnRight, false, false, directRight});
    t.addFunction({u"Mid", 2, 3, fnMid, false, false, directMid});
    t.addFunction({u"InStr", 2, 4, fnInStr});
    t.addFunction({u"InStrRev", 2, 4, fnInStrRev});
    t.addFunction({u"Replace", 3, 6, fnReplace});
    t.addFunction({u"Trim", 1, 1, fnTrim});
    t.addFunction({u"LTrim", 1, 1, fnLTrim});
    t.addFunction({u"RTrim", 1, 1, fnRTrim});
    t.addFunction({u"UCase", 1, 1, fnUCase});
    t.addFunction({u"LCase", 1, 1, fnLCase});
    t.addFunction({u"Space", 1, 1, fnSpace});
    t.addFunction({u"String", 2, 2, fnString});
    t.addFunction({u"StrReverse", 1, 1, fnStrReverse});
    t.addFunction({u"StrComp", 2, 3, fnStrComp});
    t.addFunction({u"Split", 1, 4, fnSplit});
    t.addFunction({u"Join", 1, 2, fnJoin});
    t.addFunction({u"Filter", 2, 4, fnFilter});
    t.addFunction({u"Asc", 1, 1, fnAsc});
    t.addFunction({u"AscB", 1, 1, fnAsc});
    t.addFunction({u"AscW", 1, 1, fnAscW});
    t.addFunction({u"Chr", 1, 1, fnChr});
    t.addFunction({u"ChrB", 1, 1, fnChr});
    t.addFunction({u"ChrW", 1, 1, fnChrW});
    t.addFunction({u"Escape", 1, 1, fnEscape});
    t.addFunction({u"Unescape", 1, 1, fnUnescape});
}

} // namespace vbs
