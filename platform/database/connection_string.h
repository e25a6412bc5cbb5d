// OLE DB-style connection strings: "Provider=...;Data Source=...;User ID=;Password=;".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumora::db {

// The key/value pairs of a connection string in order; keys keep their spelling.
using ConnectionProperties = std::vector<std::pair<std::u16string, std::u16string>>;

// Splits a connection string. Keys are trimmed, "==" in a key stands for "=". A value is
// either plain (trimmed, ends at ';') or enclosed in double or single quotes, inside which the
// quote character is doubled. False, with the character position in *errorAt, when a quoted
// value is not closed or text follows its closing quote.
bool parseConnectionString(std::u16string_view text, ConnectionProperties& out,
                           std::size_t* errorAt = nullptr);

// The value of a key (letter case ignored; the last occurrence wins), or nullptr.
const std::u16string* findProperty(const ConnectionProperties& props, std::u16string_view key);

// A value as it must be written into a connection string: unchanged when plain (no quote, no
// ';', no blank at either end, not starting with '='), else in double
// quotes (single quotes when it holds a double quote but no single one; doubled double quotes
// when it holds both).
std::u16string quoteConnectionValue(std::u16string_view value);

}  // namespace lumora::db
