/*
 * Covers the error object that travels beside a failing HRESULT. com::setError builds one and puts
 * it in a slot of the current thread; GetErrorInfo or com::takeError removes it again, so each
 * error is read once. Tests that leave an object behind would affect later ones on the same
 * thread, which is why each empties the slot.
 */
#include "platform/com/error_info.h"

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(ErrorInfo, SetThenGetTakesTheObject)
{
    // Returns the code it was given, so a member can set the error and return in one statement.
    EXPECT_EQ(com::setError(E_FAIL, u"Source.1", u"Went wrong", IID_IDispatch, u"help.html", 7), E_FAIL);
    com::ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    com::Bstr text;
    info->GetSource(text.put());
    EXPECT_EQ(text.view(), u"Source.1");
    info->GetDescription(text.put());
    EXPECT_EQ(text.view(), u"Went wrong");
    info->GetHelpFile(text.put());
    EXPECT_EQ(text.view(), u"help.html");
    DWORD context = 0;
    info->GetHelpContext(&context);
    EXPECT_EQ(context, 7u);
    GUID iid{};
    info->GetGUID(&iid);
    EXPECT_EQ(iid, IID_IDispatch);

    com::ComPtr<IErrorInfo> again;
    EXPECT_EQ(GetErrorInfo(0, again.put()), S_FALSE) << "GetErrorInfo clears the slot";
    EXPECT_EQ(again.get(), nullptr);
}

TEST(ErrorInfo, OneObjectPerThread)
{
    com::setError(E_FAIL, u"main", u"main thread");
    bool otherSawNone = false;
    std::thread other([&] {
        com::ErrorDetails d;
        otherSawNone = !com::takeError(d);
        com::setError(E_FAIL, u"other", u"other thread");
    });
    // Joining first makes otherSawNone valid to read and ensures the other thread has set its own
    // error before this slot is checked.
    other.join();
    EXPECT_TRUE(otherSawNone);
    com::ErrorDetails details;
    ASSERT_TRUE(com::takeError(details));
    EXPECT_EQ(details.description, u"main thread");
}

TEST(ErrorInfo, SettingNullClears)
{
    com::setError(E_FAIL, u"x", u"y");
    EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
    com::ErrorDetails details;
    EXPECT_FALSE(com::takeError(details));
    // Without an output pointer there is nowhere to deliver the object, so the call is refused.
    EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
}

TEST(ErrorInfo, CreateErrorInfoGivesBothSides)
{
    com::ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
    // SetDescription takes a non-const pointer, hence an array instead of a literal.
    char16_t description[] = u"built by hand";
    create->SetDescription(description);
    // A null source is allowed and reads back as empty text.
    create->SetSource(nullptr);
    auto info = create.as<IErrorInfo>();
    ASSERT_TRUE(info);
    com::Bstr text;
    info->GetDescription(text.put());
    EXPECT_EQ(text.view(), u"built by hand");
    info->GetSource(text.put());
    EXPECT_EQ(text.view(), u"");
    EXPECT_FALSE(info.as<IDispatch>()) << "error objects are no dispatch objects";
}

}  // namespace
