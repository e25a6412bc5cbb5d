/*
 * Checks the message catalogue, the choice of interface language and the formatter that fills
 * texts with arguments. The catalogue is read in two ways: catalogueEntry answers for one language
 * only, while messageText uses the current language and falls back to the other. loadMessage and
 * explanationFrame then pass such texts through formatting. The language comes from the
 * environment until a setter overrides it, so tests that change either hold a LanguageGuard for
 * their whole duration.
 */
#include "engine/messages/messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/utf.h"

namespace kado {
namespace {

std::string utf8(std::u16string_view text) { return lumora::text::toUtf8(text); }

// Restores the interface language and the locale variables a test changed.
class LanguageGuard {
public:
    // Saves the values in the order of kNames, since the destructor pairs the two by index. They
    // are copied because a later setenv may invalidate what getenv returned, and an empty optional
    // marks a variable that was unset.
    LanguageGuard() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    // The environment is put back before the language is reset, so that the language read next
    // comes from the original variables and not from those of the test.
    ~LanguageGuard() {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (m_saved[i])
                setenv(kNames[i], m_saved[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
        resetInterfaceLanguage();
    }

private:
    // In order of precedence: the first of these that is set and not empty decides the language.
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> m_saved;
};

// ---------------------------------------------------------------------------------------------
// Catalogue texts
// ---------------------------------------------------------------------------------------------

struct TextRow {
    int id;
    const char16_t* english;  // null: no English entry
    const char16_t* swedish;  // null: no Swedish entry
};

// The texts with spelling, quotes, blanks or line breaks that are easy to get wrong.
const TextRow kTexts[] = {
    {1, nullptr, u"KadoInternalFile"},
    {520, u"KadoCOM", nullptr},
    {521, u"%ls is not a valid ActionType. Use 'Save', 'Drop' or 'Nothing'.",
     u"I regelboken används '%ls' som inte är en tillåten typ på åtgärd. Använd 'Save', 'Drop' "
     u"eller 'Nothing'.\""},
    {522, u"Multiple occurences of unit '%ls'", u"I en post förekommer enhet '%ls' flera gånger."},
    {523,
     u"An error occured when opening the index file. Check that the file 'KadoIndexFile.xml' "
     u"exists in the "
     u"execution path.",
     u"Ett fel inträffade vid öppnande av indexfilen. Kontrollera att filen KadoIndexFile.xml "
     u"finns i "
     u"exikveringskatalogen."},
    {528, u"No output generated.", u"Ingen utdata genererades."},
    {529, u"Output file '%ls' could not be opened.", u"Utdatafil '%ls' kunde inte öppnas.."},
    {530, u"ID value '%ls' is not unik. Check the rule book.",
     u"ID värden är inte unika i regelboken. Kontrollera ID= '%ls'."},
    {531, u"Error: (%08x) - %s. Source: %ls: %ls.", u"Fel: (%08x) - %s. Källa: %ls: %ls."},
    {533, u"Error allocating memory.", u"Kunde inte allokera tillrckligt med minne."},
    {534, u"File '%ls' could not be opened.", u"'%ls' kunde inte öppnas."},
    {536, u"Parse error at line %d:\n%ls\n", u"Fel vid parsning av XMLfil på rad %d:\n%ls\n"},
    {540, u"Wrong value on attribute '%ls'", u"Felaktigt värde på attributet '%ls' (i regelbok)"},
    {541, u"Error (%08x) %ls: %ls   In Script function: %ls",
     u"Fel: (%08x) %ls: %ls   I Scrtiptfunctionen : %ls"},
    {544, u"Explanation:  %ls\nFunction:  %ls\n", u"Beskrivning:  %ls\nFunktion:  %ls\n"},
    {545, u"Undefined error", u"Odefinierat fel"},
    {548, u"Only these values are allowed: ", u"Ända tillåtna alternativen är "},
    {550, u"or", u"eller"},
    {551, u"No correct rule file could be found for file type, %ls.",
     u"Ingen korrekt regelbok för filtyp %ls."},
    {553, nullptr,
     u"Kunde inte lägga till en ny kolumn.\nBeskrivning: %s\nKälla: %s\nFelkod: %d\nMeddelande: "
     u"%s. "},
    {558, nullptr,
     u"Kunde inte skapa databas.\nDatabasfil: %ls\nBeskrivning: %s\nKälla: %s\nFelkod: "
     u"%d\nMeddelande: %s. "},
    {559, nullptr, u"Den begärda fildelen kunde inte hämtas. Avser del %d."},
    {562, nullptr,
     u"Vid inläsning av följande fil %ls.\nEn enhet kunde inte hittas enligt regelboken: "
     u"%ls\nProblemet "
     u"inträffade under inläsning av följande enhet: \n%ls \nFöljande delar försökte hittas: %ls "
     u"\n\nI följande "
     u"sträng \n\"%ls\" \n"},
    {564, nullptr, u"Kunde inte skapa databas. Den tomma databasen saknas. %ls"},
    {565, u"Output file '%ls' is a symbolic link. Outputs are not written through links.",
     u"Utdatafil '%ls' är en symbolisk länk. Utdata skrivs inte genom länkar."},
};

// The language is an argument here, so the interface language plays no part and no guard is
// needed. There is no fallback either: 520 has no Swedish entry and 1 has no English one.
TEST(MessageCatalogue, TextsInBothLanguages) {
    for (const TextRow& row : kTexts) {
        SCOPED_TRACE(row.id);
        auto english = catalogueEntry(row.id, Language::English);
        auto swedish = catalogueEntry(row.id, Language::Swedish);
        // These two stop the test when an entry is unexpectedly present or absent, so the
        // optionals dereferenced below always hold a value.
        ASSERT_EQ(english.has_value(), row.english != nullptr);
        ASSERT_EQ(swedish.has_value(), row.swedish != nullptr);
        if (row.english) {
            EXPECT_EQ(utf8(*english), utf8(row.english));
        }
        if (row.swedish) {
            EXPECT_EQ(utf8(*swedish), utf8(row.swedish));
        }
    }
}

TEST(MessageCatalogue, NumbersWithAndWithoutText) {
    LanguageGuard guard;
    for (Language language : {Language::English, Language::Swedish}) {
        setInterfaceLanguage(language);
        // Runs past both ends of the catalogue, so that a stray entry outside it is noticed too.
        for (int id = 0; id <= 600; ++id) {
            SCOPED_TRACE(id);
            // The same numbers are expected in both languages although some entries exist in only
            // one, such as 520 in English and 559 in Swedish. This holds only because messageText
            // falls back in both directions. 552 is a gap inside the range.
            const bool catalogued = id == 1 || (id >= 520 && id <= 565 && id != 552);
            EXPECT_EQ(!messageText(id).empty(), catalogued);
        }
    }
}

TEST(MessageCatalogue, OneLanguageEntriesComeFromThatLanguage) {
    LanguageGuard guard;
    setInterfaceLanguage(Language::English);
    EXPECT_EQ(utf8(messageText(1)), "KadoInternalFile");
    // English is current but 560 exists only in Swedish, so the Swedish text is returned instead
    // of an empty one.
    EXPECT_EQ(utf8(messageText(560)), "Den begärda posten kunde inte hämtas.");
    // Present in both languages, so the current one must win over the fallback.
    EXPECT_EQ(utf8(messageText(545)), "Undefined error");
    setInterfaceLanguage(Language::Swedish);
    EXPECT_EQ(utf8(messageText(520)), "KadoCOM");
    EXPECT_EQ(utf8(messageText(545)), "Odefinierat fel");
}

TEST(MessageCatalogue, ExplanationFrame) {
    LanguageGuard guard;
    setInterfaceLanguage(Language::Swedish);
    EXPECT_EQ(utf8(explanationFrame(u"Text", u"RegelBok::Load")),
              "Beskrivning:  Text\nFunktion:  RegelBok::Load\n");
    setInterfaceLanguage(Language::English);
    // The explanation goes in as an argument and not as part of the format, so its %ls stays as it
    // is and does not consume the function name.
    EXPECT_EQ(utf8(explanationFrame(u"100%ls", u"F")), "Explanation:  100%ls\nFunction:  F\n");
}

TEST(MessageCatalogue, LoadMessageFormatsInTheCurrentLanguage) {
    LanguageGuard guard;
    setInterfaceLanguage(Language::Swedish);
    EXPECT_EQ(utf8(loadMessage(msg::kXmlParse, {12, u"mismatched tag"})),
              "Fel vid parsning av XMLfil på rad 12:\nmismatched tag\n");
    // Has no English entry, but Swedish is current here, so this does not depend on the fallback.
    EXPECT_EQ(utf8(loadMessage(msg::kFilePartNotFound, {3})),
              "Den begärda fildelen kunde inte hämtas. Avser del 3.");
    setInterfaceLanguage(Language::English);
    // The arguments are matched to the directives by position: the number fills %08x, the narrow
    // text %s and the two wide texts the %ls directives that follow.
    EXPECT_EQ(utf8(loadMessage(msg::kScriptError,
                               {0x800A000Du, "Type mismatch", u"VBScript", u"Line 3"})),
              "Error: (800a000d) - Type mismatch. Source: VBScript: Line 3.");
    // A number without text gives an empty message, not an error.
    EXPECT_EQ(utf8(loadMessage(552)), "");
}

// ---------------------------------------------------------------------------------------------
// Interface language
// ---------------------------------------------------------------------------------------------

TEST(InterfaceLanguage, FromEnvironmentAndSetter) {
    struct Row {
        const char* name;
        // Null and an empty string are separate cases here: null removes the variable, while an
        // empty string leaves it set without a value.
        const char* lcAll;  // null: unset
        const char* lcMessages;
        const char* lang;
        Language expected;
    };
    // The first variable with a value decides alone, even when it names no known language. With
    // LC_ALL empty and LANG sv_SE the answer is Swedish, because the empty value is passed over.
    // With LC_ALL set to C the same LANG is never reached and the answer is English. The
    // comparison is case-sensitive, so SV gives English, as do unset variables.
    const Row rows[] = {
        {"nothing set", nullptr, nullptr, nullptr, Language::English},
        {"LANG Swedish", nullptr, nullptr, "sv_SE.UTF-8", Language::Swedish},
        {"LANG plain sv", nullptr, nullptr, "sv", Language::Swedish},
        {"LANG English", nullptr, nullptr, "en_GB.UTF-8", Language::English},
        {"LC_MESSAGES before LANG", nullptr, "en_US", "sv_SE", Language::English},
        {"LC_ALL before all", "sv_FI", "en_US", "en_US", Language::Swedish},
        {"empty LC_ALL skipped", "", nullptr, "sv_SE", Language::Swedish},
        {"C locale", "C", nullptr, "sv_SE", Language::English},
        {"upper case is not Swedish", nullptr, nullptr, "SV", Language::English},
    };
    LanguageGuard guard;
    // Drops a language set earlier in the process, which would otherwise hide the environment from
    // interfaceLanguage.
    resetInterfaceLanguage();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto put = [](const char* name, const char* value) {
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        };
        // All three are written for every row, so nothing remains from the row before.
        put("LC_ALL", row.lcAll);
        put("LC_MESSAGES", row.lcMessages);
        put("LANG", row.lang);
        EXPECT_EQ(languageFromEnvironment(), row.expected);
        // There is no reset between rows, so this also shows that the environment is read again on
        // each call for as long as no language has been set.
        EXPECT_EQ(interfaceLanguage(), row.expected);
    }
    // The environment says Swedish while the setter says English, so the two checks below can tell
    // which of them is in force. The reset gives the choice back to the environment.
    setenv("LANG", "sv_SE", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setInterfaceLanguage(Language::English);
    EXPECT_EQ(interfaceLanguage(), Language::English);
    resetInterfaceLanguage();
    EXPECT_EQ(interfaceLanguage(), Language::Swedish);
}

// ---------------------------------------------------------------------------------------------
// Formatting
// ---------------------------------------------------------------------------------------------

TEST(FormatMessage, Directives) {
    const std::u16string wide = u"C:\\x.txt";
    // Holds directives itself. As an argument it must be copied as it stands, or text from a file
    // name could consume arguments or change the output.
    const std::u16string percentText = u"100%ls%d%%";
    struct Case {
        const char* name;
        std::u16string result;
        std::string expected;
    };
    // Mismatches between directives and arguments must never fail. A missing argument gives
    // nothing, an extra one is ignored, and a value of the wrong kind is written in its own form
    // but still padded: "eleven" under %08x takes two blanks, not zeros. An unknown directive is
    // kept and uses up no argument, so "%q %ls" still finds its z. Negative numbers are shown in
    // hexadecimal as 32-bit two's complement, which turns -2147352567 into 80020009. Zero padding
    // goes after the sign, so -42 in five places is -0042.
    const Case cases[] = {
        {"wide text", formatMessage(u"'%ls' kunde inte öppnas.", {wide}),
         "'C:\\x.txt' kunde inte öppnas."},
        {"narrow UTF-8 text", formatMessage(u"[%s]", {"åäö"}), "[åäö]"},
        {"signed", formatMessage(u"%d|%d|%i", {0, -42, 2147483647}), "0|-42|2147483647"},
        {"hex eight digits", formatMessage(u"(%08x)", {0x80020009u}), "(80020009)"},
        {"hex padded", formatMessage(u"(%08x)", {0x1Au}), "(0000001a)"},
        {"hex of a negative int", formatMessage(u"%08x", {-2147352567}), "80020009"},
        {"upper hex", formatMessage(u"%X", {255u}), "FF"},
        {"unsigned", formatMessage(u"%u", {4000000000u}), "4000000000"},
        {"width and left align", formatMessage(u"[%5d][%-4s]", {42, "ab"}), "[   42][ab  ]"},
        {"zero pad after sign", formatMessage(u"%05d", {-42}), "-0042"},
        {"precision cuts text", formatMessage(u"%.3ls", {u"abcdef"}), "abc"},
        {"percent sign", formatMessage(u"100%%", {}), "100%"},
        {"argument holding directives is data", formatMessage(u"<%ls>", {percentText}),
         "<100%ls%d%%>"},
        {"narrow argument holding directives", formatMessage(u"<%s>", {"%s%n%x"}), "<%s%n%x>"},
        {"missing arguments format as nothing", formatMessage(u"a%lsb%dc", {}), "abc"},
        {"extra arguments ignored", formatMessage(u"x", {1, 2}), "x"},
        {"text where a number was expected", formatMessage(u"%d/%08x", {"ten", u"eleven"}),
         "ten/  eleven"},
        {"number where text was expected", formatMessage(u"%ls", {7}), "7"},
        {"unknown directive kept", formatMessage(u"%q %ls", {u"z"}), "%q z"},
        {"lone percent at the end", formatMessage(u"50%", {}), "50%"},
        {"character", formatMessage(u"%c", {65}), "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(c.result), c.expected);
    }
}

TEST(FormatMessage, BoundedLength) {
    const std::u16string longText(5000, u'x');
    struct Case {
        const char* name;
        std::u16string result;
        std::size_t expectedLength;
    };
    // The limit applies to the whole result, fixed text included. A width counts as length too:
    // 999999999 places must end at the limit, and a width too large for a 64-bit integer must do
    // the same instead of wrapping round to a small one. A text of exactly the limit is kept
    // whole, and a limit passed by the caller replaces the default.
    const Case cases[] = {
        {"long argument cut", formatMessage(u"File '%ls' could not be opened.", {longText}),
         kMaxMessageLength},
        {"huge width cut", formatMessage(u"%999999999d", {1}), kMaxMessageLength},
        {"huge width overflowing", formatMessage(u"%99999999999999999999999d", {1}),
         kMaxMessageLength},
        {"own limit", formatMessage(u"%ls", {longText}, 10), 10},
        {"fits exactly", formatMessage(u"%ls", {std::u16string(kMaxMessageLength, u'y')}),
         kMaxMessageLength},
        {"short stays", formatMessage(u"%ls", {u"abc"}), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.size(), c.expectedLength);
    }
    // A cut never splits a surrogate pair.
    std::u16string pairs;
    // Each of these characters takes two UTF-16 units, so the text is 1200 units long.
    for (int i = 0; i < 600; ++i) pairs += u"\U0001F600";
    // The leading x puts the first half of each pair at an odd index. The limit is even, so the
    // last unit that fits would be a first half without its second. It is dropped, which leaves
    // the result one unit short of the limit.
    const std::u16string cut = formatMessage(u"x%ls", {pairs});
    EXPECT_EQ(cut.size(), kMaxMessageLength - 1);
    // 0xD800 to 0xDBFF are the first halves of pairs, which must not end a text.
    EXPECT_FALSE(cut.back() >= 0xD800 && cut.back() <= 0xDBFF);
}

}  // namespace
}  // namespace kado
