// Character classes and case of UTF-16 units, as the C wide-character functions of a UTF-8
// locale classify them (so they agree with C for every character of Windows-1252 text).
// They do not depend on the process's locale.
#pragma once

#include <string>
#include <string_view>

namespace lumora::text {

// Upper-case letter.
bool isUpper(char16_t c);
// Lower-case letter.
bool isLower(char16_t c);
// Decimal digit 0-9.
bool isDigit(char16_t c);
// White space (blank, tab, line and page controls and the Unicode spaces C counts).
bool isSpace(char16_t c);
// Letter.
bool isAlpha(char16_t c);
// Letter or digit.
bool isAlnum(char16_t c);
// Punctuation: visible and neither letter nor digit.
bool isPunct(char16_t c);

// The upper-case form of a character (itself when it has none in the BMP).
char16_t toUpper(char16_t c);
// The lower-case form of a character (itself when it has none in the BMP).
char16_t toLower(char16_t c);

// The text with every character in upper case.
std::u16string toUpper(std::u16string_view text);
// The text with every character in lower case.
std::u16string toLower(std::u16string_view text);

// Compares two texts without letter case: <0, 0, >0.
int compareNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace lumora::text
