/*
 * Checks how errors become COM error objects: a test reports an exception or a text, then takes
 * the resulting object back with takeError and compares the interface, source and description with
 * what was reported. The fixture points the registry variable at a directory named after the
 * process and writes one ProgID there, which is where the expected source name comes from. Each
 * fixture test starts with no pending error object and leaves the language and environment as it
 * found them.
 */
#include "engine/messages/com_error.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "engine/messages/internal/error_object.h"
#include "platform/com/error_info.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"

namespace kado {
namespace {

std::string utf8(std::u16string_view text) { return lumora::text::toUtf8(text); }

constexpr IID kInterface = com::guid("{8B32E41D-2D4C-4F29-B586-47FD60C5B86E}");
constexpr CLSID kRegistered = com::guid("{BC5C0FBF-C5AA-4C4A-84D4-CC902CB14334}");
// Never written to the registry by the fixture, so reports for it must carry an empty source.
constexpr CLSID kUnregistered = com::guid("{00000000-1111-2222-3333-444444444444}");

// Runs against a registry of its own holding one registered class.
class ComErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("LUMORA_REGISTRY_DIR");
        // Copied before setenv below, which may invalidate the pointer getenv returned. An unset
        // variable leaves the optional empty, so TearDown can tell it from one set to nothing.
        if (old) m_oldRegistry = old;
        m_registry =
            std::filesystem::temp_directory_path() / ("com-error-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_registry);
        setenv("LUMORA_REGISTRY_DIR", m_registry.c_str(), 1);
        ASSERT_TRUE(lumora::registry::writeString(
            lumora::registry::Root::ClassesRoot,
            u"CLSID\\" + com::toU16String(kRegistered) + u"\\ProgID", u"", u"KadoCOM.KadoXML.1"));
        // Takes away an error object left by earlier code, which would otherwise be mistaken for
        // the one a test expects or expects to be absent. The result is ignored because usually
        // there is none.
        com::ErrorDetails stale;
        com::takeError(stale);
    }
    void TearDown() override {
        resetInterfaceLanguage();
        if (m_oldRegistry)
            setenv("LUMORA_REGISTRY_DIR", m_oldRegistry->c_str(), 1);
        else
            unsetenv("LUMORA_REGISTRY_DIR");
        // With an error code the removal does not throw, so a failed cleanup cannot end the test
        // run.
        std::error_code ec;
        std::filesystem::remove_all(m_registry, ec);
    }

    std::filesystem::path m_registry;
    std::optional<std::string> m_oldRegistry;
};

TEST_F(ComErrorTest, KadoExceptionsBecomeFramedErrorObjects) {
    struct Row {
        const char* name;
        Language language;
        int message;  // 0: the default exception
        const CLSID* clsid;
        // 0x80040000 plus the message number: 534 is 0x216, which gives 0x80040216. The default
        // exception has number 545, or 0x221.
        HRESULT result;
        std::string source;
        std::string description;
    };
    const Row rows[] = {
        {"file not opened, Swedish", Language::Swedish, 534, &kRegistered,
         static_cast<HRESULT>(0x80040216), "KadoCOM.KadoXML.1",
         "Beskrivning:  'C:\\x.txt' kunde inte öppnas.\nFunktion:  XMLReader::SetFile\n"},
        {"file not opened, English", Language::English, 534, &kRegistered,
         static_cast<HRESULT>(0x80040216), "KadoCOM.KadoXML.1",
         "Explanation:  File 'C:\\x.txt' could not be opened.\nFunction:  XMLReader::SetFile\n"},
        {"no output", Language::English, 528, &kRegistered, static_cast<HRESULT>(0x80040210),
         "KadoCOM.KadoXML.1",
         "Explanation:  No output generated.\nFunction:  XMLReader::SetFile\n"},
        {"default failure", Language::English, 0, &kRegistered, static_cast<HRESULT>(0x80040221),
         "KadoCOM.KadoXML.1", "Explanation:  Undefined exception\nFunction:  Undefined position\n"},
        {"unregistered class", Language::English, 528, &kUnregistered,
         static_cast<HRESULT>(0x80040210), "",
         "Explanation:  No output generated.\nFunction:  XMLReader::SetFile\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Must come before the exception is made, because the description is formatted in the
        // language current at construction. The labels around it follow the same language.
        setInterfaceLanguage(row.language);
        // The path is passed for each numbered message. 528 has no directive for it, so there the
        // extra argument leaves no trace.
        const KadoException e =
            row.message ? KadoException(row.message, "XMLReader::SetFile", {u"C:\\x.txt"})
                        : KadoException();
        EXPECT_EQ(ReportKadoError(e, kInterface, *row.clsid), row.result);
        com::ErrorDetails details;
        ASSERT_TRUE(com::takeError(details));
        EXPECT_EQ(details.iid, kInterface);
        EXPECT_EQ(utf8(details.source), row.source);
        EXPECT_EQ(utf8(details.description), row.description);
    }
}

TEST_F(ComErrorTest, OwnWordsGiveDispatchException) {
    EXPECT_EQ(ReportDispError(u"Unhandled execption when parsing", kInterface, kRegistered),
              DISP_E_EXCEPTION);
    com::ErrorDetails details;
    ASSERT_TRUE(com::takeError(details));
    EXPECT_EQ(utf8(details.description), "Unhandled execption when parsing");
    EXPECT_EQ(utf8(details.source), "KadoCOM.KadoXML.1");
    // This overload is given the source name itself instead of a class, so the text must arrive
    // unchanged.
    EXPECT_EQ(ReportDispError(u"x", kInterface, u"Own.Source"), DISP_E_EXCEPTION);
    ASSERT_TRUE(com::takeError(details));
    EXPECT_EQ(utf8(details.source), "Own.Source");
}

TEST_F(ComErrorTest, NoErrorObjectGivesOutOfMemory) {
    // Stands in for the creation of the error object and fails as COM expects, with the out
    // pointer cleared.
    auto failing = [](ICreateErrorInfo** out) -> HRESULT {
        *out = nullptr;
        return E_OUTOFMEMORY;
    };
    // The creation failure replaces the 0x80040210 passed in, so the caller learns that no details
    // are available.
    EXPECT_EQ(internal::installErrorObject(static_cast<HRESULT>(0x80040210), kInterface, u"S", u"D",
                                           failing),
              E_OUTOFMEMORY);
    com::ErrorDetails details;
    EXPECT_FALSE(com::takeError(details));
}

TEST(ProgIdOf, UnregisteredClassHasNone) { EXPECT_EQ(ProgIdOf(kUnregistered), u""); }

}  // namespace
}  // namespace kado
