/*
 * Holds one registry root in memory and converts it from and to the text format of .reg files. The
 * keys of the tree lie flat in one sorted map, under their upper-cased path with a separator that
 * sorts low, so a key is followed directly by everything below it; removing a branch and listing
 * children rely on that. parse() replaces the whole content and builds it through the same
 * create() and remove() that callers use. serialize() walks the map in order, so parents come
 * before their children, and picks for each value a form that parseData() can read again.
 */
#include "platform/registry/internal/hive.h"

#include "platform/text/char_class.h"
#include "platform/text/utf.h"

#include <cstdio>

namespace lumora::registry::internal {

namespace {

// Sorts below the printable characters. With a backslash in its place "A B" would sort between "A"
// and "A\C" and split the branch of A in two.
constexpr char16_t kSeparator = u'\x01';
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // parse() cuts lines at LF only, so the CR of a CR LF ending is removed here.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only, which is enough for the fixed prefixes and root names it is used with.
bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

// Reads a quoted string with \\ and \" escapes at the start of s; advances s past it.
bool readQuoted(std::string_view& s, std::string& out)
{
    if (s.empty() || s.front() != '"')
        return false;
    out.clear();
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\' && i + 1 < s.size()) {
            out.push_back(s[++i]);
        } else if (c == '"') {
            s.remove_prefix(i + 1);
            return true;
        } else {
            out.push_back(c);
        }
    }
    // No closing quote was found: s has not moved, though out may hold part of the text.
    return false;
}

// "0a,ff" gives the bytes 10 and 255. Empty data gives no bytes and is accepted, as is a comma at
// the very end, while an empty item between two commas fails.
bool readHexBytes(std::string_view s, std::vector<std::uint8_t>& out)
{
    out.clear();
    auto hexDigit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    s = trim(s);
    while (!s.empty()) {
        std::size_t comma = s.find(',');
        std::string_view item = trim(s.substr(0, comma));
        if (item.empty() || item.size() > 2)
            return false;
        int value = 0;
        for (char c : item) {
            const int d = hexDigit(c);
            if (d < 0)
                return false;
            value = value * 16 + d;
        }
        out.push_back(static_cast<std::uint8_t>(value));
        if (comma == std::string_view::npos)
            break;
        s.remove_prefix(comma + 1);
        s = trim(s);
    }
    return true;
}

// An odd last byte is dropped, and so are all trailing zero characters: 41 00 00 00 becomes "A".
// serialize() adds one terminator back.
std::u16string utf16FromLe(const std::vector<std::uint8_t>& bytes)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    while (!text.empty() && text.back() == 0)
        text.pop_back();
    return text;
}

// Parses the data part of a value line ("..." / dword:... / hex(n):...) into value.
bool parseData(std::string_view data, Value& value)
{
    data = trim(data);
    if (!data.empty() && data.front() == '"') {
        std::string text;
        // Only blanks may follow the closing quote; other text makes the whole line invalid.
        if (!readQuoted(data, text) || !trim(data).empty())
            return false;
        value.type = static_cast<std::uint32_t>(ValueType::String);
        value.text = text::fromUtf8(text);
        return true;
    }
    if (startsWithNoCase(data, "dword:")) {
        std::string_view digits = trim(data.substr(6));
        // Eight hexadecimal digits are exactly 32 bits, so the sum below cannot overflow. Shorter
        // numbers are fine: "dword:1f" is 31.
        if (digits.empty() || digits.size() > 8)
            return false;
        std::uint32_t n = 0;
        for (char c : digits) {
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            n = n * 16 + static_cast<std::uint32_t>(d);
        }
        value.type = static_cast<std::uint32_t>(ValueType::Dword);
        value.dword = n;
        return true;
    }
    std::uint32_t type = static_cast<std::uint32_t>(ValueType::Binary);
    if (startsWithNoCase(data, "hex:")) {
        data.remove_prefix(4);
    } else if (startsWithNoCase(data, "hex(")) {
        const std::size_t close = data.find("):");
        // The digits start at index 4, so a bracket found there means "hex():" with no type in it.
        if (close == std::string_view::npos || close == 4)
            return false;
        type = 0;
        // The type in the brackets is hexadecimal: "hex(10):" means type 16.
        for (char c : data.substr(4, close - 4)) {
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            type = type * 16 + static_cast<std::uint32_t>(d);
        }
        data.remove_prefix(close + 2);
    } else {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    if (!readHexBytes(data, bytes))
        return false;
    value.type = type;
    // Both text types are kept as decoded text, so callers see the same field whether the file
    // used quotes or hex.
    if (type == static_cast<std::uint32_t>(ValueType::String) ||
        type == static_cast<std::uint32_t>(ValueType::ExpandString)) {
        value.text = utf16FromLe(bytes);
    } else if (type == static_cast<std::uint32_t>(ValueType::Dword) && bytes.size() == 4) {
        // Lowest byte first: 78,56,34,12 gives 0x12345678. The top byte is made unsigned before
        // shifting because a shift by 24 could otherwise reach the sign bit of an int.
        value.dword = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                      (static_cast<std::uint32_t>(bytes[3]) << 24);
    } else {
        value.bytes = std::move(bytes);
    }
    return true;
}

void appendQuoted(std::string& out, std::u16string_view text)
{
    out.push_back('"');
    // Escaping can work on single UTF-8 bytes, since a quote or backslash byte does not occur
    // inside a longer sequence.
    for (char c : text::toUtf8(text)) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

// hex(n): lines wrapped like regedit's exports, so long values stay readable.
void appendHex(std::string& out, std::size_t column, const std::vector<std::uint8_t>& bytes)
{
    char buf[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
        out += buf;
        column += 2;
        if (i + 1 < bytes.size()) {
            out.push_back(',');
            ++column;
            // column counts what is already on the line, name included. For "@=hex:" it starts at
            // 6 and grows by 3 for each byte, so the 24th byte takes it to 78 and the line breaks;
            // continued lines start at 2 and hold 25 bytes.
            if (column > 76) {
                // The backslash tells parse() to join the next line, and parse() trims the two
                // blanks of indentation away.
                out += "\\\r\n  ";
                column = 2;
            }
        }
    }
}

// A line break inside quotes would cut the value line in two, and a lone surrogate has no UTF-8
// form. Surrogates are not checked for pairing, so characters outside the basic plane go out as
// hex too.
bool needsHex(std::u16string_view text)
{
    for (char16_t c : text)
        if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF))
            return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Names and keys

std::u16string foldName(std::u16string_view name)
{
    return text::toUpper(name);
}

std::vector<std::u16string> splitPath(std::u16string_view path)
{
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    // The limit includes path.size() because start moves to one past the last separator, which
    // ends the loop. Empty parts are dropped, so a leading, doubled or trailing backslash changes
    // nothing.
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = path.size();
        if (end > start)
            parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A linear search without letter case. The empty name finds the default value, which the file
// writes as @.
const Value* Key::findValue(std::u16string_view name) const
{
    const std::u16string folded = foldName(name);
    for (const auto& v : values)
        if (foldName(v.name) == folded)
            return &v;
    return nullptr;
}

Value* Key::findValue(std::u16string_view name)
{
    // Casting const away is allowed because this overload is called on a Key that is not const.
    return const_cast<Value*>(static_cast<const Key*>(this)->findValue(name));
}

Hive::Hive(std::u16string rootName) : m_rootName(std::move(rootName))
{
    create(u"");  // the root key always exists
}

// "Software\App" becomes "SOFTWARE", the separator and "APP". An empty path, or one of backslashes
// only, becomes the empty text that stands for the root.
std::u16string Hive::mapKey(std::u16string_view path)
{
    std::u16string key;
    for (const auto& part : splitPath(path)) {
        if (!key.empty())
            key.push_back(kSeparator);
        key += foldName(part);
    }
    return key;
}

const Key* Hive::find(std::u16string_view path) const
{
    auto it = m_keys.find(mapKey(path));
    return it == m_keys.end() ? nullptr : &it->second;
}

Key* Hive::find(std::u16string_view path)
{
    auto it = m_keys.find(mapKey(path));
    return it == m_keys.end() ? nullptr : &it->second;
}

// Returns the key at path, adding whatever levels are missing. Calling it for an existing key
// changes nothing.
Key& Hive::create(std::u16string_view path)
{
    std::u16string written;
    Key* key = nullptr;
    // Root first, then every parent, so each level exists as a key of its own.
    auto ensure = [&](const std::u16string& p) -> Key& {
        // try_emplace leaves an existing entry alone, so its values and first spelling stay. If
        // "a" exists, creating "A\b" keeps "a" for the parent and adds a key whose path is "A\b".
        auto [it, inserted] = m_keys.try_emplace(mapKey(p));
        if (inserted)
            it->second.path = p;
        return it->second;
    };
    key = &ensure(written);
    for (const auto& part : splitPath(path)) {
        if (!written.empty())
            written.push_back(u'\\');
        written += part;
        key = &ensure(written);
    }
    return *key;
}

bool Hive::remove(std::u16string_view path)
{
    const std::u16string k = mapKey(path);
    auto it = m_keys.find(k);
    if (it == m_keys.end())
        return false;
    if (k.empty())
        return false;  // the root cannot be deleted
    // The separator at the end keeps "AB" from being taken for a child of "A".
    const std::u16string prefix = k + kSeparator;
    auto end = std::next(it);
    // Everything below the key follows it without a gap, so the first entry with another prefix
    // ends the branch.
    while (end != m_keys.end() && end->first.compare(0, prefix.size(), prefix) == 0)
        ++end;
    m_keys.erase(it, end);
    return true;
}

std::vector<std::u16string> Hive::subkeys(std::u16string_view path) const
{
    std::vector<std::u16string> names;
    const std::u16string k = mapKey(path);
    if (m_keys.find(k) == m_keys.end())
        return names;
    // The root has no separator after it: its prefix is empty and matches every entry.
    const std::u16string prefix = k.empty() ? k : k + kSeparator;
    for (auto it = m_keys.lower_bound(prefix); it != m_keys.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0)
            break;
        const std::u16string_view rest = std::u16string_view(it->first).substr(prefix.size());
        // An empty rest is the root itself, and a separator in the rest means a deeper level. Only
        // direct children remain.
        if (rest.empty() || rest.find(kSeparator) != std::u16string_view::npos)
            continue;
        // The map key is upper case, so the name is taken from the stored path in the spelling it
        // was created with. The order is that of the upper-cased names.
        const auto parts = splitPath(it->second.path);
        names.push_back(parts.back());
    }
    return names;
}

// ---------------------------------------------------------------------------------------------
// Reading and writing the file

void Hive::parse(std::string_view bytes)
{
    // Parsing replaces rather than merges, so pointers obtained from find() or create() earlier
    // are no longer valid. The root is added again at once.
    m_keys.clear();
    create(u"");
    std::string utf8;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string wide;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        utf8 = text::toUtf8(wide);
        // bytes now views utf8, which is declared outside this block so that it lives until the
        // loop below has finished.
        bytes = utf8;
    } else if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }

    const std::string rootName = text::toUtf8(m_rootName);
    const std::string shortName = rootName == "HKEY_CURRENT_USER"    ? "HKCU"
                                  : rootName == "HKEY_LOCAL_MACHINE" ? "HKLM"
                                                                     : rootName;
    // Null means that value lines are skipped: before the first header, after a removal and under
    // a root that is not this one.
    Key* current = nullptr;
    std::string logical;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = trim(bytes.substr(pos, end - pos));
        pos = end + 1;
        // A value continued on the next line ends with a backslash.
        if (!line.empty() && line.back() == '\\' && line.front() != '[') {
            // Collects a wrapped value until a line without the closing backslash arrives. Lines
            // starting with '[' are exempt, so a header is handled on its own.
            logical.append(line.substr(0, line.size() - 1));
            continue;
        }
        logical.append(line);
        std::string_view l = trim(logical);
        if (l.empty() || l.front() == ';' || l == kHeader || l == "REGEDIT4") {
            logical.clear();
            continue;
        }
        if (l.front() == '[') {
            // The last bracket counts because a key name may contain one: "[HKCU\a]b]" names the
            // key "a]b".
            const std::size_t close = l.rfind(']');
            current = nullptr;
            if (close != std::string_view::npos) {
                std::string_view name = l.substr(1, close - 1);
                // "[-HKCU\App]" deletes App with everything below it; current stays null, so value
                // lines after it have no effect.
                const bool removal = !name.empty() && name.front() == '-';
                if (removal)
                    name.remove_prefix(1);
                const std::size_t slash = name.find('\\');
                const std::string_view root = name.substr(0, slash);
                const std::string_view rest =
                    slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
                // Equal length together with a matching prefix is a full comparison without letter
                // case. Both "HKEY_CURRENT_USER" and "HKCU" are accepted for that root.
                const bool ours = (root.size() == rootName.size() && startsWithNoCase(root, rootName)) ||
                                  (root.size() == shortName.size() && startsWithNoCase(root, shortName));
                if (ours) {
                    const std::u16string path = text::fromUtf8(rest);
                    if (removal)
                        remove(path);
                    else
                        current = &create(path);
                }
            }
            logical.clear();
            continue;
        }
        if (current) {
            Value value;
            std::string_view s = l;
            bool ok = true;
            // @ stands for the default value, which is stored under an empty name.
            if (s.front() == '@') {
                s.remove_prefix(1);
            } else {
                std::string name;
                ok = readQuoted(s, name);
                value.name = text::fromUtf8(name);
            }
            s = trim(s);
            ok = ok && !s.empty() && s.front() == '=';
            if (ok) {
                s.remove_prefix(1);
                // A bare minus deletes the value, as in "name"=-, while "name"="-" stores a minus
                // sign as text.
                if (trim(s) == "-") {
                    auto& vals = current->values;
                    const std::u16string folded = foldName(value.name);
                    std::erase_if(vals, [&](const Value& v) { return foldName(v.name) == folded; });
                } else if (parseData(s, value)) {
                    // A later line wins over an earlier one and takes its place in the list, so
                    // names stay unique and the order does not change.
                    if (Value* existing = current->findValue(value.name))
                        *existing = std::move(value);
                    else
                        current->values.push_back(std::move(value));
                }
            }
        }
        // Also reached by lines that could not be read: they are dropped without an error and
        // parsing goes on with the next one.
        logical.clear();
    }
}

std::string Hive::serialize() const
{
    std::string out(kHeader);
    out += "\r\n";
    const std::string rootName = text::toUtf8(m_rootName);
    for (const auto& [mapKeyText, key] : m_keys) {
        out += "\r\n[";
        out += rootName;
        if (!key.path.empty()) {
            out.push_back('\\');
            out += text::toUtf8(key.path);
        }
        out += "]\r\n";
        for (const auto& v : key.values) {
            // Marks where the line begins, so that appendHex() can count the width already used by
            // the name and the type.
            const std::size_t lineStart = out.size();
            if (v.name.empty())
                out.push_back('@');
            else
                appendQuoted(out, v.name);
            out.push_back('=');
            const auto type = static_cast<ValueType>(v.type);
            // Text that quotes cannot carry falls through to the hex branch, where it keeps its
            // type number.
            if (type == ValueType::String && !needsHex(v.text)) {
                appendQuoted(out, v.text);
            } else if (type == ValueType::Dword) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x", v.dword);
                out += buf;
            } else {
                std::vector<std::uint8_t> bytes = v.bytes;
                if (type == ValueType::String || type == ValueType::ExpandString) {
                    bytes.clear();
                    for (char16_t c : v.text) {
                        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
                        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
                    }
                    // The two zero bytes are the terminating UTF-16 character, so "A" is written
                    // as 41,00,00,00. Reading drops it again, which keeps repeated saves from
                    // growing the text.
                    bytes.push_back(0);
                    bytes.push_back(0);
                }
                char buf[24];
                // Plain "hex:" is read back as Binary, so only other types need their number,
                // written in hexadecimal as parseData() expects.
                if (type == ValueType::Binary)
                    std::snprintf(buf, sizeof buf, "hex:");
                else
                    std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
                out += buf;
                appendHex(out, out.size() - lineStart, bytes);
            }
            out += "\r\n";
        }
    }
    return out;
}

}  // namespace lumora::registry::internal
