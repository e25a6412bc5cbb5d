// Outputs under a temporary name: what the final path holds after success, failure, a refused
// path and a signal.
#include "platform/files/replacing_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace lumora::files {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own. The process id in its name keeps test programs
// running side by side apart, while tests within one process reuse the name one after another, so
// SetUp() clears whatever an aborted run left.
class ReplacingFileTest : public testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::path(testing::TempDir()) / ("replacing_file_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }
    static void writeText(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string readText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // ASSERT_EQ needs a function returning void, and a failure leaves only this helper: the
    // calling test goes on and then fails on what it reads back.
    static void put(ReplacingFile& file, const std::string& text) {
        ASSERT_EQ(::write(file.fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Names in the folder other than the given ones: leftover temporaries.
    std::size_t entries() const {
        // Counts direct entries without descending into subfolders. Tests compare it with the
        // number of files they expect, so one leftover temporary shows up as one too many.
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()));
    }

    fs::path m_dir;
};

TEST_F(ReplacingFileTest, TheFinalPathChangesOnlyOnCommit) {
    const std::string out = path("out.xml");
    writeText(out, "old");
    ::chmod(out.c_str(), 0640);
    {
        ReplacingFile file(out);
        put(file, "new");
        // The new bytes have already gone to the descriptor here, so reading "old" shows that they
        // went to another file than the final path.
        EXPECT_EQ(readText(out), "old");
        // A rename replaces a file in one step only within one file system, hence the check that
        // the temporary sits in the same folder.
        EXPECT_EQ(fs::path(file.temporaryPath()).parent_path(), m_dir);
        file.commit();
    }
    EXPECT_EQ(readText(out), "new");
    // The replacement must take over 0640 from the old file rather than get the mode of a new one.
    EXPECT_EQ(fs::status(out).permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(ReplacingFileTest, WithoutCommitTheOldFileStaysAndANewOneNeverAppears) {
    writeText(path("old.xml"), "old");
    {
        ReplacingFile replacing(path("old.xml"));
        put(replacing, "half");
        // One output has an older file behind it and one does not. Both go out of scope
        // uncommitted, so their destructors do the cleaning up.
        ReplacingFile fresh(path("new.xml"));
        put(fresh, "half");
    }
    EXPECT_EQ(readText(path("old.xml")), "old");
    EXPECT_FALSE(fs::exists(path("new.xml")));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(ReplacingFileTest, RefusedPaths) {
    writeText(path("target"), "keep");
    fs::create_symlink(path("target"), path("link"));
    fs::create_symlink(path("nowhere"), path("dangling"));
    fs::create_directory(path("folder"));
    const struct {
        const char* name;
        std::string path;
        OutputFileError::Kind kind;
    } rows[] = {
        {"link to a file", path("link"), OutputFileError::Kind::Symlink},
        {"dangling link", path("dangling"), OutputFileError::Kind::Symlink},
        {"folder", path("folder"), OutputFileError::Kind::Folder},
        {"missing folder", path("missing/out.xml"), OutputFileError::Kind::NotCreated},
        {"empty path", "", OutputFileError::Kind::NotCreated},
    };
    // Each row must fail in the constructor with its own kind, and the error must carry the path
    // exactly as given, even the empty one.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            ReplacingFile file(row.path);
            ADD_FAILURE() << "accepted";
        } catch (const OutputFileError& e) {
            EXPECT_EQ(e.kind(), row.kind);
            EXPECT_EQ(e.path(), row.path);
        }
    }
    EXPECT_EQ(readText(path("target")), "keep");
    // Writing through the dangling link would have created this target.
    EXPECT_FALSE(fs::exists(path("nowhere")));
    // The four are target, link, dangling and folder; a refused path may leave no temporary
    // behind.
    EXPECT_EQ(entries(), 4u);
}

// A device or a pipe is written in place; nothing is ever renamed over it.
TEST_F(ReplacingFileTest, DevicesAreWrittenInPlace) {
    if (!fs::exists("/dev/null")) GTEST_SKIP() << "no /dev/null";
    {
        ReplacingFile file("/dev/null");
        EXPECT_EQ(file.temporaryPath(), "/dev/null");
        put(file, "gone");
        file.commit();
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // A link to a regular file is refused, but one that leads to a device is accepted and must
    // still be a link after commit().
    fs::create_symlink("/dev/null", path("to_null"));  // as /dev/stdout is a link
    {
        ReplacingFile throughLink(path("to_null"));
        put(throughLink, "gone");
        throughLink.commit();
    }
    EXPECT_TRUE(fs::is_symlink(path("to_null")));
    if (fs::exists("/dev/full")) {
        ReplacingFile full("/dev/full");
        EXPECT_LT(::write(full.fd(), "x", 1), 0);  // the device's own answer: no space
        full.discard();
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
}

TEST_F(ReplacingFileTest, ALinkPutAtThePathWhileWritingIsRefusedAtCommit) {
    writeText(path("target"), "keep");
    ReplacingFile file(path("out"));
    put(file, "new");
    // The constructor has already accepted the path as missing, so only a second check inside
    // commit() can notice the link.
    fs::create_symlink(path("target"), path("out"));
    EXPECT_THROW(file.commit(), OutputFileError);
    // The object is still alive when the entries are counted, so the temporary has to be removed
    // explicitly. What remains is target and the link out.
    file.discard();
    EXPECT_EQ(readText(path("target")), "keep");
    EXPECT_EQ(entries(), 2u);
}

TEST_F(ReplacingFileTest, ASignalRemovesTheTemporariesAndEndsTheProcessAsUsual) {
    writeText(path("out.xml"), "old");
    fs::create_directory(path("work"));
    writeText(path("work/table.csv"), "rows");
    // The signal ends the process that receives it, so a child takes it and the parent inspects
    // the folder afterwards.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        removeTemporariesOnSignals();
        ReplacingFile file(path("out.xml"));
        ReplacingFile other(path("other.xml"));
        TemporaryFolderMark work(path("work"));
        (void)::write(file.fd(), "half", 4);
        ::raise(SIGTERM);
        ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Ending by the signal itself is required: a handler that cleaned up and then called exit
    // would fail here, as would reaching _exit(0).
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(readText(path("out.xml")), "old");
    EXPECT_FALSE(fs::exists(path("work")));
    // Only out.xml is left: both temporaries are gone, other.xml was never put in place, and the
    // marked folder went together with table.csv.
    EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace lumora::files
