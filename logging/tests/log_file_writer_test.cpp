/*
 * Checks the log's exact bytes at a fixed time, first for single lines from formatLine and then
 * for a LogFileWriter working on a scratch folder. The writer tests cover the signed level
 * comparison, the state before init and the removal of the day's earlier file. They read the log
 * while the writer still has it open, which works because each line is flushed.
 */
#include "logging/log_file_writer.h"

#include "logging/tests/log_test_support.h"

#include <gtest/gtest.h>

namespace {

using lumora::logging::formatLine;

TEST(LogLine, LayoutByteForByte)
{
    struct Row {
        const char* name;
        short level;
        std::u16string className, functionName, message;
        std::string expected;
    };
    // The caller column is 35 bytes wide: "TModel::Init()" has 14 and gets 21 blanks, 16 + 2 + 17
    // fills it exactly, and the 53 of the long name push the rest of the line to the right.
    const Row rows[] = {
        {"trace line", 4, u"TModel", u"Init()", u"Model started",
         "[ 2024-05-17 13:45:09 ] [ TRACE    ] [ TModel::Init()                      ]  Model started\r\n"},
        {"error line", 1, u"CLogCom", u"cleanLogsFromPath", u"log_2020-01-01.txt",
         "[ 2024-05-17 13:45:09 ] [ ERROR    ] [ CLogCom::cleanLogsFromPath          ]  log_2020-01-01.txt\r\n"},
        {"warning fills the level", 2, u"A", u"b", u"m",
         "[ 2024-05-17 13:45:09 ] [ WARNING  ] [ A::b                                ]  m\r\n"},
        {"info", 3, u"A", u"b", u"",
         "[ 2024-05-17 13:45:09 ] [ INFO     ] [ A::b                                ]  \r\n"},
        {"level 0 has eight blanks", 0, u"A", u"b", u"m",
         "[ 2024-05-17 13:45:09 ] [          ] [ A::b                                ]  m\r\n"},
        {"unknown level has no name", 7, u"A", u"b", u"m",
         "[ 2024-05-17 13:45:09 ] [          ] [ A::b                                ]  m\r\n"},
        {"negative level has no name", -1, u"A", u"b", u"m",
         "[ 2024-05-17 13:45:09 ] [          ] [ A::b                                ]  m\r\n"},
        {"caller of exactly 35", 4, u"SixteenCharClass", u"SeventeenCharFunc", u"m",
         "[ 2024-05-17 13:45:09 ] [ TRACE    ] [ SixteenCharClass::SeventeenCharFunc ]  m\r\n"},
        {"longer caller is written whole", 4, u"AVeryLongClassNameIndeed", u"AndAnEvenLongerFunctionName", u"m",
         "[ 2024-05-17 13:45:09 ] [ TRACE    ] [ AVeryLongClassNameIndeed::AndAnEvenLongerFunctionName ]  m\r\n"},
        {"ANSI code page", 3, u"K\u00f6", u"\u00e5", u"\u00e4 \u20ac \u4e2d",
         "[ 2024-05-17 13:45:09 ] [ INFO     ] [ K\xf6::\xe5                               ]  \xe4 \x80 ?\r\n"},
        {"line feeds in the message become CR LF", 3, u"A", u"b", u"one\ntwo",
         "[ 2024-05-17 13:45:09 ] [ INFO     ] [ A::b                                ]  one\r\ntwo\r\n"},
    };
    ::unsetenv("LUMORA_ANSI_CODEPAGE");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The expected bytes depend on the default code page, hence the cleared environment
        // variable above: the euro sign becomes 0x80, and a character the page lacks becomes "?".
        EXPECT_EQ(formatLine(logtest::fixedTime(), row.level, row.className, row.functionName, row.message),
                  row.expected);
    }
}

TEST(LogFileWriter, NothingBeforeInitAndLevelComparesSigned)
{
    logtest::ScratchDir dir;
    lumora::logging::LogFileWriter writer(logtest::fixedTime);
    // -5 is not above the starting level 0, so the level would let this through; it is the missing
    // file that stops it.
    writer.log(-5, u"A", u"b", u"before init");
    EXPECT_FALSE(writer.isOpen());
    EXPECT_TRUE(writer.fileName().empty());

    // With level -1 the INFO line of init is suppressed too, so the file opens empty.
    writer.init(-1, dir.path().u16string());
    ASSERT_TRUE(writer.isOpen());
    // 0 > -1, so this line is dropped, while -1 and -2 are not above the level and are written.
    writer.log(0, u"A", u"b", u"zero is above -1");
    writer.log(-1, u"A", u"b", u"minus one passes");
    writer.log(-2, u"A", u"b", u"minus two passes");
    EXPECT_EQ(logtest::readFile(dir.path() / logtest::kTodayFile),
              "[ 2024-05-17 13:45:09 ] [          ] [ A::b                                ]  minus one passes\r\n"
              "[ 2024-05-17 13:45:09 ] [          ] [ A::b                                ]  minus two passes\r\n");
}

TEST(LogFileWriter, AppendsToAnExistingFileOfTheDayAfterCleaning)
{
    // The day's file counts as an earlier log too: Init removes it and starts afresh.
    logtest::ScratchDir dir;
    logtest::writeFile(dir.path() / logtest::kTodayFile, "old run\r\n");
    lumora::logging::LogFileWriter writer(logtest::fixedTime);
    // Level 3 is the lowest that lets the first line through, which shows that the file was
    // created anew.
    writer.init(3, dir.path().u16string());
    EXPECT_EQ(logtest::readFile(dir.path() / logtest::kTodayFile),
              "[ 2024-05-17 13:45:09 ] [ INFO     ] [ CLogCom::init                       ]  Initiate logger\r\n");
}

}  // namespace
