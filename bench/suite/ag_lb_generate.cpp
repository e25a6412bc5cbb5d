// Writes a valid Autogiro payment order file (AG, new layout: 01 opening record, then 82 and 32
// transaction records) or a supplier payment file (LB: sections of 11 opening, 14 payments and a
// 29 total whose count and sum match) of about the given size, the same bytes for the same
// arguments. Lines of 80 characters ending in CR LF.
//
//   ag_lb_generate ag|lb MEGABYTES FILE [SEED]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The same splitmix64 sequence as the BgMax generator.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::uint64_t below(std::uint64_t bound) { return next() % bound; }

private:
    std::uint64_t m_state;
};

std::string digits(std::uint64_t value, std::size_t width) {
    std::string text = std::to_string(value);
    if (text.size() > width) text.erase(0, text.size() - width);
    return std::string(width - text.size(), '0') + text;
}

std::string left(const std::string& text, std::size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

const char* const kTexts[] = {"M\xC5NADSKORT-2008", "KVARTAL-2008", "HYRA", "MEDLEMSAVGIFT", "F\xD6RS\xC4KRING"};

class Writer {
public:
    Writer(const std::string& path, std::uint64_t seed) : m_out(path, std::ios::binary), m_random(seed) {}
    bool ok() const { return static_cast<bool>(m_out); }
    std::uint64_t written() const { return m_written; }

    void line(const std::string& record) {
        const std::string text = left(record, 80) + "\r\n";
        m_out << text;
        m_written += text.size();
    }

    // AG: one opening record, then payments (82) and payouts (32) to the same receiver.
    void autogiro(std::uint64_t bytes) {
        line("01" "20080611" "AUTOGIRO" + std::string(44, ' ') + "471117" "0009902346");
        while (m_written < bytes) {
            const bool payout = m_random.below(100) < 10;
            line(std::string(payout ? "32" : "82") + "2008" + digits(6 + m_random.below(6), 2) +
                 digits(1 + m_random.below(28), 2) + "0" + "   " + " " + digits(m_random.below(100000000), 16) +
                 digits(100 + m_random.below(5000000), 12) + "0009902346" +
                 left(kTexts[m_random.below(5)], 16));
            ++m_records;
        }
    }

    // LB: sections of 1 to 60 payments, each closed by its total.
    void supplierPayments(std::uint64_t bytes) {
        while (m_written < bytes) {
            line("11" "0009902346" "060328" "LEVERANT\xD6RSBETALNINGAR");
            const std::uint64_t payments = 1 + m_random.below(60);
            std::uint64_t sum = 0;
            for (std::uint64_t i = 0; i < payments; ++i) {
                const std::uint64_t amount = 100 + m_random.below(10000000);
                sum += amount;
                line("14" + digits(1000000 + m_random.below(90000000), 10) +
                     left(digits(m_random.below(1000000000000ULL), 12), 25) + digits(amount, 12) + "060330" +
                     "     " + left("VERIF " + std::to_string(++m_records), 20));
            }
            line("29" "0009902346" + digits(payments, 8) + digits(sum, 12));
        }
    }

    std::uint64_t records() const { return m_records; }

private:
    std::ofstream m_out;
    Random m_random;
    std::uint64_t m_written = 0;
    std::uint64_t m_records = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || (std::strcmp(argv[1], "ag") != 0 && std::strcmp(argv[1], "lb") != 0)) {
        std::fprintf(stderr, "usage: ag_lb_generate ag|lb MEGABYTES FILE [SEED]\n");
        return 2;
    }
    const double megabytes = std::atof(argv[2]);
    if (!(megabytes > 0)) {
        std::fprintf(stderr, "ag_lb_generate: MEGABYTES must be a positive number\n");
        return 2;
    }
    Writer writer(argv[3], argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 20261214);
    if (!writer.ok()) {
        std::fprintf(stderr, "ag_lb_generate: cannot write %s\n", argv[3]);
        return 1;
    }
    const auto bytes = static_cast<std::uint64_t>(megabytes * 1048576.0);
    if (argv[1][0] == 'a') writer.autogiro(bytes);
    else writer.supplierPayments(bytes);
    std::printf("%s: %.1f MB, %llu payments\n", argv[3], writer.written() / 1048576.0,
                static_cast<unsigned long long>(writer.records()));
    return 0;
}
