/*
 * Reads a BgMax file in two stages: the bytes are brought to one byte per character and cut into
 * lines, then the padded records are walked once in file order to build the sections. Placement
 * depends on that order: 05 opens a section, 20, 21 and 15 go to the latest section, and 22 and 23
 * go to its latest payment. Amounts stay whole öre in 64-bit integers, so totals compare exactly.
 * A character other than a digit in a numeric field stops the read with std::invalid_argument.
 */
#include "tests/bgmax/raw_bgmax.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace bgmax_test {
namespace {

// Strips spaces only, not tabs; a text of nothing but spaces gives an empty string.
std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// An empty string gives 0, but a blank field of spaces throws. The longest field read from a
// record has 18 digits, which fits in 64 bits.
std::int64_t digits(const std::string& s) {
    std::int64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') throw std::invalid_argument("not a number: '" + s + "'");
        value = value * 10 + (c - '0');
    }
    return value;
}

// Decodes UTF-8 into Latin-1 when the whole text is valid UTF-8 and every character fits;
// returns the bytes unchanged otherwise (they are Latin-1 already).
std::string utf8ToLatin1IfNeeded(const std::string& bytes) {
    std::string out;
    bool nonAscii = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        nonAscii = true;
        // Only two-byte sequences can hold a Latin-1 character, so any other lead byte, or a
        // sequence cut off by the end, means the text is kept as it came.
        if ((b & 0xE0) != 0xC0 || i + 1 >= bytes.size()) return bytes;
        const auto b2 = static_cast<unsigned char>(bytes[i + 1]);
        if ((b2 & 0xC0) != 0x80) return bytes;
        // The bytes C3 A5 give (3 << 6) | 0x25 = 0xE5, the Latin-1 å.
        const unsigned cp = ((b & 0x1Fu) << 6) | (b2 & 0x3Fu);
        // Below 0x80 is an overlong form, which is not valid UTF-8; above 0xFF has no Latin-1
        // byte.
        if (cp < 0x80 || cp > 0xFF) return bytes;
        out += static_cast<char>(cp);
        i += 2;
    }
    return nonAscii ? out : bytes;
}

}  // namespace

// field(3, 12) becomes substr(2, 10). The padding to 80 characters is what keeps every position
// used here inside the text.
std::string RawRecord::field(int first, int last) const {
    return text.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
}

std::int64_t RawDeposit::sumOre() const {
    std::int64_t sum = 0;
    for (const auto& p : payments) sum += p.ore;
    return sum;
}

int RawBgMax::count(const std::string& code) const {
    int n = 0;
    for (const auto& r : records) n += r.code == code ? 1 : 0;
    return n;
}

RawBgMax readRawBgMax(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Must go before the conversion: its first byte EF is not a two-byte lead, so the whole text
    // would be left as UTF-8 and the first record would start three positions late.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    bytes = utf8ToLatin1IfNeeded(bytes);

    std::vector<std::string> lines;
    if (bytes.find('\n') == std::string::npos) {
        for (std::size_t i = 0; i < bytes.size(); i += 80) lines.push_back(bytes.substr(i, 80));
    } else {
        std::size_t start = 0;
        // A final LF yields one more empty line here, which the length check below drops.
        while (start <= bytes.size()) {
            auto end = bytes.find('\n', start);
            if (end == std::string::npos) end = bytes.size();
            std::string line = bytes.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            start = end + 1;
        }
    }

    RawBgMax file;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Skipped lines still advance i, so a record's line number matches the file.
        if (lines[i].size() < 2) continue;
        RawRecord r;
        r.code = lines[i].substr(0, 2);
        r.text = lines[i];
        if (r.text.size() < 80) r.text.append(80 - r.text.size(), ' ');
        r.line = static_cast<int>(i + 1);
        file.records.push_back(r);
    }

    for (const auto& r : file.records) {
        const std::string& c = r.code;
        if (c == "01") {
            file.hasStart = file.records.front().code == "01";
        } else if (c == "05") {
            file.deposits.emplace_back();
            file.deposits.back().toBankgiro = r.field(3, 12);
        } else if (c == "20" || c == "21") {
            if (file.deposits.empty()) file.deposits.emplace_back();
            RawPayment p;
            p.code = c;
            p.ore = digits(r.field(38, 55)) * (c == "21" ? -1 : 1);
            p.reference = trim(r.field(13, 37));
            p.channel = r.field(57, 57);
            file.deposits.back().payments.push_back(p);
        } else if (c == "22" || c == "23") {
            // A reference record before the section's first payment is attached to nothing, though
            // count() still sees it.
            if (!file.deposits.empty() && !file.deposits.back().payments.empty())
                ++file.deposits.back().payments.back().extraReferences;
        } else if (c == "15") {
            if (file.deposits.empty()) file.deposits.emplace_back();
            auto& d = file.deposits.back();
            d.serialNumber = r.field(46, 50);
            const std::string day = r.field(38, 45);
            if (day.size() == 8) d.date = day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2);
            d.depositOre = digits(r.field(51, 68));
            d.depositCount = static_cast<int>(digits(r.field(72, 79)));
        } else if (c == "70") {
            file.hasEnd = true;
            file.endPayments = static_cast<int>(digits(r.field(3, 10)));
            file.endDeductions = static_cast<int>(digits(r.field(11, 18)));
            file.endExtraReferences = static_cast<int>(digits(r.field(19, 26)));
            file.endDeposits = static_cast<int>(digits(r.field(27, 34)));
        }
    }
    return file;
}

std::int64_t parseKronor(const std::string& text) {
    std::string t = text;
    const bool negative = !t.empty() && t[0] == '-';
    if (negative) t.erase(0, 1);
    const auto comma = t.find(',');
    // Exactly two decimals: "12,00" has length 5 and its comma at 2, leaving 3, and gives 12 * 100
    // + 0 = 1200 öre.
    if (comma == std::string::npos || comma == 0 || t.size() - comma != 3)
        throw std::invalid_argument("not an amount: '" + text + "'");
    const std::int64_t ore = digits(t.substr(0, comma)) * 100 + digits(t.substr(comma + 1));
    return negative ? -ore : ore;
}

}  // namespace bgmax_test
