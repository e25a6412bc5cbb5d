// File types as users type them: matched without regard to letter case, with the closest names
// suggested when nothing matches.
#pragma once

#include <string>
#include <vector>

namespace kado::cli {

// Outcome of matching one typed name against the known file types.
struct TypeMatch {
    std::u16string type;                    // the known type, empty when none matched
    std::vector<std::u16string> closest;    // nearest names by spelling, when none matched
};

// The known type equal to `wanted` (exactly, else without regard to case), or the up to three
// types closest to it.
TypeMatch matchType(const std::u16string& wanted, const std::vector<std::u16string>& known);

// Edit distance between two names, letters compared without case.
std::size_t nameDistance(const std::u16string& a, const std::u16string& b);

}  // namespace kado::cli
