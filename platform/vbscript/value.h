// The Variant of the interpreter: every script value, its subtypes and the
// conversions between them (VBScript's coercion rules, locale-aware).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vbs {

class Object;
struct ArrayData;
struct Locale;

// Variant subtypes, numbered as VarType() reports them.
enum class VarType : uint16_t {
    Empty = 0,
    Null = 1,
    Integer = 2,
    Long = 3,
    Single = 4,
    Double = 5,
    Currency = 6,
    Date = 7,
    String = 8,
    Object = 9,
    Error = 10,
    Boolean = 11,
    Variant = 12,
    Byte = 17,
    Array = 0x2000, // VarType() reports Array + Variant (8204)
};

// Shared reference to a script object; null is Nothing.
using ObjectRef = std::shared_ptr<Object>;
// Shared array storage; copied on assignment (arrays are values in the language).
using ArrayRef = std::shared_ptr<ArrayData>;

// One script value.
class Value {
public:
    Value() = default; // Empty
    Value(const Value& o) : m_type(o.m_type), m_cy(o.m_cy) {
        if (!o.m_s.empty()) m_s = o.m_s;
        if (o.m_obj) m_obj = o.m_obj;
        if (o.m_arr) m_arr = o.m_arr;
    }
    // Like the assignment below: an empty text or null pointer is left alone.
    Value(Value&& o) noexcept : m_type(o.m_type), m_cy(o.m_cy) {
        if (!o.m_s.empty()) m_s = std::move(o.m_s);
        if (o.m_obj) m_obj = std::move(o.m_obj);
        if (o.m_arr) m_arr = std::move(o.m_arr);
    }
    Value& operator=(const Value&) = default;
    // Moves only the members either side uses: most values are numbers or texts, and an empty
    // text or null pointer costs nothing to leave alone.
    Value& operator=(Value&& o) noexcept {
        m_type = o.m_type;
        m_cy = o.m_cy;
        if (!m_s.empty() || !o.m_s.empty()) m_s = std::move(o.m_s);
        if (m_obj || o.m_obj) m_obj = std::move(o.m_obj);
        if (m_arr || o.m_arr) m_arr = std::move(o.m_arr);
        return *this;
    }
    ~Value() = default;

    static Value null() { return scalar(VarType::Null, 0); }
    static Value boolean(bool b) { return scalar(VarType::Boolean, b ? -1 : 0); }
    static Value byte(uint8_t v) { return scalar(VarType::Byte, v); }
    static Value integer(int16_t v) { return scalar(VarType::Integer, v); }
    static Value longValue(int32_t v) { return scalar(VarType::Long, v); }
    static Value single(float v);
    static Value dbl(double v) {
        Value r;
        r.m_type = VarType::Double;
        r.m_d = v;
        return r;
    }
    static Value currency(int64_t scaled); // value * 10000
    static Value date(double serial);      // days since 1899-12-30, time as fraction
    static Value string(std::u16string s) {
        Value r;
        r.m_type = VarType::String;
        r.m_s = std::move(s);
        return r;
    }
    static Value object(ObjectRef o);      // null o gives Nothing
    static Value nothing();
    static Value error(int32_t code);      // subtype Error (e.g. a missing optional argument)
    static Value array(ArrayRef a);

    VarType type() const { return m_type; }
    bool isEmpty() const { return m_type == VarType::Empty; }
    bool isNull() const { return m_type == VarType::Null; }
    bool isString() const { return m_type == VarType::String; }
    bool isObject() const { return m_type == VarType::Object; }
    bool isNothing() const { return m_type == VarType::Object && !m_obj; }
    bool isArray() const { return m_type == VarType::Array; }
    // Byte, Integer, Long, Single, Double, Currency, Date or Boolean.
    bool isNumeric() const;

    // Raw payloads; valid only for the matching subtype.
    bool asBool() const { return m_i != 0; }
    int32_t asInt() const { return m_i; } // Byte, Integer, Long, Boolean (-1/0), Error
    float asSingle() const { return m_f; }
    double asDouble() const { return m_d; } // Double, Date
    int64_t asCurrency() const { return m_cy; }
    const std::u16string& asString() const { return m_s; }
    std::u16string& mutableString() { return m_s; }
    const ObjectRef& asObject() const { return m_obj; }
    const ArrayRef& asArray() const { return m_arr; }

    // A deep copy of an array value (other values are returned as they are).
    Value copied() const;

    // Sets a Byte, Integer or Long value to another of these in place (a loop counter).
    void setIntegral(VarType t, int32_t v) {
        m_type = t;
        m_i = v;
    }

    // Exchanges two values that hold no object or array, each keeping the other's text buffer.
    void swapPlain(Value& o) noexcept {
        std::swap(m_type, o.m_type);
        std::swap(m_cy, o.m_cy);
        m_s.swap(o.m_s);
    }

    // Makes this a String of text in place, keeping the string's capacity; text may lie inside
    // this value's own string. Not for values holding an object or array.
    void setText(std::u16string_view text) {
        // No longer than the text held (a slot reused for texts alike): copied over it and cut,
        // without the library. Copying forwards is right where the text lies inside m_s, which
        // is then at or after its start.
        const size_t n = text.size();
        if (n <= m_s.size()) {
            char16_t* d = m_s.data();
            for (size_t i = 0; i < n; ++i) d[i] = text[i];
            m_s.resize(n);
        } else {
            assignLongerText(text);
        }
        m_type = VarType::String;
    }
    // Copies o, a value holding no object or array, into this one, keeping this one's text room
    // (a slot or a kept argument takes texts alike again and again).
    void assignPlain(const Value& o) {
        if (m_obj || m_arr) {
            *this = o;
            return;
        }
        if (o.m_type == VarType::String) {
            setText(o.m_s);
            return;
        }
        m_type = o.m_type;
        m_cy = o.m_cy;
        m_s.clear();
    }
    // Makes this an Empty, Null, Boolean, Byte, Integer or Long in place. Not for values holding an
    // object or array.
    void setScalar(VarType t, int32_t v) {
        m_type = t;
        m_i = v;
        m_s.clear();
    }

private:
    void assignLongerText(std::u16string_view text);  // setText's longer text, out of line
    static Value scalar(VarType t, int32_t v) {
        Value r;
        r.m_type = t;
        r.m_i = v;
        return r;
    }

    VarType m_type = VarType::Empty;
    union {
        int32_t m_i = 0;
        float m_f;
        double m_d;
        int64_t m_cy;
    };
    std::u16string m_s;
    ObjectRef m_obj;
    ArrayRef m_arr;
};

// Bounds of one dimension.
struct ArrayBound {
    int32_t lower = 0; // always 0 for script-made arrays
    int32_t count = 0; // number of elements (upper = lower + count - 1)
};

// Storage of an array: elements in row-major order of the script's subscripts.
struct ArrayData {
    std::vector<ArrayBound> bounds; // one per dimension
    std::vector<Value> items;       // product of the counts
    bool fixed = false;             // Dim a(3): ReDim not allowed
    int locks = 0;                  // For Each over it in progress

    // Index into items for the subscripts; throws 9 when out of range.
    size_t offset(std::span<const int32_t> subscripts) const;
    // A one-dimensional array with upper bound n-1 (Array(), Split()).
    static ArrayRef vector(std::vector<Value> values);
};

// ---- conversions (all throw ScriptException with the language's error numbers) ----

// Whether the string reads as a number under the locale (IsNumeric's rule for strings).
bool parseNumber(std::u16string_view text, const Locale& loc, double& out);
// The value as Double (Empty 0, Boolean -1/0, numeric strings; Null: 94; others: 13).
double toDouble(const Value& v, const Locale& loc);
// CLng: rounds half to even; overflow 6.
int32_t toLong(const Value& v, const Locale& loc);
// CInt: rounds half to even; overflow 6.
int16_t toInteger(const Value& v, const Locale& loc);
// CByte.
uint8_t toByte(const Value& v, const Locale& loc);
// CBool ("True"/"False" strings, numbers non-zero).
bool toBool(const Value& v, const Locale& loc);
// CCur as value * 10000.
int64_t toCurrency(const Value& v, const Locale& loc);
// CDate as serial (numbers taken as serials, strings parsed as dates).
double toDate(const Value& v, const Locale& loc);
// CStr: Empty "", Boolean "True"/"False", numbers and dates in the locale; Null 94; objects 13.
std::u16string toString(const Value& v, const Locale& loc);
// CStr of a Double with up to 15 significant digits ("1,5", "1E+20").
std::u16string formatDouble(double d, const Locale& loc, int digits = 15);
// CStr of a date serial in the locale's short date / long time.
std::u16string formatDate(double serial, const Locale& loc);
// The calendar date of a serial in the locale's short date, whatever its time (vbShortDate).
std::u16string formatCalendarDate(double serial, const Locale& loc);
// Parses a date/time text under the locale; false when it is no date.
bool parseDate(std::u16string_view text, const Locale& loc, double& out);
// The value made numeric for arithmetic (strings become Double, Empty Integer 0); Null stays.
Value toNumeric(const Value& v, const Locale& loc);
// The object of an Object value; throws 424 for non-objects and 91 for Nothing.
Object& toObject(const Value& v);
// Name of the subtype as TypeName() reports it (object values ask the object).
std::u16string typeName(const Value& v);
// Number VarType() reports.
int32_t varTypeNumber(const Value& v);

// ---- date serial helpers ----

// Serial of a calendar date; month and day may be out of range and are carried (DateSerial).
double dateSerial(int32_t year, int32_t month, int32_t day);
// Calendar parts of a serial.
void splitDate(double serial, int& year, int& month, int& day);
// Clock parts of a serial, rounded to the second.
void splitTime(double serial, int& hour, int& minute, int& second);

// ---- operators ----

// Binary operators of the language.
enum class BinaryOp : uint8_t {
    Add, Sub, Mul, Div, IntDiv, Mod, Pow, Concat,
    Eq, Ne, Lt, Gt, Le, Ge, Is,
    And, Or, Xor, Eqv, Imp,
};

// Applies a binary arithmetic, concatenation or logical operator.
Value binaryOp(BinaryOp op, const Value& a, const Value& b, const Locale& loc);
// Comparison result -1, 0, 1, or 2 when one side is Null. literalA/B: that side is a literal in
// the source (a numeric literal against a string compares numerically, as the language does).
int compareValues(const Value& a, const Value& b, const Locale& loc, bool literalA = false,
                  bool literalB = false, bool textCompare = false);
// Applies a comparison operator (Eq..Ge); Null when a side is Null.
Value compareOp(BinaryOp op, const Value& a, const Value& b, const Locale& loc, bool literalA,
                bool literalB);
// Unary minus.
Value negate(const Value& v, const Locale& loc);
// Not.
Value logicalNot(const Value& v, const Locale& loc);
// Truth of a condition (If, While): Null and Empty are False; strings must be numeric or True/False.
bool isTrue(const Value& v, const Locale& loc);

// Longest string a script may build (error 14 "Out of string space" beyond): 16M units.
constexpr size_t kMaxStringLength = size_t{1} << 24;
// Throws 14 when a string of n units would be too long.
void checkStringLength(size_t n);
// Most elements one array may hold (error 7 beyond).
constexpr size_t kMaxArrayElements = size_t{1} << 20;

// Rounds half to even, as CInt/CLng/Round do.
double roundHalfEven(double d);

// Releases the values of an object being destroyed. When this happens inside another such release,
// the values wait in a list the outermost one empties: a chain of many linked objects is freed one
// after another, never one destructor inside the other (which would run the stack out).
void releaseDeferred(std::vector<Value>& values);

} // namespace vbs
