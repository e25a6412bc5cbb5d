// The LumoraLogging server: registration, and use from another program by ProgID, registered
// and unregistered.
#include "logging/ilog_com.h"
#include "logging/tests/log_test_support.h"
#include "platform/com/tests/test_support.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using comtest::shellQuote;
using lumora::registry::Root;

// A missing value comes back as "<missing>", so it cannot be mistaken for one that exists and is
// empty.
std::u16string read(const std::u16string& key, const std::u16string& name = u"")
{
    std::u16string value;
    if (!lumora::registry::readString(Root::ClassesRoot, key, name, value)) return u"<missing>";
    return value;
}

// Returns what the run reports, with 0 for success. The tool's output is dropped, so a failure
// shows just as a number.
int regsvr(const std::string& args)
{
    std::string output;
    return comtest::run(shellQuote(REGSVR) + " -s " + args, output);
}

// Returns what the client printed. A non-zero exit fails the test but does not end it, so the
// caller's comparison still runs.
std::string client(const std::filesystem::path& dir)
{
    std::string output;
    EXPECT_EQ(comtest::run(shellQuote(LOGGING_CLIENT) + " " + shellQuote(dir.string()), output), 0) << output;
    return output;
}

const std::u16string kClsidKey = u"CLSID\\{B424A462-2D29-4471-A363-E3BA45BBC945}";

TEST(LogServer, RegistrationEntries)
{
    comtest::TempRegistry registry;
    ASSERT_EQ(regsvr(shellQuote(LOGGING_SERVER)), 0);
    // The registered path is expected in resolved form, so symbolic links and relative parts are
    // removed before comparing.
    const std::filesystem::path library = std::filesystem::canonical(LOGGING_SERVER);
    struct Row {
        std::u16string key, name, value;
    };
    const Row rows[] = {
        {kClsidKey, u"", u"LogCom Class"},
        {kClsidKey + u"\\InprocServer32", u"", library.u16string()},
        {kClsidKey + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
        {kClsidKey + u"\\ProgID", u"", u"LumoraLogging.LogCom.1"},
        {kClsidKey + u"\\VersionIndependentProgID", u"", u"LumoraLogging.LogCom"},
        {kClsidKey + u"\\TypeLib", u"", u"{CBD80B9A-4E6A-4D6A-94CD-21B50EB192C9}"},
        {kClsidKey + u"\\Version", u"", u"1.0"},
        {kClsidKey, u"AppID", u"{1998431A-A7B1-4084-9CD0-4D2E40DABE2E}"},
        {u"AppID\\{1998431A-A7B1-4084-9CD0-4D2E40DABE2E}", u"", u"libLumoraLogging.so"},
        {u"AppID\\libLumoraLogging.so", u"AppID", u"{1998431A-A7B1-4084-9CD0-4D2E40DABE2E}"},
        {u"LumoraLogging.LogCom.1\\CLSID", u"", u"{B424A462-2D29-4471-A363-E3BA45BBC945}"},
        {u"LumoraLogging.LogCom\\CLSID", u"", u"{B424A462-2D29-4471-A363-E3BA45BBC945}"},
        {u"LumoraLogging.LogCom\\CurVer", u"", u"LumoraLogging.LogCom.1"},
    };
    for (const Row& row : rows) {
        // Copying the 16-bit units one by one into chars is enough here because the keys are plain
        // ASCII.
        SCOPED_TRACE(std::string(row.key.begin(), row.key.end()));
        EXPECT_EQ(read(row.key, row.name), row.value);
    }
    // Only the presence of this key matters, so it is not a row with a value.
    EXPECT_TRUE(lumora::registry::keyExists(Root::ClassesRoot, kClsidKey + u"\\Programmable"));

    ASSERT_EQ(regsvr("-u " + shellQuote(LOGGING_SERVER)), 0);
    // Checking the top keys is enough, as no subkey can remain without its parent.
    for (const char16_t* key : {kClsidKey.c_str(), u"LumoraLogging.LogCom", u"LumoraLogging.LogCom.1",
                                u"AppID\\{1998431A-A7B1-4084-9CD0-4D2E40DABE2E}", u"AppID\\libLumoraLogging.so"})
        EXPECT_FALSE(lumora::registry::keyExists(Root::ClassesRoot, key)) << std::u16string(key).size();
}

TEST(LogServer, DllInstallRegistersForTheUser)
{
    comtest::TempRegistry registry;
    // Loads the server into the test process, since DllInstall is called directly here and not
    // through the registration tool.
    void* handle = dlopen(LOGGING_SERVER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    // dlsym gives an untyped pointer, so this signature must be kept in step with the exported
    // function by hand.
    auto install = reinterpret_cast<HRESULT (*)(BOOL, const char16_t*)>(dlsym(handle, "DllInstall"));
    ASSERT_NE(install, nullptr);
    // The two calls spell the command differently; DllInstall ignores the text and acts on the
    // flag alone.
    EXPECT_EQ(install(TRUE, u"USER"), S_OK);
    // Looks in the user's own branch, which shows where the entries went; a lookup through
    // ClassesRoot would not tell.
    EXPECT_TRUE(lumora::registry::keyExists(Root::CurrentUser, u"Software\\Classes\\" + kClsidKey));
    EXPECT_EQ(install(FALSE, u"user"), S_OK);
    EXPECT_FALSE(lumora::registry::keyExists(Root::ClassesRoot, kClsidKey));
}

TEST(LogServer, AnotherProgramLogsByProgIdAndRunsOnWhenUnregistered)
{
    comtest::TempRegistry registry;
    logtest::ScratchDir scratch;
    ASSERT_EQ(regsvr(shellQuote(LOGGING_SERVER)), 0);

    // Not created here: the client's Init has to make it, which works because the parent exists.
    const std::filesystem::path logs = scratch.path() / "logs";
    EXPECT_EQ(client(logs), "create: 00000000\nlogged\ndone\n");
    const auto entries = logtest::listDir(logs);
    // An assertion, because the next line dereferences the first entry.
    ASSERT_EQ(entries.size(), 1u);
    const std::string name = *entries.begin();
    EXPECT_EQ(name.substr(0, 4), "log_");
    // The client runs on the real clock, so the name is compared by length: 4 + 10 + 4 = 18
    // characters.
    EXPECT_EQ(name.size(), std::string("log_2024-05-17.txt").size());
    const std::string text = logtest::readFile(logs / name);
    // Time stamps vary; the rest of each line is fixed.
    const std::string expectedTails[] = {
        " ] [ INFO     ] [ CLogCom::init                       ]  Initiate logger\r\n",
        " ] [ TRACE    ] [ TModel::Init()                      ]  started\r\n",
        " ] [ ERROR    ] [ TModel::Load()                      ]  r\xe4kning saknas\r\n",
        " ] [ TRACE    ] [ CLogCom::~CLogCom()                 ]  Delete instance nr: 1 of CLogCom - instances left: 0\r\n",
        " ] [ TRACE    ] [ CLogCom::~CLogCom()                 ]  Last instance of CLogCom, delete logger\r\n",
    };
    std::size_t pos = 0;
    // Walks the text line by line. The last two tails appear because the client logs at level 4
    // and releases its object as main ends.
    for (const std::string& tail : expectedTails) {
        SCOPED_TRACE(tail);
        // Each position builds on the one before, so a mismatch ends the test instead of causing a
        // string of false failures.
        ASSERT_EQ(text.compare(pos, 2, "[ "), 0) << text;
        pos += 2 + 19;  // "YYYY-MM-DD HH:MM:SS"
        ASSERT_EQ(text.compare(pos, tail.size(), tail), 0) << text;
        pos += tail.size();
    }
    // Nothing may follow the last expected line.
    EXPECT_EQ(pos, text.size());

    // Unregistered: creation fails, the program goes on, nothing is written.
    ASSERT_EQ(regsvr("-u " + shellQuote(LOGGING_SERVER)), 0);
    const std::filesystem::path other = scratch.path() / "other";
    // 80040154 is REGDB_E_CLASSNOTREG. "logged" is missing because the client skips its calls, yet
    // it still finishes and exits with 0.
    EXPECT_EQ(client(other), "create: 80040154\ndone\n");
    EXPECT_FALSE(std::filesystem::exists(other));
    // The log of the first run must be unchanged, since no writer existed in the second.
    EXPECT_EQ(logtest::readFile(logs / name), text);
}

}  // namespace
