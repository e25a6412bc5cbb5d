/*
 * Checks what an exception carries from the moment it is made: description, function, number and
 * the UTF-8 text of what(). The exceptions are built under different interface languages and
 * compared later, which shows that the text is fixed at construction and not looked up when read.
 * Further tests cover the mapping from number to result code, the length limit and catching
 * through the standard base class.
 */
#include "engine/messages/kado_exception.h"

#include <gtest/gtest.h>

#include "platform/text/utf.h"

namespace kado {
namespace {

std::string utf8(std::u16string_view text) { return lumora::text::toUtf8(text); }

class KadoExceptionTest : public ::testing::Test {
protected:
    // The interface language is shared by the whole process, so a choice made in one test would
    // otherwise reach the next.
    void TearDown() override { resetInterfaceLanguage(); }
};

TEST_F(KadoExceptionTest, ThreeWaysOfBeingMade) {
    setInterfaceLanguage(Language::Swedish);
    const KadoException swedishFile(msg::kFileOpen, "XMLReader::SetFile", {u"C:\\x.txt"});
    const KadoException swedishAction(msg::kInvalidActionType, "Action::SetActionType()",
                                      {u"Spara"});
    // From here on the language is English, also while the rows are compared. The two Swedish
    // exceptions above must keep their Swedish text.
    setInterfaceLanguage(Language::English);
    const KadoException englishFile(msg::kFileOpen, "XMLReader::SetFile", {u"C:\\x.txt"});
    const KadoException englishParse(msg::kXmlParse, "XMLReader::ReadNextBlock()",
                                     {7, u"not well-formed"});
    // The argument holds a directive of its own, which must come out as plain text and not be
    // formatted again. Text made this way has no catalogue number and reports 545, like the
    // default exception.
    const KadoException fromText = KadoException::fromText(
        u"Kunde inte hitta 'first state' för; %ls", "Sequence::GetFirstState", {u"S%d"});
    const KadoException byDefault;
    // A number without a catalogue text is no error: the description is empty but the number is
    // kept.
    const KadoException noText(552, "Somewhere()");

    struct Expected {
        const char* name;
        // A reference, so the exceptions must outlive the table. They are locals declared before
        // it.
        const KadoException& exception;
        std::string description;
        std::string function;
        int code;
    };
    const Expected rows[] = {
        {"catalogue, Swedish", swedishFile, "'C:\\x.txt' kunde inte öppnas.", "XMLReader::SetFile",
         534},
        {"521 Swedish ends in a quote", swedishAction,
         "I regelboken används 'Spara' som inte är en tillåten typ på åtgärd. Använd 'Save', "
         "'Drop' eller "
         "'Nothing'.\"",
         "Action::SetActionType()", 521},
        {"catalogue, English", englishFile, "File 'C:\\x.txt' could not be opened.",
         "XMLReader::SetFile", 534},
        {"catalogue with a number", englishParse, "Parse error at line 7:\nnot well-formed\n",
         "XMLReader::ReadNextBlock()", 536},
        {"own format text", fromText, "Kunde inte hitta 'first state' för; S%d",
         "Sequence::GetFirstState", 545},
        {"default", byDefault, "Undefined exception", "Undefined position", 545},
        {"number without text", noText, "", "Somewhere()", 552},
    };
    for (const Expected& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(utf8(row.exception.description()), row.description);
        EXPECT_EQ(utf8(row.exception.function()), row.function);
        EXPECT_EQ(row.exception.code(), row.code);
        EXPECT_EQ(std::string(row.exception.what()), row.description);
    }
}

TEST_F(KadoExceptionTest, ResultCodes) {
    // The number is added to 0x80040000: 528 is 0x210 in hexadecimal.
    EXPECT_EQ(errorResultFor(528), 0x80040210u);
    EXPECT_EQ(errorResultFor(534), 0x80040216u);
    EXPECT_EQ(errorResultFor(545), 0x80040221u);
    EXPECT_EQ(errorResultFor(KadoException().code()), 0x80040221u);
}

TEST_F(KadoExceptionTest, DescriptionIsBounded) {
    const std::u16string longPath(3000, u'p');
    const KadoException e(msg::kInputFileOpen, "KadoMain::MakeInternalFile", {longPath});
    EXPECT_EQ(e.description().size(), kMaxMessageLength);
    // The description already fills the limit, so the labels and function name would push the
    // frame past it. The frame must therefore be cut as well.
    EXPECT_LE(explanationFrame(e.description(), e.function()).size(), kMaxMessageLength);
}

TEST_F(KadoExceptionTest, CaughtAsStdException) {
    setInterfaceLanguage(Language::English);
    try {
        throw KadoException(msg::kNoOutput, "KadoMain::MakeInternalFile");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "No output generated.");
    }
}

}  // namespace
}  // namespace kado
