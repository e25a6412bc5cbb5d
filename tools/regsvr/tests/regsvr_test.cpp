// regsvr end to end: a server registered into a private registry is created and used by another
// process, and unregistering it makes creation fail.
#include "platform/com/activation.h"
#include "platform/com/tests/test_server.h"
#include "platform/com/tests/test_support.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"

#include <gtest/gtest.h>

namespace {

using comtest::shellQuote;

// The arguments go into the shell command as they are, so callers quote paths themselves. The
// usage and error texts that regsvr writes to standard error are expected in the returned output
// too.
std::string regsvr(const std::string& args, int& status)
{
    std::string output;
    status = comtest::run(shellQuote(REGSVR) + " " + args, output);
    return output;
}

// A client that ends with another code than 0 is recorded as a failure, but its output is still
// returned, so the caller's comparison runs as well.
std::string client(const char* mode)
{
    std::string output;
    EXPECT_EQ(comtest::run(shellQuote(COM_TEST_CLIENT) + " " + mode, output), 0) << output;
    return output;
}

TEST(Regsvr, RegisterUseUnregister)
{
    comtest::TempRegistry registry;
    int status = -1;
    const std::string server = COM_TEST_SERVER;
    std::string out = regsvr(shellQuote(server), status);
    // Stops the test here on failure: without a registration the client checks below could tell
    // nothing more.
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("DllRegisterServer"), std::string::npos);

    // The same class is created in three ways, and 00000000 is S_OK for each.
    EXPECT_EQ(client("create"), "clsid: 00000000\nprogid: 00000000\nbyname: 00000000\n");
    const std::string full = client("full");
    EXPECT_NE(full.find("add: 00000000 5\n"), std::string::npos) << full;
    // 80020009 is DISP_E_EXCEPTION: the call itself reports only that the server raised an error,
    // and the code, source and text after it carry the details.
    EXPECT_NE(full.find("fail: 80020009 80040201 Lumora.TestCounter.1 Refused: because\n"), std::string::npos) << full;
    EXPECT_NE(full.find("event: 00000000 evented/5;\n"), std::string::npos) << full;

    out = regsvr("-u -s " + shellQuote(server), status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out, "") << "silent";
    // 80040154 is REGDB_E_CLASSNOTREG, so all three ways must have lost their entries, not just
    // one.
    EXPECT_EQ(client("create"), "clsid: 80040154\nprogid: 80040154\nbyname: 80040154\n");
}

TEST(Regsvr, RelativePathsRegisterTheAbsolutePath)
{
    comtest::TempRegistry registry;
    // Canonical, so the expected text holds neither links nor "..". A server at /b/srv/libX.so is
    // named "../srv/libX.so" below.
    const std::filesystem::path server = std::filesystem::canonical(COM_TEST_SERVER);
    // From the server's own folder, through "..".
    const std::string relative = "../" + server.parent_path().filename().string() + "/" + server.filename().string();
    std::string output;
    // The cd takes effect in the child shell only and leaves the test's own working folder alone.
    const int status = comtest::run(
        "cd " + shellQuote(server.parent_path().string()) + " && " + shellQuote(REGSVR) + " -s " + shellQuote(relative),
        output);
    ASSERT_EQ(status, 0) << output;
    std::u16string path;
    ASSERT_TRUE(lumora::registry::readString(lumora::registry::Root::ClassesRoot,
                                             u"CLSID\\{6F1B7C2E-3D4A-4E5B-9C8D-1A2B3C4D5E01}\\InprocServer32", u"",
                                             path));
    // regsvr makes the path absolute but leaves the ".." in it when it loads the library, so this
    // match shows that the stored path was resolved.
    EXPECT_EQ(lumora::text::toUtf8(path), server.string());
}

TEST(Regsvr, BadUseGivesNumberedExitCodes)
{
    comtest::TempRegistry registry;
    struct Row {
        const char* name;
        std::string args;
        int status;
        const char* message;
    };
    // Code 2 covers both a path that is no regular file and a file that dlopen refuses, so each
    // row checks the message as well as the number.
    const Row rows[] = {
        {"no library", "", 1, "usage: regsvr"},
        {"unknown option", "-x " + shellQuote(COM_TEST_SERVER), 1, "usage: regsvr"},
        {"two libraries", shellQuote(COM_TEST_SERVER) + " " + shellQuote(COM_TEST_SERVER), 1, "usage: regsvr"},
        {"missing file", "/nonexistent/libnothing.so", 2, "no such file"},
        {"a folder", "/tmp", 2, "no such file"},
        {"not a library", shellQuote(LUMORA_SOURCE_DIR "/README.md"), 2, "cannot load"},
        {"no entry point", shellQuote(COM_TEST_EMPTY), 3, "has no DllRegisterServer entry point"},
        {"no unregister entry point", "-u " + shellQuote(COM_TEST_EMPTY), 3, "has no DllUnregisterServer"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int status = -1;
        const std::string out = regsvr(row.args, status);
        EXPECT_EQ(status, row.status) << out;
        EXPECT_NE(out.find(row.message), std::string::npos) << out;
    }
    // Each row ends before an entry point is called, so no server had the chance to write to the
    // registry.
    EXPECT_FALSE(std::filesystem::exists(registry.dir() / "user.reg")) << "nothing was written";
}

TEST(Regsvr, TheBuildRegistersItsServers)
{
    // lumora_register_server(com_test_server) registered it into the build's registry, which
    // tests use by default.
    com::ScopedCoInit init;
    // Declared after init and so destroyed before it: the object is released while COM is still
    // initialised.
    com::ComPtr<IDispatch> object;
    EXPECT_EQ(com::createInstance(kTestProgId, object), S_OK) << lumora::text::toUtf8(com::lastActivationFailure());
}

}  // namespace
