// Formatting functions: FormatNumber, FormatCurrency, FormatPercent, FormatDateTime.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/vbscript/internal/builtin_util.h"
#include "platform/vbscript/internal/date_parts.h"

namespace vbs {

using namespace internal;

namespace {

// Tri-state options: -1 true, 0 false, -2 the locale's default.
bool triState(Context& ctx, std::span<Value> a, size_t i, bool fallback) {
    if (!has(a, i)) return fallback;
    int v = lng(ctx, a[i]);
    // An explicit -2 acts like an omitted argument. Other non-zero values count as true, not just
    // -1.
    if (v == -2) return fallback;
    return v != 0;
}

struct NumberText {
    std::u16string digits; // without sign
    // Set after rounding, so -0.001 shown with two decimals is not negative and gets no minus
    // sign. The callers add the sign or parentheses.
    bool negative = false;
};

// The decimal digits of |d| cut to 15 significant digits, then rounded half away from zero to
// `decimals` places in decimal (1.005 gives 1.01: rounding the binary value would give 1.00).
// Sets ip and fp to the digits before and after the point; false when all of them are zero.
bool roundedDigits(double d, int decimals, std::string& ip, std::string& fp) {
    // Must leave early: printf writes these without an exponent, and the search for 'e' further
    // down would find nothing. Returning true keeps the sign of negative infinity.
    if (!std::isfinite(d)) {
        ip = std::isnan(d) ? "nan" : "inf";
        fp.clear();
        return true;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(d)); // "d.ddddddddddddddde+XX"
    std::string mantissa(1, buf[0]);
    // Skips the point at buf[1], leaving 15 digits in a row.
    mantissa.append(buf + 2, 14);
    const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    // The value is 0.mantissa * 10^(exponent + 1); `keep` digits of it reach the last decimal.
    const long keep = static_cast<long>(exponent) + 1 + decimals;
    std::string kept; // the value times 10^decimals, as an integer
    if (keep >= static_cast<long>(mantissa.size())) {
        // The value has fewer known digits than are wanted, so the rest are zeros and no rounding
        // takes place.
        kept = mantissa + std::string(static_cast<size_t>(keep) - mantissa.size(), '0');
    } else if (keep >= 0) {
        kept = mantissa.substr(0, static_cast<size_t>(keep));
        // The carry runs through trailing nines. If it runs off the front, a 1 is added: 9.99 with
        // one decimal goes from "99" to "00" to "100", which is 10.0. With keep at 0, 0.005
        // becomes "1", read as 0.01.
        if (mantissa[static_cast<size_t>(keep)] >= '5') {
            size_t i = kept.size();
            while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
            if (i == 0) kept.insert(kept.begin(), '1');
            else ++kept[i - 1];
        }
    }
    const size_t width = static_cast<size_t>(decimals) + 1;
    // Pads so that at least one digit is left for the integer part: "1" with two decimals becomes
    // "001", that is 0 and 01.
    if (kept.size() < width) kept.insert(0, width - kept.size(), '0');
    size_t lead = 0; // zeros before the integer part's first digit
    const size_t intLength = kept.size() - static_cast<size_t>(decimals);
    while (lead + 1 < intLength && kept[lead] == '0') ++lead;
    ip = kept.substr(lead, intLength - lead);
    fp = kept.substr(intLength);
    return kept.find_first_not_of('0') != std::string::npos;
}

// Digits of |d| rounded half away from zero to `decimals` places, with grouping and the locale's marks.
NumberText formatPlain(double d, int decimals, bool leadingZero, bool group, const Locale& loc) {
    NumberText r;
    std::string ip, fp;
    const bool nonZero = roundedDigits(d, decimals, ip, fp);
    r.negative = d < 0 && nonZero;
    std::u16string out;
    // The zero is dropped just when decimals follow, giving ".50"; without decimals the text would
    // otherwise have no digits.
    if (ip == "0" && !leadingZero && decimals > 0) ip.clear();
    for (size_t i = 0; i < ip.size(); ++i) {
        // A mark goes where the number of digits still to come is a multiple of three: 1234567
        // gets one before index 1 and index 4. Testing i > 0 avoids a mark in front of 123.
        if (group && i > 0 && (ip.size() - i) % 3 == 0) out += loc.thousands;
        out.push_back(static_cast<char16_t>(ip[i]));
    }
    if (decimals > 0) {
        out.push_back(loc.decimal);
        for (char c : fp) out.push_back(static_cast<char16_t>(c));
    }
    r.digits = std::move(out);
    return r;
}

// Reads the number of decimals. Both an omitted argument and -1 give the fallback; the limit of
// 255 also bounds the length of the text formatPlain builds.
int digitsArg(Context& ctx, std::span<Value> a, size_t i, int fallback) {
    if (!has(a, i)) return fallback;
    int v = lng(ctx, a[i]);
    if (v == -1) return fallback;
    if (v < 0 || v > 255) throwError(kErrInvalidCall);
    return v;
}

// Null gives Null. The optional arguments are, in order, decimals, leading zero, parentheses for
// negatives and grouping; FormatCurrency and FormatPercent use the same positions.
Value fnFormatNumber(Context& ctx, std::span<Value> a) {
    const Locale& loc = ctx.locale();
    if (a[0].isNull()) return Value::null();
    double d = dbl(ctx, a[0]);
    int decimals = digitsArg(ctx, a, 1, 2);
    bool lead = triState(ctx, a, 2, loc.leadingZero);
    bool parens = triState(ctx, a, 3, false);
    bool group = triState(ctx, a, 4, true);
    NumberText t = formatPlain(d, decimals, lead, group, loc);
    if (!t.negative) return Value::string(t.digits);
    return Value::string(parens ? u"(" + t.digits + u")" : u"-" + t.digits);
}

Value fnFormatCurrency(Context& ctx, std::span<Value> a) {
    const Locale& loc = ctx.locale();
    if (a[0].isNull()) return Value::null();
    double d = dbl(ctx, a[0]);
    int decimals = digitsArg(ctx, a, 1, loc.currencyDigits);
    bool lead = triState(ctx, a, 2, loc.leadingZero);
    bool group = triState(ctx, a, 4, true);
    NumberText t = formatPlain(d, decimals, lead, group, loc);
    const std::u16string& sym = loc.currency;
    if (!t.negative) {
        // The locale's code for positive amounts sets the layout: symbol before, symbol after,
        // then the same two with a space. Negative amounts reuse it, inside parentheses or after a
        // minus sign that precedes the whole text.
        switch (loc.currencyPositive) {
        case 0: return Value::string(sym + t.digits);
        case 1: return Value::string(t.digits + sym);
        case 2: return Value::string(sym + u" " + t.digits);
        default: return Value::string(t.digits + u" " + sym);
        }
    }
    // Read after positive amounts have returned, so this argument is converted for negative
    // amounts alone.
    bool parens = triState(ctx, a, 3, loc.currencyNegative == 0 || loc.currencyNegative == 4);
    if (parens) {
        switch (loc.currencyPositive) {
        case 0: return Value::string(u"(" + sym + t.digits + u")");
        case 1: return Value::string(u"(" + t.digits + sym + u")");
        case 2: return Value::string(u"(" + sym + u" " + t.digits + u")");
        default: return Value::string(u"(" + t.digits + u" " + sym + u")");
        }
    }
    switch (loc.currencyPositive) {
    case 0: return Value::string(u"-" + sym + t.digits);
    case 1: return Value::string(u"-" + t.digits + sym);
    case 2: return Value::string(u"-" + sym + u" " + t.digits);
    default: return Value::string(u"-" + t.digits + u" " + sym);
    }
}

Value fnFormatPercent(Context& ctx, std::span<Value> a) {
    const Locale& loc = ctx.locale();
    if (a[0].isNull()) return Value::null();
    // Scaled before rounding, so the decimals apply to the percentage: 0.12345 with two decimals
    // gives 12.35%. The percent sign is added before the minus or parentheses, so parentheses
    // enclose it.
    double d = dbl(ctx, a[0]) * 100.0;
    int decimals = digitsArg(ctx, a, 1, 2);
    bool lead = triState(ctx, a, 2, loc.leadingZero);
    bool parens = triState(ctx, a, 3, false);
    bool group = triState(ctx, a, 4, true);
    NumberText t = formatPlain(d, decimals, lead, group, loc);
    std::u16string s = t.digits + u"%";
    if (!t.negative) return Value::string(s);
    return Value::string(parens ? u"(" + s + u")" : u"-" + s);
}

Value fnFormatDateTime(Context& ctx, std::span<Value> a) {
    const Locale& loc = ctx.locale();
    if (a[0].isNull()) return Value::null();
    double s = toDate(a[0], loc);
    int kind = has(a, 1) ? lng(ctx, a[1]) : 0;
    // The kinds are the values of vbGeneralDate to vbShortTime; a number outside 0 to 4 is an
    // error.
    switch (kind) {
    case 0: return Value::string(formatDate(s, loc));
    case 1: return Value::string(formatPicture(loc.longDateFormat, s, loc));
    case 2: return Value::string(formatShortDate(s, loc));
    case 3: return Value::string(formatLongTime(s, loc));
    // Short time is hours and minutes on a 24-hour clock with two digits each, whatever clock the
    // locale prefers. It takes just the separator from the locale: 9:05 gives "09:05".
    case 4: {
        int h, mi, sec;
        splitTime(s, h, mi, sec);
        std::u16string out;
        out.push_back(static_cast<char16_t>(u'0' + h / 10));
        out.push_back(static_cast<char16_t>(u'0' + h % 10));
        out.push_back(loc.timeSeparator);
        out.push_back(static_cast<char16_t>(u'0' + mi / 10));
        out.push_back(static_cast<char16_t>(u'0' + mi % 10));
        return Value::string(std::move(out));
    }
    default: throwError(kErrInvalidCall);
    }
}

} // namespace

void registerFormatBuiltins(BuiltinTable& t) {
    // The maximum of five must cover the highest index the functions read, a[4] for grouping.
    t.addFunction({u"FormatNumber", 1, 5, fnFormatNumber});
    t.addFunction({u"FormatCurrency", 1, 5, fnFormatCurrency});
    t.addFunction({u"FormatPercent", 1, 5, fnFormatPercent});
    t.addFunction({u"FormatDateTime", 1, 2, fnFormatDateTime});
}

} // namespace vbs
