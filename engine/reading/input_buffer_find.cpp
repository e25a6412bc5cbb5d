// The pattern search of InputBuffer: "||" alternatives, "\n" and "\t", character classes.
#include <algorithm>
#include <array>
#include <utility>

#include "engine/reading/input_buffer.h"
#include "platform/text/char_class.h"

namespace kado {

namespace {

using ClassTest = bool (*)(char16_t);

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
            const std::size_t hit = m == 1 ? window.find(literal.front(), static_cast<std::size_t>(next))
                                           : window.find(literal, static_cast<std::size_t>(next));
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
