/*
 * Checks how VARIANT values are converted, copied and freed, both through the API functions and
 * through the com::Variant wrapper. Short helpers build values of a given type, and same()
 * compares type and content for the tests. A large table drives VariantChangeType over pairs of
 * source and target types. The later tests cover what a table row can't show: references, objects,
 * ownership and the wrapper's fallback values.
 */
#include "platform/com/variant.h"

#include "platform/com/tests/test_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using com::Variant;

// Builds values by writing the type tag and then letting the setter fill the matching union field.
// The setter must write the field that belongs to vt, since nothing checks the pair.
Variant make(VARTYPE vt, auto setter)
{
    Variant v;
    v.vt = vt;
    setter(v);
    return v;
}
Variant i4(LONG x) { return Variant(x); }
Variant i2(SHORT x) { return Variant(x); }
Variant r8(double x) { return Variant(x); }
Variant r4(float x) { return make(VT_R4, [&](Variant& v) { v.fltVal = x; }); }
Variant ui1(BYTE x) { return make(VT_UI1, [&](Variant& v) { v.bVal = x; }); }
Variant boolean(bool x) { return Variant(x); }
Variant str(std::u16string_view s) { return Variant(s); }
// Takes the raw currency integer, which counts ten-thousandths: 12345 stands for 1.2345 and -15000
// for -1.5.
Variant cy(LONGLONG scaled) { return make(VT_CY, [&](Variant& v) { v.cyVal.int64 = scaled; }); }
Variant date(double d) { return make(VT_DATE, [&](Variant& v) { v.date = d; }); }
Variant i8(LONGLONG x) { return make(VT_I8, [&](Variant& v) { v.llVal = x; }); }
Variant err(SCODE x) { return Variant::error(x); }

// Same type and value.
::testing::AssertionResult same(const VARIANT& expected, const VARIANT& actual)
{
    // Types are compared first because the value fields share a union, and reading one is
    // meaningful only when both tags agree.
    if (expected.vt != actual.vt)
        return ::testing::AssertionFailure() << "type " << actual.vt << ", expected " << expected.vt;
    bool equal = true;
    switch (expected.vt) {
    // These types carry no value, so an equal tag is enough.
    case VT_EMPTY:
    case VT_NULL: break;
    case VT_I2: equal = expected.iVal == actual.iVal; break;
    case VT_I4: equal = expected.lVal == actual.lVal; break;
    case VT_UI1: equal = expected.bVal == actual.bVal; break;
    case VT_I8: equal = expected.llVal == actual.llVal; break;
    case VT_R4: equal = expected.fltVal == actual.fltVal; break;
    case VT_R8: equal = expected.dblVal == actual.dblVal; break;
    // Dates are doubles counted in days, so a time of day can carry a rounding error. The
    // tolerance of 1e-9 day is under a tenth of a millisecond.
    case VT_DATE: equal = std::fabs(expected.date - actual.date) < 1e-9; break;
    case VT_CY: equal = expected.cyVal.int64 == actual.cyVal.int64; break;
    case VT_BOOL: equal = expected.boolVal == actual.boolVal; break;
    case VT_ERROR: equal = expected.scode == actual.scode; break;
    // Compares the characters, since two equal strings normally live in separate allocations.
    case VT_BSTR: equal = com::bstrView(expected.bstrVal) == com::bstrView(actual.bstrVal); break;
    // A type without a case fails loudly, so a new table row of such a type can't pass unchecked.
    default: return ::testing::AssertionFailure() << "type not compared";
    }
    if (!equal) {
        Variant shown;
        // Used only for the failure message. If the value has no text form, shown stays empty and
        // the message has empty quotes.
        VariantChangeType(&shown, &actual, VARIANT_ALPHABOOL, VT_BSTR);
        std::string text;
        // Replaces characters outside ASCII with a question mark to keep the message plain.
        for (char16_t c : com::bstrView(shown.bstrVal)) text += c < 128 ? static_cast<char>(c) : '?';
        return ::testing::AssertionFailure() << "value differs: got \"" << text << "\"";
    }
    return ::testing::AssertionSuccess();
}

TEST(Variant, ChangeTypeTable)
{
    // One conversion with its outcome. The expected value is read only when hr is a success code,
    // so failing rows leave it as {}.
    struct Row {
        const char* name;
        Variant from;
        VARTYPE to;
        // Passed unchanged to VariantChangeType; VARIANT_ALPHABOOL, for example, turns true into
        // "True" where 0 gives "-1".
        USHORT flags;
        HRESULT hr;
        Variant expected;
    };
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4, and currency 25000, which is
    // 2.5, gives 2. Converting 1.23456 to currency scales it to 12345.6 and rounds to 12346. Dates
    // count days from 1899-12-30, so 45351 is 2024-02-29. For negative dates the fraction still
    // counts forward within the day: -1.25 is day -1 plus six hours, 1899-12-29 06:00. The I8 row
    // uses 2^53 + 1, which a double can't hold, so that text must not pass through one.
    const Row rows[] = {
        // Empty and null.
        {"empty to I4 is 0", Variant(), VT_I4, 0, S_OK, i4(0)},
        {"empty to text is empty", Variant(), VT_BSTR, 0, S_OK, str(u"")},
        {"empty to bool is false", Variant(), VT_BOOL, 0, S_OK, boolean(false)},
        {"null to I4 fails", Variant::null(), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
        {"null to text fails", Variant::null(), VT_BSTR, 0, DISP_E_TYPEMISMATCH, {}},
        {"null stays null", Variant::null(), VT_NULL, 0, S_OK, Variant::null()},
        // Text to numbers.
        {"text to I4", str(u" 42 "), VT_I4, 0, S_OK, i4(42)},
        {"negative text to I4", str(u"-17"), VT_I4, 0, S_OK, i4(-17)},
        {"decimal text rounds half to even", str(u"2.5"), VT_I4, 0, S_OK, i4(2)},
        {"decimal text rounds 3.5 up", str(u"3.5"), VT_I4, 0, S_OK, i4(4)},
        {"exponent text", str(u"1.5E3"), VT_R8, 0, S_OK, r8(1500)},
        {"leading point", str(u".25"), VT_R8, 0, S_OK, r8(0.25)},
        {"hex text", str(u"&H1F"), VT_I4, 0, S_OK, i4(31)},
        {"octal text", str(u"&O17"), VT_I4, 0, S_OK, i4(15)},
        {"comma is not a decimal point", str(u"1,5"), VT_R8, 0, DISP_E_TYPEMISMATCH, {}},
        {"letters fail", str(u"12abc"), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
        {"empty text fails", str(u""), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
        {"lone sign fails", str(u"-"), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
        {"non-ASCII digit fails", str(u"\uFF11"), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
        {"too big for I4", str(u"2147483648"), VT_I4, 0, DISP_E_OVERFLOW, {}},
        {"I4 minimum", str(u"-2147483648"), VT_I4, 0, S_OK, i4(std::numeric_limits<LONG>::min())},
        {"too big for I2", str(u"32768"), VT_I2, 0, DISP_E_OVERFLOW, {}},
        {"negative to UI1", str(u"-1"), VT_UI1, 0, DISP_E_OVERFLOW, {}},
        {"huge exponent overflows", str(u"1E999"), VT_R8, 0, DISP_E_OVERFLOW, {}},
        {"tiny exponent is zero", str(u"1E-999"), VT_R8, 0, S_OK, r8(0)},
        {"I8 keeps all digits", str(u"9007199254740993"), VT_I8, 0, S_OK, i8(9007199254740993LL)},
        // Text to booleans and dates.
        {"True text", str(u"true"), VT_BOOL, 0, S_OK, boolean(true)},
        {"FALSE text", str(u" FALSE "), VT_BOOL, 0, S_OK, boolean(false)},
        {"numeric text to bool", str(u"2"), VT_BOOL, 0, S_OK, boolean(true)},
        {"yes is no bool", str(u"yes"), VT_BOOL, 0, DISP_E_TYPEMISMATCH, {}},
        {"ISO date", str(u"2024-02-29"), VT_DATE, 0, S_OK, date(45351)},
        {"ISO date and time", str(u"1899-12-30 06:00:00"), VT_DATE, 0, S_OK, date(0.25)},
        {"time only", str(u"12:00"), VT_DATE, 0, S_OK, date(0.5)},
        {"no 30 February", str(u"2023-02-30"), VT_DATE, 0, DISP_E_TYPEMISMATCH, {}},
        // Numbers to text.
        {"I4 to text", i4(-5), VT_BSTR, 0, S_OK, str(u"-5")},
        {"R8 to text", r8(1.5), VT_BSTR, 0, S_OK, str(u"1.5")},
        {"R8 fifteen digits", r8(0.1 + 0.2), VT_BSTR, 0, S_OK, str(u"0.3")},
        {"R8 large uses exponent", r8(1e20), VT_BSTR, 0, S_OK, str(u"1E+20")},
        {"R8 small uses exponent", r8(0.00001), VT_BSTR, 0, S_OK, str(u"1E-05")},
        {"R8 whole number", r8(100), VT_BSTR, 0, S_OK, str(u"100")},
        {"R4 to text", r4(0.1f), VT_BSTR, 0, S_OK, str(u"0.1")},
        {"currency to text", cy(12345), VT_BSTR, 0, S_OK, str(u"1.2345")},
        {"negative currency to text", cy(-15000), VT_BSTR, 0, S_OK, str(u"-1.5")},
        {"bool to text is numeric", boolean(true), VT_BSTR, 0, S_OK, str(u"-1")},
        {"bool to text with ALPHABOOL", boolean(true), VT_BSTR, VARIANT_ALPHABOOL, S_OK, str(u"True")},
        {"date to text", date(45351), VT_BSTR, 0, S_OK, str(u"2024-02-29")},
        {"date and time to text", date(45351.75), VT_BSTR, 0, S_OK, str(u"2024-02-29 18:00:00")},
        {"time to text", date(0.5), VT_BSTR, 0, S_OK, str(u"12:00:00")},
        {"date before 1900 with time", date(-1.25), VT_BSTR, 0, S_OK, str(u"1899-12-29 06:00:00")},
        // Between numbers.
        {"R8 to I4 rounds half even", r8(-2.5), VT_I4, 0, S_OK, i4(-2)},
        {"R8 NaN to I4", r8(std::nan("")), VT_I4, 0, DISP_E_OVERFLOW, {}},
        {"R8 to R4 overflow", r8(1e300), VT_R4, 0, DISP_E_OVERFLOW, {}},
        {"I4 to bool", i4(0), VT_BOOL, 0, S_OK, boolean(false)},
        {"bool to I2", boolean(true), VT_I2, 0, S_OK, i2(-1)},
        {"UI1 to I4", ui1(200), VT_I4, 0, S_OK, i4(200)},
        {"R8 to currency", r8(1.23456), VT_CY, 0, S_OK, cy(12346)},
        {"currency to I4 half even", cy(25000), VT_I4, 0, S_OK, i4(2)},
        {"I4 to date", i4(2), VT_DATE, 0, S_OK, date(2)},
        {"date beyond year 9999", r8(3e6), VT_DATE, 0, DISP_E_OVERFLOW, {}},
        // Errors and invalid targets.
        {"error to text fails", err(E_FAIL), VT_BSTR, 0, DISP_E_TYPEMISMATCH, {}},
        {"I4 to error", i4(5), VT_ERROR, 0, S_OK, err(5)},
        {"unknown target", i4(1), 99, 0, DISP_E_BADVARTYPE, {}},
        {"BYREF target", i4(1), VT_BYREF | VT_I4, 0, DISP_E_BADVARTYPE, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Fresh for each row, so a failing conversion can be checked for having left it VT_EMPTY.
        Variant out;
        const HRESULT hr = VariantChangeType(&out, &row.from, row.flags, row.to);
        EXPECT_EQ(hr, row.hr);
        // Tests the expected code, not the returned one, so a wrong result code still leads to the
        // check that the row calls for.
        if (SUCCEEDED(row.hr)) {
            EXPECT_TRUE(same(row.expected, out));
        } else {
            EXPECT_EQ(out.vt, VT_EMPTY) << "a failed conversion leaves the destination alone";
        }
    }
}

TEST(Variant, ChangeTypeInPlaceAndThroughByref)
{
    Variant v(u"123");
    // Source and destination are the same variant, so the number must be worked out before the old
    // string is freed.
    EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_TRUE(same(i4(123), v));

    LONG target = 7;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_I4;
    // The variant only points at target and owns nothing, so it needs no clearing; the conversion
    // reads the 7 through the pointer.
    ref.plVal = &target;
    Variant text;
    EXPECT_EQ(VariantChangeType(&text, &ref, 0, VT_BSTR), S_OK);
    EXPECT_TRUE(same(str(u"7"), text));

    Variant inner(u"4.5");
    VARIANT refVariant;
    VariantInit(&refVariant);
    // Here the reference leads to a whole variant with its own type, so two steps are needed:
    // follow the pointer, then convert the text "4.5" to a double.
    refVariant.vt = VT_BYREF | VT_VARIANT;
    refVariant.pvarVal = &inner;
    Variant number;
    EXPECT_EQ(VariantChangeType(&number, &refVariant, 0, VT_R8), S_OK);
    EXPECT_TRUE(same(r8(4.5), number));

    VARIANT nullRef;
    VariantInit(&nullRef);
    nullRef.vt = VT_BYREF | VT_I4;
    // The pointer field is still null after VariantInit. The conversion must report it as an
    // invalid argument instead of reading through it.
    EXPECT_EQ(VariantChangeType(&number, &nullRef, 0, VT_R8), E_INVALIDARG);
}

TEST(Variant, ObjectsConvertThroughTheirDefaultMember)
{
    // The object's default member returns text, so the conversion takes two steps: fetch "41" from
    // the object, then parse it to the number 41.
    auto object = com::make<comtest::ValueObject>(Variant(u"41"));
    Variant v(static_cast<IDispatch*>(object.get()));
    Variant out;
    EXPECT_EQ(VariantChangeType(&out, &v, 0, VT_I4), S_OK);
    EXPECT_TRUE(same(i4(41), out));
    // The flag forbids asking for the default member, and an object has no numeric value without
    // it.
    EXPECT_EQ(VariantChangeType(&out, &v, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
    Variant unknown;
    EXPECT_EQ(VariantChangeType(&unknown, &v, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(unknown.vt, VT_UNKNOWN);
    Variant back;
    // Going from IUnknown back to IDispatch needs a query on the object, and the result must be
    // the pointer it started from.
    EXPECT_EQ(VariantChangeType(&back, &unknown, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(back.pdispVal, static_cast<IDispatch*>(object.get()));
    // A null object pointer has no default member to ask, so the conversion ends in a type
    // mismatch.
    Variant nothing(static_cast<IDispatch*>(nullptr));
    EXPECT_EQ(VariantChangeType(&out, &nothing, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
}

TEST(Variant, ClearAndCopyManageOwnership)
{
    auto object = com::make<comtest::ValueObject>(Variant());
    // Later counts are compared with this starting value, so the test does not depend on how many
    // references creation leaves.
    const ULONG base = object->refs();
    {
        Variant a(static_cast<IDispatch*>(object.get()));
        EXPECT_EQ(object->refs(), base + 1);
        // Copying a variant that holds an object adds a reference to the same object; it does not
        // duplicate the object.
        Variant b = a;
        EXPECT_EQ(object->refs(), base + 2);
        // Assigning text over the object must release the reference b held, which takes the count
        // from base + 2 to base + 1.
        b = Variant(u"text");
        EXPECT_EQ(object->refs(), base + 1);
        // A move hands the reference over and empties the source, so the count stays the same and
        // a has nothing left to release.
        Variant c = std::move(a);
        EXPECT_EQ(a.vt, VT_EMPTY);
        EXPECT_EQ(object->refs(), base + 1);
    }
    EXPECT_EQ(object->refs(), base);

    Variant s(u"deep");
    Variant copy;
    EXPECT_EQ(VariantCopy(&copy, &s), S_OK);
    // Strings are duplicated instead of shared, so each variant can free its own.
    EXPECT_NE(copy.bstrVal, s.bstrVal);
    // Clearing the destination before reading the source would destroy the value here, as both are
    // the same variant.
    EXPECT_EQ(VariantCopy(&copy, &copy), S_OK) << "self copy keeps the value";
    EXPECT_EQ(com::bstrView(copy.bstrVal), u"deep");

    VARIANT bad;
    VariantInit(&bad);
    bad.vt = 99;
    // An unknown type tag has to be rejected before the destination is cleared, or the old text
    // "deep" would be lost.
    EXPECT_EQ(VariantCopy(&copy, &bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(com::bstrView(copy.bstrVal), u"deep") << "failed copy leaves the destination";
}

TEST(Variant, CopyIndResolvesReferences)
{
    BSTR text = SysAllocString(u"by reference");
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &text;
    Variant out;
    // Unlike a plain copy, this follows the reference: the result is an ordinary VT_BSTR with its
    // own string, and text still belongs to the test, which frees it at the end.
    EXPECT_EQ(VariantCopyInd(&out, &ref), S_OK);
    EXPECT_EQ(out.vt, VT_BSTR);
    EXPECT_NE(out.bstrVal, text);
    EXPECT_EQ(com::bstrView(out.bstrVal), u"by reference");
    VariantClear(&ref);  // clearing a reference frees nothing
    EXPECT_EQ(com::bstrView(text), u"by reference");
    SysFreeString(text);
}

TEST(Variant, WrapperConversions)
{
    // The wrapper spells booleans as words, whereas the table's conversion with flags 0 gives
    // "-1".
    EXPECT_EQ(Variant(true).toString(), u"True");
    EXPECT_EQ(Variant(u"12").toLong(), 12);
    // The wrapper has no way to return an error code here, so text that can't be converted gives
    // 0, just as a real zero would.
    EXPECT_EQ(Variant(u"x").toLong(), 0);
    EXPECT_DOUBLE_EQ(Variant(u"2.5").toDouble(), 2.5);
    EXPECT_TRUE(Variant(u"True").toBool());
    EXPECT_TRUE(Variant::null().isNull());
    // Null becomes empty text in the wrapper, although VariantChangeType refuses the same
    // conversion with a type mismatch; isNull tells the two apart.
    EXPECT_EQ(Variant::null().toString(), u"");
}

}  // namespace
