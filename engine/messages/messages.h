// The engine's numbered message catalogue (Swedish and English) and its bounded formatter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kado {

// Language of the engine's user-visible messages.
enum class Language { Swedish, English };

// The language messages are taken in: the one set by setInterfaceLanguage, else the environment's.
Language interfaceLanguage();

// Fixes the interface language for the whole process (tests, `kado --lang`).
void setInterfaceLanguage(Language language);

// Forgets an explicit setting, so the environment decides again.
void resetInterfaceLanguage();

// Swedish when LC_ALL, LC_MESSAGES or LANG (the first one set and non-empty) begins with "sv".
Language languageFromEnvironment();

// Longest formatted message, in UTF-16 units; longer results are cut.
inline constexpr std::size_t kMaxMessageLength = 1000;

// Message numbers of the catalogue, named for the code that raises them.
namespace msg {
// clang-format off
inline constexpr int kInternalFileTag = 1;          // "KadoInternalFile" (Swedish only)
inline constexpr int kEngineName = 520;             // "KadoCOM" (English only)
inline constexpr int kInvalidActionType = 521;      // %ls is not a valid ActionType
inline constexpr int kMultipleOccurrences = 522;    // Multiple occurences of unit '%ls'
inline constexpr int kIndexFileOpen = 523;          // error opening the index file
inline constexpr int kIndexFileNotSet = 524;        // The Index file has not been set.
inline constexpr int kUnitMissing = 525;            // A unit is missing according to the rule book.
inline constexpr int kInputFileOpen = 526;          // Input file '%ls' could not be opened.
inline constexpr int kRuleFileOpen = 527;           // Rule file '%ls' could not be opened...
inline constexpr int kNoOutput = 528;               // No output generated.
inline constexpr int kOutputFileOpen = 529;         // Output file '%ls' could not be opened.
inline constexpr int kIdNotUnique = 530;            // ID value '%ls' is not unik.
inline constexpr int kScriptError = 531;            // Error: (%08x) - %s. Source: %ls: %ls.
inline constexpr int kModuleOpen = 532;             // Module '%ls' could not be opened.
inline constexpr int kOutOfMemory = 533;            // Error allocating memory.
inline constexpr int kFileOpen = 534;               // File '%ls' could not be opened.
inline constexpr int kXmlRead = 535;                // Error reading XML file.
inline constexpr int kXmlParse = 536;               // Parse error at line %d:\n%ls\n
inline constexpr int kXercesInit = 537;             // Xerces could not be initialized.
inline constexpr int kXmlWrite = 538;               // Error writing to xml file: '%ls'
inline constexpr int kMissingTag = 539;             // Missing tag '%ls' in XML file.
inline constexpr int kWrongAttributeValue = 540;    // Wrong value on attribute '%ls'
inline constexpr int kScriptFunctionError = 541;    // Error (%08x) %ls: %ls   In Script function: %ls
inline constexpr int kUnknownUnit = 542;            // Unit '%ls' is being referenced, but does not exist
inline constexpr int kNoRuleFiles = 543;            // Insufficient rule files.
inline constexpr int kExplanationFrame = 544;       // Explanation:  %ls\nFunction:  %ls\n
inline constexpr int kUndefined = 545;              // Undefined error (also the code of uncatalogued failures)
inline constexpr int kMaxCharacters = 546;          // Maximal number of characters is %d.
inline constexpr int kExactCharacters = 547;        // Number of characters must be %d.
inline constexpr int kAllowedValues = 548;          // Only these values are allowed: (trailing blank)
inline constexpr int kObligatoryMissing = 549;      // Obligatory information is missing.
inline constexpr int kOr = 550;                     // or
inline constexpr int kNoRuleFileForType = 551;      // No correct rule file could be found for file type, %ls.
inline constexpr int kAddColumn = 553;              // could not add a column (Swedish only)
inline constexpr int kCreateTable = 554;            // could not create a table (Swedish only)
inline constexpr int kDuplicateColumn = 555;        // two columns with the same name (Swedish only)
inline constexpr int kTooManyColumns = 556;         // too many columns (Swedish only)
inline constexpr int kNewRow = 557;                 // error creating a row (Swedish only)
inline constexpr int kCreateDatabase = 558;         // could not create the database (Swedish only)
inline constexpr int kFilePartNotFound = 559;       // file part %d could not be fetched (Swedish only)
inline constexpr int kRecordNotFound = 560;         // the record could not be fetched (Swedish only)
inline constexpr int kArgumentZero = 561;           // the argument must not be 0 (Swedish only)
inline constexpr int kUnitNotFoundInFile = 562;     // unit not found while reading (Swedish only)
inline constexpr int kInternalFileNotSet = 563;     // no internal file given (Swedish only)
inline constexpr int kEmptyDatabaseMissing = 564;   // the empty database is missing (Swedish only)
inline constexpr int kOutputIsLink = 565;           // Output file '%ls' is a symbolic link...
// clang-format on
}  // namespace msg

// One argument of a message format: a view or a number, alive only for the call it is passed to.
class MessageArg {
public:
    // Kind of value held.
    enum class Kind { Wide, Narrow, Signed, Unsigned };

    MessageArg(std::u16string_view wide) : m_kind(Kind::Wide), m_wide(wide) {}           // for %ls
    MessageArg(const std::u16string& wide) : m_kind(Kind::Wide), m_wide(wide) {}         // for %ls
    MessageArg(const char16_t* wide) : m_kind(Kind::Wide), m_wide(wide ? wide : u"") {}  // for %ls
    MessageArg(std::string_view narrow)
        : m_kind(Kind::Narrow), m_narrow(narrow) {}  // for %s (UTF-8)
    MessageArg(const std::string& narrow)
        : m_kind(Kind::Narrow), m_narrow(narrow) {}  // for %s (UTF-8)
    MessageArg(const char* narrow)
        : m_kind(Kind::Narrow), m_narrow(narrow ? narrow : "") {}                   // for %s
    MessageArg(int value) : m_kind(Kind::Signed), m_signed(value) {}                // for %d
    MessageArg(long value) : m_kind(Kind::Signed), m_signed(value) {}               // for %d
    MessageArg(long long value) : m_kind(Kind::Signed), m_signed(value) {}          // for %d
    MessageArg(unsigned value) : m_kind(Kind::Unsigned), m_unsigned(value) {}       // for %08x, %u
    MessageArg(unsigned long value) : m_kind(Kind::Unsigned), m_unsigned(value) {}  // for %08x, %u
    MessageArg(unsigned long long value)
        : m_kind(Kind::Unsigned), m_unsigned(value) {}  // for %08x, %u

    Kind kind() const { return m_kind; }                  // which of the members below is set
    std::u16string_view wide() const { return m_wide; }   // Wide value
    std::string_view narrow() const { return m_narrow; }  // Narrow value (UTF-8)
    long long asSigned() const;                           // the number, as a signed value
    unsigned long long asUnsigned() const;                // the number, as an unsigned value

private:
    Kind m_kind;
    std::u16string_view m_wide;
    std::string_view m_narrow;
    long long m_signed = 0;
    unsigned long long m_unsigned = 0;
};

// The catalogue's text of `id` in `language` exactly as stored; nullopt when that language has
// none.
std::optional<std::u16string_view> catalogueEntry(int id, Language language);

// The text of `id` for the current interface language. Entries that exist in one language only
// come from that language; a number without text gives an empty view.
std::u16string_view messageText(int id);

// Formats printf-style: %ls, %s, %d (%i), %u, %x/%X with optional 0 flag and width, and %%.
// Argument texts are data (a % in them is copied). Missing arguments format as nothing, unknown
// directives are copied as they stand; the result is cut to `maxLength` units.
std::u16string formatMessage(std::u16string_view format, std::initializer_list<MessageArg> args,
                             std::size_t maxLength = kMaxMessageLength);

// The catalogue text of `id` in the current language, formatted with `args`.
std::u16string loadMessage(int id, std::initializer_list<MessageArg> args = {});

// The explanation frame (544) around a description and a function name, as error objects carry it.
std::u16string explanationFrame(std::u16string_view description, std::u16string_view function);

}  // namespace kado
