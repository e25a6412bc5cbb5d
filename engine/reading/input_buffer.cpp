#include "engine/reading/input_buffer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/messages/kado_exception.h"
#include "engine/reading/code_page.h"
#include "engine/reading/internal/text_mode_reader.h"
#include "engine/rulebook/copy_text.h"

namespace kado {

namespace {
// The window storage is compacted once this much consumed text sits in front of it and it makes
// up at least half of the storage, so each character is moved a bounded number of times.
constexpr std::size_t kCompactAt = 8192;
}  // namespace

InputBuffer::InputBuffer() = default;

InputBuffer::InputBuffer(std::u16string text) : m_text(std::move(text)) {}

InputBuffer::~InputBuffer() = default;
InputBuffer::InputBuffer(InputBuffer&&) noexcept = default;
InputBuffer& InputBuffer::operator=(InputBuffer&&) noexcept = default;

// ---------------------------------------------------------------------------------------------
// Reading and decoding
// ---------------------------------------------------------------------------------------------

void InputBuffer::attach(std::istream& stream, std::u16string_view encodingName) {
    int codePage = GetCodePage(encodingName);
    // "AUTO" reads as Windows-1252 until the first non-ASCII byte decides (ASCII reads alike).
    m_detectEncoding = codePage == kCodePageAuto;
    if (m_detectEncoding) codePage = kCodePageWindows1252;
    std::unique_ptr<lumora::text::Decoder> decoder;
    if (codePage != kCodePageUtf16) {
        // "ASCII+" bytes are mapped first and then read as Windows-1252.
        decoder = std::make_unique<lumora::text::Decoder>(codePage == kCodePageAsciiPlus ? kCodePageWindows1252
                                                                                         : codePage);
        // A name of the table whose code page this system cannot decode (ISO-8859-12 ...).
        if (!decoder->supported()) {
            throw KadoException(msg::kWrongAttributeValue, "GetCodePage", {u"InFileEncoding"});
        }
    }

    m_codePage = codePage;
    m_decoder = std::move(decoder);
    m_reader = std::make_unique<internal::TextModeReader>(stream);
    m_inputEnded = false;
    m_atInputStart = true;
    m_consumed = 0;
    m_lineEnds = 0;
    m_countedTo = 0;
    m_text.clear();
    m_heldBack.clear();
    m_front = 0;
    m_lineTerminator.clear();
    m_fieldStarts.clear();
    invalidateCaches();
    EnsureAvailable(kChunkUnits);
}

// A pair's text may run from one chunk into the next: the decoded text is replaced only up to a
// place no pair's match can run over (as far as the longest pair's text leaves room, and back to
// the start of a match that would cross it); the rest waits for the next chunk, or for the end of
// the input.
void InputBuffer::replaceAcrossChunks(std::u16string& chunk) {
    std::u16string text = std::move(m_heldBack);
    m_heldBack.clear();
    text += chunk;
    if (!m_inputEnded) {
        std::size_t longest = 1;
        for (const Replacement& pair : m_replacements) longest = std::max(longest, pair.from.size());
        std::size_t cut = text.size() >= longest - 1 ? text.size() - (longest - 1) : 0;
        if (longest > 1 && cut > 0) cut = cutBeforeCrossingMatch(text, cut, longest);
        m_heldBack.assign(text, cut, std::u16string::npos);
        text.resize(cut);
    }
    replaceIn(text);
    chunk = std::move(text);
}

std::size_t InputBuffer::cutBeforeCrossingMatch(const std::u16string& text, std::size_t cut,
                                                std::size_t longest) const {
    const std::size_t start = cut > longest ? cut - longest : 0;
    InputBuffer window(text.substr(start));
    for (bool moved = true; moved && cut > start;) {
        moved = false;
        const Pos before = static_cast<Pos>(cut - start);
        for (const Replacement& pair : m_replacements) {
            if (pair.from.empty()) continue;
            for (Pos from = 0; from < before;) {
                Pos end = 0;
                const Pos at = window.Find(pair.from, from, before - 1, end);
                if (at < 0 || at >= before) break;
                if (end >= before) {  // runs over the cut: the match waits whole
                    cut = start + static_cast<std::size_t>(at);
                    moved = true;
                    break;
                }
                from = at + 1;
            }
            if (moved) break;
        }
    }
    return cut;
}

bool InputBuffer::flushHeldBack() {
    if (m_heldBack.empty()) return false;
    std::u16string rest = std::move(m_heldBack);
    m_heldBack.clear();
    replaceIn(rest);
    m_text.append(rest);
    return true;
}

void InputBuffer::detectEncoding(std::string_view bytes) {
    const auto first = std::find_if(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (first == bytes.end()) return;
    m_detectEncoding = false;
    const std::string_view rest = bytes.substr(static_cast<std::size_t>(first - bytes.begin()));
    if (!LooksLikeUtf8(rest)) return;
    m_codePage = kCodePageUtf8;
    m_decoder = std::make_unique<lumora::text::Decoder>(kCodePageUtf8);
}

std::int64_t InputBuffer::streamPosition() const { return m_reader ? m_reader->position() : -1; }

void InputBuffer::fill(Pos n) {
    const Pos target = std::max(n, kMinWindow);
    while (length() < target && !m_inputEnded) {
        if (!readChunk(std::min(kChunkUnits, target - length()))) break;
    }
}

bool InputBuffer::readChunk(Pos units) {
    std::u16string& chunk = m_chunk;
    chunk.clear();
    if (m_codePage == kCodePageUtf16) {
        std::array<char16_t, kChunkUnits> raw;
        const std::size_t got = m_reader->readUnits(raw.data(), static_cast<std::size_t>(units));
        if (got == 0) {
            m_inputEnded = true;
            return flushHeldBack();
        }
        chunk.assign(raw.data(), got);
        std::replace(chunk.begin(), chunk.end(), u'\0', u' ');
        // A byte-order mark is dropped where the input begins; further on it is text.
        if (m_atInputStart && (chunk.front() == 0xFEFF || chunk.front() == 0xFFFE)) chunk.erase(0, 1);
    } else {
        std::array<char, kChunkUnits> raw;
        const std::size_t got = m_reader->readBytes(raw.data(), static_cast<std::size_t>(units));
        if (got == 0) {
            m_inputEnded = true;
            m_decoder->finish(chunk);
            if (chunk.empty()) return flushHeldBack();
        } else {
            if (std::memchr(raw.data(), '\0', got)) std::replace(raw.begin(), raw.begin() + got, '\0', ' ');
            if (m_codePage == kCodePageAsciiPlus) {
                for (std::size_t i = 0; i < got; ++i)
                    raw[i] = static_cast<char>(lumora::text::asciiPlusToWindows1252(static_cast<unsigned char>(raw[i])));
            }
            if (m_detectEncoding) detectEncoding(std::string_view(raw.data(), got));
            m_decoder->decode(std::string_view(raw.data(), got), chunk);
            if (m_atInputStart && m_codePage == kCodePageUtf8 && !chunk.empty() && chunk.front() == 0xFEFF) {
                chunk.erase(0, 1);
            }
        }
    }
    m_atInputStart = false;
    if (!m_replacements.empty()) replaceAcrossChunks(chunk);
    if (m_front >= kCompactAt && m_front * 2 >= m_text.size()) {
        settleLineEnds();
        m_text.erase(0, m_front);
        m_front = 0;
        m_countedTo = 0;
    }
    m_text.append(chunk);
    return true;
}

void InputBuffer::assign(std::u16string_view text) {
    m_reader.reset();
    m_decoder.reset();
    m_inputEnded = true;
    m_atInputStart = false;
    m_detectEncoding = false;
    m_heldBack.clear();
    m_codePage = kCodePageWindows1252;
    copyText(m_text, text);
    m_front = 0;
    m_consumed = 0;
    m_lineEnds = 0;
    m_countedTo = 0;
    m_lineTerminator.clear();
    m_fieldStarts.clear();
    m_replacements.clear();
    invalidateCaches();
}

std::u16string InputBuffer::release() {
    settleLineEnds();
    countLineEnds(m_front, static_cast<std::size_t>(length()));
    m_countedTo = 0;
    if (m_front > 0) m_text.erase(0, m_front);
    std::u16string text = std::move(m_text);
    m_text.clear();
    m_consumed += static_cast<Pos>(text.size());
    m_front = 0;
    m_fieldStarts.clear();
    invalidateCaches();
    return text;
}

// ---------------------------------------------------------------------------------------------
// Cutting and consuming
// ---------------------------------------------------------------------------------------------

void InputBuffer::invalidateCaches() { m_lineEndFrom = -1; }

void InputBuffer::countLineEnds(std::size_t at, std::size_t n) const {
    const char16_t end = m_lineTerminator.size() == 1 && m_lineTerminator[0] == u'\r' ? u'\r' : u'\n';
    const char16_t* it = m_text.data() + at;
    const char16_t* const last = it + n;
    Pos found = 0;
#if defined(__SSE2__)
    // Every unit passes through here once: sixteen compared per step, the matches counted in
    // eight lanes at once and summed once per stretch (short enough that no lane overflows).
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(end));
    constexpr std::size_t kStretch = 16 * 16000;
    while (last - it >= 16) {
        const char16_t* const stop = it + std::min<std::size_t>(static_cast<std::size_t>(last - it) & ~std::size_t{15}, kStretch);
        __m128i counts = _mm_setzero_si128();
        for (; it != stop; it += 16) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(it));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(it + 8));
            counts = _mm_sub_epi16(counts, _mm_cmpeq_epi16(low, wanted));
            counts = _mm_sub_epi16(counts, _mm_cmpeq_epi16(high, wanted));
        }
        __m128i sums = _mm_madd_epi16(counts, _mm_set1_epi16(1));
        sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
        sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
        found += _mm_cvtsi128_si32(sums);
    }
#endif
    m_lineEnds += found + std::count(it, last, end);
}

void InputBuffer::settleLineEnds() const {
    if (m_countedTo >= m_front) return;
    const std::size_t from = m_countedTo;
    m_countedTo = m_front;
    countLineEnds(from, m_front - from);
}

void InputBuffer::dropConsumed() {
    settleLineEnds();
    m_text.clear();
    m_front = 0;
    m_countedTo = 0;
}

void InputBuffer::eraseInside(Pos p, Pos n) {
    p = std::clamp<Pos>(p, 0, length());
    n = std::clamp<Pos>(n, 0, length() - p);
    settleLineEnds();
    countLineEnds(m_front + static_cast<std::size_t>(p), static_cast<std::size_t>(n));
    m_text.erase(m_front + static_cast<std::size_t>(p), static_cast<std::size_t>(n));
    m_consumed += n;
    // Absolute positions no longer line up with the text: forget what was found.
    if (m_fieldStarts.size() > 2) m_fieldStarts.resize(2);
    invalidateCaches();
}

InputBuffer InputBuffer::Peek(Pos p, Pos count) {
    if (count > 0 && p + count > 0) EnsureAvailable(p + count);
    const Pos first = std::clamp<Pos>(p, 0, length());
    const Pos last = std::clamp<Pos>(count > 0 ? p + count : p, first, length());
    return InputBuffer(std::u16string(text().substr(first, last - first)));
}

InputBuffer InputBuffer::Take(Pos p, Pos count) {
    if (count > 0 && p + count > 0) EnsureAvailable(p + count + kChunkUnits);
    const Pos first = std::clamp<Pos>(p, 0, length());
    const Pos last = std::clamp<Pos>(count > 0 ? p + count : p, first, length());
    InputBuffer cut(std::u16string(text().substr(first, last - first)));
    if (first == 0) {
        consumeFront(last);
    } else {
        eraseInside(first, last - first);
    }
    return cut;
}

// ---------------------------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------------------------

InputBuffer::Pos InputBuffer::FindLineEnd(Pos from) {
    if (from < 0) from = 0;
    // A terminator found from some point is also the first one from anywhere up to it.
    const Pos fromAbsolute = from + m_consumed;
    if (m_lineEndFrom >= 0 && fromAbsolute >= m_lineEndFrom && fromAbsolute <= m_lineEndResult) {
        return m_lineEndResult - m_consumed;
    }
    Pos found = -1;
    if (m_lineTerminator.empty()) {
        for (std::u16string_view kind : {std::u16string_view(u"\r\n"), std::u16string_view(u"\n"),
                                         std::u16string_view(u"\r")}) {
            found = findLiteral(kind, from, from + kLineLimit);
            if (found >= 0) {
                // What was consumed so far is counted with the terminator it was read under.
                settleLineEnds();
                m_lineTerminator = kind;
                break;
            }
        }
    } else {
        found = findLiteral(m_lineTerminator, from, from + kLineLimit);
    }
    if (found < 0) return std::min(kLineLimit, length());
    // A found terminator stays where it is while more text arrives, so the result can be kept.
    m_lineEndFrom = fromAbsolute;
    m_lineEndResult = found + m_consumed;
    return found;
}

InputBuffer::Pos InputBuffer::NextLineStart(Pos from) {
    const Pos e = FindLineEnd(from);
    const auto terminatorAt = [this](Pos p) {
        return !m_lineTerminator.empty() && text().substr(std::min<Pos>(p, length())).starts_with(m_lineTerminator);
    };
    return terminatorAt(e) ? e + static_cast<Pos>(m_lineTerminator.size()) : e;
}

void InputBuffer::ReadLine(Pos from, Pos max) {
    const Pos e = FindLineEnd(from);
    const bool terminated =
        !m_lineTerminator.empty() && text().substr(std::min<Pos>(e, length())).starts_with(m_lineTerminator);
    const Pos keep = std::min(e, max);
    if (!terminated) {
        consumeFront(keep);
        return;
    }
    const Pos terminatorLength = static_cast<Pos>(m_lineTerminator.size());
    if (keep == e) {
        // The usual case: the line and its terminator leave together, with no copying.
        consumeFront(e + terminatorLength);
        return;
    }
    eraseInside(e, terminatorLength);
    consumeFront(keep);
}

// ---------------------------------------------------------------------------------------------
// Separated fields
// ---------------------------------------------------------------------------------------------

InputBuffer::Pos InputBuffer::FieldStart(int n, std::u16string_view separator,
                                         std::u16string_view quotation) {
    if (n < 1) n = 1;
    const Pos sepLength = static_cast<Pos>(separator.size());
    const Pos quoteLength = static_cast<Pos>(quotation.size());
    // A quotation mark in [from, before), or -1; before < 0 means no bound but the search reach.
    const auto quoteBetween = [&](Pos from, Pos before) -> Pos {
        if (quotation.empty()) return -1;
        const Pos q = findLiteral(quotation, from, before < 0 ? kLineLimit : std::min(before - 1, kLineLimit));
        return (q >= 0 && (before < 0 || q < before)) ? q : -1;
    };
    if (m_fieldStarts.empty()) m_fieldStarts.assign({0, 0});  // field 1 starts at the beginning
    while (static_cast<Pos>(m_fieldStarts.size()) <= n) {
        const Pos start = std::max<Pos>(m_fieldStarts.back() - m_consumed, 0);
        Pos d = findLiteral(separator, start, kLineLimit);
        Pos q = quoteBetween(start, d);
        while (q >= 0) {
            const Pos closing = findLiteral(quotation, q + quoteLength, kLineLimit);
            if (closing < 0) {
                // An unterminated quotation runs to the end of the text.
                d = -1;
                break;
            }
            d = findLiteral(separator, closing + quoteLength, kLineLimit);
            q = quoteBetween(closing + quoteLength, d);
        }
        if (d < 0) d = length();
        const Pos next = d + sepLength + m_consumed;
        // Past the end of the text (or not moving on), every later field starts at the same place:
        // a field number far beyond the line must not list millions of empty fields.
        if (d + sepLength > length() || next == m_fieldStarts.back()) return next - m_consumed;
        m_fieldStarts.push_back(next);
    }
    return m_fieldStarts[static_cast<std::size_t>(n)] - m_consumed;
}

InputBuffer::Pos InputBuffer::FieldEnd(int n, std::u16string_view separator,
                                       std::u16string_view quotation) {
    // The largest number has no next field; it lies far past any line, where all fields start alike.
    const int next = n < std::numeric_limits<int>::max() ? n + 1 : n;
    return FieldStart(next, separator, quotation) - static_cast<Pos>(separator.size()) - 1;
}

// ---------------------------------------------------------------------------------------------
// Replacements
// ---------------------------------------------------------------------------------------------

void InputBuffer::SetReplacements(std::vector<Replacement> pairs) {
    m_replacements = std::move(pairs);
    if (m_replacements.empty() || length() == 0) return;
    std::u16string current = str();
    // The text read so far is replaced as a chunk is: its end may wait for the next one.
    replaceAcrossChunks(current);
    settleLineEnds();
    m_text = std::move(current);
    m_front = 0;
    m_countedTo = 0;
    invalidateCaches();
}

namespace {

// The characters a text may hold: exact below 256, one flag for all others. A pair whose plain
// text starts with a character the text lacks cannot match, so most lines skip every pair.
class CharFilter {
public:
    void add(char16_t c) {
        if (c < 256) m_low[c >> 6] |= std::uint64_t{1} << (c & 63);
        else m_high = true;
    }
    void add(std::u16string_view text) {
        for (char16_t c : text) add(c);
    }
    bool mayHold(char16_t c) const { return c < 256 ? ((m_low[c >> 6] >> (c & 63)) & 1) != 0 : m_high; }

private:
    std::uint64_t m_low[4] = {};
    bool m_high = false;
};

// No alternatives and no escapes: the pattern is searched as the text it is.
bool isPlain(std::u16string_view pattern) {
    return pattern.find(u'\\') == std::u16string_view::npos && pattern.find(u"||") == std::u16string_view::npos;
}

}  // namespace

void InputBuffer::replaceIn(std::u16string& text) const {
    CharFilter present;
    present.add(text);
    InputBuffer work(std::move(text));
    for (const Replacement& pair : m_replacements) {
        if (pair.from.empty()) continue;
        if (!present.mayHold(pair.from.front()) && isPlain(pair.from)) continue;
        const Pos toLength = static_cast<Pos>(pair.to.size());
        Pos from = 0;
        while (from < work.length()) {
            Pos end = 0;
            const Pos at = work.Find(pair.from, from, work.length() - 1, end);
            if (at < 0 || at >= work.length()) break;
            const Pos count = std::min(end, work.length() - 1) - at + 1;
            work.m_text.replace(static_cast<std::size_t>(at), static_cast<std::size_t>(std::max<Pos>(count, 0)), pair.to);
            present.add(pair.to);
            // Go on behind the inserted text, so it is never matched again.
            from = at + toLength;
        }
    }
    text = std::move(work.m_text);
}

}  // namespace kado
