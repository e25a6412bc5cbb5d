// Numeric functions: Abs, Sgn, Int, Fix, Round, Sqr, Exp, Log, trigonometry, Rnd.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/vbscript/internal/builtin_util.h"

namespace vbs {

using namespace internal;

namespace {

// Keeps the type of the argument where the result fits. Null stays Null, Empty gives 0, a Boolean
// becomes an Integer, and types without their own case, such as strings, become a Double.
Value fnAbs(Context& ctx, std::span<Value> a) {
    const Value& v = a[0];
    switch (v.type()) {
    case VarType::Null: return v;
    case VarType::Empty: return Value::integer(0);
    case VarType::Byte: return v;
    case VarType::Boolean:
    case VarType::Integer:
        // 32768 does not fit an Integer, so the one value whose negation overflows is widened to
        // Long.
        return v.asInt() == -32768 ? Value::longValue(32768) : Value::integer(static_cast<int16_t>(std::abs(v.asInt())));
    // The same for the lowest Long, which moves to Double; it is tested first because std::abs of
    // INT32_MIN is undefined.
    case VarType::Long: return v.asInt() == INT32_MIN ? Value::dbl(2147483648.0) : Value::longValue(std::abs(v.asInt()));
    case VarType::Single: return Value::single(std::fabs(v.asSingle()));
    case VarType::Currency: return Value::currency(v.asCurrency() < 0 ? -v.asCurrency() : v.asCurrency());
    default: return Value::dbl(std::fabs(dbl(ctx, v)));
    }
}

Value fnSgn(Context& ctx, std::span<Value> a) {
    // Null is an error here, whereas Abs, Int, Fix and Round pass it through.
    if (a[0].isNull()) throwError(kErrInvalidNull);
    double d = dbl(ctx, a[0]);
    return Value::integer(static_cast<int16_t>(d > 0 ? 1 : d < 0 ? -1 : 0));
}

// Int rounds down and Fix cuts towards zero, so they differ for negative fractions: -2.5 gives -3
// and -2. Whole-number types come back unchanged and the other numeric types keep their type.
Value intOrFix(Context& ctx, const Value& v, bool floorIt) {
    switch (v.type()) {
    case VarType::Null: return v;
    case VarType::Empty: return Value::integer(0);
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long: return v;
    case VarType::Boolean: return Value::integer(static_cast<int16_t>(v.asInt()));
    case VarType::Single: return Value::single(floorIt ? std::floor(v.asSingle()) : std::trunc(v.asSingle()));
    case VarType::Date: return Value::date(floorIt ? std::floor(v.asDouble()) : std::trunc(v.asDouble()));
    case VarType::Currency: {
        // Currency is stored as an integer in units of 1/10000: -2.5 is -25000, which becomes -3
        // for Int and is stored again as -30000.
        double d = static_cast<double>(v.asCurrency()) / 10000.0;
        return Value::currency(static_cast<int64_t>(floorIt ? std::floor(d) : std::trunc(d)) * 10000);
    }
    default: {
        double d = dbl(ctx, v);
        return Value::dbl(floorIt ? std::floor(d) : std::trunc(d));
    }
    }
}

Value fnInt(Context& ctx, std::span<Value> a) { return intOrFix(ctx, a[0], true); }
Value fnFix(Context& ctx, std::span<Value> a) { return intOrFix(ctx, a[0], false); }

// Removes binary noise so that 2.675 scaled by 100 is 267.5, as the decimal value says.
double cleanScaled(double d) {
    char buf[40];
    // Fifteen significant digits are few enough to hide the error of the multiplication:
    // 267.49999999999994 prints as 267.5, so the rounding that follows sees a true tie.
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return std::strtod(buf, nullptr);
}

// Scales by a power of ten, rounds to a whole number and scales back. Whole-number types return
// before that, and Single, Currency and Date get their type back at the end. Null returns before
// the number of digits is looked at.
Value fnRound(Context& ctx, std::span<Value> a) {
    const Value& v = a[0];
    if (v.isNull()) return v;
    int32_t digits = has(a, 1) ? lng(ctx, a[1]) : 0;
    if (digits < 0) throwError(kErrInvalidCall);
    switch (v.type()) {
    case VarType::Empty: return Value::integer(0);
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long: return v;
    case VarType::Boolean: return Value::integer(static_cast<int16_t>(v.asInt()));
    default: break;
    }
    double d = dbl(ctx, v);
    // 10^22 is the largest power of ten a double holds exactly, so the scale stops there even if
    // more digits are asked for.
    double scale = std::pow(10.0, std::min(digits, 22));
    double r = roundHalfEven(cleanScaled(d * scale)) / scale;
    if (v.type() == VarType::Single) return Value::single(static_cast<float>(r));
    if (v.type() == VarType::Currency) return Value::currency(toCurrency(Value::dbl(r), ctx.locale()));
    if (v.type() == VarType::Date) return Value::date(r);
    return Value::dbl(r);
}

// Turns an infinite or NaN result into the script's overflow error; Exp(710), for example, is too
// large for a Double.
double checked(double r) {
    if (!std::isfinite(r)) throwError(kErrOverflow);
    return r;
}

Value fnSqr(Context& ctx, std::span<Value> a) {
    double d = dbl(ctx, a[0]);
    if (d < 0) throwError(kErrInvalidCall);
    return Value::dbl(std::sqrt(d));
}
Value fnExp(Context& ctx, std::span<Value> a) { return Value::dbl(checked(std::exp(dbl(ctx, a[0])))); }
Value fnLog(Context& ctx, std::span<Value> a) {
    double d = dbl(ctx, a[0]);
    // Zero is refused as well, since its logarithm would be minus infinity.
    if (d <= 0) throwError(kErrInvalidCall);
    return Value::dbl(std::log(d));
}
Value fnSin(Context& ctx, std::span<Value> a) { return Value::dbl(std::sin(dbl(ctx, a[0]))); }
Value fnCos(Context& ctx, std::span<Value> a) { return Value::dbl(std::cos(dbl(ctx, a[0]))); }
Value fnTan(Context& ctx, std::span<Value> a) { return Value::dbl(checked(std::tan(dbl(ctx, a[0])))); }
Value fnAtn(Context& ctx, std::span<Value> a) { return Value::dbl(std::atan(dbl(ctx, a[0]))); }

// The language's 24-bit generator.
float nextRandom(uint32_t& seed) {
    // The multiplication may wrap at 32 bits without harm, because the mask keeps the low 24 bits
    // alone. From seed 0 the next seed is 0xC39EC3, and dividing by 2^24 gives about 0.764. The
    // result is at least 0 and below 1, and 24 bits fit a float exactly.
    seed = (seed * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    return static_cast<float>(seed) / 16777216.0f;
}

// The sign of the argument picks the behaviour: zero repeats the last number without advancing, a
// negative value sets the seed first, and a positive or absent one takes the next number.
Value fnRnd(Context& ctx, std::span<Value> a) {
    if (has(a, 0)) {
        float x = static_cast<float>(dbl(ctx, a[0]));
        if (x == 0) return Value::single(ctx.lastRandom());
        if (x < 0) {
            uint32_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            // The whole seed is replaced by a mix of the float's bits, so the same negative
            // argument gives the same number each time. For -1 the bits are 0xBF800000 and the
            // seed becomes 0x8000BF.
            ctx.randomSeed() = (bits + (bits >> 24)) & 0xFFFFFFu;
        }
    }
    ctx.lastRandom() = nextRandom(ctx.randomSeed());
    return Value::single(ctx.lastRandom());
}

Value fnRandomize(Context& ctx, std::span<Value> a) {
    double d;
    if (has(a, 0)) d = dbl(ctx, a[0]);
    else d = static_cast<double>(std::chrono::steady_clock::now().time_since_epoch().count() % 86400000) / 1000.0;
    float f = static_cast<float>(d);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    // Folds the two halves of the float's bits into 16 bits and moves them to the middle of the
    // seed: 1.0 is 0x3F800000 and gives 0x3F8000.
    uint32_t mixed = ((bits & 0xFFFF) ^ (bits >> 16)) << 8;
    // The low byte of the old seed survives, so calling Randomize twice with the same number need
    // not restart the same sequence. Calling Rnd with a negative number first fixes that byte and
    // makes the sequence repeatable.
    ctx.randomSeed() = (ctx.randomSeed() & 0xFF0000FFu & 0xFFFFFFu) | (mixed & 0xFFFF00u);
    return {};
}

} // namespace

void registerMathBuiltins(BuiltinTable& t) {
    t.addFunction({u"Abs", 1, 1, fnAbs});
    t.addFunction({u"Sgn", 1, 1, fnSgn});
    t.addFunction({u"Int", 1, 1, fnInt});
    t.addFunction({u"Fix", 1, 1, fnFix});
    t.addFunction({u"Round", 1, 2, fnRound});
    t.addFunction({u"Sqr", 1, 1, fnSqr});
    t.addFunction({u"Exp", 1, 1, fnExp});
    t.addFunction({u"Log", 1, 1, fnLog});
    t.addFunction({u"Sin", 1, 1, fnSin});
    t.addFunction({u"Cos", 1, 1, fnCos});
    t.addFunction({u"Tan", 1, 1, fnTan});
    t.addFunction({u"Atn", 1, 1, fnAtn});
    // Rnd and Randomize work on the seed held in the context, so their results depend on the order
    // of calls, unlike the functions above.
    t.addFunction({u"Rnd", 0, 1, fnRnd});
    t.addFunction({u"Randomize", 0, 1, fnRandomize});
}

} // namespace vbs
