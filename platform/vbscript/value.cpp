#include "platform/vbscript/value.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/vbscript/errors.h"
#include "platform/vbscript/locale.h"
#include "platform/vbscript/object.h"

namespace vbs {

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

Value Value::single(float x) {
    Value v;
    v.m_type = VarType::Single;
    v.m_f = x;
    return v;
}
Value Value::currency(int64_t scaled) {
    Value v;
    v.m_type = VarType::Currency;
    v.m_cy = scaled;
    return v;
}
Value Value::date(double serial) {
    Value v;
    v.m_type = VarType::Date;
    v.m_d = serial;
    return v;
}
Value Value::object(ObjectRef o) {
    Value v;
    v.m_type = VarType::Object;
    v.m_obj = std::move(o);
    return v;
}
// Nothing is an Object value with a null reference, distinct from Empty and Null, so code that
// reads asObject() must test the pointer as well as the type.
Value Value::nothing() { return object(nullptr); }
Value Value::error(int32_t code) {
    Value v;
    v.m_type = VarType::Error;
    v.m_i = code;
    return v;
}
Value Value::array(ArrayRef a) {
    Value v;
    v.m_type = VarType::Array;
    v.m_arr = std::move(a);
    return v;
}

void Value::assignLongerText(std::u16string_view text) {
    // A text longer than the one held never lies inside it: appended to the emptied string, it
    // needs none of the general assign's care for overlaps.
    m_s.clear();
    m_s.append(text.data(), text.size());
}

bool Value::isNumeric() const {
    switch (m_type) {
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Date:
    case VarType::Boolean: return true;
    default: return false;
    }
}

// Recurses through the items, so arrays nested in arrays are duplicated too, while objects inside
// stay shared by reference. The new storage starts with fixed false and locks 0 whatever the
// source had.
Value Value::copied() const {
    if (m_type != VarType::Array || !m_arr) return *this;
    auto a = std::make_shared<ArrayData>();
    a->bounds = m_arr->bounds;
    a->items.reserve(m_arr->items.size());
    for (const auto& item : m_arr->items) a->items.push_back(item.copied());
    return Value::array(std::move(a));
}

// Folds the subscripts left to right, so the last one varies fastest. With counts 3 and 4 and
// lower bounds 0, subscripts (1, 2) give 0 * 3 + 1 = 1, then 1 * 4 + 2 = 6. A wrong number of
// subscripts raises the same error as one out of range.
size_t ArrayData::offset(std::span<const int32_t> subscripts) const {
    if (subscripts.size() != bounds.size()) throwError(kErrSubscript);
    size_t off = 0;
    for (size_t i = 0; i < bounds.size(); ++i) {
        // Widened to 64 bits before the subtraction, so an extreme subscript cannot wrap round
        // into the valid range.
        int64_t s = static_cast<int64_t>(subscripts[i]) - bounds[i].lower;
        if (s < 0 || s >= bounds[i].count) throwError(kErrSubscript);
        off = off * static_cast<size_t>(bounds[i].count) + static_cast<size_t>(s);
    }
    return off;
}

ArrayRef ArrayData::vector(std::vector<Value> values) {
    auto a = std::make_shared<ArrayData>();
    // The count has to be read before the move below empties values. An empty list gives count 0,
    // an upper bound of -1, and every subscript is then out of range.
    a->bounds.push_back({0, static_cast<int32_t>(values.size())});
    a->items = std::move(values);
    return a;
}

bool Object::enumerate(Context&, std::vector<Value>&) { return false; }

// ---------------------------------------------------------------------------
// Numbers from text
// ---------------------------------------------------------------------------

namespace {

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Folds only A to Z, which is enough for the keywords it is compared with; other letters must
// match exactly.
bool equalsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Returns a view into the caller's text, which must outlive the result.
std::u16string_view trimmed(std::u16string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

} // namespace

// Accepts an optional sign, then either &H or &O digits or a decimal number in the locale's
// notation. Returns false and leaves out untouched when the text is no number, but throws when it
// is a number too large for a Double, so a caller probing text can still see an exception.
bool parseNumber(std::u16string_view text, const Locale& loc, double& out) {
    std::u16string_view s = trimmed(text);
    if (s.empty()) return false;
    bool neg = false;
    if (s[0] == u'+' || s[0] == u'-') {
        neg = s[0] == u'-';
        s.remove_prefix(1);
        // Blanks may stand between the sign and the digits, so "- 5" reads as -5; a sign alone is
        // no number.
        s = trimmed(s);
        if (s.empty()) return false;
    }
    if (s.size() >= 2 && s[0] == u'&') {
        int base = 0;
        if (s[1] == u'H' || s[1] == u'h') base = 16;
        else if (s[1] == u'O' || s[1] == u'o') base = 8;
        if (base == 0) return false;
        s.remove_prefix(2);
        if (s.empty()) return false;
        uint64_t v = 0;
        for (char16_t c : s) {
            int d;
            if (isDigit(c)) d = c - u'0';
            else if (base == 16 && c >= u'a' && c <= u'f') d = c - u'a' + 10;
            else if (base == 16 && c >= u'A' && c <= u'F') d = c - u'A' + 10;
            else return false;
            // Refuses 8 and 9 in octal text, which isDigit lets through.
            if (d >= base) return false;
            v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
            // Tested after every digit, so v is at most 32 bits wide before the next
            // multiplication and the 64-bit sum cannot wrap, however long the text is.
            if (v > 0xFFFFFFFFull) return false;
        }
        // Like the literals, hex text is a 32-bit pattern (or 16-bit when it fits in four digits).
        double r = s.size() <= 4 && base == 16 ? static_cast<int16_t>(v) : static_cast<int32_t>(v);
        // The sign is applied after the bit pattern is read: "&HFFFF" is -1, so "-&HFFFF" is 1,
        // while the five digits of "&H0FFFF" give 65535.
        out = neg ? -r : r;
        return true;
    }
    // Build an ASCII copy with '.' as decimal point, dropping digit-group separators.
    std::string ascii;
    ascii.reserve(s.size());
    bool digits = false, point = false, exp = false;
    // A separator is dropped only between digits of the integer part, with no check on group size:
    // where the comma separates thousands and the point is the decimal, both "1,234.5" and
    // "12,34.5" become "1234.5".
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (isDigit(c)) {
            ascii.push_back(static_cast<char>(c));
            digits = true;
        } else if (c == loc.decimal && !point && !exp) {
            ascii.push_back('.');
            point = true;
        } else if (!point && !exp && digits && i + 1 < s.size() && isDigit(s[i + 1]) &&
                   (loc.thousands.find(c) != std::u16string::npos ||
                    (c == u' ' && loc.thousands == u"\u00A0"))) {
            // digit-group separator inside the integer part
        } else if ((c == u'e' || c == u'E' || c == u'd' || c == u'D') && digits && !exp) {
            // The exponent letter d is accepted as well and written as e, the form strtod reads.
            ascii.push_back('e');
            exp = true;
            if (i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-')) {
                ascii.push_back(static_cast<char>(s[++i]));
            }
            // An exponent needs at least one digit, so "1e" and "1e+" are rejected here.
            if (i + 1 >= s.size() || !isDigit(s[i + 1])) return false;
        } else {
            return false;
        }
    }
    // Catches text such as a lone decimal point, which passes the loop without a digit.
    if (!digits) return false;
    char* end = nullptr;
    double r = std::strtod(ascii.c_str(), &end);
    if (end != ascii.c_str() + ascii.size()) return false;
    // strtod gives infinity for a text like "1e999"; that is a number out of range, so it raises
    // overflow and is not reported as non-numeric.
    if (std::isinf(r)) throwError(kErrOverflow);
    out = neg ? -r : r;
    return true;
}

// ---------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------

double toDouble(const Value& v, const Locale& loc) {
    // The common route to a number for the other conversions. Each case either returns or throws,
    // so the result is always a usable number.
    switch (v.type()) {
    case VarType::Empty: return 0;
    case VarType::Null: throwError(kErrInvalidNull);
    case VarType::Boolean:
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long: return v.asInt();
    case VarType::Single: return v.asSingle();
    case VarType::Double:
    case VarType::Date: return v.asDouble();
    // Currency is held as an integer count of ten-thousandths: 12500 gives 1.25.
    case VarType::Currency: return static_cast<double>(v.asCurrency()) / 10000.0;
    case VarType::String: {
        double d;
        if (parseNumber(v.asString(), loc, d)) return d;
        // The words are tried only after the number parse fails, and yield the same -1 and 0 as a
        // real Boolean.
        if (equalsNoCase(trimmed(v.asString()), u"true")) return -1;
        if (equalsNoCase(trimmed(v.asString()), u"false")) return 0;
        throwError(kErrTypeMismatch);
    }
    case VarType::Object:
        // No object converts to a number here: Nothing and a live object both throw, with
        // different error codes.
        if (!v.asObject()) throwError(kErrObjectNotSet);
        throwError(kErrNoMember);
    default: throwError(kErrTypeMismatch);
    }
}

double roundHalfEven(double d) {
    double r = std::nearbyint(d); // default rounding mode is to nearest, ties to even
    return r;
}

int32_t toLong(const Value& v, const Locale& loc) {
    switch (v.type()) {
    case VarType::Boolean:
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long: return v.asInt();
    default: break;
    }
    // Rounding comes before the range test, so 2147483647.5 becomes 2147483648 and overflows.
    double d = roundHalfEven(toDouble(v, loc));
    // Written as a negated range so that NaN, for which both comparisons are false, also raises
    // overflow and never reaches the cast.
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) throwError(kErrOverflow);
    return static_cast<int32_t>(d);
}

int16_t toInteger(const Value& v, const Locale& loc) {
    // Range is tested after rounding half to even: 32767.5 rounds to 32768 and overflows, while
    // -32768.5 rounds to -32768 and passes.
    double d = v.type() == VarType::Long ? v.asInt() : roundHalfEven(toDouble(v, loc));
    if (!(d >= -32768.0 && d <= 32767.0)) throwError(kErrOverflow);
    return static_cast<int16_t>(d);
}

uint8_t toByte(const Value& v, const Locale& loc) {
    double d = roundHalfEven(toDouble(v, loc));
    if (!(d >= 0 && d <= 255)) throwError(kErrOverflow);
    return static_cast<uint8_t>(d);
}

bool toBool(const Value& v, const Locale& loc) {
    switch (v.type()) {
    case VarType::Boolean: return v.asBool();
    case VarType::String: {
        auto s = trimmed(v.asString());
        if (equalsNoCase(s, u"true")) return true;
        if (equalsNoCase(s, u"false")) return false;
        double d;
        if (parseNumber(s, loc, d)) return d != 0;
        throwError(kErrTypeMismatch);
    }
    default: return toDouble(v, loc) != 0;
    }
}

int64_t toCurrency(const Value& v, const Locale& loc) {
    if (v.type() == VarType::Currency) return v.asCurrency();
    // Scaled first and rounded after, so half-even applies to the fourth decimal: 0.03125 becomes
    // 312.5 and then 312, which is 0.0312.
    double d = roundHalfEven(toDouble(v, loc) * 10000.0);
    // The upper limit as a double lies just under 2 to the 63rd, so whatever passes fits the
    // int64_t cast.
    if (!(d >= -9.223372036854775e18 && d <= 9.223372036854775e18)) throwError(kErrOverflow);
    return static_cast<int64_t>(d);
}

double toDate(const Value& v, const Locale& loc) {
    double d;
    switch (v.type()) {
    case VarType::Date: return v.asDouble();
    case VarType::String:
        // Date notation is tried before number notation, so a text that could be read either way
        // is a date. Only the numeric reading goes on to the range test below.
        if (parseDate(v.asString(), loc, d)) return d;
        if (parseNumber(v.asString(), loc, d)) break;
        throwError(kErrTypeMismatch);
    default: d = toDouble(v, loc); break;
    }
    // The upper end is exclusive so that a time fraction on the last day still passes: 2958465.75
    // is accepted, 2958466 is not.
    if (!(d >= -657434.0 && d < 2958466.0)) throwError(kErrOverflow);
    return d;
}

std::u16string formatDouble(double d, const Locale& loc, int digits) {
    // Also catches negative zero, which the format below would print as "-0".
    if (d == 0) return u"0";
    char buf[64];
    // The G format drops trailing zeros and turns to exponent form once the exponent reaches the
    // digit count or falls below -4: with 15 digits, 1e14 prints as "100000000000000" and 1e15 as
    // "1E+15".
    std::snprintf(buf, sizeof buf, "%.*G", digits, d);
    std::u16string out;
    for (const char* p = buf; *p; ++p) {
        if (*p == '.') out.push_back(loc.decimal);
        else out.push_back(static_cast<char16_t>(*p));
    }
    return out;
}

namespace {

std::u16string formatCurrencyPlain(int64_t cy, const Locale& loc) {
    bool neg = cy < 0;
    // Adding 1 before negating and again afterwards gives the magnitude of INT64_MIN too, whose
    // plain negation would overflow.
    uint64_t a = neg ? static_cast<uint64_t>(-(cy + 1)) + 1 : static_cast<uint64_t>(cy);
    uint64_t ip = a / 10000, fp = a % 10000;
    std::string s = std::to_string(ip);
    std::u16string out;
    if (neg) out.push_back(u'-');
    for (char c : s) out.push_back(static_cast<char16_t>(c));
    if (fp != 0) {
        char buf[8];
        // Padded to four places before the trailing zeros go, as the leading zeros carry the place
        // value: 10005 has the fraction 5, printed "0005", and gives 1.0005, while 12500 gives
        // 1.25.
        std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(fp));
        std::string f = buf;
        while (!f.empty() && f.back() == '0') f.pop_back();
        out.push_back(loc.decimal);
        for (char c : f) out.push_back(static_cast<char16_t>(c));
    }
    return out;
}

std::u16string number(int n) {
    std::u16string s;
    std::string a = std::to_string(n);
    for (char c : a) s.push_back(static_cast<char16_t>(c));
    return s;
}

} // namespace

std::u16string toString(const Value& v, const Locale& loc) {
    switch (v.type()) {
    case VarType::Empty: return {};
    case VarType::Null: throwError(kErrInvalidNull);
    case VarType::Boolean: return v.asBool() ? u"True" : u"False";
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long: return number(v.asInt());
    // Seven digits, because a float widened to double shows its rounding error beyond that: 0.1 as
    // a Single would otherwise print as 0.100000001490116.
    case VarType::Single: return formatDouble(v.asSingle(), loc, 7);
    case VarType::Double: return formatDouble(v.asDouble(), loc, 15);
    case VarType::Currency: return formatCurrencyPlain(v.asCurrency(), loc);
    case VarType::Date: return formatDate(v.asDouble(), loc);
    case VarType::String: return v.asString();
    case VarType::Error: return u"Error " + number(v.asInt());
    case VarType::Object:
        if (!v.asObject()) throwError(kErrObjectNotSet);
        throwError(kErrNoMember);
    default: throwError(kErrTypeMismatch);
    }
}

// Lets Null through without an error, so callers must test for it before computing. Numeric
// subtypes keep their type, since arith picks the result type from it; Boolean becomes Integer -1
// or 0.
Value toNumeric(const Value& v, const Locale& loc) {
    switch (v.type()) {
    case VarType::Empty: return Value::integer(0);
    case VarType::Null:
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Date: return v;
    case VarType::Boolean: return Value::integer(static_cast<int16_t>(v.asInt()));
    default: return Value::dbl(toDouble(v, loc));
    }
}

// The reference does not keep the object alive; v or another holder must do so while it is used.
Object& toObject(const Value& v) {
    if (v.type() != VarType::Object) throwError(kErrObjectRequired);
    if (!v.asObject()) throwError(kErrObjectNotSet);
    return *v.asObject();
}

std::u16string typeName(const Value& v) {
    switch (v.type()) {
    case VarType::Empty: return u"Empty";
    case VarType::Null: return u"Null";
    case VarType::Integer: return u"Integer";
    case VarType::Long: return u"Long";
    case VarType::Single: return u"Single";
    case VarType::Double: return u"Double";
    case VarType::Currency: return u"Currency";
    case VarType::Date: return u"Date";
    case VarType::String: return u"String";
    case VarType::Object: return v.asObject() ? v.asObject()->typeName() : u"Nothing";
    case VarType::Error: return u"Error";
    case VarType::Boolean: return u"Boolean";
    case VarType::Byte: return u"Byte";
    case VarType::Array: return u"Variant()";
    default: return u"Unknown";
    }
}

int32_t varTypeNumber(const Value& v) {
    if (v.type() == VarType::Array) return 0x2000 | 12;
    // The enumerators double as the reported numbers, so renumbering VarType would change what
    // scripts see.
    return static_cast<int32_t>(v.type());
}

// ---------------------------------------------------------------------------
// Arithmetic
// ---------------------------------------------------------------------------

namespace {

// Order of numeric result types; the wider operand decides the result.
int rank(VarType t) {
    switch (t) {
    case VarType::Empty: return 0;
    case VarType::Byte: return 1;
    case VarType::Boolean:
    case VarType::Integer: return 2;
    case VarType::Long: return 3;
    case VarType::Single: return 4;
    case VarType::Double: return 5;
    case VarType::Currency: return 6;
    case VarType::Date: return 7;
    default: return 5;
    }
}

// Turns infinity and NaN into the overflow error, so the Double results that pass through here are
// finite.
Value checkedDouble(double d) {
    if (!std::isfinite(d)) throwError(kErrOverflow);
    return Value::dbl(d);
}

// Puts an integer result into the narrowest type allowed by the operands' rank, widening on overflow.
Value integerResult(int64_t r, int rk) {
    // A result that does not fit falls through to the next wider type: Bytes 200 + 100 give
    // Integer 300, Integers 30000 + 10000 give Long 40000, and beyond 32 bits the result is a
    // Double. Rank 3 skips the two narrow types, so Long 1 + 1 stays Long.
    if (rk <= 1 && r >= 0 && r <= 255) return Value::byte(static_cast<uint8_t>(r));
    if (rk <= 2 && r >= -32768 && r <= 32767) return Value::integer(static_cast<int16_t>(r));
    if (r >= INT32_MIN && r <= INT32_MAX) return Value::longValue(static_cast<int32_t>(r));
    return Value::dbl(static_cast<double>(r));
}

// Called for Add, Sub and Mul only. It takes one of three routes: 64-bit integers, scaled
// Currency, or doubles with the result typed as Date, Single or Double afterwards.
Value arith(BinaryOp op, const Value& a0, const Value& b0, const Locale& loc) {
    Value a = toNumeric(a0, loc), b = toNumeric(b0, loc);
    if (a.isNull() || b.isNull()) return Value::null();
    // Ranks come from the converted operands, so Boolean and Empty count as Integer and a string
    // as Double: "2" * 3 is Double 6.
    int ra = rank(a0.type() == VarType::String ? VarType::Double : a.type());
    int rb = rank(b0.type() == VarType::String ? VarType::Double : b.type());
    if (a0.isEmpty() && b0.isEmpty()) ra = rb = 2;
    int rk = std::max(ra, rb);
    if (rk == 0) rk = 2;
    if (rk <= 3) {
        // Both operands fit in 32 bits here, so even their product fits in 64 and integerResult
        // sees the exact value.
        int64_t x = a.asInt(), y = b.asInt(), r = 0;
        switch (op) {
        case BinaryOp::Add: r = x + y; break;
        case BinaryOp::Sub: r = x - y; break;
        case BinaryOp::Mul: r = x * y; break;
        default: break;
        }
        return integerResult(r, rk);
    }
    // Currency results arise only when the other side is Currency or an integer type; next to a
    // Single or Double the sum falls through to the double route and ends as a Double.
    if (rk == 6 && ra != 5 && rb != 5 && ra != 4 && rb != 4 && ra != 7 && rb != 7) {
        // Currency arithmetic stays exact for + and -.
        int64_t x = toCurrency(a, loc), y = toCurrency(b, loc);
        if (op == BinaryOp::Add || op == BinaryOp::Sub) {
            int64_t r;
            // The builtins report overflow without performing a signed overflow, which would be
            // undefined.
            bool ovf = op == BinaryOp::Add ? __builtin_add_overflow(x, y, &r) : __builtin_sub_overflow(x, y, &r);
            if (ovf) throwError(kErrOverflow);
            return Value::currency(r);
        }
        // A raw product of two scaled values would carry the factor 10000 twice, so both are
        // unscaled first: 1.5 * 2 is 15000 and 20000, multiplied as 3 and scaled back to 30000.
        // toCurrency does the rounding to four decimals and the range check.
        double r = (static_cast<double>(x) / 10000.0) * (static_cast<double>(y) / 10000.0);
        return Value::currency(toCurrency(Value::dbl(r), loc));
    }
    double x = toDouble(a, loc), y = toDouble(b, loc), r = 0;
    switch (op) {
    case BinaryOp::Add: r = x + y; break;
    case BinaryOp::Sub: r = x - y; break;
    case BinaryOp::Mul: r = x * y; break;
    default: break;
    }
    bool dateA = a.type() == VarType::Date, dateB = b.type() == VarType::Date;
    // Moving a date by a number gives a Date, 45000 + 1 being the date 45001. The difference of
    // two dates is a plain count of days, and a product is no date, so both end as Double.
    if ((dateA || dateB) && op != BinaryOp::Mul && !(op == BinaryOp::Sub && dateA && dateB)) {
        if (!(r >= -657434.0 && r < 2958466.0)) throwError(kErrOverflow);
        return Value::date(r);
    }
    // Single survives only beside Single, Byte, Integer or Boolean; beside a Long the result is a
    // Double, as a float cannot hold every 32-bit integer.
    if (rk == 4 && ra != 5 && rb != 5 && ra != 3 && rb != 3) {
        float f = static_cast<float>(r);
        // Too large for a float but finite as a double: the result widens and no error is raised.
        if (!std::isfinite(f)) return checkedDouble(r);
        return Value::single(f);
    }
    return checkedDouble(r);
}

// Has toLong's range but returns 64 bits, so callers can divide -2147483648 by -1 without
// overflow.
int64_t toIntegral(const Value& v, const Locale& loc) {
    switch (v.type()) {
    case VarType::Boolean:
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long: return v.asInt();
    default: break;
    }
    double d = roundHalfEven(toDouble(v, loc));
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) throwError(kErrOverflow);
    return static_cast<int64_t>(d);
}

// Gives the width of a bitwise or integer-division result. Types not named here, among them
// strings, floating types and Null, count as Long.
int integerRank(const Value& a, const Value& b) {
    auto r = [](const Value& v) {
        switch (v.type()) {
        case VarType::Byte: return 1;
        case VarType::Empty:
        case VarType::Boolean:
        case VarType::Integer: return 2;
        default: return 3;
        }
    };
    return std::max(r(a), r(b));
}

// Two Booleans stay Boolean; other pairs work bit by bit on integers, after Null has been dealt
// with.
Value logical(BinaryOp op, const Value& a, const Value& b, const Locale& loc) {
    if (a.type() == VarType::Boolean && b.type() == VarType::Boolean) {
        bool x = a.asBool(), y = b.asBool(), r = false;
        switch (op) {
        case BinaryOp::And: r = x && y; break;
        case BinaryOp::Or: r = x || y; break;
        case BinaryOp::Xor: r = x != y; break;
        case BinaryOp::Eqv: r = x == y; break;
        case BinaryOp::Imp: r = !x || y; break;
        default: break;
        }
        return Value::boolean(r);
    }
    auto asBits = [&](const Value& v) -> int64_t {
        if (v.isString()) {
            auto s = trimmed(v.asString());
            if (equalsNoCase(s, u"true")) return -1;
            if (equalsNoCase(s, u"false")) return 0;
        }
        return toIntegral(v, loc);
    };
    bool an = a.isNull(), bn = b.isNull();
    // With one Null the result is known only when the other side decides it alone; otherwise it is
    // Null.
    if (an || bn) {
        if (an && bn) return Value::null();
        const Value& other = an ? b : a;
        int64_t o = asBits(other);
        bool isBool = other.type() == VarType::Boolean;
        // Returns the deciding value in the subtype family of the known operand, so False And Null
        // is Boolean False while 0 And Null is Integer 0 for an Integer 0.
        auto same = [&](int64_t x) { return isBool ? Value::boolean(x != 0) : integerResult(x, integerRank(other, other)); };
        switch (op) {
        // Zero bits settle And and all bits set settle Or: Null And 0 is 0, Null And 5 is Null,
        // Null Or -1 is -1.
        case BinaryOp::And: return o == 0 ? same(0) : Value::null();
        case BinaryOp::Or: return o == -1 ? same(-1) : Value::null();
        case BinaryOp::Imp:
            // An implication holds whatever its left side when the right is all ones, and whatever
            // its right side when the left is zero.
            if (an) return o == -1 ? same(-1) : Value::null(); // Null Imp x
            return o == 0 ? same(-1) : Value::null();          // x Imp Null
        default: return Value::null();
        }
    }
    int64_t x = asBits(a), y = asBits(b), r = 0;
    switch (op) {
    case BinaryOp::And: r = x & y; break;
    case BinaryOp::Or: r = x | y; break;
    case BinaryOp::Xor: r = x ^ y; break;
    case BinaryOp::Eqv: r = ~(x ^ y); break;
    case BinaryOp::Imp: r = ~x | y; break;
    default: break;
    }
    int rk = integerRank(a, b);
    // Complementing sets the high bits of the 64-bit value, so they are cut off: Byte 5 Eqv Byte 5
    // is -1 before the mask and 255 after it.
    if (rk == 1) return Value::byte(static_cast<uint8_t>(r & 0xFF));
    if (rk == 2) return Value::integer(static_cast<int16_t>(r));
    return Value::longValue(static_cast<int32_t>(r));
}

} // namespace

void checkStringLength(size_t n) {
    // A string of exactly kMaxStringLength units is still allowed.
    if (n > kMaxStringLength) throwError(14);
}

Value binaryOp(BinaryOp op, const Value& a, const Value& b, const Locale& loc) {
    switch (op) {
    case BinaryOp::Concat: {
        // Null results only when both sides are Null; a single Null joins as an empty text.
        if (a.isNull() && b.isNull()) return Value::null();
        std::u16string s = a.isNull() ? std::u16string() : toString(a, loc);
        if (!b.isNull()) {
            if (b.isString()) {
                checkStringLength(s.size() + b.asString().size());
                s += b.asString();
            } else {
                s += toString(b, loc);
            }
        }
        return Value::string(std::move(s));
    }
    case BinaryOp::Add:
        // Add joins texts only when both sides are text, or text and Empty. "2" + "3" is "23", but
        // "2" + 3 goes to arith and gives Double 5, and "a" + 1 is a type mismatch there.
        if (a.isString() && (b.isString() || b.isEmpty())) {
            checkStringLength(a.asString().size() + b.asString().size());
            return Value::string(a.asString() + b.asString());
        }
        if (a.isEmpty() && b.isString()) return b;
        return arith(op, a, b, loc);
    case BinaryOp::Sub:
    case BinaryOp::Mul: return arith(op, a, b, loc);
    case BinaryOp::Div: {
        Value x = toNumeric(a, loc), y = toNumeric(b, loc);
        if (x.isNull() || y.isNull()) return Value::null();
        double d = toDouble(y, loc);
        if (d == 0) throwError(kErrDivByZero);
        // Division yields a Double even for whole operands: 6 / 3 is Double 2.
        return checkedDouble(toDouble(x, loc) / d);
    }
    case BinaryOp::IntDiv:
    case BinaryOp::Mod: {
        if (a.isNull() || b.isNull()) return Value::null();
        int64_t x = toIntegral(a, loc), y = toIntegral(b, loc);
        if (y == 0) throwError(kErrDivByZero);
        int64_t r = op == BinaryOp::IntDiv ? x / y : x % y;
        return integerResult(r, integerRank(a, b) == 1 ? 1 : integerRank(a, b) == 2 ? 2 : 3);
    }
    case BinaryOp::Pow: {
        Value x = toNumeric(a, loc), y = toNumeric(b, loc);
        if (x.isNull() || y.isNull()) return Value::null();
        double bx = toDouble(x, loc), ex = toDouble(y, loc);
        // Both tests come before pow, whose infinity or NaN would otherwise surface from
        // checkedDouble as an overflow.
        if (bx == 0 && ex < 0) throwError(kErrInvalidCall);
        if (bx < 0 && ex != std::floor(ex)) throwError(kErrInvalidCall);
        return checkedDouble(std::pow(bx, ex));
    }
    case BinaryOp::And:
    case BinaryOp::Or:
    case BinaryOp::Xor:
    case BinaryOp::Eqv:
    case BinaryOp::Imp: return logical(op, a, b, loc);
    default: return compareOp(op, a, b, loc, false, false);
    }
}

// ---------------------------------------------------------------------------
// Comparison
// ---------------------------------------------------------------------------

namespace {

// Gives exactly -1, 0 or 1, because compareValues passes the result on and reserves 2 for Null.
// Without text, units are compared by their code, so "B" sorts before "a".
int compareStrings(std::u16string_view a, std::u16string_view b, bool text) {
    if (!text) {
        int c = a.compare(b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = a[i], y = b[i];
        auto fold = [](char16_t c) -> char16_t {
            if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
            // Accented Latin-1 capitals also lie 32 below their small letters; 0xD7 is the
            // multiplication sign and has no small form. Letters beyond this range stay
            // case-sensitive.
            if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
            return c;
        };
        x = fold(x);
        y = fold(y);
        if (x != y) return x < y ? -1 : 1;
    }
    // When one text is the start of the other, the shorter one is less.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int compareNumbers(const Value& a, const Value& b, const Locale& loc) {
    // Two Currency values are compared as integers, since large ones differ in digits a double
    // cannot hold.
    if (a.type() == VarType::Currency && b.type() == VarType::Currency) {
        return a.asCurrency() < b.asCurrency() ? -1 : a.asCurrency() > b.asCurrency() ? 1 : 0;
    }
    double x = toDouble(a, loc), y = toDouble(b, loc);
    return x < y ? -1 : x > y ? 1 : 0;
}

} // namespace

int compareValues(const Value& a, const Value& b, const Locale& loc, bool literalA, bool literalB,
                  bool textCompare) {
    // Tested first, so Null beside an object or array gives 2 and no exception.
    if (a.isNull() || b.isNull()) return 2;
    if (a.isObject() || b.isObject() || a.isArray() || b.isArray()) {
        if (a.isObject() && !a.asObject()) throwError(kErrObjectNotSet);
        if (b.isObject() && !b.asObject()) throwError(kErrObjectNotSet);
        throwError(a.isArray() || b.isArray() ? kErrTypeMismatch : kErrNoMember);
    }
    bool sa = a.isString(), sb = b.isString();
    if (sa && sb) return compareStrings(a.asString(), b.asString(), textCompare);
    if (a.isEmpty() && b.isEmpty()) return 0;
    // Empty acts as "" beside a string and, through compareNumbers, as 0 beside a number, so it
    // equals both.
    if (sa && b.isEmpty()) return compareStrings(a.asString(), u"", textCompare);
    if (sb && a.isEmpty()) return compareStrings(u"", b.asString(), textCompare);
    if (sa || sb) {
        const Value& num = sa ? b : a;
        const Value& str = sa ? a : b;
        bool numLiteral = sa ? literalB : literalA;
        bool strLiteral = sa ? literalA : literalB;
        // Against a literal number the string is converted, so a variable holding "10" is greater
        // than the literal 9; text that is no number throws. This test precedes the one for a
        // literal string and so wins when both flags are set.
        if (numLiteral) {
            int c = compareNumbers(Value::dbl(toDouble(str, loc)), num, loc);
            // The comparison ran with the string on the left, so the sign is turned when the
            // string was really on the right.
            return sa ? c : -c;
        }
        // Against a literal string the number becomes text: "10" is then less than a variable
        // holding 9, as "1" sorts before "9".
        if (strLiteral) {
            int c = compareStrings(str.asString(), toString(num, loc), textCompare);
            return sa ? c : -c;
        }
        // Neither is a literal: a number is less than any string.
        return sa ? 1 : -1;
    }
    return compareNumbers(a, b, loc);
}

Value compareOp(BinaryOp op, const Value& a, const Value& b, const Locale& loc, bool literalA,
                bool literalB) {
    int c = compareValues(a, b, loc, literalA, literalB);
    // Must come before the switch, where 2 would count as greater and make Ne, Gt and Ge true.
    if (c == 2) return Value::null();
    bool r = false;
    switch (op) {
    case BinaryOp::Eq: r = c == 0; break;
    case BinaryOp::Ne: r = c != 0; break;
    case BinaryOp::Lt: r = c < 0; break;
    case BinaryOp::Gt: r = c > 0; break;
    case BinaryOp::Le: r = c <= 0; break;
    case BinaryOp::Ge: r = c >= 0; break;
    default: break;
    }
    return Value::boolean(r);
}

Value negate(const Value& v, const Locale& loc) {
    switch (v.type()) {
    case VarType::Null: return v;
    case VarType::Empty: return Value::integer(0);
    case VarType::Boolean:
    case VarType::Byte:
    // Widened before negating and passed at Integer rank, so Byte 5 gives Integer -5 and Integer
    // -32768 gives Long 32768.
    case VarType::Integer: return integerResult(-static_cast<int64_t>(v.asInt()), 2);
    // Long -2147483648 has no positive Long, so integerResult makes it a Double.
    case VarType::Long: return integerResult(-static_cast<int64_t>(v.asInt()), 3);
    case VarType::Single: return Value::single(-v.asSingle());
    case VarType::Currency:
        // The lowest Currency has no positive counterpart and there is no wider type to move to,
        // so it raises overflow.
        if (v.asCurrency() == INT64_MIN) throwError(kErrOverflow);
        return Value::currency(-v.asCurrency());
    case VarType::Date: return Value::date(-v.asDouble());
    default: return Value::dbl(-toDouble(v, loc));
    }
}

// Flips truth for Booleans and the words true and false, and flips bits for the rest: Not 5 is -6
// and Not 2.5 rounds first, giving -3.
Value logicalNot(const Value& v, const Locale& loc) {
    switch (v.type()) {
    case VarType::Null: return v;
    case VarType::Boolean: return Value::boolean(!v.asBool());
    // Masked to stay a Byte: Not 5 is 250.
    case VarType::Byte: return Value::byte(static_cast<uint8_t>(~v.asInt() & 0xFF));
    case VarType::Empty: return Value::integer(-1);
    case VarType::Integer: return Value::integer(static_cast<int16_t>(~v.asInt()));
    case VarType::String: {
        auto s = trimmed(v.asString());
        if (equalsNoCase(s, u"true")) return Value::boolean(false);
        if (equalsNoCase(s, u"false")) return Value::boolean(true);
        return Value::longValue(~toLong(v, loc));
    }
    default: return Value::longValue(~toLong(v, loc));
    }
}

// Differs from toBool in that Null counts as False and does not throw, so a condition on Null
// takes the false path.
bool isTrue(const Value& v, const Locale& loc) {
    switch (v.type()) {
    case VarType::Boolean: return v.asBool();
    case VarType::Empty:
    case VarType::Null: return false;
    case VarType::String: return toBool(v, loc);
    default: return toDouble(v, loc) != 0;
    }
}

void releaseDeferred(std::vector<Value>& values) {
    // Points to the list of the outermost release running on this thread and is null at other
    // times; each thread has its own, so no lock is needed.
    thread_local std::vector<Value>* pending = nullptr;
    if (pending) {
        // A nested call only hands its values over and returns, leaving the destructor that called
        // it nothing to free. For a chain A, B, C, destroying B adds C to the list, and C dies in
        // a later round of the outer loop.
        for (Value& v : values) pending->push_back(std::move(v));
        values.clear();
        return;
    }
    std::vector<Value> list = std::move(values);
    values.clear();
    // Set before the first value dies, as that value's destructor may already call back into this
    // function.
    pending = &list;
    while (!list.empty()) {
        // Destroyed at the end of the round; what it releases joins the list.
        Value last = std::move(list.back());
        // The value has left the list before it is destroyed at the end of the round, because its
        // destructor may append to this same list and move its storage.
        list.pop_back();
    }
    // list is about to go out of scope; a pointer left set would make the next release on this
    // thread write into a dead vector.
    pending = nullptr;
}

} // namespace vbs
