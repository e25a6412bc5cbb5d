// Formatting functions: FormatNumber, FormatCurrency, FormatPercent, FormatDateTime.
#include <cmath>
#include <cstdio>

#include "platform/vbscript/internal/builtin_util.h"
#include "platform/vbscript/internal/date_parts.h"

namespace vbs {

using namespace internal;

namespace {

// Tri-state options: -1 true, 0 false, -2 the locale's default.
bool triState(Context& ctx, std::span<Value> a, size_t i, bool fallback) {
    if (!has(a, i)) return fallback;
    int v = lng(ctx, a[i]);
    if (v == -2) return fallback;
    return v != 0;
}

struct NumberText {
    std::u16string digits; // without sign
    bool negative = false;
};

// Digits of |d| rounded half away from zero to `decimals` places, with grouping and the locale's marks.
NumberText formatPlain(double d, int decimals, bool leadingZero, bool group, const Locale& loc) {
    NumberText r;
    char buf[800];
    // The value is first cut to 15 significant digits so that binary noise does not decide the rounding.
    std::snprintf(buf, sizeof buf, "%.15g", d);
    double clean = std::strtod(buf, nullptr);
    double scale = std::pow(10.0, decimals);
    double rounded = std::round(std::fabs(clean) * scale) / scale;
    r.negative = clean < 0 && rounded != 0;
    std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
    std::string s = buf;
    size_t point = s.find('.');
    std::string ip = s.substr(0, point);
    std::string fp = point == std::string::npos ? "" : s.substr(point + 1);
    std::u16string out;
    if (ip == "0" && !leadingZero && decimals > 0) ip.clear();
    for (size_t i = 0; i < ip.size(); ++i) {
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

int digitsArg(Context& ctx, std::span<Value> a, size_t i, int fallback) {
    if (!has(a, i)) return fallback;
    int v = lng(ctx, a[i]);
    if (v == -1) return fallback;
    if (v < 0 || v > 255) throwError(kErrInvalidCall);
    return v;
}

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
        switch (loc.currencyPositive) {
        case 0: return Value::string(sym + t.digits);
        case 1: return Value::string(t.digits + sym);
        case 2: return Value::string(sym + u" " + t.digits);
        default: return Value::string(t.digits + u" " + sym);
        }
    }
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
    switch (kind) {
    case 0: return Value::string(formatDate(s, loc));
    case 1: return Value::string(formatPicture(loc.longDateFormat, s, loc));
    case 2: return Value::string(formatShortDate(s, loc));
    case 3: return Value::string(formatLongTime(s, loc));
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
    t.addFunction({u"FormatNumber", 1, 5, fnFormatNumber});
    t.addFunction({u"FormatCurrency", 1, 5, fnFormatCurrency});
    t.addFunction({u"FormatPercent", 1, 5, fnFormatPercent});
    t.addFunction({u"FormatDateTime", 1, 2, fnFormatDateTime});
}

} // namespace vbs
