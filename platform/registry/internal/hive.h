// One registry hive in memory, read from and written to the text layout of .reg exports.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::registry::internal {

// Value types, numbered as the Windows registry numbers them.
enum class ValueType : std::uint32_t {
    None = 0,
    String = 1,
    ExpandString = 2,
    Binary = 3,
    Dword = 4,
    MultiString = 7,
    Qword = 11,
};

// A named value of a key.
struct Value {
    std::u16string name;             // "" = the default value
    std::uint32_t type = 1;          // a ValueType number; unknown numbers are kept as read
    std::u16string text;             // String and ExpandString
    std::uint32_t dword = 0;         // Dword
    std::vector<std::uint8_t> bytes; // every other type, as stored
};

// A key: its path below the root as first written, and its values in order.
struct Key {
    std::u16string path;
    std::vector<Value> values;

    // The value with this name (letter case ignored), or nullptr.
    const Value* findValue(std::u16string_view name) const;
    Value* findValue(std::u16string_view name);
};

// Case-insensitive comparison key of a name, as the registry compares names.
std::u16string foldName(std::u16string_view name);

// Splits "A\\B\\C" into its components, dropping empty ones.
std::vector<std::u16string> splitPath(std::u16string_view path);

// The keys of one hive ("HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE").
class Hive {
public:
    // An empty hive whose file names its keys under rootName.
    explicit Hive(std::u16string rootName);

    // Reads the text of a hive file (UTF-8, or UTF-16 LE with a byte order mark). Lines that
    // cannot be understood and keys under other roots are skipped.
    void parse(std::string_view fileBytes);

    // The text of the hive file (UTF-8), keys in case-insensitive path order.
    std::string serialize() const;

    // The key at a path, or nullptr.
    const Key* find(std::u16string_view path) const;
    Key* find(std::u16string_view path);

    // The key at a path, created with its parents when missing.
    Key& create(std::u16string_view path);

    // Removes a key and everything below it; false when it does not exist or is the root.
    bool remove(std::u16string_view path);

    // Names of the direct subkeys of a key, in case-insensitive order.
    std::vector<std::u16string> subkeys(std::u16string_view path) const;

private:
    // Map key of a path: folded components joined by U+0001, so a parent sorts before its
    // children and siblings sort by name.
    static std::u16string mapKey(std::u16string_view path);

    std::u16string m_rootName;
    std::map<std::u16string, Key> m_keys;
};

}  // namespace lumora::registry::internal
