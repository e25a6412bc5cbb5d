/*
 * Runs the public registry calls against real hive files in a private folder. Values go in through
 * the write calls and come back through the read and enum calls, and some tests also look at the
 * raw file or let forked child processes write. The fixture sets the environment variable before
 * the test body runs, and the children inherit it, so parent and child work on the same hive. The
 * last tests cover interrupted and impossible writes, where the old content must survive.
 */
#include "platform/registry/registry.h"

#include "platform/registry/internal/hive_file.h"
#include "platform/registry/tests/registry_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumora::registry {
namespace {

using testing::TempRegistry;

// m_reg is built before each test body, so every test starts with no hive files at all. Its
// destructor resets LUMORA_REGISTRY_DIR, which also undoes a change that a test makes to the
// variable itself.
class RegistryTest : public ::testing::Test {
protected:
    TempRegistry m_reg;
};

TEST_F(RegistryTest, StringValuesRoundTrip)
{
    struct Row {
        const char* name;
        std::u16string valueName;
        std::u16string value;
    };
    // The rows hold text that clashes with the file layout: quotes, backslashes, brackets, an
    // equals sign and line ends. CRLF and a lone LF must both come back as they were, and the
    // emoji takes two UTF-16 units that must stay together.
    const Row rows[] = {
        {"default value", u"", u"The default"},
        {"plain", u"Name", u"value"},
        {"empty", u"Empty", u""},
        {"swedish", u"Stad", u"Göteborg Åre Älvsjö"},
        {"quotes and backslashes", u"Path", u"C:\\Program Files\\\"x\"\\"},
        {"line breaks", u"Lines", u"one\r\ntwo\nthree"},
        {"equals and brackets", u"a=b", u"[not a key]"},
        {"supplementary", u"Emoji", u"\U0001F600"},
        {"trailing blanks", u"Blanks", u"  x  "},
    };
    // All rows are written before the first is read, so a write that damages a neighbouring value
    // shows up in the second loop.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(writeString(Root::CurrentUser, u"Software\\Test", row.valueName, row.value));
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::u16string out;
        ASSERT_TRUE(readString(Root::CurrentUser, u"Software\\Test", row.valueName, out));
        EXPECT_EQ(out, row.value);
    }
}

TEST_F(RegistryTest, NamesWithLineBreaksAreRefused)
{
    EXPECT_FALSE(writeString(Root::CurrentUser, u"Software\\A\nB", u"v", u"x"));
    // Written out raw, this name would end its own line and start a second value named w.
    EXPECT_FALSE(writeString(Root::CurrentUser, u"Software\\A", u"v\r\n\"w\"=\"x", u"x"));
    EXPECT_FALSE(writeDword(Root::CurrentUser, u"Software\\A", u"\t", 1));
    EXPECT_FALSE(createKey(Root::CurrentUser, u"Software\\[HKEY_LOCAL_MACHINE\n]"));
    // The names are checked before anything is created: the two refused writes to Software\A leave
    // no key behind.
    EXPECT_FALSE(keyExists(Root::CurrentUser, u"Software\\A"));
}

TEST_F(RegistryTest, MissingThingsReadAsFalse)
{
    ASSERT_TRUE(writeString(Root::CurrentUser, u"Software\\A", u"S", u"x"));
    ASSERT_TRUE(writeDword(Root::CurrentUser, u"Software\\A", u"D", 7));
    // These start values must survive every failing read, so a caller can preset a default and
    // ignore the result.
    std::u16string s = u"untouched";
    std::uint32_t d = 42;
    EXPECT_FALSE(readString(Root::CurrentUser, u"Software\\B", u"S", s));
    EXPECT_FALSE(readString(Root::CurrentUser, u"Software\\A", u"Other", s));
    // The key exists but its default value was never set, which reads as missing and not as an
    // empty string.
    EXPECT_FALSE(readString(Root::CurrentUser, u"Software\\A", u"", s));
    EXPECT_FALSE(readString(Root::CurrentUser, u"Software\\A", u"D", s));  // wrong type
    EXPECT_FALSE(readDword(Root::CurrentUser, u"Software\\A", u"S", d));
    EXPECT_FALSE(readString(Root::LocalMachine, u"Software\\A", u"S", s));
    EXPECT_EQ(s, u"untouched");
    EXPECT_EQ(d, 42u);
    EXPECT_TRUE(readDword(Root::CurrentUser, u"Software\\A", u"D", d));
    EXPECT_EQ(d, 7u);
}

TEST_F(RegistryTest, NamesCompareWithoutLetterCase)
{
    ASSERT_TRUE(writeString(Root::CurrentUser, u"Software\\Orvik\\Lumora", u"Språk", u"sv"));
    std::u16string out;
    // Å against å needs case mapping beyond ASCII, which the value name tests here.
    EXPECT_TRUE(readString(Root::CurrentUser, u"SOFTWARE\\orvik\\LUMORA", u"SPRÅK", out));
    EXPECT_EQ(out, u"sv");
    // Writing with other case replaces the value and keeps the first spelling.
    ASSERT_TRUE(writeString(Root::CurrentUser, u"software\\ORVIK\\lumora", u"språk", u"en"));
    std::vector<std::u16string> names;
    ASSERT_TRUE(enumValues(Root::CurrentUser, u"Software\\Orvik\\Lumora", names));
    EXPECT_EQ(names, std::vector<std::u16string>{u"Språk"});
    // names still holds the previous result, so enumSubkeys has to replace the contents and not
    // append to them.
    ASSERT_TRUE(enumSubkeys(Root::CurrentUser, u"Software", names));
    EXPECT_EQ(names, std::vector<std::u16string>{u"Orvik"});
    EXPECT_TRUE(keyExists(Root::CurrentUser, u"\\Software\\\\Orvik\\"));  // stray separators
}

TEST_F(RegistryTest, KeysAreCreatedWithParentsAndDeletedRecursively)
{
    ASSERT_TRUE(writeString(Root::CurrentUser, u"A\\B\\C", u"v", u"1"));
    // A\B2 begins with the same characters as A\B, and AB with the same as A, yet neither lies
    // below the other. Matching on the bare start of the path would delete or list them wrongly;
    // the separator has to count.
    ASSERT_TRUE(writeString(Root::CurrentUser, u"A\\B2", u"v", u"2"));
    ASSERT_TRUE(writeString(Root::CurrentUser, u"AB", u"v", u"3"));
    EXPECT_TRUE(keyExists(Root::CurrentUser, u"A"));
    EXPECT_TRUE(keyExists(Root::CurrentUser, u"A\\B"));
    EXPECT_TRUE(keyExists(Root::CurrentUser, u""));
    std::vector<std::u16string> names;
    ASSERT_TRUE(enumSubkeys(Root::CurrentUser, u"A", names));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"B", u"B2"}));

    EXPECT_TRUE(deleteKey(Root::CurrentUser, u"A\\B"));
    EXPECT_FALSE(keyExists(Root::CurrentUser, u"A\\B"));
    EXPECT_FALSE(keyExists(Root::CurrentUser, u"A\\B\\C"));
    EXPECT_TRUE(keyExists(Root::CurrentUser, u"A\\B2"));
    EXPECT_TRUE(keyExists(Root::CurrentUser, u"AB"));
    EXPECT_FALSE(deleteKey(Root::CurrentUser, u"A\\B"));
    EXPECT_FALSE(enumSubkeys(Root::CurrentUser, u"A\\B", names));
    EXPECT_FALSE(deleteKey(Root::CurrentUser, u""));
    // A path of separators alone reduces to the empty path, so it means the root and is refused as
    // well.
    EXPECT_FALSE(deleteKey(Root::ClassesRoot, u"\\"));
    EXPECT_TRUE(keyExists(Root::CurrentUser, u"A"));
    EXPECT_TRUE(keyExists(Root::LocalMachine, u""));  // roots exist before anything is written

    EXPECT_TRUE(createKey(Root::CurrentUser, u"Empty\\Key"));
    EXPECT_TRUE(createKey(Root::CurrentUser, u"Empty\\Key"));
    // A key without values succeeds with an empty list; false is kept for a missing key.
    ASSERT_TRUE(enumValues(Root::CurrentUser, u"Empty\\Key", names));
    EXPECT_TRUE(names.empty());

    // V finds v. The second call fails because the value is gone, while the key stays even without
    // values.
    EXPECT_TRUE(deleteValue(Root::CurrentUser, u"AB", u"V"));
    EXPECT_FALSE(deleteValue(Root::CurrentUser, u"AB", u"v"));
    EXPECT_TRUE(keyExists(Root::CurrentUser, u"AB"));
}

TEST_F(RegistryTest, ClassesRootReadsUserClassesBeforeMachineClasses)
{
    const std::u16string clsid = u"CLSID\\{11111111-2222-3333-4444-555555555555}";
    // The merged view lays HKCU\Software\Classes over HKLM\Software\Classes value by value, not
    // key by key. The machine key therefore gets two values, of which only the default one is
    // shadowed later.
    ASSERT_TRUE(writeString(Root::LocalMachine, u"Software\\Classes\\" + clsid, u"", u"machine"));
    ASSERT_TRUE(writeString(Root::LocalMachine, u"Software\\Classes\\" + clsid, u"Only", u"m"));
    std::u16string out;
    ASSERT_TRUE(readString(Root::ClassesRoot, clsid, u"", out));
    EXPECT_EQ(out, u"machine");

    // A write through the merged view lands in the user's classes and shadows the machine.
    ASSERT_TRUE(writeString(Root::ClassesRoot, clsid, u"", u"user"));
    ASSERT_TRUE(readString(Root::CurrentUser, u"Software\\Classes\\" + clsid, u"", out));
    EXPECT_EQ(out, u"user");
    ASSERT_TRUE(readString(Root::ClassesRoot, clsid, u"", out));
    EXPECT_EQ(out, u"user");
    ASSERT_TRUE(readString(Root::LocalMachine, u"Software\\Classes\\" + clsid, u"", out));
    EXPECT_EQ(out, u"machine");
    ASSERT_TRUE(readString(Root::ClassesRoot, clsid, u"Only", out));  // not shadowed
    EXPECT_EQ(out, u"m");

    ASSERT_TRUE(writeString(Root::ClassesRoot, u"Lumora.Thing\\CLSID", u"", u"{x}"));
    std::vector<std::u16string> names;
    ASSERT_TRUE(enumSubkeys(Root::ClassesRoot, u"", names));
    // CLSID now exists in both class hives but is listed once.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"CLSID", u"Lumora.Thing"}));
    ASSERT_TRUE(enumValues(Root::ClassesRoot, clsid, names));
    // The default value is in both hives and also appears once, ahead of the value that only the
    // machine has.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"", u"Only"}));

    // Deleting through the merged view removes the class from both hives.
    EXPECT_TRUE(deleteKey(Root::ClassesRoot, clsid));
    EXPECT_FALSE(keyExists(Root::ClassesRoot, clsid));
    EXPECT_FALSE(keyExists(Root::LocalMachine, u"Software\\Classes\\" + clsid));
}

TEST_F(RegistryTest, HiveFilesFollowTheEnvironment)
{
    EXPECT_EQ(hivePath(Root::CurrentUser), m_reg.dir() / "user.reg");
    EXPECT_EQ(hivePath(Root::LocalMachine), m_reg.dir() / "machine.reg");
    ASSERT_TRUE(writeString(Root::CurrentUser, u"Software\\Orvik", u"Namn", u"Värde \"x\""));
    ASSERT_TRUE(writeDword(Root::CurrentUser, u"Software\\Orvik", u"Tal", 0x1A2B));
    const std::string text = TempRegistry::read(m_reg.dir() / "user.reg");
    // Fixes the exact file layout: CRLF line ends, a section for the root and for each parent even
    // without values, UTF-8 text (ä is C3 A4), and DWORDs as eight lower-case hex digits, so
    // 0x1A2B becomes 00001a2b.
    EXPECT_EQ(text,
              "Windows Registry Editor Version 5.00\r\n"
              "\r\n[HKEY_CURRENT_USER]\r\n"
              "\r\n[HKEY_CURRENT_USER\\Software]\r\n"
              "\r\n[HKEY_CURRENT_USER\\Software\\Orvik]\r\n"
              "\"Namn\"=\"V\xC3\xA4rde \\\"x\\\"\"\r\n"
              "\"Tal\"=dword:00001a2b\r\n");
}

TEST_F(RegistryTest, ReadsSeeOtherProcessesWrites)
{
    ASSERT_TRUE(writeString(Root::CurrentUser, u"K", u"v", u"before"));
    std::u16string out;
    // This read fills the parent's cache, so that the loop tests a stale cache and not an empty
    // one.
    ASSERT_TRUE(readString(Root::CurrentUser, u"K", u"v", out));
    for (const char16_t* next : {u"after1", u"after2", u"after3"}) {
        // The child has its own memory, so its write can reach the parent only through the file.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // _exit skips destructors; a normal return would run the fixture's cleanup in the child
        // and delete the folder the parent still uses.
        if (pid == 0)
            ::_exit(writeString(Root::CurrentUser, u"K", u"v", next) ? 0 : 1);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_TRUE(readString(Root::CurrentUser, u"K", u"v", out));
        EXPECT_EQ(out, next);  // same size as the last value: the cache must still notice
    }
}

// Each write replaces the whole hive file. Without a lock held over reading and replacing, two
// processes could start from the same content, and the later one would drop the other's new value.
TEST_F(RegistryTest, ConcurrentWritersOfOneHiveLoseNothing)
{
    constexpr int kProcesses = 4;
    constexpr int kValues = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kValues; ++i) {
                // The names are distinct across processes, from p0v0 to p3v39, and plain ASCII, so
                // they can be widened character by character.
                const std::string name = "p" + std::to_string(p) + "v" + std::to_string(i);
                // The write stands before && so that it still runs after an earlier failure.
                ok = writeString(Root::CurrentUser, u"Shared",
                                 std::u16string(name.begin(), name.end()), u"x") && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // All children must have ended before the values are counted.
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::u16string> names;
    ASSERT_TRUE(enumValues(Root::CurrentUser, u"Shared", names));
    // 4 processes with 40 values each make 160; a smaller number means lost writes, and the loop
    // below then names them.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kProcesses * kValues));
    for (int p = 0; p < kProcesses; ++p)
        for (int i = 0; i < kValues; ++i) {
            const std::string name = "p" + std::to_string(p) + "v" + std::to_string(i);
            std::u16string out;
            EXPECT_TRUE(readString(Root::CurrentUser, u"Shared",
                                   std::u16string(name.begin(), name.end()), out))
                << name;
        }
}

TEST_F(RegistryTest, CrashBetweenWriteAndRenameLeavesOldHive)
{
    ASSERT_TRUE(writeString(Root::CurrentUser, u"K", u"v", u"old"));
    const std::string before = TempRegistry::read(hivePath(Root::CurrentUser));
    // The statement runs in a child process, so the crash switch is never set in this one. Code 99
    // has to come from inside writeString: if the write returned, the child would exit with 0 and
    // the test would fail.
    EXPECT_EXIT(
        {
            internal::crashBeforeRenameForTesting(true);
            writeString(Root::CurrentUser, u"K", u"v", u"new");
            ::_exit(0);
        },
        ::testing::ExitedWithCode(99), "");
    // Compares the raw bytes first, so that even a change the reader would tolerate is noticed.
    EXPECT_EQ(TempRegistry::read(hivePath(Root::CurrentUser)), before);
    std::u16string out;
    ASSERT_TRUE(readString(Root::CurrentUser, u"K", u"v", out));
    EXPECT_EQ(out, u"old");

    // The next writer clears the dead writer's temporary file.
    ASSERT_TRUE(writeString(Root::CurrentUser, u"K", u"w", u"next"));
    for (const auto& entry : std::filesystem::directory_iterator(m_reg.dir()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
            << entry.path();
}

TEST_F(RegistryTest, ReadOnlyMachineHiveFailsToWrite)
{
    ASSERT_TRUE(writeString(Root::LocalMachine, u"Software\\Classes\\X", u"", u"machine"));
    const auto machine = hivePath(Root::LocalMachine);
    // Replacing a file by rename needs rights on the folder, not on the old file, so clearing the
    // write bits would not stop it by itself. The write calls have to honour the file's own
    // permissions.
    std::filesystem::permissions(machine, std::filesystem::perms::owner_read |
                                              std::filesystem::perms::group_read |
                                              std::filesystem::perms::others_read);
    EXPECT_FALSE(writeString(Root::LocalMachine, u"Software\\Classes\\X", u"", u"changed"));
    EXPECT_FALSE(writeDword(Root::LocalMachine, u"Software\\Y", u"n", 1));
    EXPECT_FALSE(createKey(Root::LocalMachine, u"Software\\Z"));
    EXPECT_FALSE(deleteKey(Root::LocalMachine, u"Software\\Classes\\X"));
    // X exists only in the machine hive at this point, so deleting through the merged view has
    // nothing else to remove and fails.
    EXPECT_FALSE(deleteKey(Root::ClassesRoot, u"X"));
    std::u16string out;
    ASSERT_TRUE(readString(Root::ClassesRoot, u"X", u"", out));
    EXPECT_EQ(out, u"machine");
    // The user's hive is unaffected.
    EXPECT_TRUE(writeString(Root::ClassesRoot, u"X", u"", u"user"));
    ASSERT_TRUE(readString(Root::ClassesRoot, u"X", u"", out));
    EXPECT_EQ(out, u"user");
}

TEST_F(RegistryTest, HiveInAFolderThatCannotBeCreatedFailsToWrite)
{
    // A regular file stands where a parent folder is needed, so creating "sub" below it fails
    // whatever rights the user has.
    const auto blocker = m_reg.dir() / "file";
    TempRegistry::write(blocker, "not a folder");
    ::setenv("LUMORA_REGISTRY_DIR", (blocker / "sub").c_str(), 1);
    // The variable changed after the fixture was built, so the registry must look it up again and
    // not keep an earlier folder.
    EXPECT_FALSE(writeString(Root::CurrentUser, u"K", u"v", u"x"));
    // An unreachable hive reads as one without the key.
    EXPECT_FALSE(keyExists(Root::CurrentUser, u"K"));
}

}  // namespace
}  // namespace lumora::registry
