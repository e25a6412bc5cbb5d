// Writes a valid BgMax file of about the given size, the same bytes for the same arguments:
// deposits of 1 to 40 payments, each payment with the posts a bank sends along in a realistic
// mix (extra references, deductions, information texts, name, address and organisation number),
// Latin-1 text with Swedish letters, lines of 80 characters ending in CR LF, and a closing post
// whose counts match.
//
//   bgmax_generate MEGABYTES FILE [SEED]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// A small, fixed pseudo-random sequence (splitmix64), so that every run writes the same file.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A number in [0, bound).
    std::uint64_t below(std::uint64_t bound) { return next() % bound; }
    // True with the given percentage.
    bool percent(int chance) { return below(100) < static_cast<std::uint64_t>(chance); }

private:
    std::uint64_t m_state;
};

std::string digits(std::uint64_t value, std::size_t width) {
    std::string text = std::to_string(value);
    if (text.size() > width) text.erase(0, text.size() - width);
    return std::string(width - text.size(), '0') + text;
}

// Left-aligned text cut or padded with blanks to `width`.
std::string left(const std::string& text, std::size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

// Latin-1 bytes: ä, ö, å, Ö, Å.
const char* const kNames[] = {"Kalles Pl\xE5t AB", "Olles F\xE4rg AB", "Berits Garn", "\xD6stra Bygg HB",
                              "Svensson, Anna", "\xC5kerbergs Tr\xE4" "dg\xE5rd", "Nilsson & Co", "Lindstr\xF6m Lisa"};
const char* const kStreets[] = {"Storgatan", "Lillagatan", "Kungsv\xE4gen", "Drottninggatan", "Sj\xF6v\xE4gen",
                                "\xC5sgr\xE4nd"};
const char* const kCities[] = {"Stor\xE5ker", "G\xF6teborg", "Malm\xF6", "Ume\xE5", "V\xE4ster\xE5s", "Lule\xE5"};
const char* const kTexts[] = {"Faktura", "Hyra", "Medlemsavgift", "Betalning avser order", "Tack f\xF6r k\xF6pet",
                              "Delbetalning"};

class Writer {
public:
    Writer(const std::string& path, std::uint64_t seed) : m_out(path, std::ios::binary), m_random(seed) {}

    // Writes deposits until the file holds about `target` bytes; false on a write error.
    bool write(std::uint64_t target) {
        line("01" + left("BGMAX", 20) + "01" + "20261214083000123456" + "P");
        std::uint64_t deposit = 0;
        // The closing post and the last deposit's tail stay within a few kilobytes.
        while (m_written + m_buffer.size() + 4096 < target || deposit == 0) writeDeposit(++deposit);
        line("70" + digits(m_payments, 8) + digits(m_deductions, 8) + digits(m_extraReferences, 8) +
             digits(m_deposits, 8));
        flush();
        return static_cast<bool>(m_out);
    }

    std::uint64_t written() const { return m_written; }
    std::uint64_t payments() const { return m_payments + m_deductions; }

private:
    void line(const std::string& text) {
        m_buffer += left(text, 80);
        m_buffer += "\r\n";
        if (m_buffer.size() >= (1u << 20)) flush();
    }
    void flush() {
        m_out.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
        m_written += m_buffer.size();
        m_buffer.clear();
    }
    template <std::size_t N>
    const char* pick(const char* const (&list)[N]) { return list[m_random.below(N)]; }

    // Sender bankgiro, reference, amount, reference code, channel, serial number, image flag.
    std::string transaction(std::uint64_t sender, std::uint64_t amount) {
        const bool ocr = m_random.percent(70);
        const std::string reference = ocr ? digits(m_random.below(10000000000ULL), 10) + std::string(15, ' ')
                                          : left(std::string("Faktura ") + std::to_string(m_random.below(99999)), 25);
        return digits(sender, 10) + reference + digits(amount, 18) + (ocr ? "2" : "3") +
               std::to_string(1 + m_random.below(4)) + digits(++m_serial, 12) + (m_random.percent(5) ? "1" : "0");
    }

    void writeDeposit(std::uint64_t number) {
        const std::string bankgiro = digits(9912346 + number % 7, 10);
        line("05" + bankgiro + std::string(10, ' ') + "SEK");
        const std::uint64_t count = 1 + m_random.below(40);
        std::uint64_t total = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t sender = 1000000 + m_random.below(9000000);
            const std::uint64_t amount = 100 + m_random.below(5000000);
            const bool deduction = m_random.percent(3) && total > amount;
            line((deduction ? "21" : "20") + transaction(sender, amount) + (deduction ? "1" : ""));
            if (deduction) {
                ++m_deductions;
                total -= amount;
            } else {
                ++m_payments;
                total += amount;
            }
            for (std::uint64_t k = m_random.percent(10) ? 1 + m_random.below(3) : 0; k > 0; --k) {
                line("22" + transaction(sender, m_random.below(100000)));
                ++m_extraReferences;
            }
            if (m_random.percent(30)) line(std::string("25") + left(pick(kTexts), 50));
            if (m_random.percent(60)) {
                line(std::string("26") + left(pick(kNames), 35));
                line(std::string("27") + left(std::string(pick(kStreets)) + " " + std::to_string(1 + m_random.below(99)), 35) +
                     digits(10000 + m_random.below(89999), 5));
                line(std::string("28") + left(pick(kCities), 35));
                if (m_random.percent(50)) line("29" + digits(5500000000ULL + m_random.below(99999999), 12));
            }
        }
        ++m_deposits;
        line("15" + digits(5841000001009823ULL, 35) + "20261214" + digits(number % 100000, 5) + digits(total, 18) +
             "SEK" + digits(count, 8));
    }

    std::ofstream m_out;
    Random m_random;
    std::string m_buffer;
    std::uint64_t m_written = 0;
    std::uint64_t m_serial = 0;
    std::uint64_t m_payments = 0;
    std::uint64_t m_deductions = 0;
    std::uint64_t m_extraReferences = 0;
    std::uint64_t m_deposits = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bgmax_generate MEGABYTES FILE [SEED]\n");
        return 2;
    }
    const double megabytes = std::atof(argv[1]);
    if (!(megabytes > 0)) {
        std::fprintf(stderr, "bgmax_generate: MEGABYTES must be a positive number\n");
        return 2;
    }
    Writer writer(argv[2], argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 20261214);
    if (!writer.write(static_cast<std::uint64_t>(megabytes * 1048576))) {
        std::fprintf(stderr, "bgmax_generate: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: %.1f MB, %llu payments\n", argv[2], writer.written() / 1048576.0,
                static_cast<unsigned long long>(writer.payments()));
    return 0;
}
