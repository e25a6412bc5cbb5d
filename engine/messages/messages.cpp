// The message catalogue, the interface language and the bounded formatter.
#include "engine/messages/messages.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/text/utf.h"

namespace kado {

// ---------------------------------------------------------------------------------------------
// Catalogue
// ---------------------------------------------------------------------------------------------

namespace {

// One message in up to two languages. The pointers refer to string literals, so views made from
// them stay valid for the whole run.
struct CatalogueEntry {
    int id;
    const char16_t* english;  // null: no English text
    const char16_t* swedish;  // null: no Swedish text
};

// The texts are the system's own, spelling and trailing blanks included.
constexpr CatalogueEntry kCatalogue[] = {
    {1, nullptr, u"KadoInternalFile"},
    {520, u"KadoCOM", nullptr},
    {521, u"%ls is not a valid ActionType. Use 'Save', 'Drop' or 'Nothing'.",
     u"I regelboken används '%ls' som inte är en tillåten typ på åtgärd. Använd 'Save', 'Drop' "
     u"eller 'Nothing'.\""},
    {522, u"Multiple occurences of unit '%ls'", u"I en post förekommer enhet '%ls' flera gånger."},
    {523,
     u"An error occured when opening the index file. Check that the file 'KadoIndexFile.xml' "
     u"exists in the execution path.",
     u"Ett fel inträffade vid öppnande av indexfilen. Kontrollera att filen KadoIndexFile.xml "
     u"finns i exikveringskatalogen."},
    {524, u"The Index file has not been set.", u"Indexfilen är inte satt."},
    {525, u"A unit is missing according to the rule book.",
     u"En enhet kunde inte hittas enligt regelboken."},
    {526, u"Input file '%ls' could not be opened.", u"Indatafil '%ls' kunde inte öppnas."},
    {527, u"Rule file '%ls' could not be opened, or file is not valid.",
     u"Regelbok '%ls' kunde inte öppnas, eller är felaktig."},
    {528, u"No output generated.", u"Ingen utdata genererades."},
    {529, u"Output file '%ls' could not be opened.", u"Utdatafil '%ls' kunde inte öppnas.."},
    {530, u"ID value '%ls' is not unik. Check the rule book.",
     u"ID värden är inte unika i regelboken. Kontrollera ID= '%ls'."},
    {531, u"Error: (%08x) - %s. Source: %ls: %ls.", u"Fel: (%08x) - %s. Källa: %ls: %ls."},
    {532, u"Module '%ls' could not be opened.", u"Module '%ls' kunde inte öppnas."},
    {533, u"Error allocating memory.", u"Kunde inte allokera tillrckligt med minne."},
    {534, u"File '%ls' could not be opened.", u"'%ls' kunde inte öppnas."},
    {535, u"Error reading XML file.", u"Fel uppstod vid inläsning av XMLfil."},
    {536, u"Parse error at line %d:\n%ls\n", u"Fel vid parsning av XMLfil på rad %d:\n%ls\n"},
    {537, u"Xerces could not be initialized.", u"Xerces kunde inte initieras."},
    {538, u"Error writing to xml file: '%ls'", u"Ett fel uppstod vid skrivning till xmlfil: '%ls'"},
    {539, u"Missing tag '%ls' in XML file.", u"En XML-tag saknades: '%ls'."},
    {540, u"Wrong value on attribute '%ls'", u"Felaktigt värde på attributet '%ls' (i regelbok)"},
    {541, u"Error (%08x) %ls: %ls   In Script function: %ls",
     u"Fel: (%08x) %ls: %ls   I Scrtiptfunctionen : %ls"},
    {542, u"Unit '%ls' is being referenced, but does not exist in the rule file.",
     u"Refererar till en enhet (%ls) som inte finns i regelboken."},
    {543, u"Insufficient rule files.", u"Inga regelböcker har angivits."},
    {544, u"Explanation:  %ls\nFunction:  %ls\n", u"Beskrivning:  %ls\nFunktion:  %ls\n"},
    {545, u"Undefined error", u"Odefinierat fel"},
    {546, u"Maximal number of characters is %d.", u"Maximalt antal tecken är %d."},
    {547, u"Number of characters must be %d.", u"Antal tecken måste vara %d."},
    {548, u"Only these values are allowed: ", u"Ända tillåtna alternativen är "},
    {549, u"Obligatory information is missing.", u"Här saknas obligatorisk information."},
    {550, u"or", u"eller"},
    {551, u"No correct rule file could be found for file type, %ls.",
     u"Ingen korrekt regelbok för filtyp %ls."},
    {553, nullptr,
     u"Kunde inte lägga till en ny kolumn.\nBeskrivning: %s\nKälla: %s\nFelkod: %d\nMeddelande: "
     u"%s. "},
    {554, nullptr,
     u"Kunde inte skapa tabell: %ls\nBeskrivning: %s\nKälla: %s\nFelkod: %d\nMeddelande: %s. "},
    {555, nullptr, u"Två kolumner har samma namn.\nTabell: %ls"},
    {556, nullptr, u"För många kolumner i tabellen. Tabell: %ls"},
    {557, nullptr,
     u"Fel då en ny rad skapades.\nTabell: %ls\nBeskrivning: %s\nKälla: %s\nFelkod: "
     u"%d\nMeddelande: %s. "},
    {558, nullptr,
     u"Kunde inte skapa databas.\nDatabasfil: %ls\nBeskrivning: %s\nKälla: %s\nFelkod: "
     u"%d\nMeddelande: %s. "},
    {559, nullptr, u"Den begärda fildelen kunde inte hämtas. Avser del %d."},
    {560, nullptr, u"Den begärda posten kunde inte hämtas."},
    {561, nullptr, u"Argumentet får inte vara 0."},
    {562, nullptr,
     u"Vid inläsning av följande fil %ls.\nEn enhet kunde inte hittas enligt regelboken: "
     u"%ls\nProblemet inträffade under inläsning av följande enhet: \n%ls \nFöljande delar "
     u"försökte hittas: %ls \n\nI följande sträng \n\"%ls\" \n"},
    {563, nullptr, u"Ange först vilken internfil som ska användas."},
    {564, nullptr, u"Kunde inte skapa databas. Den tomma databasen saknas. %ls"},
    {565, u"Output file '%ls' is a symbolic link. Outputs are not written through links.",
     u"Utdatafil '%ls' är en symbolisk länk. Utdata skrivs inte genom länkar."},
};

// Searches by number instead of indexing, because the numbers have gaps (1 is followed by 520, and
// 552 is absent). The first match wins, so a duplicate number further down would never be found.
const CatalogueEntry* findEntry(int id) {
    for (const CatalogueEntry& entry : kCatalogue) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

// -1: follow the environment; otherwise the Language set explicitly.
std::atomic<int> g_languageOverride{-1};

}  // namespace

// An unknown number and a known one without text in this language both give nullopt; the caller
// cannot tell them apart.
std::optional<std::u16string_view> catalogueEntry(int id, Language language) {
    const CatalogueEntry* entry = findEntry(id);
    if (!entry) return std::nullopt;
    const char16_t* text = language == Language::Swedish ? entry->swedish : entry->english;
    if (!text) return std::nullopt;
    return std::u16string_view(text);
}

// Tries the interface language first, then the other one. With English set, 555 has no English
// text and comes out in Swedish; with Swedish set, 520 comes out as the English "KadoCOM".
std::u16string_view messageText(int id) {
    const Language language = interfaceLanguage();
    if (auto text = catalogueEntry(id, language)) return *text;
    // Entries kept in one language only are shown in that language.
    const Language other = language == Language::Swedish ? Language::English : Language::Swedish;
    if (auto text = catalogueEntry(id, other)) return *text;
    return {};
}

// ---------------------------------------------------------------------------------------------
// Interface language
// ---------------------------------------------------------------------------------------------

Language languageFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset and the next name is tried. The first non-empty one
        // decides even when it is not Swedish: LC_ALL=C with LANG=sv_SE gives English.
        if (value && *value) {
            // The second character is read only after the first proved to be 's', so a one-letter
            // value is not read past its terminator.
            return (value[0] == 's' && value[1] == 'v') ? Language::Swedish : Language::English;
        }
    }
    return Language::English;
}

Language interfaceLanguage() {
    // Relaxed order is enough because the flag stands alone: no other data is published through
    // it. Without an override the environment is read again on each call.
    const int forced = g_languageOverride.load(std::memory_order_relaxed);
    if (forced >= 0) return static_cast<Language>(forced);
    return languageFromEnvironment();
}

void setInterfaceLanguage(Language language) {
    // Swedish is stored as 0 and English as 1, which leaves -1 free to mean no override. A new
    // enumerator must not be negative.
    g_languageOverride.store(static_cast<int>(language), std::memory_order_relaxed);
}

void resetInterfaceLanguage() { g_languageOverride.store(-1, std::memory_order_relaxed); }

// ---------------------------------------------------------------------------------------------
// Formatting
// ---------------------------------------------------------------------------------------------

long long MessageArg::asSigned() const {
    // An unsigned value above the signed range wraps to a negative one. A text argument gives 0,
    // since its number fields keep their defaults.
    return m_kind == Kind::Unsigned ? static_cast<long long>(m_unsigned) : m_signed;
}

unsigned long long MessageArg::asUnsigned() const {
    // A negative number wraps: -1 becomes the largest 64-bit value, which emitArgument narrows
    // when the directive has no "ll".
    return m_kind == Kind::Signed ? static_cast<unsigned long long>(m_signed) : m_unsigned;
}

namespace {

// Collects output and refuses to grow past its limit, so a huge argument or width costs nothing.
class BoundedOutput {
public:
    explicit BoundedOutput(std::size_t limit) : m_limit(limit) {}

    // Full means one unit past the limit, not at it. A text of exactly the limit is still complete
    // and must not be treated as cut.
    bool full() const { return m_text.size() > m_limit; }
    void append(std::u16string_view text) {
        // This test also keeps the subtraction below from going under zero. With limit 1000 and
        // 998 units held, at most 3 more are taken.
        if (full()) return;
        // One unit beyond the limit tells finish() that the text was cut.
        m_text.append(text.substr(0, m_limit + 1 - m_text.size()));
    }
    void append(char16_t c, std::size_t count = 1) {
        if (full()) return;
        // The count is clipped before anything is allocated, so a large padding width adds no more
        // than the space left.
        m_text.append(std::min(count, m_limit + 1 - m_text.size()), c);
    }
    // Cuts the marker unit and hands the text over by move, so the object should not be used
    // afterwards. When the cut falls inside a surrogate pair, the result is one unit shorter than
    // the limit.
    std::u16string finish() {
        if (m_text.size() > m_limit) {
            m_text.resize(m_limit);
            // Never leave half of a surrogate pair at the cut.
            if (!m_text.empty() && m_text.back() >= 0xD800 && m_text.back() <= 0xDBFF)
                m_text.pop_back();
        }
        return std::move(m_text);
    }

private:
    std::size_t m_limit;
    std::u16string m_text;
};

// Takes digits from the lowest up and puts each in front: 255 in base 16 gives "f", then "ff". The
// loop runs at least once, so zero gives "0" and not an empty text.
std::u16string digitsOf(unsigned long long value, unsigned base, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string out;
    do {
        out.insert(out.begin(), static_cast<char16_t>(digits[value % base]));
        value /= base;
    } while (value != 0);
    return out;
}

// One parsed % directive. The defaults describe a bare directive; hasPrecision is separate because
// an explicit precision of 0 differs from none at all.
struct Directive {
    bool leftAlign = false;
    bool zeroPad = false;
    std::size_t width = 0;
    bool hasPrecision = false;
    std::size_t precision = 0;
    int longCount = 0;  // number of 'l'
    char16_t conversion = 0;
};

// Pads `body` to the directive's width; zero padding goes after a sign.
void emitPadded(BoundedOutput& out, const Directive& d, std::u16string body, bool numeric) {
    // Width is only a minimum: a longer body goes out whole.
    if (body.size() >= d.width) {
        out.append(body);
        return;
    }
    const std::size_t pad = d.width - body.size();
    // Left alignment is tested before zero padding, so "%-05d" with 42 gives "42" and three
    // blanks; trailing zeros would change the number.
    if (d.leftAlign) {
        out.append(body);
        out.append(u' ', pad);
    } else if (d.zeroPad && numeric) {
        // The sign goes out before the zeros: "-42" in width 6 becomes "-", "000", "42", that is
        // "-00042".
        std::size_t signLength = (!body.empty() && (body[0] == u'-' || body[0] == u'+')) ? 1 : 0;
        out.append(std::u16string_view(body).substr(0, signLength));
        out.append(u'0', pad);
        out.append(std::u16string_view(body).substr(signLength));
    } else {
        out.append(u' ', pad);
        out.append(body);
    }
}

// Renders the argument by the kind it holds, not by the directive's letter, so an unsigned
// 4294967295 under %d prints as that number and not as -1.
std::u16string textOf(const MessageArg& arg, const Directive& d) {
    std::u16string text;
    switch (arg.kind()) {
        case MessageArg::Kind::Wide:
            text = std::u16string(arg.wide());
            break;
        case MessageArg::Kind::Narrow:
            text = lumora::text::fromUtf8(arg.narrow());
            break;
        case MessageArg::Kind::Signed: {
            const long long v = arg.asSigned();
            // The magnitude is formed in unsigned arithmetic, because negating the smallest long
            // long as a signed value would overflow.
            text = v < 0 ? u"-" + digitsOf(0ULL - static_cast<unsigned long long>(v), 10, false)
                         : digitsOf(static_cast<unsigned long long>(v), 10, false);
            break;
        }
        case MessageArg::Kind::Unsigned:
            text = digitsOf(arg.asUnsigned(), 10, false);
            break;
    }
    // Precision is an upper bound on text length in UTF-16 units: "%.3ls" with "Output" gives
    // "Out".
    if (d.hasPrecision && text.size() > d.precision) text.resize(d.precision);
    return text;
}

// Writes one argument. Its stored kind decides how it is read and the conversion letter only how
// it is shown, so a format that disagrees with its arguments still prints something defined, such
// as a decimal number for %s.
void emitArgument(BoundedOutput& out, const Directive& d, const MessageArg* arg) {
    if (!arg) return;  // a missing argument formats as nothing
    const bool isText =
        arg->kind() == MessageArg::Kind::Wide || arg->kind() == MessageArg::Kind::Narrow;
    switch (d.conversion) {
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X': {
            if (isText) {  // a text where a number was expected is shown as text, never
                           // reinterpreted
                emitPadded(out, d, textOf(*arg, d), false);
                return;
            }
            if (d.conversion == u'd' || d.conversion == u'i') {
                // textOf would apply a precision by cutting, turning 1234 under "%.2d" into "12".
                // The copy drops it so that the number stays whole.
                Directive plain = d;
                plain.hasPrecision = false;
                emitPadded(out, d, textOf(*arg, plain), true);
                return;
            }
            unsigned long long value = arg->asUnsigned();
            // Without "ll" these take an unsigned int, as the catalogue's callers pass them.
            if (d.longCount < 2) value &= 0xFFFFFFFFULL;
            const unsigned base = d.conversion == u'u' ? 10 : 16;
            emitPadded(out, d, digitsOf(value, base, d.conversion == u'X'), true);
            return;
        }
        case u'c': {
            if (isText) {
                emitPadded(out, d, textOf(*arg, d), false);
            } else {
                std::u16string one;
                // The mask keeps 21 bits, enough for the highest Unicode code point, 0x10FFFF.
                lumora::text::appendUtf16(one, static_cast<char32_t>(arg->asUnsigned() & 0x1FFFFF));
                emitPadded(out, d, one, false);
            }
            return;
        }
        default:  // 's' and 'S'
            emitPadded(out, d, textOf(*arg, d), false);
            return;
    }
}

}  // namespace

// Walks the format once, copying literal stretches and handing each parsed directive to
// emitArgument with the next argument. Surplus arguments are ignored. Argument texts go straight
// to the output and are not scanned again.
std::u16string formatMessage(std::u16string_view format, std::initializer_list<MessageArg> args,
                             std::size_t maxLength) {
    BoundedOutput out(maxLength);
    const MessageArg* nextArg = args.begin();
    std::size_t i = 0;
    // Stopping when the output is full skips the remaining directives, whose text would be dropped
    // anyway.
    while (i < format.size() && !out.full()) {
        const std::size_t percent = format.find(u'%', i);
        if (percent == std::u16string_view::npos) {
            out.append(format.substr(i));
            break;
        }
        out.append(format.substr(i, percent - i));
        std::size_t p = percent + 1;
        // "%%" must be handled before the flags are parsed; it prints one percent sign and uses up
        // no argument.
        if (p < format.size() && format[p] == u'%') {
            out.append(u'%');
            i = p + 1;
            continue;
        }
        Directive d;
        for (; p < format.size(); ++p) {
            // Flags may come in any order and repeat. '+', blank and '#' are accepted but have no
            // effect on the output.
            if (format[p] == u'-')
                d.leftAlign = true;
            else if (format[p] == u'0')
                d.zeroPad = true;
            else if (format[p] != u'+' && format[p] != u' ' && format[p] != u'#')
                break;
        }
        for (; p < format.size() && format[p] >= u'0' && format[p] <= u'9'; ++p) {
            // Clamping at every digit keeps the product from overflowing, and one past the maximum
            // is still enough to fill the output. With a maximum of 1000, "99999" goes 9, 99, 999,
            // 1001, 1001.
            d.width = std::min<std::size_t>(d.width * 10 + (format[p] - u'0'), maxLength + 1);
        }
        if (p < format.size() && format[p] == u'.') {
            // A point without digits leaves the precision at 0, so "%.ls" prints no text.
            d.hasPrecision = true;
            for (++p; p < format.size() && format[p] >= u'0' && format[p] <= u'9'; ++p) {
                d.precision =
                    std::min<std::size_t>(d.precision * 10 + (format[p] - u'0'), maxLength + 1);
            }
        }
        for (; p < format.size() && (format[p] == u'l' || format[p] == u'h' || format[p] == u'w');
             ++p) {
            // 'h' and 'w' are skipped. Only the number of 'l' matters, and only for unsigned and
            // hexadecimal output.
            if (format[p] == u'l') ++d.longCount;
        }
        // Covers both a format that ends inside a directive and an unknown letter. In "50% of" the
        // blank is read as a flag and 'o' is not a conversion, so "% " is copied and scanning
        // resumes at 'o'; the text comes out unchanged.
        if (p >= format.size() ||
            std::u16string_view(u"sSdiuxXc").find(format[p]) == std::u16string_view::npos) {
            // Not a directive this formatter knows: keep it as text.
            out.append(format.substr(percent, p - percent));
            // The stopping character is not consumed, since it may be a '%' that starts a new
            // directive. It lies at least one past the old percent sign, so the loop still
            // advances.
            i = p;
            continue;
        }
        d.conversion = format[p];
        // An argument is taken only once the directive is known to be valid, so copied text does
        // not shift the later ones. When the list is used up, null makes emitArgument write
        // nothing.
        const MessageArg* arg = nextArg != args.end() ? nextArg++ : nullptr;
        emitArgument(out, d, arg);
        i = p + 1;
    }
    return out.finish();
}

// A number without text in either language has an empty format, so the result is empty whatever
// the arguments are.
std::u16string loadMessage(int id, std::initializer_list<MessageArg> args) {
    return formatMessage(messageText(id), args);
}

// The length limit covers the whole frame and the description comes first. A description of 1000
// units after the 14 of "Explanation:  " already fills it, and the function name is lost.
std::u16string explanationFrame(std::u16string_view description, std::u16string_view function) {
    return formatMessage(messageText(msg::kExplanationFrame), {description, function});
}

}  // namespace kado
