// Conversion and inspection functions: CStr, CLng, IsNumeric, TypeName, Array, UBound ...
#include <cmath>

#include "platform/vbscript/internal/builtin_util.h"
#include "platform/vbscript/object.h"

namespace vbs {

using namespace internal;

namespace {

Value fnCStr(Context& ctx, std::span<Value> a) { return Value::string(str(ctx, a[0])); }
Value fnCLng(Context& ctx, std::span<Value> a) { return Value::longValue(lng(ctx, a[0])); }
Value fnCInt(Context& ctx, std::span<Value> a) { return Value::integer(toInteger(a[0], ctx.locale())); }
Value fnCByte(Context& ctx, std::span<Value> a) { return Value::byte(toByte(a[0], ctx.locale())); }
Value fnCBool(Context& ctx, std::span<Value> a) { return Value::boolean(toBool(a[0], ctx.locale())); }
Value fnCCur(Context& ctx, std::span<Value> a) { return Value::currency(toCurrency(a[0], ctx.locale())); }
Value fnCDate(Context& ctx, std::span<Value> a) { return Value::date(toDate(a[0], ctx.locale())); }

Value fnCDbl(Context& ctx, std::span<Value> a) {
    // A Date gives its serial number unchanged and bypasses dbl: noon on day 2 is 2.5.
    if (a[0].type() == VarType::Date) return Value::dbl(a[0].asDouble());
    return Value::dbl(dbl(ctx, a[0]));
}

Value fnCSng(Context& ctx, std::span<Value> a) {
    double d = dbl(ctx, a[0]);
    // The range test has to come before the cast, since casting a double outside the range of
    // float is undefined in C++.
    if (std::fabs(d) > 3.402823466e38) throwError(kErrOverflow);
    return Value::single(static_cast<float>(d));
}

// Hex and Oct: 16 bits for Integer-sized values, else 32 bits.
Value radix(Context& ctx, const Value& v, int bits, int base) {
    if (v.isNull()) return Value::null();
    if (v.isEmpty()) return Value::string(u"0");
    int32_t n = lng(ctx, v);
    // The type of the argument decides the width, not its size: -1 as an Integer gives FFFF in
    // hex, but as a Long or Double it gives FFFFFFFF.
    bool small = (v.type() == VarType::Integer || v.type() == VarType::Byte || v.type() == VarType::Boolean);
    uint32_t u = small ? static_cast<uint16_t>(n) : static_cast<uint32_t>(n);
    (void)bits;
    if (!small && n >= 0 && n <= 0x7FFF && v.type() != VarType::Long) u = static_cast<uint32_t>(n);
    const char* digits = "0123456789ABCDEF";
    std::u16string s;
    // Digits come out lowest first, so each is inserted at the front: 26 in base 16 gives A, then
    // 1, hence "1A". The test is at the end so that zero still yields one digit.
    do {
        s.insert(s.begin(), static_cast<char16_t>(digits[u % static_cast<uint32_t>(base)]));
        u /= static_cast<uint32_t>(base);
    } while (u);
    return Value::string(std::move(s));
}

Value fnHex(Context& ctx, std::span<Value> a) { return radix(ctx, a[0], 32, 16); }
Value fnOct(Context& ctx, std::span<Value> a) { return radix(ctx, a[0], 32, 8); }

// Answers by type for everything but strings. Empty counts as numeric, whereas Null, dates, arrays
// and objects reach the default and do not.
Value fnIsNumeric(Context& ctx, std::span<Value> a) {
    const Value& v = a[0];
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Boolean:
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency: return Value::boolean(true);
    case VarType::String: {
        double d;
        try {
            // The parsed number in d is discarded; what matters here is whether the text can be
            // read under the current locale.
            return Value::boolean(parseNumber(v.asString(), ctx.locale(), d));
        } catch (const ScriptException&) {
            return Value::boolean(true); // too large for a Double, but a number
        }
    }
    default: return Value::boolean(false);
    }
}

// Accepts a Date or a string that parseDate can read in the locale. A plain number gives False,
// even if it would make a valid serial.
Value fnIsDate(Context& ctx, std::span<Value> a) {
    const Value& v = a[0];
    if (v.type() == VarType::Date) return Value::boolean(true);
    if (v.isString()) {
        double d;
        return Value::boolean(parseDate(v.asString(), ctx.locale(), d));
    }
    return Value::boolean(false);
}

Value fnIsEmpty(Context&, std::span<Value> a) { return Value::boolean(a[0].isEmpty()); }
Value fnIsNull(Context&, std::span<Value> a) { return Value::boolean(a[0].isNull()); }
Value fnIsArray(Context&, std::span<Value> a) { return Value::boolean(a[0].isArray()); }
Value fnTypeName(Context&, std::span<Value> a) { return Value::string(typeName(a[0])); }
Value fnVarType(Context&, std::span<Value> a) { return Value::integer(static_cast<int16_t>(varTypeNumber(a[0]))); }

// Builds a one-dimensional array with one element per argument, in order. Called without
// arguments, it makes an array without elements.
Value fnArray(Context&, std::span<Value> a) {
    std::vector<Value> items;
    items.reserve(a.size());
    // An omitted argument becomes Empty instead of being dropped, so later items keep their
    // position: Array(1, , 3) has three elements.
    for (auto& v : a) items.push_back(isMissing(v) ? Value() : v.copied());
    return Value::array(ArrayData::vector(std::move(items)));
}

// Shared by UBound and LBound. Dimensions are numbered from 1 in scripts, so dimension 1 is
// bounds[0], and it is the default when no second argument is given.
Value bound(Context& ctx, std::span<Value> a, bool upper) {
    if (!a[0].isArray()) throwError(kErrTypeMismatch);
    const ArrayData& arr = *a[0].asArray();
    int32_t dim = has(a, 1) ? lng(ctx, a[1]) : 1;
    // Testing for values below 1 first keeps a negative number from turning into a huge size_t. An
    // array without dimensions fails here too, as its bounds are empty.
    if (dim < 1 || static_cast<size_t>(dim) > arr.bounds.size()) throwError(kErrSubscript);
    const ArrayBound& b = arr.bounds[static_cast<size_t>(dim - 1)];
    // The upper bound is inclusive: lower 0 with count 3 gives 2, and count 0 gives -1, which
    // makes a loop from 0 to UBound run zero times.
    return Value::longValue(upper ? b.lower + b.count - 1 : b.lower);
}

Value fnUBound(Context& ctx, std::span<Value> a) { return bound(ctx, a, true); }
Value fnLBound(Context& ctx, std::span<Value> a) { return bound(ctx, a, false); }

} // namespace

void registerConversionBuiltins(BuiltinTable& t) {
    // The two numbers are the smallest and largest argument count, with -1 for no upper limit.
    // They let the functions read a[0] without a check; optional arguments are tested with has.
    t.addFunction({u"CStr", 1, 1, fnCStr});
    t.addFunction({u"CLng", 1, 1, fnCLng});
    t.addFunction({u"CInt", 1, 1, fnCInt});
    t.addFunction({u"CByte", 1, 1, fnCByte});
    t.addFunction({u"CBool", 1, 1, fnCBool});
    t.addFunction({u"CCur", 1, 1, fnCCur});
    t.addFunction({u"CDate", 1, 1, fnCDate});
    t.addFunction({u"CDbl", 1, 1, fnCDbl});
    t.addFunction({u"CSng", 1, 1, fnCSng});
    t.addFunction({u"Hex", 1, 1, fnHex});
    t.addFunction({u"Oct", 1, 1, fnOct});
    t.addFunction({u"IsNumeric", 1, 1, fnIsNumeric, true});
    t.addFunction({u"IsDate", 1, 1, fnIsDate, true});
    t.addFunction({u"IsEmpty", 1, 1, fnIsEmpty, true});
    t.addFunction({u"IsNull", 1, 1, fnIsNull, true});
    t.addFunction({u"IsArray", 1, 1, fnIsArray, true});
    t.addFunction({u"TypeName", 1, 1, fnTypeName, true});
    t.addFunction({u"VarType", 1, 1, fnVarType, true});
    t.addFunction({u"Array", 0, -1, fnArray, true});
    t.addFunction({u"UBound", 1, 2, fnUBound});
    t.addFunction({u"LBound", 1, 2, fnLBound});
}

} // namespace vbs
