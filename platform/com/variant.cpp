// VARIANT life cycle and type conversion.
//
// Conversions follow the usual automation rules, with fixed (locale-free) text formats: numbers
// use '.', booleans read "True"/"False" in any case, dates read and print as ISO
// "YYYY-MM-DD[ HH:MM:SS]". Floating values become integers by rounding half to even.
#include "platform/com/variant.h"

#include "platform/com/com_ptr.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// ----- resolving VT_BYREF ---------------------------------------------------------------------

// A shallow, non-owning view of the value a variant holds or points to.
HRESULT resolve(const VARIANT* src, VARIANT& out, int depth = 0)
{
    // A value held directly is copied bit for bit, pointers included. The view takes no reference
    // and allocates nothing, so it stays usable just as long as the source does and must not be
    // passed to VariantClear.
    if (!(src->vt & VT_BYREF)) {
        out = *src;
        return S_OK;
    }
    // The pointer members overlap in the union, so this one test of byref covers each of the typed
    // pointers read below.
    if (!src->byref) return E_INVALIDARG;
    const auto base = static_cast<VARTYPE>(src->vt & ~VT_BYREF);
    // Zeroes the whole union first, because a case below may write just one or two bytes of it.
    VariantInit(&out);
    // For an array reference the array pointer itself is borrowed; the elements are not copied
    // here.
    if (base & VT_ARRAY) {
        out.vt = base;
        out.parray = *src->pparray;
        return S_OK;
    }
    switch (base) {
    case VT_VARIANT:
        // Just one hop through a VT_VARIANT reference is followed. A reference to a variant that
        // refers to a long still resolves, while a reference to a reference to a variant is
        // refused, which also stops cycles.
        if (depth > 0) return E_INVALIDARG;
        return resolve(src->pvarVal, out, depth + 1);
    case VT_I1: out.cVal = *src->pcVal; break;
    case VT_UI1: out.bVal = *src->pbVal; break;
    case VT_I2: out.iVal = *src->piVal; break;
    case VT_UI2: out.uiVal = *src->puiVal; break;
    case VT_BOOL: out.boolVal = *src->pboolVal; break;
    case VT_I4: out.lVal = *src->plVal; break;
    case VT_UI4: out.ulVal = *src->pulVal; break;
    case VT_INT: out.intVal = *src->pintVal; break;
    case VT_UINT: out.uintVal = *src->puintVal; break;
    case VT_ERROR: out.scode = *src->pscode; break;
    case VT_I8: out.llVal = *src->pllVal; break;
    case VT_UI8: out.ullVal = *src->pullVal; break;
    case VT_R4: out.fltVal = *src->pfltVal; break;
    case VT_R8: out.dblVal = *src->pdblVal; break;
    case VT_DATE: out.date = *src->pdate; break;
    case VT_CY: out.cyVal = *src->pcyVal; break;
    case VT_BSTR: out.bstrVal = *src->pbstrVal; break;
    case VT_DISPATCH: out.pdispVal = *src->ppdispVal; break;
    case VT_UNKNOWN: out.punkVal = *src->ppunkVal; break;
    default: return DISP_E_BADVARTYPE;
    }
    out.vt = base;
    return S_OK;
}

// Looks at the element type alone: VT_ARRAY and VT_BYREF are masked away, so callers must test
// these bits themselves. VT_VARIANT passes although it is no valid type for a plain value;
// VariantCopy rules that out separately.
bool isKnownType(VARTYPE vt)
{
    switch (vt & VT_TYPEMASK) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
    case VT_DATE: case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_VARIANT:
    case VT_UNKNOWN: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8:
    case VT_INT: case VT_UINT:
        return true;
    default:
        return false;
    }
}

// ----- numbers ---------------------------------------------------------------------------------

// A number on its way from one variant type to another.
struct Num {
    // Says which field below holds the value. UInt is chosen just for values above the long long
    // maximum; integers that fit long long travel as Int.
    enum Kind { Int, UInt, Real, Currency } kind = Int;
    long long i = 0;            // Int, and Currency scaled by 10000
    unsigned long long u = 0;   // UInt
    double r = 0;               // Real
};

// Strips blanks, tabs and line ends from both ends. The result points into the caller's buffer, so
// that text must outlive it.
std::u16string_view trim(std::u16string_view s)
{
    auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// Folds just the ASCII letters A to Z by adding 32, so the outcome does not depend on the locale.
bool equalsNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Parses decimal ("-12", "1.5e3", ".5"), hexadecimal ("&H1F") and octal ("&O17") text.
HRESULT parseNumber(std::u16string_view text, Num& out)
{
    text = trim(text);
    // Blank text is a type mismatch here, whereas toNum turns VT_EMPTY into 0.
    if (text.empty() || text.size() > 400) return DISP_E_TYPEMISMATCH;
    std::string ascii;
    for (char16_t c : text) {
        if (c > 127) return DISP_E_TYPEMISMATCH;
        ascii.push_back(static_cast<char>(c));
    }
    // At least one character must follow the prefix. A bare "&H" goes on to the decimal branch and
    // fails there for want of digits.
    if (ascii.size() > 2 && ascii[0] == '&' && (ascii[1] == 'H' || ascii[1] == 'h' || ascii[1] == 'O' || ascii[1] == 'o')) {
        const int base = (ascii[1] == 'H' || ascii[1] == 'h') ? 16 : 8;
        unsigned long long v = 0;
        const char* first = ascii.data() + 2;
        const char* last = ascii.data() + ascii.size();
        auto [p, ec] = std::from_chars(first, last, v, base);
        if (ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
        // Stopping short of the end means a foreign character, such as the G in "&H1G". No sign is
        // accepted after the prefix, since an unsigned value is being read.
        if (ec != std::errc() || p != last) return DISP_E_TYPEMISMATCH;
        out.kind = Num::UInt;
        out.u = v;
        // Prefixed text is read as a magnitude: "&HFFFFFFFF" gives 4294967295, not -1, and so
        // overflows a VT_I4 target.
        if (v <= static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
            out.kind = Num::Int;
            out.i = static_cast<long long>(v);
        }
        return S_OK;
    }
    std::size_t pos = 0;
    // The sign is kept aside and the magnitude parsed without it, because std::from_chars rejects
    // a leading plus sign.
    const bool negative = ascii[0] == '-';
    if (ascii[0] == '+' || ascii[0] == '-') pos = 1;
    // Validate the shape: digits [. digits] [e [sign] digits], at least one digit.
    std::size_t k = pos;
    // Counts the digits on both sides of the point, so "5." and ".5" pass while "." fails.
    std::size_t digits = 0;
    // A point or an exponent makes the number Real even when its value is whole, as in "1.0" or
    // "1e3".
    bool integral = true;
    while (k < ascii.size() && ascii[k] >= '0' && ascii[k] <= '9') ++k, ++digits;
    if (k < ascii.size() && ascii[k] == '.') {
        integral = false;
        ++k;
        while (k < ascii.size() && ascii[k] >= '0' && ascii[k] <= '9') ++k, ++digits;
    }
    // This also keeps out "inf" and "nan", which std::from_chars would accept as floating-point
    // text.
    if (digits == 0) return DISP_E_TYPEMISMATCH;
    if (k < ascii.size() && (ascii[k] == 'e' || ascii[k] == 'E')) {
        integral = false;
        ++k;
        if (k < ascii.size() && (ascii[k] == '+' || ascii[k] == '-')) ++k;
        std::size_t expDigits = 0;
        while (k < ascii.size() && ascii[k] >= '0' && ascii[k] <= '9') ++k, ++expDigits;
        if (expDigits == 0) return DISP_E_TYPEMISMATCH;
    }
    if (k != ascii.size()) return DISP_E_TYPEMISMATCH;
    const char* first = ascii.data() + pos;
    const char* last = ascii.data() + ascii.size();
    // Whole numbers are tried as 64-bit integers first, because a double holds integers exactly
    // only up to 2^53.
    if (integral) {
        unsigned long long v = 0;
        auto [p, ec] = std::from_chars(first, last, v);
        if (ec == std::errc() && p == last) {
            const auto maxPos = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
            if (!negative && v <= maxPos) {
                out.kind = Num::Int;
                out.i = static_cast<long long>(v);
                return S_OK;
            }
            if (!negative) {
                out.kind = Num::UInt;
                out.u = v;
                return S_OK;
            }
            // The negative range reaches one further than the positive one. The magnitude
            // 9223372036854775808 cannot be negated as a long long, so it is mapped straight to
            // the minimum; a larger one goes on to floating point.
            if (v <= maxPos + 1) {
                out.kind = Num::Int;
                out.i = v == maxPos + 1 ? std::numeric_limits<long long>::min() : -static_cast<long long>(v);
                return S_OK;
            }
        }
        // Too long for 64 bits: fall through to floating point.
    }
    double d = 0;
    auto [p, ec] = std::from_chars(first, last, d);
    if (ec == std::errc::result_out_of_range) {
        // Tiny values underflow to zero; huge ones overflow.
        bool huge = false;
        for (std::size_t j = pos; j < ascii.size() && ascii[j] != 'e' && ascii[j] != 'E'; ++j)
            if (ascii[j] >= '1' && ascii[j] <= '9') huge = true;
        const auto e = ascii.find_first_of("eE");
        if (e != std::string::npos && ascii.find('-', e) != std::string::npos) huge = false;
        if (huge) return DISP_E_OVERFLOW;
        d = 0;
    } else if (ec != std::errc() || p != last) {
        return DISP_E_TYPEMISMATCH;
    }
    out.kind = Num::Real;
    out.r = negative ? -d : d;
    return S_OK;
}

// ----- dates -----------------------------------------------------------------------------------

constexpr double kMinDate = -657434.0;  // 0100-01-01
constexpr double kMaxDate = 2958466.0;  // 10000-01-01 (exclusive)

// Days from 1970-01-01 in the Gregorian calendar, negative before it. Years are counted from 1
// March so that the leap day falls at the end, and grouped into 400-year eras of 146097 days. For
// 1899-12-30: era 4, year 299 of the era, day 304 of the year, day 109511 of the era, hence 584388
// + 109511 - 719468 = -25569.
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // January and February belong to the preceding March-based year.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to get the floor.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // The term (153 * month + 2) / 5 gives the days before a month counted from March = 0.
    // December is month 9: (1377 + 2) / 5 = 275 days, and day 30 becomes index 304.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of daysFromCivil, with the same March-based years and 400-year eras; the two must
// keep the same offset of 719468.
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 gives the year of the era,
    // also on the last day of a leap year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Turns the March-based month back: 0 to 9 are March to December, 10 and 11 are January and
    // February, which the next line moves into the following calendar year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Day 0 of a DATE, which is -25569 in days from 1970. It is subtracted when a DATE is made and
// added when one is printed.
const long long kEpochDays = daysFromCivil(1899, 12, 30);

// The DATE of a day and a time of day; before the epoch the time still counts forward.
double makeDate(long long days, double dayFraction)
{
    // The sign belongs to the day, and the fraction is added to its magnitude. 1899-12-29 06:00 is
    // day -1 with fraction 0.25 and gives -1.25, not -0.75.
    const double whole = static_cast<double>(days - kEpochDays);
    return whole < 0 ? whole - dayFraction : whole + dayFraction;
}

// Reads up to maxDigits digits and reports whether there were at least minDigits. pos moves past
// what was read even on failure. The callers ask for at most four digits, so out cannot overflow.
bool readInt(std::u16string_view s, std::size_t& pos, std::size_t minDigits, std::size_t maxDigits, unsigned& out)
{
    std::size_t n = 0;
    out = 0;
    while (pos < s.size() && n < maxDigits && s[pos] >= u'0' && s[pos] <= u'9') {
        out = out * 10 + static_cast<unsigned>(s[pos] - u'0');
        ++pos;
        ++n;
    }
    return n >= minDigits;
}

// Reads H:MM or HH:MM with optional seconds from pos on. Text after the time is not an error here,
// so both callers check that pos has reached the end.
bool parseTime(std::u16string_view s, std::size_t& pos, double& fraction)
{
    unsigned h = 0, mi = 0, se = 0;
    if (!readInt(s, pos, 1, 2, h) || pos >= s.size() || s[pos] != u':') return false;
    ++pos;
    if (!readInt(s, pos, 2, 2, mi)) return false;
    if (pos < s.size() && s[pos] == u':') {
        ++pos;
        if (!readInt(s, pos, 2, 2, se)) return false;
    }
    // Neither 24:00 nor a leap second is accepted, so the fraction stays below 1 and never spills
    // into the next day.
    if (h > 23 || mi > 59 || se > 59) return false;
    // For example, 06:00 is 21600 / 86400 = 0.25.
    fraction = (h * 3600.0 + mi * 60.0 + se) / 86400.0;
    return true;
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS]" (or 'T'), "HH:MM[:SS]".
bool parseDate(std::u16string_view text, double& out)
{
    text = trim(text);
    std::size_t pos = 0;
    double fraction = 0;
    // A colon at index 1 or 2 marks a time alone, since a date has year digits there. The result
    // then has day 0, so "06:00" gives 0.25. The length test guards both index reads.
    if (text.size() >= 3 && (text[1] == u':' || text[2] == u':')) {
        if (!parseTime(text, pos, fraction) || pos != text.size()) return false;
        out = fraction;
        return true;
    }
    unsigned y = 0, m = 0, d = 0;
    if (!readInt(text, pos, 4, 4, y) || pos >= text.size() || text[pos] != u'-') return false;
    ++pos;
    if (!readInt(text, pos, 1, 2, m) || pos >= text.size() || text[pos] != u'-') return false;
    ++pos;
    if (!readInt(text, pos, 1, 2, d)) return false;
    // Years before 100 are refused, in line with kMinDate. The month must be checked before it
    // indexes kDays below.
    if (y < 100 || m < 1 || m > 12 || d < 1) return false;
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year, 1900 is not.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
    // Once a separator is present a complete time must follow, so "2024-01-05T" fails.
    if (pos < text.size()) {
        if (text[pos] != u' ' && text[pos] != u'T') return false;
        ++pos;
        if (!parseTime(text, pos, fraction) || pos != text.size()) return false;
    }
    out = makeDate(daysFromCivil(y, m, d), fraction);
    return true;
}

// Widens byte by byte, which is right for ASCII only; the callers in this file pass text they
// formatted from numbers or fixed ASCII words.
std::u16string ascii16(std::string_view s) { return std::u16string(s.begin(), s.end()); }

std::u16string formatDate(double date)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is turned away
    // too. Out of range gives empty text, so toText does its own check to return an error.
    if (!(date >= kMinDate && date < kMaxDate)) return u"";
    double whole = std::trunc(date);
    // The time is the size of the fraction whatever the sign: -1.25 is 06:00 on 1899-12-29.
    double fraction = std::fabs(date - whole);
    long long seconds = std::llround(fraction * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += date < 0 ? -1 : 1;
    }
    long long y;
    unsigned m, d;
    civilFromDays(static_cast<long long>(whole) + kEpochDays, y, m, d);
    char buf[48];
    const int h = static_cast<int>(seconds / 3600), mi = static_cast<int>(seconds / 60 % 60),
              s = static_cast<int>(seconds % 60);
    // Day 0 with a time prints as a time alone, matching what parseDate reads back: 0.25 gives
    // "06:00:00". Exactly 0 gives "1899-12-30", and 2.25 gives "1900-01-01 06:00:00".
    if (whole == 0 && seconds != 0)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, mi, s);
    else if (seconds == 0)
        std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", y, m, d);
    else
        std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02d:%02d:%02d", y, m, d, h, mi, s);
    return ascii16(buf);
}

// ----- text ------------------------------------------------------------------------------------

template <class T>
std::u16string formatInt(T v)
{
    // The longest 64-bit value takes 20 characters, so to_chars cannot run out of room and its
    // error code is ignored.
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    return ascii16(std::string_view(buf, static_cast<std::size_t>(p - buf)));
}

// Prints up to precision significant digits and switches to an exponent when the number is large
// or tiny for that. With 15 digits 0.1 gives "0.1" and 1e20 gives "1E+20". The words for NaN and
// infinity are not accepted by parseNumber.
template <class T>
std::u16string formatReal(T v, int precision)
{
    if (std::isnan(v)) return u"NaN";
    if (std::isinf(v)) return v < 0 ? u"-Infinity" : u"Infinity";
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
    (void)ec;
    std::string s(buf, static_cast<std::size_t>(p - buf));
    for (char& c : s)
        if (c == 'e') c = 'E';
    // Negative zero prints without its sign.
    if (s == "-0") s = "0";
    return ascii16(s);
}

// Prints an amount held as an integer scaled by 10000, using integer arithmetic alone so that no
// digit is lost. 125000 gives "12.5" and -5000 gives "-0.5".
std::u16string formatCurrency(long long scaled)
{
    const bool negative = scaled < 0;
    // Negates in unsigned arithmetic, because the magnitude of the smallest long long does not fit
    // that type.
    const unsigned long long mag = negative ? 0ull - static_cast<unsigned long long>(scaled) : static_cast<unsigned long long>(scaled);
    std::string s = std::to_string(mag / 10000);
    unsigned long long frac = mag % 10000;
    if (frac) {
        char buf[8];
        // The zero padding keeps the place value: 10005 has the remainder 5 and must give
        // "1.0005". Trailing zeros are then dropped, and as the remainder is not zero the loop
        // stops at a digit.
        std::snprintf(buf, sizeof buf, ".%04llu", frac);
        std::string f(buf);
        while (f.back() == '0') f.pop_back();
        s += f;
    }
    return ascii16(negative ? "-" + s : s);
}

// Expects a value that resolve has already freed of VT_BYREF. VT_EMPTY counts as 0, while VT_NULL,
// VT_ERROR, objects and arrays are a type mismatch.
HRESULT toNum(const VARIANT& v, Num& n)
{
    switch (v.vt) {
    case VT_EMPTY: n = {Num::Int, 0, 0, 0}; return S_OK;
    // True is -1 in automation, so it becomes -1 in signed targets and overflows unsigned ones.
    case VT_BOOL: n = {Num::Int, v.boolVal ? -1 : 0, 0, 0}; return S_OK;
    // Plain char may be unsigned on some platforms, so the sign is forced here.
    case VT_I1: n = {Num::Int, static_cast<signed char>(v.cVal), 0, 0}; return S_OK;
    case VT_UI1: n = {Num::Int, v.bVal, 0, 0}; return S_OK;
    case VT_I2: n = {Num::Int, v.iVal, 0, 0}; return S_OK;
    case VT_UI2: n = {Num::Int, v.uiVal, 0, 0}; return S_OK;
    case VT_I4: n = {Num::Int, v.lVal, 0, 0}; return S_OK;
    case VT_UI4: n = {Num::Int, v.ulVal, 0, 0}; return S_OK;
    case VT_INT: n = {Num::Int, v.intVal, 0, 0}; return S_OK;
    case VT_UINT: n = {Num::Int, v.uintVal, 0, 0}; return S_OK;
    case VT_I8: n = {Num::Int, v.llVal, 0, 0}; return S_OK;
    case VT_UI8:
        if (v.ullVal <= static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            n = {Num::Int, static_cast<long long>(v.ullVal), 0, 0};
        else
            n = {Num::UInt, 0, v.ullVal, 0};
        return S_OK;
    case VT_R4: n = {Num::Real, 0, 0, v.fltVal}; return S_OK;
    case VT_R8: n = {Num::Real, 0, 0, v.dblVal}; return S_OK;
    // A date takes part as its day number, with the time as the fraction.
    case VT_DATE: n = {Num::Real, 0, 0, v.date}; return S_OK;
    case VT_CY: n = {Num::Currency, v.cyVal.int64, 0, 0}; return S_OK;
    case VT_BSTR: return parseNumber(com::bstrView(v.bstrVal), n);
    default: return DISP_E_TYPEMISMATCH;
    }
}

// Integers beyond 2^53 are rounded to the nearest double.
double numToDouble(const Num& n)
{
    switch (n.kind) {
    case Num::Int: return static_cast<double>(n.i);
    case Num::UInt: return static_cast<double>(n.u);
    case Num::Real: return n.r;
    case Num::Currency: return static_cast<double>(n.i) / 10000.0;
    }
    return 0;
}

// Rounds half to even, as automation conversions do.
double roundEven(double x)
{
    // Flooring keeps the difference within 0 to 1 for negative input as well. 2.5 gives 2, 3.5
    // gives 4, and -2.5 has floor -3, which is odd, so it gives -2. Infinity and NaN come back as
    // they are, so callers test for them.
    const double f = std::floor(x);
    const double diff = x - f;
    if (diff > 0.5) return f + 1;
    if (diff < 0.5) return f;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

// The number as an integer in [lo, hi], or DISP_E_OVERFLOW.
HRESULT numToInteger(const Num& n, long double lo, long double hi, long long& outSigned, unsigned long long& outUnsigned)
{
    long double v = 0;
    switch (n.kind) {
    case Num::Int: v = static_cast<long double>(n.i); break;
    case Num::UInt: v = static_cast<long double>(n.u); break;
    case Num::Real:
        // NaN would slip through the range test below, as each comparison with it is false.
        if (!std::isfinite(n.r)) return DISP_E_OVERFLOW;
        v = static_cast<long double>(roundEven(n.r));
        break;
    case Num::Currency: {
        // Rounds half to even on the integers. Quotient and remainder share the sign of the
        // amount, so each direction has its own test: 25000 stays 2, 35000 becomes 4, and -35000
        // becomes -4.
        long long q = n.i / 10000;
        long long r = n.i % 10000;
        if (r > 5000 || (r == 5000 && (q % 2 != 0))) ++q;
        if (r < -5000 || (r == -5000 && (q % 2 != 0))) --q;
        v = static_cast<long double>(q);
        break;
    }
    }
    // The range applies to the rounded value: 255.4 fits a VT_UI1 target as 255, while 255.5
    // becomes 256 and overflows.
    if (v < lo || v > hi) return DISP_E_OVERFLOW;
    if (n.kind == Num::UInt) {
        outUnsigned = n.u;
        outSigned = 0;
    } else if (v < 0) {
        outSigned = static_cast<long long>(v);
        outUnsigned = 0;
    } else {
        outUnsigned = static_cast<unsigned long long>(v);
        outSigned = v <= static_cast<long double>(std::numeric_limits<long long>::max()) ? static_cast<long long>(v) : 0;
    }
    return S_OK;
}

// Writes the payload first and vt last, so a failed conversion returns with out.vt as it was.
HRESULT numToVariant(const Num& n, VARTYPE vt, VARIANT& out)
{
    long long s = 0;
    unsigned long long u = 0;
    HRESULT hr = S_OK;
    // Runs the range check and leaves the result in s and u. The signed cases below read s, the
    // unsigned ones u.
    auto integer = [&](long double lo, long double hi) { return hr = numToInteger(n, lo, hi, s, u); };
    switch (vt) {
    case VT_BOOL: {
        // Truth is tested on the unrounded number, so 0.4 is True although it converts to the
        // integer 0.
        bool nonzero = false;
        switch (n.kind) {
        case Num::Int:
        case Num::Currency: nonzero = n.i != 0; break;
        case Num::UInt: nonzero = n.u != 0; break;
        case Num::Real: nonzero = n.r != 0; break;
        }
        out.boolVal = nonzero ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    }
    case VT_I1: if (FAILED(integer(-128, 127))) return hr; out.cVal = static_cast<char>(s); break;
    case VT_UI1: if (FAILED(integer(0, 255))) return hr; out.bVal = static_cast<BYTE>(u); break;
    case VT_I2: if (FAILED(integer(-32768, 32767))) return hr; out.iVal = static_cast<SHORT>(s); break;
    case VT_UI2: if (FAILED(integer(0, 65535))) return hr; out.uiVal = static_cast<USHORT>(u); break;
    case VT_I4:
    case VT_INT:
        if (FAILED(integer(-2147483648.0L, 2147483647.0L))) return hr;
        out.lVal = static_cast<LONG>(s);
        break;
    case VT_UI4:
    case VT_UINT:
        if (FAILED(integer(0, 4294967295.0L))) return hr;
        out.ulVal = static_cast<ULONG>(u);
        break;
    case VT_I8:
        if (FAILED(integer(-9223372036854775808.0L, 9223372036854775807.0L))) return hr;
        out.llVal = s;
        break;
    case VT_UI8:
        if (FAILED(integer(0, 18446744073709551615.0L))) return hr;
        out.ullVal = u;
        break;
    case VT_R4: {
        const double d = numToDouble(n);
        // Only finite values can overflow here; infinity and NaN carry over to float. 1e39 is
        // refused.
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
        out.fltVal = static_cast<float>(d);
        break;
    }
    case VT_R8: out.dblVal = numToDouble(n); break;
    case VT_DATE: {
        const double d = numToDouble(n);
        // The negated test refuses NaN along with days outside the range.
        if (!(d >= kMinDate && d < kMaxDate)) return DISP_E_OVERFLOW;
        out.date = d;
        break;
    }
    case VT_CY: {
        if (n.kind == Num::Currency) {
            out.cyVal.int64 = n.i;
        } else if (n.kind == Num::Int) {
            // Checked before multiplying, since signed overflow is undefined. The largest whole
            // amount is 922337203685477.
            if (n.i > std::numeric_limits<long long>::max() / 10000 || n.i < std::numeric_limits<long long>::min() / 10000)
                return DISP_E_OVERFLOW;
            out.cyVal.int64 = n.i * 10000;
        } else {
            // Keeps four decimals: 2.00004 becomes 20000.4 and is stored as 20000.
            const double d = roundEven(numToDouble(n) * 10000.0);
            // The limit is 2^63, one above the long long maximum, so reaching it already counts as
            // overflow.
            if (!std::isfinite(d) || std::fabs(d) >= 9.2233720368547758e18) return DISP_E_OVERFLOW;
            out.cyVal.int64 = static_cast<long long>(d);
        }
        break;
    }
    default: return DISP_E_TYPEMISMATCH;
    }
    out.vt = vt;
    return S_OK;
}

// Gives the text of a resolved value. VT_NULL, VT_ERROR, objects and arrays have none and are a
// type mismatch.
HRESULT toText(const VARIANT& v, USHORT flags, std::u16string& out)
{
    switch (v.vt) {
    case VT_EMPTY: out.clear(); return S_OK;
    case VT_BSTR: out.assign(com::bstrView(v.bstrVal)); return S_OK;
    case VT_BOOL:
        // Without either flag a boolean prints as its number, -1 or 0. Both flags give the same
        // English words.
        if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
            out = v.boolVal ? u"True" : u"False";
        else
            out = v.boolVal ? u"-1" : u"0";
        return S_OK;
    case VT_I1: out = formatInt(static_cast<int>(static_cast<signed char>(v.cVal))); return S_OK;
    case VT_UI1: out = formatInt(static_cast<unsigned>(v.bVal)); return S_OK;
    case VT_I2: out = formatInt(static_cast<int>(v.iVal)); return S_OK;
    case VT_UI2: out = formatInt(static_cast<unsigned>(v.uiVal)); return S_OK;
    case VT_I4: out = formatInt(v.lVal); return S_OK;
    case VT_UI4: out = formatInt(v.ulVal); return S_OK;
    case VT_INT: out = formatInt(v.intVal); return S_OK;
    case VT_UINT: out = formatInt(v.uintVal); return S_OK;
    case VT_I8: out = formatInt(v.llVal); return S_OK;
    case VT_UI8: out = formatInt(v.ullVal); return S_OK;
    case VT_R4: out = formatReal(v.fltVal, 7); return S_OK;
    case VT_R8: out = formatReal(v.dblVal, 15); return S_OK;
    case VT_CY: out = formatCurrency(v.cyVal.int64); return S_OK;
    case VT_DATE:
        if (!(v.date >= kMinDate && v.date < kMaxDate)) return DISP_E_OVERFLOW;
        out = formatDate(v.date);
        return S_OK;
    default: return DISP_E_TYPEMISMATCH;
    }
}

// Converts a resolved value into out, which must own nothing on entry because most branches
// overwrite it without clearing. Same-type requests, objects, targets with rules of their own and
// special strings are handled first; what remains goes through Num.
HRESULT coerce(const VARIANT& value, USHORT flags, VARTYPE vt, com::Variant& out, int depth = 0)
{
    // This comes before the array test, so an array can still be copied to its own exact type,
    // which is the one conversion arrays have.
    if (vt == value.vt || vt == VT_VARIANT) return VariantCopy(&out, &value);
    if ((vt & VT_ARRAY) || (value.vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
    if (!isKnownType(vt)) return DISP_E_BADVARTYPE;

    // Objects convert through their default member.
    if ((value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) && vt != VT_DISPATCH && vt != VT_UNKNOWN &&
        vt != VT_EMPTY) {
        // One default member is followed at most. An object whose value is again an object ends in
        // a type mismatch, which also stops endless recursion.
        if ((flags & VARIANT_NOVALUEPROP) || depth > 0) return DISP_E_TYPEMISMATCH;
        com::ComPtr<IDispatch> object;
        if (value.vt == VT_DISPATCH)
            object = value.pdispVal;
        else if (value.punkVal)
            value.punkVal->QueryInterface(IID_IDispatch, object.putVoid());
        // Reached with no object both for a null pointer and for an object that does not offer
        // IDispatch.
        if (!object) return DISP_E_TYPEMISMATCH;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        com::Variant result;
        const HRESULT hr = object->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                          result.put(), nullptr, nullptr);
        if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
        // resolved merely borrows from result, so result must stay alive until the nested coerce
        // has made its own copy.
        VARIANT resolved;
        if (FAILED(resolve(&result, resolved))) return DISP_E_TYPEMISMATCH;
        return coerce(resolved, flags, vt, out, depth + 1);
    }

    switch (vt) {
    case VT_EMPTY: out.clear(); return S_OK;
    case VT_NULL:
        if (value.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out.clear();
        out.vt = VT_NULL;
        return S_OK;
    case VT_DISPATCH:
        if (value.vt == VT_EMPTY) {
            out.vt = VT_DISPATCH;
            out.pdispVal = nullptr;
            return S_OK;
        }
        if (value.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
        // The type is set ahead of the query, so on failure it must go back to VT_EMPTY. On
        // success the reference returned by QueryInterface belongs to out.
        out.vt = VT_DISPATCH;
        out.pdispVal = nullptr;
        if (value.punkVal) {
            const HRESULT hr = value.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&out.pdispVal));
            if (FAILED(hr)) {
                out.vt = VT_EMPTY;
                return hr;
            }
        }
        return S_OK;
    case VT_UNKNOWN:
        if (value.vt != VT_EMPTY && value.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
        out.vt = VT_UNKNOWN;
        out.punkVal = value.vt == VT_DISPATCH ? value.pdispVal : nullptr;
        // The source keeps its own reference, so out needs one more to release later.
        if (out.punkVal) out.punkVal->AddRef();
        return S_OK;
    case VT_BSTR: {
        std::u16string text;
        const HRESULT hr = toText(value, flags, text);
        if (FAILED(hr)) return hr;
        BSTR b = com::allocBstr(text);
        if (!b) return E_OUTOFMEMORY;
        // From here the new string belongs to out.
        out.vt = VT_BSTR;
        out.bstrVal = b;
        return S_OK;
    }
    case VT_ERROR:
        if (value.vt != VT_I4 && value.vt != VT_I2 && value.vt != VT_UI4) return DISP_E_TYPEMISMATCH;
        out.vt = VT_ERROR;
        // A VT_I2 value fills just two bytes of the union, so it is widened from iVal with its
        // sign. The 32-bit types are taken over bit for bit.
        out.scode = value.vt == VT_I2 ? value.iVal : value.lVal;
        return S_OK;
    default: break;
    }

    // Words and ISO dates get the first try; other text falls through and is read as a number.
    // Thus "0" converts to False, and "2.5" as a date is noon on 1900-01-01.
    if (value.vt == VT_BSTR) {
        const std::u16string_view text = trim(com::bstrView(value.bstrVal));
        if (vt == VT_BOOL) {
            if (equalsNoCase(text, u"true")) {
                out.vt = VT_BOOL;
                out.boolVal = VARIANT_TRUE;
                return S_OK;
            }
            if (equalsNoCase(text, u"false")) {
                out.vt = VT_BOOL;
                out.boolVal = VARIANT_FALSE;
                return S_OK;
            }
        }
        if (vt == VT_DATE) {
            double d = 0;
            if (parseDate(text, d)) {
                out.vt = VT_DATE;
                out.date = d;
                return S_OK;
            }
        }
    }
    // Going through Num needs one reader per source type and one writer per target type instead of
    // a routine for each pair.
    Num n;
    const HRESULT hr = toNum(value, n);
    if (FAILED(hr)) return hr;
    return numToVariant(n, vt, out);
}

}  // namespace

// Overwrites without releasing, so it is meant for fresh storage or for a variant whose content
// was already freed or handed on. Use VariantClear when the variant may own something.
void VariantInit(VARIANTARG* pvarg)
{
    if (!pvarg) return;
    std::memset(static_cast<void*>(pvarg), 0, sizeof(VARIANT));
    pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg)
{
    if (!pvarg) return E_INVALIDARG;
    const VARTYPE vt = pvarg->vt;
    // A reference does not own its target, so for VT_BYREF just the pointer is dropped.
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            const HRESULT hr = SafeArrayDestroy(pvarg->parray);
            // Returning before the reset leaves the variant with its type and array, so the array
            // is not lost.
            if (FAILED(hr)) return hr;
        } else {
            switch (vt) {
            case VT_BSTR: SysFreeString(pvarg->bstrVal); break;
            case VT_DISPATCH:
                if (pvarg->pdispVal) pvarg->pdispVal->Release();
                break;
            case VT_UNKNOWN:
                if (pvarg->punkVal) pvarg->punkVal->Release();
                break;
            default: break;
            }
        }
    }
    VariantInit(pvarg);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc)
{
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (pvargDest == pvargSrc) return S_OK;
    // The new content is built aside in copy and the destination is cleared last. A failed
    // allocation therefore leaves the destination as it was. Values with VT_BYREF keep the same
    // pointer, so both variants then refer to one target.
    VARIANT copy = *pvargSrc;
    const VARTYPE vt = pvargSrc->vt;
    // A plain VT_VARIANT is refused, since a variant can hold another one only by reference or as
    // array elements.
    if (!isKnownType(vt) || ((vt & VT_TYPEMASK) == VT_VARIANT && !(vt & (VT_BYREF | VT_ARRAY))))
        return DISP_E_BADVARTYPE;
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            const HRESULT hr = SafeArrayCopy(pvargSrc->parray, &copy.parray);
            if (FAILED(hr)) return hr;
        } else if (vt == VT_BSTR) {
            if (pvargSrc->bstrVal) {
                // Copies by stored length rather than up to a terminator, so embedded null
                // characters survive. A null string stays null.
                copy.bstrVal = SysAllocStringLen(pvargSrc->bstrVal, SysStringLen(pvargSrc->bstrVal));
                if (!copy.bstrVal) return E_OUTOFMEMORY;
            }
        } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
            // Serves both object types: IDispatch derives from IUnknown and the pointers share the
            // union.
            if (copy.punkVal) copy.punkVal->AddRef();
        }
    }
    const HRESULT hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        // The duplicate has no owner yet, so it must be freed here or its string, array or
        // reference would leak.
        VariantClear(&copy);
        return hr;
    }
    *pvargDest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc)
{
    if (!pvarDest || !pvargSrc) return E_INVALIDARG;
    // Without VT_BYREF there is nothing to follow, and an ordinary copy does.
    if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
    VARIANT value;
    const HRESULT hr = resolve(pvargSrc, value);
    if (FAILED(hr)) return hr;
    // The copy is finished before the destination is cleared, because the source may refer to
    // pvarDest itself or to something it owns. A failed copy also leaves pvarDest untouched.
    com::Variant copy;
    const HRESULT hr2 = VariantCopy(&copy, &value);
    if (FAILED(hr2)) return hr2;
    VariantClear(pvarDest);
    copy.detach(pvarDest);
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt)
{
    if (!pvargDest || !pvarSrc) return E_INVALIDARG;
    // The result is a value of its own, so there is no storage a reference type could point to.
    if (vt & VT_BYREF) return DISP_E_BADVARTYPE;
    VARIANT value;
    HRESULT hr = resolve(pvarSrc, value);
    if (FAILED(hr)) return hr;
    // Converting into a separate result lets pvargDest and pvarSrc be the same variant, and a
    // failed conversion leaves the destination unchanged.
    com::Variant result;
    hr = coerce(value, wFlags, vt, result);
    if (FAILED(hr)) return hr;
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) return hr;
    result.detach(pvargDest);
    return S_OK;
}

// The locale is ignored because the text formats are fixed.
HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID, USHORT wFlags, VARTYPE vt)
{
    return VariantChangeType(pvargDest, pvarSrc, wFlags, vt);
}

namespace com {

// Booleans read "True" or "False" here. A failed conversion, for instance from VT_NULL, gives
// empty text, which the caller cannot tell from an empty string.
std::u16string Variant::toString() const
{
    Variant v;
    if (FAILED(VariantChangeType(&v, this, VARIANT_ALPHABOOL, VT_BSTR))) return {};
    return std::u16string(bstrView(v.bstrVal));
}

// Rounds half to even, so 2.5 gives 2. Text that is no number and values beyond 32 bits give 0;
// call VariantChangeType where the error matters.
LONG Variant::toLong() const
{
    Variant v;
    if (FAILED(VariantChangeType(&v, this, 0, VT_I4))) return 0;
    return v.lVal;
}

// A failed conversion gives 0, the same as a real zero.
double Variant::toDouble() const
{
    Variant v;
    if (FAILED(VariantChangeType(&v, this, 0, VT_R8))) return 0;
    return v.dblVal;
}

// A nonzero number is true. Text counts as "true", "false" or a number, and other text gives
// false.
bool Variant::toBool() const
{
    Variant v;
    if (FAILED(VariantChangeType(&v, this, 0, VT_BOOL))) return false;
    return v.boolVal != VARIANT_FALSE;
}

}  // namespace com
