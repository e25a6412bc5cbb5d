/*
 * Tests activation from registry entries to live objects, using a real server library loaded from
 * disk. Each test starts with a temporary registry and an initialised thread, after which SetUp
 * calls the library's DllRegisterServer to write its entries. The tests then create objects by
 * class id or ProgID, damage or replace entries to provoke particular result codes, and check that
 * error objects cross the library boundary. The last one starts a separate client program and
 * compares its whole output.
 */
#include "platform/com/activation.h"

#include "platform/com/dispatch_table.h"
#include "platform/com/error_info.h"
#include "platform/com/tests/test_server.h"
#include "platform/com/tests/test_support.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>

namespace {

using lumora::registry::Root;

// Registers a server library in the current registry by calling its DllRegisterServer.
HRESULT callEntry(const char* library, const char* entry)
{
    // RTLD_LOCAL keeps the exported names out of the global scope, since different server
    // libraries export the same Dll entry points.
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return E_FAIL;
    auto fn = reinterpret_cast<HRESULT (*)()>(dlsym(handle, entry));
    // A missing entry point gives E_FAIL, so it shows up as an ordinary mismatch with S_OK instead
    // of a crash.
    return fn ? fn() : E_FAIL;
}

std::u16string read(const std::u16string& key, const std::u16string& name = u"")
{
    std::u16string value;
    // The marker tells a missing value from one that exists but is empty.
    if (!lumora::registry::readString(Root::ClassesRoot, key, name, value)) return u"<missing>";
    return value;
}

class ActivationTest : public ::testing::Test {
protected:
    // Runs after the members below are constructed, so registration already finds the temporary
    // registry. ASSERT stops the test here if the library cannot be registered.
    void SetUp() override { ASSERT_EQ(callEntry(COM_TEST_SERVER, "DllRegisterServer"), S_OK); }

    // Declared before m_init, so it is destroyed after it and outlives the thread's COM
    // initialisation.
    comtest::TempRegistry m_registry;
    com::ScopedCoInit m_init;
};

// Spells out the id of CLSID_TestCounter, so the tests check the literal text in the registry and
// not just a round trip through the formatting code.
const std::u16string kClsidKey = u"CLSID\\{6F1B7C2E-3D4A-4E5B-9C8D-1A2B3C4D5E01}";

TEST_F(ActivationTest, RegistrationWritesTheClassEntries)
{
    // modulePath resolves links before the path is written, so the expected path must be canonical
    // too.
    const std::u16string library = lumora::text::fromUtf8(std::filesystem::canonical(COM_TEST_SERVER).string());
    struct Row {
        std::u16string key;
        std::u16string name;
        std::u16string value;
    };
    const Row rows[] = {
        {kClsidKey, u"", kTestDescription},
        {kClsidKey + u"\\InprocServer32", u"", library},
        {kClsidKey + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
        {kClsidKey + u"\\ProgID", u"", kTestProgId},
        {kClsidKey + u"\\VersionIndependentProgID", u"", kTestViProgId},
        {kClsidKey + u"\\TypeLib", u"", u"{6F1B7C2E-3D4A-4E5B-9C8D-1A2B3C4D5E02}"},
        {kClsidKey + u"\\Version", u"", u"1.0"},
        {kTestProgId, u"", kTestDescription},
        {std::u16string(kTestProgId) + u"\\CLSID", u"", u"{6F1B7C2E-3D4A-4E5B-9C8D-1A2B3C4D5E01}"},
        {std::u16string(kTestViProgId) + u"\\CLSID", u"", u"{6F1B7C2E-3D4A-4E5B-9C8D-1A2B3C4D5E01}"},
        {std::u16string(kTestViProgId) + u"\\CurVer", u"", kTestProgId},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(lumora::text::toUtf8(row.key + u" " + row.name));
        EXPECT_EQ(read(row.key, row.name), row.value);
    }
    // Programmable is a bare key without a value, so only its existence can be checked.
    EXPECT_TRUE(lumora::registry::keyExists(Root::ClassesRoot, kClsidKey + u"\\Programmable"));
    EXPECT_TRUE(lumora::registry::keyExists(Root::CurrentUser, u"Software\\Classes\\" + kClsidKey))
        << "class registrations go to the user's classes";
}

TEST_F(ActivationTest, CreatesByClsidAndProgId)
{
    com::ComPtr<ITestCounter> byClsid;
    ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, ITestCounter::kIid,
                               byClsid.putVoid()),
              S_OK);
    LONG sum = 0;
    EXPECT_EQ(byClsid->Add(2, 3, &sum), S_OK);
    EXPECT_EQ(sum, 5);

    // The versioned and the version-independent name must both lead to the same class.
    for (const char16_t* progId : {kTestProgId, kTestViProgId}) {
        SCOPED_TRACE(lumora::text::toUtf8(progId));
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_TestCounter);
        com::ComPtr<IDispatch> object;
        EXPECT_EQ(com::createInstance(progId, object), S_OK);
        EXPECT_TRUE(object);
    }
    LPOLESTR progId = nullptr;
    EXPECT_EQ(ProgIDFromCLSID(CLSID_TestCounter, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), kTestProgId);
    // ProgIDFromCLSID hands over a string from the COM task allocator, which the caller has to
    // free.
    CoTaskMemFree(progId);
}

TEST_F(ActivationTest, FollowsCurVerWhenTheProgIdHasNoClsid)
{
    // With its CLSID subkey gone, the version-independent name has only CurVer left. The lookup
    // must go from there to the versioned name and read the class id under that key.
    ASSERT_TRUE(lumora::registry::deleteKey(Root::ClassesRoot, std::u16string(kTestViProgId) + u"\\CLSID"));
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(kTestViProgId, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestCounter);
}

TEST_F(ActivationTest, FailuresReturnTheExpectedCodes)
{
    // Points the InprocServer32 entry of one class id at any path, so a row can simulate a broken
    // registration without a library of its own.
    auto setServer = [](const std::u16string& path) {
        lumora::registry::writeString(Root::ClassesRoot, u"CLSID\\{6F1B7C2E-3D4A-4E5B-9C8D-1A2B3C4D5E99}\\InprocServer32",
                                      u"", path);
    };
    struct Row {
        const char* name;
        std::function<void()> prepare;
        CLSID clsid;
        IID iid;
        IUnknown* outer;
        HRESULT hr;
    };
    // Any non-null value will do: the factory refuses aggregation before it touches the outer
    // object, so this pointer is never meant to be dereferenced.
    auto dummyOuter = reinterpret_cast<IUnknown*>(16);
    // The rows share one registry and run in order. The first needs a class with no entry, so it
    // must stay ahead of the rows that call setServer, each of which overwrites the path left by
    // the one before.
    const Row rows[] = {
        {"unknown class", [] {}, CLSID_Unregistered, IID_IUnknown, nullptr, REGDB_E_CLASSNOTREG},
        {"library missing", [&] { setServer(u"/nonexistent/libgone.so"); }, CLSID_Unregistered, IID_IUnknown, nullptr,
         REGDB_E_CLASSNOTREG},
        {"library path empty", [&] { setServer(u""); }, CLSID_Unregistered, IID_IUnknown, nullptr, REGDB_E_CLASSNOTREG},
        {"not a library", [&] { setServer(u"/etc/hostname"); }, CLSID_Unregistered, IID_IUnknown, nullptr,
         REGDB_E_CLASSNOTREG},
        {"library without DllGetClassObject", [&] { setServer(lumora::text::fromUtf8(COM_TEST_EMPTY)); },
         CLSID_Unregistered, IID_IUnknown, nullptr, CO_E_ERRORINDLL},
        {"library that lacks the class", [&] { setServer(lumora::text::fromUtf8(COM_TEST_SERVER)); },
         CLSID_Unregistered, IID_IUnknown, nullptr, REGDB_E_CLASSNOTREG},
        {"interface not offered", [] {}, CLSID_TestCounter, IID_IClassFactory, nullptr, E_NOINTERFACE},
        {"aggregation refused", [] {}, CLSID_TestCounter, IID_IUnknown, dummyOuter, CLASS_E_NOAGGREGATION},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.prepare();
        // Starts as a non-null marker, which proves that a failing call clears the output and does
        // not merely leave it alone.
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(CoCreateInstance(row.clsid, row.outer, CLSCTX_INPROC_SERVER, row.iid, &p), row.hr);
        EXPECT_EQ(p, nullptr);
    }
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
    // The class is registered, but only as an in-process server, so asking for a local server
    // alone finds nothing.
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &p),
              REGDB_E_CLASSNOTREG);
    setServer(u"/nonexistent/libgone.so");
    CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p);
    // Several causes above share REGDB_E_CLASSNOTREG, so the failure text has to name the library
    // that could not be loaded.
    EXPECT_NE(com::lastActivationFailure().find(u"/nonexistent/libgone.so"), std::u16string::npos);
}

TEST_F(ActivationTest, BadProgIdsAreNotRegistered)
{
    // The third name is an existing key below ClassesRoot, but a path with a backslash must not
    // pass as a ProgID. The others are an unknown name, an empty one and one with a control
    // character.
    const char16_t* rows[] = {u"No.Such.Thing", u"", u"CLSID\\{6F1B7C2E-3D4A-4E5B-9C8D-1A2B3C4D5E01}", u"Lumora.Test\nCounter"};
    for (const char16_t* progId : rows) {
        SCOPED_TRACE(lumora::text::toUtf8(progId));
        // Starts with a valid id, so the check for CLSID_NULL shows that a failed lookup resets
        // the output.
        CLSID clsid = CLSID_TestCounter;
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), REGDB_E_CLASSNOTREG);
        EXPECT_EQ(clsid, CLSID_NULL);
    }
    // Here the ProgID exists, but its CLSID text is no id; the caller gets the same code as for an
    // unknown name.
    lumora::registry::writeString(Root::ClassesRoot, u"Broken.Prog\\CLSID", u"", u"not a guid");
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(u"Broken.Prog", &clsid), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
    com::ComPtr<IDispatch> object;
    EXPECT_EQ(com::createInstance(u"No.Such.Thing", object), REGDB_E_CLASSNOTREG);
}

TEST_F(ActivationTest, NeedsInitialisationOnTheThread)
{
    // The initialisation count goes from 1 to 0 here, then to 1 and 2 by the two CoInitialize
    // calls, and back to 1 at the end. Only the step from 0 to 1 answers S_OK; the nested one
    // answers S_FALSE.
    CoUninitialize();  // undo the fixture's
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    // The fixture's CoUninitialize balances the remaining one.
}

TEST_F(ActivationTest, ErrorObjectsSetInTheServerReachTheCaller)
{
    com::ComPtr<ITestCounter> counter;
    ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, ITestCounter::kIid,
                               counter.putVoid()),
              S_OK);
    EXPECT_EQ(counter->Fail(com::Bstr(u"no").get()), E_TEST_REFUSED);
    com::ErrorDetails details;
    // The server library has its own copy of the runtime and its own thread slot. The error is
    // found here only if loading attached the server to this program's link, so that its
    // SetErrorInfo writes to the slot read here.
    ASSERT_TRUE(com::takeError(details));
    EXPECT_EQ(details.description, u"Refused: no");
    EXPECT_EQ(details.source, kTestProgId);
    auto support = counter.as<ISupportErrorInfo>();
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(ITestCounter::kIid), S_OK);
}

TEST_F(ActivationTest, UnregisteringRemovesTheClass)
{
    // A ProgID another class has taken over is left alone.
    lumora::registry::writeString(Root::ClassesRoot, std::u16string(kTestViProgId) + u"\\CLSID", u"",
                                  u"{6F1B7C2E-3D4A-4E5B-9C8D-1A2B3C4D5E77}");
    ASSERT_EQ(callEntry(COM_TEST_SERVER, "DllUnregisterServer"), S_OK);
    EXPECT_FALSE(lumora::registry::keyExists(Root::ClassesRoot, kClsidKey));
    EXPECT_FALSE(lumora::registry::keyExists(Root::ClassesRoot, kTestProgId));
    // The versioned key is gone because it still named this class, while this one names the other
    // id and survives.
    EXPECT_TRUE(lumora::registry::keyExists(Root::ClassesRoot, kTestViProgId));
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(callEntry(COM_TEST_SERVER, "DllUnregisterServer"), S_OK) << "unregistering twice is fine";
}

TEST_F(ActivationTest, AnotherProcessCreatesAndCallsByName)
{
    std::string output;
    // The client can only report through its exit code and its output, so the output is attached
    // to the failure message.
    ASSERT_EQ(comtest::run(comtest::shellQuote(COM_TEST_CLIENT) + " full", output), 0) << output;
    // Compared as a whole, so the order of the client's steps matters as well. Each number of
    // eight hex digits is a result code: 00000000 is S_OK, 80020006 is DISP_E_UNKNOWNNAME and
    // 80020009 is DISP_E_EXCEPTION. The bytes C3 A5 are one non-ASCII letter in UTF-8, which shows
    // that text survives the trip through the object.
    EXPECT_EQ(output,
              "clsid: 00000000\n"
              "progid: Lumora.TestCounter.1 00000000 same-class\n"
              "progid: Lumora.TestCounter 00000000 same-class\n"
              "add: 00000000 5\n"
              "put: 00000000\n"
              "name: 00000000 k\xC3\xA5lle\n"
              "join1: 00000000 a\n"
              "join3: 00000000 a-7\n"
              "unknown: 80020006\n"
              "fail: 80020009 80040201 Lumora.TestCounter.1 Refused: because\n"
              "errorinfo: 80040201 Refused: direct iid-ok\n"
              "event: 00000000 evented/5;\n");
}

}  // namespace
