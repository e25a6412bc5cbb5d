// The pattern search of InputBuffer: "||" alternatives, "\n" and "\t", character classes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/reading/input_buffer.h"
#include "platform/text/char_class.h"

namespace kado {

namespace {

using ClassTest = bool (*)(char16_t);

// Index of the first `unit` in [first, first + count), or count. Line ends are looked for in
// every line, so the units are compared eight at a time.
std::size_t findUnit(const char16_t* first, std::size_t count, char16_t unit) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    for (; count - i >= 8; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
        if (const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(units, wanted)))
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
    }
#endif
    while (i < count && first[i] != unit) ++i;
    return i;
}

// Where `literal` (not empty) first starts in `text` at or after `from`, or npos.
std::size_t findIn(std::u16string_view text, std::u16string_view literal, std::size_t from) {
    const std::size_t m = literal.size();
    while (from + m <= text.size()) {
        const std::size_t at = from + findUnit(text.data() + from, text.size() - m + 1 - from, literal.front());
        if (at + m > text.size()) break;
        if (text.compare(at, m, literal) == 0) return at;
        from = at + 1;
    }
    return std::u16string_view::npos;
}

// Class escapes in the order in which they split a pattern.
constexpr std::array<std::pair<char16_t, ClassTest>, 7> kClassEscapes = {{
    {u'u', &lumora::text::isUpper},
    {u'l', &lumora::text::isLower},
    {u'd', &lumora::text::isDigit},
    {u'e', &lumora::text::isSpace},
    {u'c', &lumora::text::isAlpha},
    {u'a', &lumora::text::isAlnum},
    {u'p', &lumora::text::isPunct},
}};

// The pattern with "\n" and "\t" turned into a line feed and a tab.
std::u16string expandEscapes(std::u16string_view pattern) {
    std::u16string out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'\\' && i + 1 < pattern.size() && (pattern[i + 1] == u'n' || pattern[i + 1] == u't')) {
            out.push_back(pattern[i + 1] == u'n' ? u'\n' : u'\t');
            ++i;
        } else {
            out.push_back(pattern[i]);
        }
    }
    return out;
}

}  // namespace

InputBuffer::Pos InputBuffer::Find(std::u16string_view pattern, Pos from, Pos limit, Pos& end) {
    return findPattern(pattern, from, limit, end, true);
}

InputBuffer::Pos InputBuffer::Find(std::u16string_view pattern, Pos from, Pos limit) {
    Pos end = 0;
    return findPattern(pattern, from, limit, end, true);
}

InputBuffer::Pos InputBuffer::findPattern(std::u16string_view pattern, Pos from, Pos limit, Pos& end,
                                          bool mayRetry) {
    if (limit < from) limit = from + 1000;
    if (pattern.empty()) {
        end = from;
        return from;
    }
    if (const std::size_t bar = pattern.find(u"||"); bar != std::u16string_view::npos) {
        Pos leftEnd = 0;
        const Pos left = findPattern(pattern.substr(0, bar), from, limit, leftEnd, true);
        // The right part only wins by starting earlier, so it need not look further.
        if (left == from) {
            end = leftEnd;
            return left;
        }
        Pos rightEnd = 0;
        const Pos right = findPattern(pattern.substr(bar + 2), from, left >= 0 ? left - 1 : limit, rightEnd, true);
        if (right >= 0 && (left < 0 || right < left)) {
            end = rightEnd;
            return right;
        }
        end = leftEnd;
        return left;
    }
    Pos found = findWithoutAlternatives(pattern, from, limit, end);
    if (found < 0 && mayRetry) {
        // Line feeds may be written as carriage returns in the text: try the last one so.
        if (const std::size_t nl = pattern.rfind(u"\\n"); nl != std::u16string_view::npos) {
            std::u16string retry;
            retry.reserve(pattern.size() - 1);
            retry.append(pattern.substr(0, nl)).push_back(u'\r');
            retry.append(pattern.substr(nl + 2));
            found = findPattern(retry, from, limit, end, false);
        }
    }
    return found;
}

InputBuffer::Pos InputBuffer::findWithoutAlternatives(std::u16string_view pattern, Pos from, Pos limit,
                                                      Pos& end) {
    if (pattern.find(u'\\') == std::u16string_view::npos) {
        // No escapes at all: the common case, searched as it stands.
        const Pos found = findLiteral(pattern, from, limit);
        if (found >= 0) end = found + static_cast<Pos>(pattern.size()) - 1;
        return found;
    }
    for (const auto& [letter, cls] : kClassEscapes) {
        const char16_t escape[2] = {u'\\', letter};
        const std::size_t at = pattern.find(std::u16string_view(escape, 2));
        if (at != std::u16string_view::npos) {
            return findAroundClass(pattern.substr(0, at), cls, pattern.substr(at + 2), from, limit, end);
        }
    }
    const std::u16string literal = expandEscapes(pattern);
    const Pos found = findLiteral(literal, from, limit);
    if (found >= 0) end = found + static_cast<Pos>(literal.size()) - 1;
    return found;
}

InputBuffer::Pos InputBuffer::findAroundClass(std::u16string_view left, bool (*inClass)(char16_t),
                                              std::u16string_view right,
                                              Pos from, Pos limit, Pos& end) {
    // Upper bound of the left part's length (escapes count two), used to skip ahead safely.
    const Pos leftLength = static_cast<Pos>(left.size());
    Pos pos = std::max<Pos>(from, 0);
    while (pos <= limit) {
        Pos leftStart = pos;
        Pos leftEnd = pos - 1;
        if (!left.empty()) {
            leftStart = findPattern(left, pos, limit, leftEnd, true);
            if (leftStart < 0) return -1;
        }
        const Pos classAt = leftEnd + 1;
        EnsureAvailable(classAt + 1);
        if (classAt >= length()) return -1;  // the text ends before any further combination
        Pos next = leftStart + 1;
        if (inClass(at(classAt))) {
            if (right.empty()) {
                end = classAt;
                return leftStart;
            }
            Pos rightEnd = 0;
            const Pos rightStart = findPattern(right, classAt + 1, limit + leftLength + 1, rightEnd, true);
            if (rightStart < 0) return -1;
            if (rightStart == classAt + 1) {
                end = rightEnd;
                return leftStart;
            }
            // No combination fits before the class character reaches rightStart - 1.
            next = std::max(next, rightStart - 1 - leftLength);
        }
        pos = next;
    }
    return -1;
}

InputBuffer::Pos InputBuffer::findLiteral(std::u16string_view literal, Pos from, Pos limit) {
    if (from < 0) from = 0;
    if (from > limit) return -1;
    const Pos m = static_cast<Pos>(literal.size());
    if (m == 0) return from;
    Pos next = from;  // first start not yet examined
    for (;;) {
        const Pos len = length();
        const Pos lastStart = std::min(limit, len - m);
        if (lastStart >= next) {
            const std::u16string_view window = text().substr(0, static_cast<std::size_t>(lastStart + m));
            const std::size_t hit = findIn(window, literal, static_cast<std::size_t>(next));
            if (hit != std::u16string_view::npos) return static_cast<Pos>(hit);
            next = lastStart + 1;
        }
        if (next > limit || m_inputEnded) return -1;
        // Read on in steps, so the search never goes further into the input than it must.
        EnsureAvailable(std::min(len + kChunkUnits, limit + m));
        if (length() == len) return -1;
    }
}

}  // namespace kado
