/*
 * Turns a bank file into lines of code points and reads fields and amounts out of them.
 * readRawLines decodes the whole file before it cuts lines, so that RawLine::cut can count
 * characters instead of bytes; cut then encodes its piece as UTF-8 again. The amount parsers take
 * such text and give whole ore, which lets amounts in different notations be compared as integers.
 * parseKronor checks the sign and comma itself and leaves the digits to parseOre.
 */
#include "tests/formats/raw_records.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace formats_test {
namespace {

// Three bytes are enough, since the decoder yields nothing above U+FFFF and Latin-1 nothing above
// U+00FF. U+00D6 becomes 0xC3 (0xC0 | 3) and 0x96 (0x80 | 0x16).
std::string toUtf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Decodes two- and three-byte UTF-8; false when the bytes are not such UTF-8.
bool decodeUtf8(const std::string& bytes, std::u32string& out) {
    out.clear();
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += b;
            ++i;
            continue;
        }
        // A stray continuation byte or a four-byte lead gives -1 and so counts as not decodable.
        const int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : -1;
        // The last continuation byte sits at i + extra, which must still lie inside the input.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= bytes.size()) return false;
        char32_t c = b & (extra == 1 ? 0x1F : 0x0F);
        for (int k = 1; k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(bytes[i + k]);
            if ((n & 0xC0) != 0x80) return false;
            c = (c << 6) | (n & 0x3F);
        }
        out += c;
        i += extra + 1;
    }
    return true;
}

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string RawLine::code() const { return cut(1, 2); }

std::string RawLine::cut(int first, int last) const {
    std::u32string part;
    for (int p = first; p <= last; ++p)
        part += (p - 1 < static_cast<int>(text.size())) ? text[p - 1] : U' ';
    return trim(toUtf8(part));
}

std::vector<RawLine> readRawLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    std::u32string text;
    // One bad sequence anywhere makes the whole file Latin-1; the clear drops what was decoded
    // before it.
    if (!decodeUtf8(bytes, text)) {
        text.clear();
        for (unsigned char b : bytes) text += b;  // Latin-1
    }
    std::vector<RawLine> lines;
    std::u32string current;
    int number = 0;
    // The extra turn at i == text.size() closes a last line that has no line end.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == U'\n') {
            if (!current.empty() && current.back() == U'\r') current.pop_back();
            ++number;
            // After a final line end the extra turn finds nothing and adds no line, while blank
            // lines inside the file are kept and numbered.
            if (i < text.size() || !current.empty()) lines.push_back({number, current});
            current.clear();
        } else {
            current += text[i];
        }
    }
    return lines;
}

std::int64_t parseOre(const std::string& text, bool overpunch, bool sign) {
    std::string t = text;
    bool negative = false;
    // The sign goes first, so that with sign set a last "-" is dropped and not read as an
    // over-punched 0.
    if (sign && !t.empty() && t.back() == '-') {
        negative = true;
        t.pop_back();
    }
    while (!t.empty() && t.back() == ' ') t.pop_back();
    static const std::string kPunched = "-JKLMNOPQR";
    if (overpunch && !t.empty() && kPunched.find(t.back()) != std::string::npos) {
        // The index in kPunched is the digit: "N" is at 5, so "9989N" becomes "99895" and
        // negative.
        t.back() = static_cast<char>('0' + kPunched.find(t.back()));
        negative = true;
    }
    t = trim(t);
    if (t.empty()) throw std::invalid_argument("no amount");
    std::int64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') throw std::invalid_argument("not an amount: " + text);
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

std::int64_t parseKronor(const std::string& text) {
    std::string t = text;
    bool negative = false;
    if (!t.empty() && t[0] == '-') {
        negative = true;
        t.erase(0, 1);
    }
    const auto comma = t.find(',');
    // Requires a digit position before the comma and exactly two after it: "1234,56" has size 7
    // and its comma at 4, which leaves 3.
    if (comma == std::string::npos || comma == 0 || t.size() - comma != 3)
        throw std::invalid_argument("not an amount: " + text);
    t.erase(comma, 1);
    const std::int64_t v = parseOre(t);
    return negative ? -v : v;
}

}  // namespace formats_test
