/*
 * Looks a typed name up in a list of known ones in ever looser passes, exact, then case-blind,
 * then ranked by edit distance, and stops at the first hit, so suggestions are filled in only when
 * no type matched.
 */
#include "tools/kado/type_names.h"

#include <algorithm>
#include <numeric>

namespace kado::cli {
namespace {

char16_t folded(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - u'a' + u'A');
    // Latin-1 letters à..þ (not ÷) fold to À..Þ.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
    return c;
}

bool sameIgnoringCase(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return folded(x) == folded(y); });
}

}  // namespace

// Keeps a single row of the edit-distance table: before round i, row[j] is the cost of turning the
// first i - 1 letters of a into the first j of b. For "AB" and "B" the row goes 0 1, then 1 1,
// then 2 1, so the distance is 1.
std::size_t nameDistance(const std::u16string& a, const std::u16string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t change = diagonal + (folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, change});
            // The value just overwritten is the next column's diagonal neighbour.
            diagonal = above;
        }
    }
    return row[b.size()];
}

TypeMatch matchType(const std::u16string& wanted, const std::vector<std::u16string>& known) {
    TypeMatch match;
    // Exact spelling goes first, so that of two types differing only in case each can still be
    // reached.
    for (const auto& type : known)
        if (type == wanted) {
            match.type = type;
            return match;
        }
    for (const auto& type : known)
        if (sameIgnoringCase(type, wanted)) {
            match.type = type;
            return match;
        }
    std::vector<std::u16string> sorted = known;
    // Stable, so equally distant names keep their order in `known`.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& x, const auto& y) {
        return nameDistance(wanted, x) < nameDistance(wanted, y);
    });
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.size() > 3) sorted.resize(3);
    match.closest = std::move(sorted);
    return match;
}

}  // namespace kado::cli
