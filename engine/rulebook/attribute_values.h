// Readers for the value forms of rule-book attributes (numbers, lists, IdentifyString, Replace).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/rulebook/unit_definition.h"

namespace kado {

// Leading blanks, optional sign, digits up to the first non-digit; no number reads as 0.
// Values beyond the int range are clamped.
int readDecimal(std::u16string_view text);

// A 1-based position attribute as stored: value - 1, or -1 when that is negative.
int readPosition(std::u16string_view text);

// Turns the two-character sequences "\n" and "\t" into a line feed and a tab.
std::u16string expandEscapes(std::u16string_view text);

// Splits at `separator`; an empty piece between separators counts, a trailing separator adds none.
std::vector<std::u16string> splitList(std::u16string_view text, char16_t separator = u';');

// Parses an IdentifyString ("S-E=T;", "S-E!=T;", "S=T;" ...). A malformed value (no "=",
// a position below 1, an end before its start) raises 540 naming IdentifyString.
std::vector<IdentifyCondition> parseIdentifyString(std::u16string_view value);

// Parses a Replace value ("from=to;from=to"). A pair without "=" or with an empty "from"
// raises 540 naming Replace.
std::vector<Replacement> parseReplace(std::u16string_view value);

// The path with characters removed from its end until it ends with "/" or "\"; empty when it has
// neither.
std::string DirectoryOf(const std::string& path);

}  // namespace kado
