/*
 * Tests how a table of C++ member functions is served through IDispatch. Recorder declares the
 * members and their ids; the tests look up an id by name and call Invoke, directly or through
 * helpers such as com::invokeByName. On the way in, VARIANT arguments are converted to the
 * parameter types, and on the way out the last pointer parameter becomes the result. Failures turn
 * into dispatch error codes, with details in EXCEPINFO and in the thread's error object.
 */
#include "platform/com/dispatch_table.h"

#include "platform/com/tests/test_objects.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace {

using com::Variant;

// Only these three members are part of the custom interface. The other Recorder members are
// ordinary methods that callers reach by name through the dispatch table.
struct IRecorder : IDispatch {
    static constexpr IID kIid = com::guid("{B0000000-0000-0000-0000-000000000001}");
    virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;
    virtual HRESULT get_Text(BSTR* out) = 0;
    virtual HRESULT put_Text(BSTR in) = 0;
};

// Test object whose members each cover one case of the table: conversions, optional and indexed
// arguments, object references, exceptions and plain failures.
class Recorder : public com::DispatchObject<Recorder, IRecorder> {
public:
    HRESULT Add(LONG a, LONG b, LONG* sum) override
    {
        *sum = a + b;
        return S_OK;
    }
    // The caller receives its own copy and has to free it, so m_text stays independent of what the
    // caller does.
    HRESULT get_Text(BSTR* out) override
    {
        *out = m_text.copy();
        return S_OK;
    }
    // The incoming string still belongs to the caller; a copy is built from its view instead of
    // keeping the pointer.
    HRESULT put_Text(BSTR in) override
    {
        m_text = com::Bstr(com::bstrView(in));
        return S_OK;
    }
    HRESULT get_Flag(VARIANT_BOOL* out)
    {
        *out = m_flag;
        return S_OK;
    }
    HRESULT put_Flag(VARIANT_BOOL in)
    {
        m_flag = in;
        return S_OK;
    }
    HRESULT Optional(BSTR a, VARIANT b, BSTR* out)
    {
        std::u16string s(com::bstrView(a));
        // An omitted optional argument arrives as a VT_ERROR variant holding DISP_E_PARAMNOTFOUND.
        // Both fields must be checked, since scode has no meaning for other types. "a" alone gives
        // "a|missing", "a" with 5 gives "a|5".
        s += (b.vt == VT_ERROR && b.scode == DISP_E_PARAMNOTFOUND) ? u"|missing" : u"|" + Variant(b).toString();
        *out = com::allocBstr(s);
        return S_OK;
    }
    // Indexing the map creates an empty Variant for an unknown index, so reading an item that was
    // never set yields VT_EMPTY, not an error.
    HRESULT get_Item(LONG index, VARIANT* out) { return VariantCopy(out, &m_items[index]); }
    // VariantCopy clears the old item before it stores its own copy; the argument stays with the
    // caller.
    HRESULT put_Item(LONG index, VARIANT value) { return VariantCopy(&m_items[index], &value); }
    HRESULT Throw() { throw std::runtime_error("boom"); }
    HRESULT Fail() { return com::setError(E_FAIL, u"Recorder", u"Failed on purpose"); }
    HRESULT FailPlain() { return E_NOTIMPL; }
    // A DATE counts days from 30 December 1899 with the time as the fraction: day 45351 is 29
    // February 2024, and .5 is noon.
    HRESULT get_When(DATE* out)
    {
        *out = 45351.5;
        return S_OK;
    }
    HRESULT get_Obj(IDispatch** out)
    {
        *out = m_obj.copy();
        return S_OK;
    }
    // Assigning to the smart pointer releases the previous object and holds the new one; null
    // simply empties the property.
    HRESULT putref_Obj(IDispatch* in)
    {
        m_obj = in;
        return S_OK;
    }
    HRESULT Scale(double x, SHORT factor, double* out)
    {
        *out = x * factor;
        return S_OK;
    }
    HRESULT Leaky(BSTR* out)
    {
        *out = com::allocBstr(u"partial");
        return E_FAIL;  // a failing member's result must not leak
    }

    // Built on the first call and shared by all Recorder objects, so entries must not hold state
    // of a single instance.
    static const com::DispatchTable<Recorder>& dispatchTable()
    {
        using M = com::DispatchMember<Recorder>;
        // Ids are given explicitly and the tests compare against them, so renumbering changes
        // expected values. DATE is the same C++ type as double, so When needs the VT_DATE hint;
        // without it a date could not be told from a number such as Scale's result.
        static const com::DispatchTable<Recorder> table{
            M(u"Add", 1).method(&Recorder::Add),
            M(u"Text", 2).get(&Recorder::get_Text).put(&Recorder::put_Text),
            M(u"Flag", 3).get(&Recorder::get_Flag).put(&Recorder::put_Flag),
            M(u"Optional", 4).method(&Recorder::Optional),
            M(u"Item", 5).get(&Recorder::get_Item).put(&Recorder::put_Item),
            M(u"Throw", 6).method(&Recorder::Throw),
            M(u"Fail", 7).method(&Recorder::Fail),
            M(u"FailPlain", 8).method(&Recorder::FailPlain),
            M(u"When", 9).get(&Recorder::get_When, VT_DATE),
            M(u"Obj", 10).get(&Recorder::get_Obj).putRef(&Recorder::putref_Obj),
            M(u"Count", 11).method([](Recorder&, com::DispatchArgs& args, VARIANT* result) -> HRESULT {
                // A custom member gets the raw arguments and fills in the result itself, including
                // its type. No parameter count is checked for it, which is why three arguments are
                // accepted.
                result->vt = VT_I4;
                result->lVal = static_cast<LONG>(args.count());
                return S_OK;
            }),
            M(u"Scale", 12).method(&Recorder::Scale),
            M(u"Leaky", 13).method(&Recorder::Leaky),
            M(u"\u00c5terst\u00e4ll", 14).method(&Recorder::FailPlain),
        };
        return table;
    }

private:
    com::Bstr m_text{u"initial"};
    VARIANT_BOOL m_flag = VARIANT_FALSE;
    std::map<LONG, Variant> m_items;
    com::ComPtr<IDispatch> m_obj;
};

class DispatchTableTest : public ::testing::Test {
protected:
    // Held as plain IDispatch, so the tests see the object the way a script client would.
    com::ComPtr<IDispatch> m_object = com::make<Recorder>().as<IDispatch>();
};

TEST_F(DispatchTableTest, NamesMapToIdsWithoutLetterCase)
{
    struct Row {
        const char* name;
        std::u16string member;
        HRESULT hr;
        DISPID id;
    };
    const Row rows[] = {
        {"exact", u"Add", S_OK, 1},
        {"lower case", u"add", S_OK, 1},
        {"upper case", u"TEXT", S_OK, 2},
        {"Swedish letters fold too", u"\u00e5TERST\u00c4LL", S_OK, 14},
        {"unknown", u"Nope", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
        {"empty", u"", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A value that no row expects, so a lookup that leaves id untouched is noticed, also when
        // it fails.
        DISPID id = 12345;
        EXPECT_EQ(com::getDispId(m_object.get(), row.member, id), row.hr);
        EXPECT_EQ(id, row.id);
    }
    // Named parameters are not known: the member id comes back, the parameter is unknown.
    std::u16string a = u"Add", b = u"a";
    // The interface takes non-const string pointers, so the names live in local strings instead of
    // literals. The member name comes first, parameter names after it.
    LPOLESTR names[] = {a.data(), b.data()};
    DISPID ids[2];
    EXPECT_EQ(m_object->GetIDsOfNames(IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

TEST_F(DispatchTableTest, InvokeTable)
{
    // One call and its expected outcome. The arguments are listed in call order, and VT_EMPTY as
    // result type means that no result may come back.
    struct Row {
        const char* name;
        std::u16string member;
        WORD flags;
        std::vector<Variant> args;
        HRESULT hr;
        VARTYPE resultType;
        std::u16string result;
    };
    // Some values traced: "40" becomes the LONG 40 and 2 + 40 is 42; 1e12 does not fit a 32-bit
    // LONG and overflows; "1.5" and 4 become a double and a SHORT, giving 6. Flags may be
    // combined, because script clients often cannot tell a method call from a property read, and
    // either kind of member then matches.
    const Row rows[] = {
        {"method with converted arguments", u"Add", DISPATCH_METHOD, {Variant(2), Variant(u"40")}, S_OK, VT_I4, u"42"},
        {"method called as get", u"Add", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Variant(1), Variant(1)}, S_OK, VT_I4, u"2"},
        {"too few arguments", u"Add", DISPATCH_METHOD, {Variant(1)}, DISP_E_BADPARAMCOUNT, VT_EMPTY, u""},
        {"too many arguments", u"Add", DISPATCH_METHOD, {Variant(1), Variant(2), Variant(3)}, DISP_E_BADPARAMCOUNT, VT_EMPTY, u""},
        {"argument of the wrong type", u"Add", DISPATCH_METHOD, {Variant(1), Variant(u"x")}, DISP_E_TYPEMISMATCH, VT_EMPTY, u""},
        {"argument overflow", u"Add", DISPATCH_METHOD, {Variant(1), Variant(1e12)}, DISP_E_OVERFLOW, VT_EMPTY, u""},
        {"property get", u"Text", DISPATCH_PROPERTYGET, {}, S_OK, VT_BSTR, u"initial"},
        {"get as method or get", u"Text", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, S_OK, VT_BSTR, u"initial"},
        {"read-only member has no put", u"When", DISPATCH_PROPERTYPUT, {Variant(1)}, DISP_E_MEMBERNOTFOUND, VT_EMPTY, u""},
        {"property is no method", u"Text", DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, VT_EMPTY, u""},
        {"boolean result is VT_BOOL", u"Flag", DISPATCH_PROPERTYGET, {}, S_OK, VT_BOOL, u"False"},
        {"optional argument missing", u"Optional", DISPATCH_METHOD, {Variant(u"a")}, S_OK, VT_BSTR, u"a|missing"},
        {"optional argument given", u"Optional", DISPATCH_METHOD, {Variant(u"a"), Variant(5)}, S_OK, VT_BSTR, u"a|5"},
        {"optional argument skipped", u"Optional", DISPATCH_METHOD, {Variant(u"a"), Variant::error(DISP_E_PARAMNOTFOUND)}, S_OK, VT_BSTR, u"a|missing"},
        {"required argument skipped", u"Optional", DISPATCH_METHOD, {Variant::error(DISP_E_PARAMNOTFOUND)}, DISP_E_PARAMNOTFOUND, VT_EMPTY, u""},
        {"result type hint", u"When", DISPATCH_PROPERTYGET, {}, S_OK, VT_DATE, u"2024-02-29 12:00:00"},
        {"custom member sees all arguments", u"Count", DISPATCH_METHOD, {Variant(1), Variant(2), Variant(3)}, S_OK, VT_I4, u"3"},
        {"short and double parameters", u"Scale", DISPATCH_METHOD, {Variant(u"1.5"), Variant(4)}, S_OK, VT_R8, u"6"},
        {"exception becomes an error", u"Throw", DISPATCH_METHOD, {}, DISP_E_EXCEPTION, VT_EMPTY, u""},
        {"failure becomes an exception", u"Fail", DISPATCH_METHOD, {}, DISP_E_EXCEPTION, VT_EMPTY, u""},
        {"failure without error object", u"FailPlain", DISPATCH_METHOD, {}, DISP_E_EXCEPTION, VT_EMPTY, u""},
        {"failing member's result is dropped", u"Leaky", DISPATCH_METHOD, {}, DISP_E_EXCEPTION, VT_EMPTY, u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts with old content so that the VT_EMPTY rows also prove that nothing of it survives
        // a failed call.
        Variant result = Variant(u"stale");
        const HRESULT hr = com::invokeByName(m_object.get(), row.member, row.flags, row.args, result.put());
        EXPECT_EQ(hr, row.hr);
        EXPECT_EQ(result.vt, row.resultType);
        if (row.resultType != VT_EMPTY) {
            EXPECT_EQ(result.toString(), row.result);
        }
        // The error object belongs to the thread and would outlive this row; clearing it keeps the
        // rows independent.
        SetErrorInfo(0, nullptr);
    }
}

TEST_F(DispatchTableTest, PutThenGet)
{
    EXPECT_EQ(com::putProperty(m_object.get(), u"Text", Variant(u"\u00e5\u00e4\u00f6")), S_OK);
    Variant v;
    EXPECT_EQ(com::getProperty(m_object.get(), u"Text", v.put()), S_OK);
    EXPECT_EQ(v.toString(), u"\u00e5\u00e4\u00f6");

    // The text is converted to the parameter's boolean type before put_Flag runs, so the value
    // read back is VARIANT_TRUE and no longer a string.
    EXPECT_EQ(com::putProperty(m_object.get(), u"Flag", Variant(u"True")), S_OK);
    EXPECT_EQ(com::getProperty(m_object.get(), u"Flag", v.put()), S_OK);
    EXPECT_EQ(v.vt, VT_BOOL);
    EXPECT_EQ(v.boolVal, VARIANT_TRUE);

    // Indexed property: index first, the value last.
    EXPECT_EQ(com::putProperty(m_object.get(), u"Item", Variant(u"seven"), {Variant(7)}), S_OK);
    // v is reused for several reads; each put() passes it as the output of the next call.
    EXPECT_EQ(com::getProperty(m_object.get(), u"Item", v.put(), {Variant(7)}), S_OK);
    EXPECT_EQ(v.toString(), u"seven");

    // Set of an object reference; a Let falls back to the putref when there is no put.
    auto other = com::make<comtest::ValueObject>(Variant(1));
    EXPECT_EQ(com::invokeByName(m_object.get(), u"Obj", DISPATCH_PROPERTYPUTREF,
                                {Variant(static_cast<IDispatch*>(other.get()))}, nullptr),
              S_OK);
    EXPECT_EQ(com::getProperty(m_object.get(), u"Obj", v.put()), S_OK);
    EXPECT_EQ(v.vt, VT_DISPATCH);
    // Equal pointers show that the property stores the object itself, not a copy of its value.
    EXPECT_EQ(v.pdispVal, static_cast<IDispatch*>(other.get()));
    // The cast makes this a VT_DISPATCH variant holding null, which clears the reference in m_obj.
    EXPECT_EQ(com::putProperty(m_object.get(), u"Obj", Variant(static_cast<IDispatch*>(nullptr))), S_OK);
    EXPECT_EQ(com::getProperty(m_object.get(), u"Obj", v.put()), S_OK);
    EXPECT_EQ(v.pdispVal, nullptr);
}

TEST_F(DispatchTableTest, FailuresFillExcepInfoAndKeepTheErrorObject)
{
    DISPID id = 0;
    ASSERT_EQ(com::getDispId(m_object.get(), u"Fail", id), S_OK);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXCEPINFO excep{};
    EXPECT_EQ(m_object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &excep, nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, E_FAIL);
    EXPECT_EQ(com::bstrView(excep.bstrSource), u"Recorder");
    EXPECT_EQ(com::bstrView(excep.bstrDescription), u"Failed on purpose");
    // excep is passed to Invoke again below, so the strings from this failure have to be released
    // first.
    ClearExcepInfo(&excep);
    com::ErrorDetails details;
    // The error object stays available after Invoke has filled EXCEPINFO. Taking it here also
    // empties the slot before the next failing call.
    ASSERT_TRUE(com::takeError(details));
    EXPECT_EQ(details.description, u"Failed on purpose");

    ASSERT_EQ(com::getDispId(m_object.get(), u"Throw", id), S_OK);
    EXPECT_EQ(m_object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &excep, nullptr), DISP_E_EXCEPTION);
    // A std::runtime_error carries no HRESULT, so the general code E_UNEXPECTED stands in for it.
    EXPECT_EQ(excep.scode, E_UNEXPECTED);
    ClearExcepInfo(&excep);

    // Without EXCEPINFO the member's own code comes back.
    ASSERT_EQ(com::getDispId(m_object.get(), u"FailPlain", id), S_OK);
    EXPECT_EQ(m_object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), E_NOTIMPL);
}

TEST_F(DispatchTableTest, ArgumentErrorsNameTheArgument)
{
    DISPID id = 0;
    ASSERT_EQ(com::getDispId(m_object.get(), u"Add", id), S_OK);
    Variant args[2] = {Variant(u"bad"), Variant(1)};  // reversed: second argument is bad
    DISPPARAMS params{args, nullptr, 2, 0};
    UINT argErr = 99;
    EXPECT_EQ(m_object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    // The bad value is the second argument in call order but element 0 of the reversed array, and
    // the reported index refers to the array. The start value 99 shows that it was really written.
    EXPECT_EQ(argErr, 0u) << "index into rgvarg";

    DISPID named = 0;
    // One of the two arguments is marked as named. A method call is refused for that before its
    // values are converted, so the error differs from the type mismatch above.
    DISPPARAMS withNamed{args, &named, 2, 1};
    EXPECT_EQ(m_object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &withNamed, nullptr, nullptr, nullptr),
              DISP_E_NONAMEDARGS);
    // A count of two with no array must be rejected before anything is read through the null
    // pointer.
    DISPPARAMS broken{nullptr, nullptr, 2, 0};
    EXPECT_EQ(m_object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &broken, nullptr, nullptr, nullptr), E_INVALIDARG);
    // params still holds the unconvertible "bad", yet the unknown id is what gets reported: the
    // member is looked up before arguments are converted.
    EXPECT_EQ(m_object->Invoke(999, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

TEST_F(DispatchTableTest, ByRefArgumentsAreRead)
{
    // a and b are only pointed to by the arguments below, so they must stay alive until Invoke
    // returns.
    LONG a = 20;
    Variant b(u"22");
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    // args[1] is the first argument and refers to the LONG 20; args[0] refers to a whole Variant
    // holding "22", which needs following the reference and then converting. The sum is 42.
    // By-reference variants own nothing, so args needs no clearing.
    args[1].vt = VT_BYREF | VT_I4;
    args[1].plVal = &a;
    args[0].vt = VT_BYREF | VT_VARIANT;
    args[0].pvarVal = &b;
    DISPPARAMS params{args, nullptr, 2, 0};
    DISPID id = 0;
    ASSERT_EQ(com::getDispId(m_object.get(), u"Add", id), S_OK);
    Variant result;
    EXPECT_EQ(m_object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result.put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(result.lVal, 42);
}

TEST_F(DispatchTableTest, NoTypeInformation)
{
    UINT count = 5;
    EXPECT_EQ(m_object->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    // An invalid, non-null pointer that is never dereferenced; it only shows that a failing
    // GetTypeInfo sets its output to null.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(m_object->GetTypeInfo(0, 0, &info), E_NOTIMPL);
    EXPECT_EQ(info, nullptr);
}

}  // namespace
