// Ini files read and written by the rules of Windows' private-profile functions: sections and
// keys compare without letter case, the first matching section and the first matching key in it
// win, values are trimmed and lose one pair of enclosing quotes.
//
// Encoding: a byte order mark selects UTF-8 or UTF-16 LE; without one, text that is valid UTF-8
// is read as UTF-8, anything else in the ANSI code page. Writes keep the file's encoding (an
// ANSI file that would lose characters becomes UTF-8) and replace the file atomically.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::registry {

// The value of key in section, or defaultValue (without its trailing blanks) when the file,
// section or key is missing.
std::u16string readIniValue(const std::filesystem::path& path, std::u16string_view section,
                            std::u16string_view key, std::u16string_view defaultValue);

// The value read as a whole number (leading digits with an optional sign), else defaultValue.
int readIniInt(const std::filesystem::path& path, std::u16string_view section,
               std::u16string_view key, int defaultValue);

// Names of the sections in file order (each name once).
std::vector<std::u16string> readIniSections(const std::filesystem::path& path);

// Keys of the first matching section in file order, without comment lines.
std::vector<std::u16string> readIniKeys(const std::filesystem::path& path,
                                        std::u16string_view section);

// Sets key in section, creating the file, the section or the key as needed. False when the file
// cannot be written or the entry could not be read back (line breaks, "]" in the section, "=" in
// the key, an empty key or one starting with '[' or ';').
bool writeIniValue(const std::filesystem::path& path, std::u16string_view section,
                   std::u16string_view key, std::u16string_view value);

// Removes the first matching key of the first matching section. False when the file cannot be
// written; true also when there was nothing to remove.
bool deleteIniKey(const std::filesystem::path& path, std::u16string_view section,
                  std::u16string_view key);

// Removes the first matching section with its keys. False when the file cannot be written.
bool deleteIniSection(const std::filesystem::path& path, std::u16string_view section);

}  // namespace lumora::registry
