// The LogCom class in-process: the edge cases of the log over a scratch folder.
#include "logging/log_com.h"

#include "logging/tests/log_test_support.h"
#include "platform/text/utf.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace {

using lumora::logging::CLogCom;
using logtest::kStamp;

// The caller holds the only reference, so the object dies when that pointer is reset or leaves its
// scope. The rows rely on this for the destructor's lines and the instance count.
com::ComPtr<ILogCom> newLog() { return com::make<CLogCom>().as<ILogCom>(); }

// Calls with BSTR arguments built from literals.
struct Call {
    static void init(ILogCom* log, SHORT level, const std::u16string& path)
    {
        // The temporary Bstr lives until the end of the full expression, so the raw pointer stays
        // valid for the whole call and no longer.
        log->Init(level, com::Bstr(path).get());
    }
    static void trace(ILogCom* log, const char16_t* c, const char16_t* f, const char16_t* m)
    {
        log->LogTrace(com::Bstr(c).get(), com::Bstr(f).get(), com::Bstr(m).get());
    }
};

// A line as the log writes it at the fixed time.
std::string line(const char* level, const std::string& caller, const std::string& message)
{
    // The padding is rebuilt here instead of calling formatLine, so a change of layout there makes
    // these tests fail.
    std::string l = level;
    l.resize(8, ' ');
    std::string c = caller;
    // resize would also shorten, hence the check: a caller longer than 35 must stay whole. The
    // level needs no check, as its longest name, "WARNING", has 7 characters.
    if (c.size() < 35) c.resize(35, ' ');
    return std::string(kStamp) + "[ " + l + " ] [ " + c + " ]  " + message + "\r\n";
}

// Expected first in a file whenever Init ran with level 3 or higher. Rows that use level 0, 1 or 2
// leave it out.
const std::string kInitLine = line("INFO", "CLogCom::init", "Initiate logger");
// What releasing the only object writes at level 4.
const std::string kLastObjectLines =
    line("TRACE", "CLogCom::~CLogCom()", "Delete instance nr: 1 of CLogCom - instances left: 0") +
    line("TRACE", "CLogCom::~CLogCom()", "Last instance of CLogCom, delete logger");

class LogComTest : public ::testing::Test {
protected:
    // The clock must be set before the first object exists, because a writer takes its time source
    // when it is created and keeps it.
    void SetUp() override { lumora::logging::setLogClock(logtest::fixedTime); }
    void TearDown() override
    {
        lumora::logging::setLogClock(nullptr);
        // A leaked object would keep the shared writer alive, and its level and open file would
        // carry over into the next test.
        EXPECT_EQ(lumora::logging::logComInstanceCount(), 0) << "every object released";
    }
    // For the tests that follow the table. The table makes a fresh folder for each row instead.
    logtest::ScratchDir m_scratch;
};

TEST_F(LogComTest, EdgeCases)
{
    struct Row {
        const char* name;
        // Prepares the folder and runs the calls; gets the scratch folder and the log folder.
        std::function<void(const std::filesystem::path& scratch, const std::u16string& logDir)> run;
        // Folders are listed with a trailing slash, as in "log_folder.txt/".
        std::set<std::string> entries;  // what the log folder holds afterwards
        // An empty string skips the content check; the absence of a file is then proved by the
        // entries alone.
        std::string log;                // the day's log file ("" when there must be none)
    };
    const Row rows[] = {
        {"nothing is written before Init",
         [](auto&, auto&) {
             // Two things hold these lines back: no file is open, and the starting level 0 is
             // below both 4 (trace) and 1 (error).
             auto log = newLog();
             Call::trace(log.get(), u"TModel", u"Init()", u"too early");
             log->LogError(com::Bstr(u"A").get(), com::Bstr(u"b").get(), com::Bstr(u"c").get());
         },
         {}, ""},
        {"Init opens the day's file and a trace line follows",
         [](auto&, auto& dir) {
             // The object is released when the lambda returns, so its closing trace lines are in
             // the file before the loop reads it.
             auto log = newLog();
             Call::init(log.get(), 4, dir);
             Call::trace(log.get(), u"TModel", u"Init()", u"Model ready");
         },
         {logtest::kTodayFile}, kInitLine + line("TRACE", "TModel::Init()", "Model ready") + kLastObjectLines},
        {"level 2 writes warnings and errors only",
         [](auto&, auto& dir) {
             auto log = newLog();
             // Level 2 also drops the INFO line of Init and the TRACE lines of the destructor,
             // which is why the expected text holds just the two messages.
             Call::init(log.get(), 2, dir);
             com::Bstr c(u"C"), f(u"f");
             log->LogInfo(c.get(), f.get(), com::Bstr(u"info").get());
             log->LogTrace(c.get(), f.get(), com::Bstr(u"trace").get());
             log->LogWarning(c.get(), f.get(), com::Bstr(u"warning").get());
             log->LogError(c.get(), f.get(), com::Bstr(u"error").get());
         },
         {logtest::kTodayFile}, line("WARNING", "C::f", "warning") + line("ERROR", "C::f", "error")},
        {"level 0 message has an empty level name",
         [](auto&, auto& dir) {
             auto log = newLog();
             Call::init(log.get(), 0, dir);
             // 0 is not above the level 0, so this line is written with eight blanks for its name;
             // the error below has level 1 and is dropped.
             log->Log(0, com::Bstr(u"C").get(), com::Bstr(u"f").get(), com::Bstr(u"plain").get());
             log->LogError(com::Bstr(u"C").get(), com::Bstr(u"f").get(), com::Bstr(u"suppressed").get());
         },
         {logtest::kTodayFile}, line("", "C::f", "plain")},
        {"the level put later applies to every object",
         [](auto&, auto& dir) {
             auto a = newLog();
             // Created before any file is open, so its creation leaves no line. In the row with
             // two accounted instances the second object comes after Init and does leave one.
             auto b = newLog();
             Call::init(a.get(), 1, dir);
             // Set through b and read back through a: the level belongs to the shared writer, not
             // to the object.
             b->put_logLevel(4);
             SHORT level = 0;
             a->get_logLevel(&level);
             EXPECT_EQ(level, 4);
             // Locals are destroyed in reverse order, so b goes first and leaves 1 instance, then
             // a goes as the last. Both write their trace lines because the level is 4 by now.
             Call::trace(a.get(), u"C", u"f", u"after put");
         },
         {logtest::kTodayFile},
         line("TRACE", "C::f", "after put") +
             line("TRACE", "CLogCom::~CLogCom()", "Delete instance nr: 2 of CLogCom - instances left: 1") +
             kLastObjectLines},
        {"earlier logs are removed, other files and folders stay",
         [](auto&, auto& dir) {
             const std::filesystem::path d(dir);
             // A folder whose name matches the pattern must survive the clean-up.
             std::filesystem::create_directories(d / "log_folder.txt");
             logtest::writeFile(d / "log_2020-01-01.txt", "old\r\n");
             // Upper case matches as well, so this file goes.
             logtest::writeFile(d / "LOG_2019-12-31.TXT", "older\r\n");
             // The clean-up looks at the start and the end of the name, not for a date, so this
             // file is removed too.
             logtest::writeFile(d / "logbook.txt", "x");
             logtest::writeFile(d / "notes.txt", "keep");
             // Starts like a log but ends in ".bak", so it stays.
             logtest::writeFile(d / "log_2020-01-01.txt.bak", "keep");
             // The day's own file is no exception: its old content must not show up in front of
             // the new first line.
             logtest::writeFile(d / logtest::kTodayFile, "earlier run today\r\n");
             auto log = newLog();
             // Level 3 keeps the destructor's trace lines out, so the file holds the first line
             // alone.
             Call::init(log.get(), 3, dir);
         },
         {"log_folder.txt/", "notes.txt", "log_2020-01-01.txt.bak", logtest::kTodayFile}, kInitLine},
        {"a missing folder is created when its parent exists",
         [](auto& scratch, auto&) {
             auto log = newLog();
             Call::init(log.get(), 3, (scratch / "new").u16string());
             // Checked inside the row because the loop looks only at "logs". The object is still
             // alive here; the line is readable since every write is flushed.
             EXPECT_EQ(logtest::readFile(scratch / "new" / logtest::kTodayFile), kInitLine);
         },
         {}, ""},
        {"parents are not created",
         [](auto& scratch, auto&) {
             auto log = newLog();
             // Two levels are missing and just the last one would be created, so creating the
             // folder and opening the file both fail. Init and the trace call must get through
             // that quietly.
             Call::init(log.get(), 3, (scratch / "a" / "b").u16string());
             Call::trace(log.get(), u"C", u"f", u"lost");
             EXPECT_FALSE(std::filesystem::exists(scratch / "a"));
         },
         {}, ""},
        {"a file in place of the folder opens nothing",
         [](auto& scratch, auto&) {
             logtest::writeFile(scratch / "plain", "data");
             auto log = newLog();
             // Init returns S_OK even though no file could be opened, so a caller cannot tell from
             // the result whether logging works.
             EXPECT_EQ(log->Init(3, com::Bstr((scratch / "plain").u16string()).get()), S_OK);
             EXPECT_EQ(logtest::readFile(scratch / "plain"), "data");
         },
         {}, ""},
        {"logPath reads empty and ignores puts",
         [](auto&, auto& dir) {
             auto log = newLog();
             Call::init(log.get(), 3, dir);
             // The put succeeds without effect: the expected entries and log show that the file
             // stays where Init put it.
             EXPECT_EQ(log->put_logPath(com::Bstr(u"/elsewhere").get()), S_OK);
             com::Bstr path;
             log->get_logPath(path.put());
             // The result must be an allocated empty string, not a null BSTR.
             EXPECT_NE(path.get(), nullptr);
             EXPECT_EQ(path.view(), u"");
         },
         {logtest::kTodayFile}, kInitLine},
        {"two objects account for their instances",
         [](auto&, auto& dir) {
             auto first = newLog();
             Call::init(first.get(), 4, dir);
             // Created with the file open at level 4, so its creation is logged with number 2.
             auto second = newLog();
             second.reset();
             // This releases the last object and with it the writer, so the file is complete and
             // closed before the next object appears.
             first.reset();
             // A new writer starts with level 0 and no file.
             auto later = newLog();
             later->LogError(com::Bstr(u"C").get(), com::Bstr(u"f").get(), com::Bstr(u"not written").get());
             // Starts at a value the getter must overwrite; a getter that left it untouched would
             // be noticed.
             SHORT level = 9;
             later->get_logLevel(&level);
             EXPECT_EQ(level, 0);
         },
         {logtest::kTodayFile},
         kInitLine + line("TRACE", "CLogCom::CLogCom()", "New instance of CLogCom created - nr: 2") +
             line("TRACE", "CLogCom::~CLogCom()", "Delete instance nr: 2 of CLogCom - instances left: 1") +
             kLastObjectLines},
        {"a second Init closes the first file and cleans again",
         [](auto& scratch, auto& dir) {
             auto log = newLog();
             Call::init(log.get(), 3, (scratch / "first").u16string());
             Call::init(log.get(), 3, dir);
             log->LogInfo(com::Bstr(u"C").get(), com::Bstr(u"f").get(), com::Bstr(u"second").get());
             // Just the first line: the message sent after the second Init went to the other
             // folder.
             EXPECT_EQ(logtest::readFile(scratch / "first" / logtest::kTodayFile), kInitLine);
         },
         {logtest::kTodayFile}, kInitLine + line("INFO", "C::f", "second")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row gets its own folder, so files left by one cannot match in the next.
        logtest::ScratchDir scratch;
        const std::filesystem::path dir = scratch.path() / "logs";
        // Created up front so that rows which never touch it can still be listed and found empty.
        std::filesystem::create_directory(dir);
        row.run(scratch.path(), dir.u16string());
        // Checked after each row, since a surviving object would hand its writer, level and file
        // to the following rows.
        EXPECT_EQ(lumora::logging::logComInstanceCount(), 0);
        EXPECT_EQ(logtest::listDir(dir), row.entries);
        if (!row.log.empty()) {
            EXPECT_EQ(logtest::readFile(dir / logtest::kTodayFile), row.log);
        }
    }
}

TEST_F(LogComTest, EmptyPathOpensNothingAndDeletesNothing)
{
    // The current folder holds a file the clean-up would match.
    const std::filesystem::path before = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is put back before the checks
    // below.
    std::filesystem::current_path(m_scratch.path());
    logtest::writeFile(m_scratch.path() / "log_keep.txt", "mine");
    {
        auto log = newLog();
        EXPECT_EQ(log->Init(4, com::Bstr(u"").get()), S_OK);
        // A null BSTR counts as an empty string, so it must behave like the call above.
        EXPECT_EQ(log->Init(4, nullptr), S_OK);
        // Level 4 would let this line and the destructor's lines through, so an unchanged folder
        // shows that no file was open.
        Call::trace(log.get(), u"C", u"f", u"nowhere");
    }
    std::filesystem::current_path(before);
    EXPECT_EQ(logtest::listDir(m_scratch.path()), std::set<std::string>{"log_keep.txt"});
    EXPECT_EQ(logtest::readFile(m_scratch.path() / "log_keep.txt"), "mine");
}

TEST_F(LogComTest, DispatchByName)
{
    auto log = newLog();
    // A second reference to the same object; all calls below go through it by name.
    auto d = log.as<IDispatch>();
    ASSERT_TRUE(d);
    struct Row {
        const char16_t* member;
        DISPID id;
        SHORT value;
    };
    // "level_none" is in lower case on purpose: names are looked up without regard to letter case.
    const Row rows[] = {
        {u"LEVEL_ERROR", 9, 1}, {u"LEVEL_WARNING", 10, 2}, {u"LEVEL_INFO", 11, 3},
        {u"LEVEL_TRACE", 12, 4}, {u"level_none", 13, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(lumora::text::toUtf8(row.member));
        DISPID id = 0;
        EXPECT_EQ(com::getDispId(d.get(), row.member, id), S_OK);
        EXPECT_EQ(id, row.id);
        com::Variant v;
        EXPECT_EQ(com::getProperty(d.get(), row.member, v.put()), S_OK);
        EXPECT_EQ(v.vt, VT_I2);
        EXPECT_EQ(v.iVal, row.value);
    }
    const std::u16string dir = (m_scratch.path() / "d").u16string();
    // The level is passed as an int although Init takes a SHORT, so the dispatch layer has to
    // convert it.
    EXPECT_EQ(com::callMethod(d.get(), u"Init", {com::Variant(4), com::Variant(dir)}), S_OK);
    EXPECT_EQ(com::callMethod(d.get(), u"Log", {com::Variant(3), com::Variant(u"C"), com::Variant(u"f"), com::Variant(u"m")}),
              S_OK);
    // Two arguments where three are needed: the call is refused and, as the last check shows,
    // writes nothing.
    EXPECT_EQ(com::callMethod(d.get(), u"LogTrace", {com::Variant(u"C"), com::Variant(u"f")}), DISP_E_BADPARAMCOUNT);
    // A string is accepted for a numeric property: "2" is converted to 2.
    EXPECT_EQ(com::putProperty(d.get(), u"logLevel", com::Variant(u"2")), S_OK);
    com::Variant level;
    EXPECT_EQ(com::getProperty(d.get(), u"logLevel", level.put()), S_OK);
    EXPECT_EQ(level.iVal, 2);
    // Both lines were written while the level was still 4. The object is alive here, so no closing
    // lines are expected.
    EXPECT_EQ(logtest::readFile(m_scratch.path() / "d" / logtest::kTodayFile), kInitLine + line("INFO", "C::f", "m"));
}

}  // namespace
