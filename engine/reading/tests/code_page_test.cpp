// Encoding names to code pages.
#include <gtest/gtest.h>

#include "engine/messages/kado_exception.h"
#include "engine/reading/code_page.h"

namespace kado {
namespace {

// Both spellings of an ISO name, with and without the first hyphen, must give one page. ISO-8859-1
// shares 1252 with WINDOWS-1252, while parts 2, 12 and 15 give 28590 plus the part, so 15 gives
// 28605.
TEST(CodePageTest, KnownNames) {
    const struct {
        std::u16string_view name;
        int codePage;
    } rows[] = {
        {u"ASCII+", kCodePageAsciiPlus},  {u"UTF-7", 65000},         {u"UTF-8", 65001},
        {u"UNICODE", kCodePageUtf16},     {u"UTF-16", kCodePageUtf16}, {u"ISO-8859-1", 1252},
        {u"ISO8859-1", 1252},             {u"ISO-8859-2", 28592},    {u"ISO8859-2", 28592},
        {u"ISO-8859-12", 28602},          {u"ISO-8859-15", 28605},   {u"ISO8859-15", 28605},
        {u"WINDOWS-1250", 1250},          {u"WINDOWS-1252", 1252},   {u"WINDOWS-1258", 1258},
        {kDefaultInFileEncoding, 1252},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name.begin(), row.name.end()));
        EXPECT_EQ(GetCodePage(row.name), row.codePage);
    }
}

TEST(CodePageTest, OtherNamesFailWith540) {
    setInterfaceLanguage(Language::English);
    // Near misses of accepted names: wrong case, part 0 or 16, a leading zero, a missing digit, a
    // trailing space. They pin an exact match, without trimming or case folding.
    for (std::u16string_view name : {u"", u"utf-8", u"ISO-8859-16", u"ISO-8859-0", u"ISO-8859-02",
                                     u"WINDOWS-1259", u"Windows-1252", u"WINDOWS-125", u"UTF8",
                                     u"ISO-8859-1 "}) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        try {
            GetCodePage(name);
            // Reached when GetCodePage returns normally; without it a wrongly accepted name would
            // pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const KadoException& e) {
            EXPECT_EQ(e.code(), 540);
            EXPECT_EQ(e.function(), u"GetCodePage");
            EXPECT_EQ(e.description(), u"Wrong value on attribute 'InFileEncoding'");
        }
    }
    // The expectations above do not leave the test when they fail, so the language is still reset
    // for later tests.
    resetInterfaceLanguage();
}

}  // namespace
}  // namespace kado
