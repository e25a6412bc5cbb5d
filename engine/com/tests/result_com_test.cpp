/*
 * Checks that CResultCOM holds one text and one number, that Init puts both back to their starting
 * values, and that the same members can be reached by name through IDispatch.
 */
#include "engine/com/result_com.h"

#include <gtest/gtest.h>

namespace kado {
namespace {

std::u16string text(CResultCOM& r)
{
    com::Bstr b;
    EXPECT_EQ(r.get_StringVal(b.put()), S_OK);
    return b.str();
}

TEST(ResultCom, InitAndValues)
{
    com::ComPtr<CResultCOM> result = com::make<CResultCOM>();
    EXPECT_EQ(text(*result), u"");

    EXPECT_EQ(result->put_StringVal(com::Bstr(u"Fel").get()), S_OK);
    EXPECT_EQ(result->put_BoolVal(0), S_OK);
    EXPECT_EQ(result->put_StringVal(nullptr), S_OK);
    EXPECT_EQ(text(*result), u"Fel") << "a null string keeps the old text";
    EXPECT_EQ(result->put_StringVal(com::Bstr(u"").get()), S_OK);
    EXPECT_EQ(text(*result), u"");

    // BoolVal is still 0 from the earlier put, so with the text set to "x" both values differ from
    // the 1 and "" that Init must bring back.
    EXPECT_EQ(result->put_StringVal(com::Bstr(u"x").get()), S_OK);
    EXPECT_EQ(result->Init(), S_OK);
    LONG b = 0;
    EXPECT_EQ(result->get_BoolVal(&b), S_OK);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(text(*result), u"");
}

TEST(ResultCom, ScriptsReachTheMembersByName)
{
    com::ComPtr<CResultCOM> result = com::make<CResultCOM>();
    com::ComPtr<IDispatch> dispatch = result.as<IDispatch>();
    ASSERT_TRUE(dispatch);
    const std::pair<const char16_t*, DISPID> rows[] = {{u"BoolVal", 1}, {u"StringVal", 2}, {u"Init", 3}};
    for (const auto& [name, expected] : rows) {
        DISPID id = 0;
        EXPECT_EQ(com::getDispId(dispatch.get(), name, id), S_OK);
        EXPECT_EQ(id, expected);
    }
    // The value goes in as a boolean variant but comes back as VT_I4, because the getter works
    // with a LONG.
    EXPECT_EQ(com::putProperty(dispatch.get(), u"BoolVal", com::Variant(false)), S_OK);
    com::Variant v;
    EXPECT_EQ(com::getProperty(dispatch.get(), u"BoolVal", &v), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 0);
}

}  // namespace
}  // namespace kado
