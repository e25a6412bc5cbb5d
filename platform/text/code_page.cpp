/*
 * Converts between UTF-16 units and bytes in single-byte code pages, UTF-7, UTF-8 or UTF-16 LE.
 * Single-byte pages use a 256-entry table for decoding and a map derived from it for encoding,
 * both built on first use and shared through mutex-guarded statics. A Decoder picks its table at
 * construction; its decode calls append to the caller's string and carry unfinished input to the
 * next chunk, until finish clears that state. Whole-string decoding runs one Decoder through the
 * same steps, and the ANSI helpers look up their code page on every call.
 */
#include "platform/text/code_page.h"

#include "platform/text/ascii_block.h"
#include "platform/text/utf.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <iconv.h>

namespace lumora::text {

namespace {

// Serves both as decoder output for bad input and as the mark of an undefined byte in the tables,
// which is why the reverse map skips it.
constexpr char16_t kReplacement = 0xFFFD;
constexpr char kDefaultChar = '?';

// ---------------------------------------------------------------------------------------------
// Single-byte tables

// Windows-1252 bytes 0x80-0x9F; the undefined five decode to the C1 control of the same number.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

using ByteTable = std::array<char16_t, 256>;

// The iconv name of a single-byte code page, or nullptr when it is not one we support.
const char* iconvName(int codePage)
{
    // 1252 is absent because it has its own built-in table; byteTable tests for it before asking
    // here.
    switch (codePage) {
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28593: return "ISO-8859-3";
    case 28594: return "ISO-8859-4";
    case 28595: return "ISO-8859-5";
    case 28596: return "ISO-8859-6";
    case 28597: return "ISO-8859-7";
    case 28598: return "ISO-8859-8";
    case 28599: return "ISO-8859-9";
    case 28603: return "ISO-8859-13";
    case 28605: return "ISO-8859-15";
    default: return nullptr;
    }
}

ByteTable makeWindows1252()
{
    // The identity fill is already right for 0x00-0x7F and 0xA0-0xFF, so only the 32 entries from
    // 0x80 are replaced. Byte 0x80, for instance, takes index 0 and becomes 0x20AC.
    ByteTable t{};
    for (int b = 0; b < 256; ++b)
        t[b] = static_cast<char16_t>(b);
    for (int b = 0x80; b < 0xA0; ++b)
        t[b] = kWindows1252High[b - 0x80];
    return t;
}

// Decodes each byte by itself through iconv. One byte at a time also keeps the converters of
// 1255 and 1258 from composing base letters with following accents, which Windows does not do.
bool makeIconvTable(int codePage, ByteTable& t)
{
    const char* name = iconvName(codePage);
    if (!name)
        return false;
    // Naming the byte order keeps iconv from putting a byte order mark in front of the output,
    // which would spoil the two-byte length test below.
    iconv_t cd = iconv_open("UTF-16LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // Separates the 125x pages from the 28xxx ones: only the former get C1 controls for bytes
    // iconv rejects.
    const bool windowsPage = codePage < 2000;
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char outBuf[16];
        char* inPtr = &in;
        std::size_t inLeft = 1;
        char* outPtr = outBuf;
        std::size_t outLeft = sizeof outBuf;
        // Returns the converter to its initial state, so that a failed or held-back byte cannot
        // affect the next table entry.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        if (r != static_cast<std::size_t>(-1))
            iconv(cd, nullptr, nullptr, &outPtr, &outLeft);  // flush a held-back base letter
        const std::size_t produced = sizeof outBuf - outLeft;
        // Exactly two bytes means one UTF-16 unit, low byte first: AC 20 gives 0x20AC. An error,
        // no output or more than one unit counts as undefined.
        if (r != static_cast<std::size_t>(-1) && produced == 2) {
            t[b] = static_cast<char16_t>(static_cast<unsigned char>(outBuf[0]) |
                                         (static_cast<unsigned char>(outBuf[1]) << 8));
        } else if (windowsPage && b >= 0x80 && b < 0xA0) {
            t[b] = static_cast<char16_t>(b);  // Windows gives the C1 control
        } else {
            t[b] = kReplacement;
        }
    }
    iconv_close(cd);
    return true;
}

// The table of a single-byte code page, built once; nullptr for other code pages.
const char16_t* byteTable(int codePage)
{
    // The map owns the tables and never erases one, so a returned pointer stays valid after the
    // lock is released and Decoder can keep it without owning it.
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<ByteTable>> tables;
    if (codePage != kCodePageWindows1252 && !iconvName(codePage))
        return nullptr;
    std::lock_guard lock(mutex);
    auto& slot = tables[codePage];
    // A failed build leaves the slot empty, so the next call for that page tries again.
    if (!slot) {
        auto t = std::make_unique<ByteTable>();
        if (codePage == kCodePageWindows1252)
            *t = makeWindows1252();
        else if (!makeIconvTable(codePage, *t))
            return nullptr;
        slot = std::move(t);
    }
    return slot->data();
}

// The reverse of a byte table: first byte wins, as several bytes may give U+FFFD.
const std::unordered_map<char16_t, unsigned char>* reverseTable(int codePage)
{
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<std::unordered_map<char16_t, unsigned char>>> tables;
    // Fetched before this function's own lock is taken, so the two mutexes are never held
    // together.
    const char16_t* forward = byteTable(codePage);
    if (!forward)
        return nullptr;
    std::lock_guard lock(mutex);
    auto& slot = tables[codePage];
    if (!slot) {
        // Undefined bytes get no entry, so U+FFFD in a text is encoded as the default character
        // and not as some undefined byte. emplace leaves an existing key alone, which keeps the
        // lowest byte for a repeated character.
        slot = std::make_unique<std::unordered_map<char16_t, unsigned char>>();
        for (int b = 0; b < 256; ++b)
            if (forward[b] != kReplacement)
                slot->emplace(forward[b], static_cast<unsigned char>(b));
    }
    return slot.get();
}

// ---------------------------------------------------------------------------------------------
// UTF-7

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the 6-bit value of a base64 digit, or -1 for any other byte, which is how decodeUtf7
// notices the end of a run.
int base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Characters written as themselves: the directly encoded set, blank and line controls.
bool utf7Direct(char16_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '\'': case '(': case ')': case ',': case '-': case '.': case '/': case ':': case '?':
    case ' ': case '\t': case '\r': case '\n':
        return true;
    default:
        return false;
    }
}

// Direct characters are copied, '+' becomes "+-", and each stretch of other units becomes one
// base64 run between '+' and '-'. Surrogates need no special care, as the run encodes plain 16-bit
// units.
std::string encodeUtf7(std::u16string_view text)
{
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (utf7Direct(c)) {
            out.push_back(static_cast<char>(c));
            ++i;
        } else if (c == u'+') {
            out += "+-";
            ++i;
        } else {
            out.push_back('+');
            unsigned bits = 0;
            int count = 0;
            // A literal '+' ends the run too, and the outer loop then writes it as "+-".
            while (i < text.size() && !utf7Direct(text[i]) && text[i] != u'+') {
                // At most 4 unwritten bits remain from the previous unit, so 20 bits matter here
                // and they fit in 32. Older bits shift out or are masked away.
                bits = (bits << 16) | text[i++];
                count += 16;
                while (count >= 6) {
                    count -= 6;
                    out.push_back(kBase64[(bits >> count) & 0x3F]);
                }
            }
            // Pads the last 4 or 2 bits with zeros on the right. For U+00E5 the digits are 000000
            // 'A' and 001110 'O', then 0101 is padded to 010100 'U', giving "+AOU-".
            if (count > 0)
                out.push_back(kBase64[(bits << (6 - count)) & 0x3F]);
            // The terminator is written even where the next character would end the run by itself;
            // without it a following '-' would be absorbed by the decoder.
            out.push_back('-');
        }
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Decoder

Decoder::Decoder(int codePage) : m_codePage(codePage), m_supported(isSupportedCodePage(codePage))
{
    // The table stays null for UTF-7, UTF-8 and UTF-16 LE, and decode relies on that to tell them
    // from the single-byte pages.
    if (m_supported)
        m_table = byteTable(codePage);
    if (m_table) {
        // The block path copies bytes below 0x80 without a lookup, so it is allowed only once all
        // 128 lower entries are proved to be the identity.
        m_asciiTable = true;
        for (int b = 0; b < 0x80; ++b)
            m_asciiTable = m_asciiTable && m_table[b] == b;
    }
}

void Decoder::decodeTable(std::string_view bytes, std::u16string& out) const
{
    // Each byte gives exactly one unit, so the final size is known up front and nothing has to be
    // held back between chunks.
    const std::size_t base = out.size();
    const std::size_t n = bytes.size();
    out.resize(base + n);
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    char16_t* dst = out.data() + base;
    std::size_t i = 0;
    if (m_asciiTable) {
        for (; i + kAsciiBlock <= n; i += kAsciiBlock) {
            // Only the bytes from the first one at 0x80 or above need the table.
            for (std::size_t j = widenAsciiBlock(src + i, dst + i); j < kAsciiBlock; ++j)
                dst[i + j] = m_table[src[i + j]];
        }
    }
    // Handles the last bytes that do not fill a block, or the entire input when the table is not
    // ASCII below 0x80.
    for (; i < n; ++i)
        dst[i] = m_table[src[i]];
}

void Decoder::decodeUtf8(std::string_view bytes, std::u16string& out)
{
    // Declared outside the if because bytes may view it for the rest of the function. The copy is
    // made only when a character was split, and then at most three bytes precede the new chunk.
    std::string joined;
    if (!m_pending.empty()) {
        joined = m_pending + std::string(bytes);
        bytes = joined;
        m_pending.clear();
    }
    // A sequence of k bytes gives at most k units (four bytes make a surrogate pair), so the
    // output never runs ahead of the input and room for one unit a byte is enough.
    const std::size_t base = out.size();
    const std::size_t n = bytes.size();
    out.resize(base + n);
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    char16_t* dst = out.data() + base;
    std::size_t in = 0;
    std::size_t put = 0;
    while (in < n) {
        // The block store always writes 16 units, even if fewer count. That fits because put never
        // exceeds in and 16 input bytes remain, so dst + put has room for 16 as well.
        if (in + kAsciiBlock <= n) {
            const std::size_t ascii = widenAsciiBlock(src + in, dst + put);
            in += ascii;
            put += ascii;
            // With fewer than 16 leading ASCII bytes, src[in] is now a byte from 0x80 up and goes
            // to the sequence decoder below.
            if (ascii == kAsciiBlock)
                continue;
        } else if (src[in] < 0x80) {
            dst[put++] = src[in++];
            continue;
        }
        char32_t c;
        const std::size_t used = decodeUtf8One(bytes.substr(in), c, false);
        // Zero can only mean a valid but truncated prefix, since the view is not empty and final
        // is false. Invalid bytes return at least 1, so the loop always advances or stops.
        if (used == 0) {  // a character continued in the next chunk
            m_pending.assign(bytes.substr(in));
            break;
        }
        in += used;
        put += writeUtf16(dst + put, c);
    }
    // Cuts off the unused units, including whatever the last block store wrote past put.
    out.resize(base + put);
}

void Decoder::decodeUtf16(std::string_view bytes, std::u16string& out)
{
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t in = 0;
    // An empty chunk must leave the held byte alone, as there is no high byte to join it with yet.
    if (!m_pending.empty() && n > 0) {  // the unit split by the last chunk end
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(m_pending[0]) | src[0] << 8));
        m_pending.clear();
        in = 1;
    }
    // Counts whole units after the joined byte. With a held byte and a chunk of 4, in is 1, one
    // unit is decoded and the fourth byte is held for the next call.
    const std::size_t units = (n - in) / 2;
    const std::size_t base = out.size();
    out.resize(base + units);
    char16_t* dst = out.data() + base;
    for (std::size_t k = 0; k < units; ++k, in += 2)
        dst[k] = static_cast<char16_t>(src[in] | src[in + 1] << 8);
    if (in < n)
        m_pending.assign(1, bytes.back());
}

void Decoder::decodeUtf7(std::string_view bytes, std::u16string& out)
{
    // The run state lives in members, so a chunk may end anywhere, even between '+' and its first
    // digit.
    for (unsigned char b : bytes) {
        if (m_inBase64) {
            const int v = base64Value(b);
            if (v >= 0) {
                m_base64Fresh = false;
                m_bits = (m_bits << 6) | static_cast<unsigned>(v);
                m_bitCount += 6;
                // A unit is emitted as soon as 16 bits are there, and the rest stay for the next
                // one. In "+AOU-" the digits 0, 14 and 20 make 18 bits with value 916; shifted
                // right by 2 that is 0xE5.
                if (m_bitCount >= 16) {
                    m_bitCount -= 16;
                    out.push_back(static_cast<char16_t>((m_bits >> m_bitCount) & 0xFFFF));
                }
                continue;
            }
            // Leftover bits of the run are padding and dropped.
            const bool wasFresh = m_base64Fresh;
            // Any byte that is not a base64 digit ends the run. Unless it is '-', it falls through
            // and is then decoded as an ordinary character.
            m_inBase64 = false;
            m_base64Fresh = false;
            m_bits = 0;
            m_bitCount = 0;
            if (b == '-') {
                if (wasFresh)
                    out.push_back(u'+');
                continue;  // the run's terminator is absorbed
            }
        }
        if (b == '+') {
            m_inBase64 = true;
            m_base64Fresh = true;
        } else {
            out.push_back(b < 0x80 ? static_cast<char16_t>(b) : kReplacement);
        }
    }
}

// Appends nothing for an unsupported page, so callers have to check supported() to tell that from
// empty input.
void Decoder::decode(std::string_view bytes, std::u16string& out)
{
    if (!m_supported)
        return;
    if (m_table) {
        decodeTable(bytes, out);
        return;
    }
    switch (m_codePage) {
    case kCodePageUtf16Le:
        decodeUtf16(bytes, out);
        return;
    case kCodePageUtf8:
        decodeUtf8(bytes, out);
        return;
    case kCodePageUtf7:
        decodeUtf7(bytes, out);
        return;
    default:
        return;
    }
}

void Decoder::finish(std::u16string& out)
{
    // One U+FFFD stands for the whole held prefix, however many bytes it has, just as
    // decodeUtf8One treats a truncated end when final is true.
    if (m_codePage == kCodePageUtf8 && !m_pending.empty())
        out.push_back(kReplacement);
    // Clearing everything lets the same decoder start on a new input.
    m_pending.clear();
    m_inBase64 = false;
    m_base64Fresh = false;
    m_bits = 0;
    m_bitCount = 0;
}

// ---------------------------------------------------------------------------------------------
// Whole strings

bool isSupportedCodePage(int codePage)
{
    if (codePage == kCodePageUtf16Le || codePage == kCodePageUtf7 || codePage == kCodePageUtf8)
        return true;
    // For a single-byte page this builds the table, so the answer also depends on iconv being able
    // to open that page.
    return byteTable(codePage) != nullptr;
}

bool decode(int codePage, std::string_view bytes, std::u16string& out)
{
    Decoder decoder(codePage);
    if (!decoder.supported())
        return false;
    // Decoding into a local string means out is replaced, not appended to, and is untouched on
    // failure.
    std::u16string result;
    decoder.decode(bytes, result);
    decoder.finish(result);
    out = std::move(result);
    return true;
}

bool encode(int codePage, std::u16string_view text, std::string& out, bool* usedDefault)
{
    // Cleared before the page is checked, so it is false on an unsupported page too. Only the
    // single-byte path below sets it.
    if (usedDefault)
        *usedDefault = false;
    if (codePage == kCodePageUtf8) {
        out = toUtf8(text);
        return true;
    }
    if (codePage == kCodePageUtf16Le) {
        std::string result;
        result.reserve(text.size() * 2);
        for (char16_t c : text) {
            result.push_back(static_cast<char>(c & 0xFF));
            result.push_back(static_cast<char>(c >> 8));
        }
        out = std::move(result);
        return true;
    }
    if (codePage == kCodePageUtf7) {
        out = encodeUtf7(text);
        return true;
    }
    const auto* reverse = reverseTable(codePage);
    if (!reverse)
        return false;
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        auto it = reverse->find(c);
        if (it != reverse->end()) {
            result.push_back(static_cast<char>(it->second));
        } else {
            result.push_back(kDefaultChar);
            if (usedDefault)
                *usedDefault = true;
            // A surrogate pair is one character and gets one default character.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                text[i + 1] <= 0xDFFF)
                ++i;
        }
    }
    out = std::move(result);
    return true;
}

int ansiCodePage()
{
    if (const char* env = std::getenv("LUMORA_ANSI_CODEPAGE"); env && *env) {
        char* end = nullptr;
        errno = 0;
        const long cp = std::strtol(env, &end, 10);
        // Accepts only a complete decimal number: "1252x" fails the end test. The range is checked
        // before the cast so that a large long cannot wrap into a supported number.
        if (errno == 0 && *end == '\0' && cp > 0 && cp < 100000 &&
            isSupportedCodePage(static_cast<int>(cp)))
            return static_cast<int>(cp);
    }
    return kCodePageWindows1252;
}

std::u16string fromAnsi(std::string_view bytes)
{
    std::u16string out;
    // The result can be ignored because ansiCodePage returns only supported pages, and its
    // fallback 1252 needs no iconv.
    decode(ansiCodePage(), bytes, out);
    return out;
}

std::string toAnsi(std::u16string_view text)
{
    std::string out;
    encode(ansiCodePage(), text, out);
    return out;
}

unsigned char asciiPlusToWindows1252(unsigned char b)
{
    // Several inputs share one output, so the mapping cannot be undone: 0x5B, 0x8E and 0xC4 all
    // give 0xC4. The ten target letters map to themselves, and unlisted bytes below 0x7F pass
    // unchanged.
    switch (b) {
    case 0x40: return 0xC9;
    case 0x5B: return 0xC4;
    case 0x5C: return 0xD6;
    case 0x5D: return 0xC5;
    case 0x5E: return 0xDC;
    case 0x60: return 0xE9;
    case 0x7B: return 0xE4;
    case 0x7C: return 0xF6;
    case 0x7D: return 0xE5;
    case 0x7E: return 0xFC;
    case 0x81: return 0xFC;
    case 0x82: return 0xE9;
    case 0x84: return 0xE4;
    case 0x86: return 0xE5;
    case 0x8E: return 0xC4;
    case 0x8F: return 0xC5;
    case 0x90: return 0xC9;
    case 0x94: return 0xF6;
    case 0x99: return 0xD6;
    case 0x9A: return 0xDC;
    case 0xC4: case 0xC5: case 0xC9: case 0xD6: case 0xDC:
    case 0xE4: case 0xE5: case 0xE9: case 0xF6: case 0xFC:
        return b;
    default:
        // 0xFF included: an unknown byte is marked, never a reason to drop the text after it.
        return b >= 0x7F ? 0xC3 : b;
    }
}

}  // namespace lumora::text
