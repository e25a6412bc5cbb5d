// Conversion benchmark: generates a large BgMax-like file and converts it with the rule book in
// this folder, reporting the throughput. Peak memory: run it under /usr/bin/time -v (run.sh).
//
//   conversion_bench generate MEGABYTES FILE
//   conversion_bench convert FILE RULEBOOK OUTPUT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/conversion/kado_main.h"
#include "engine/messages/kado_exception.h"

namespace {

// One 80-character record line: code, then the text padded or cut to 78 characters.
std::string line(const char* code, const std::string& text)
{
    std::string out = std::string(code) + text;
    out.resize(80, ' ');
    return out + "\r\n";
}

// Zero-pads on the left but does not cut: number(50, 8) gives 00000050, while a value with more
// digits than width comes out longer and would shift the fields after it. The size comparison
// comes first because the unsigned subtraction would wrap for such a value.
std::string number(long long value, int width)
{
    std::string digits = std::to_string(value);
    return std::string(width > static_cast<int>(digits.size()) ? width - digits.size() : 0, '0') + digits;
}

// Writes the 01 opening record, whole sections, then the 70 record with the payment and section
// counts. There is no random source, so the same size gives the same bytes. A size of zero or less
// gives only the 01 and 70 records.
int generate(double megabytes, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    const long long target = static_cast<long long>(megabytes * 1024 * 1024);
    long long written = 0, payments = 0, sections = 0;
    auto put = [&](const std::string& text) {
        out << text;
        written += static_cast<long long>(text.size());
    };
    put(line("01", "BGMAX               01" + std::string("20240131123456789012") + "P"));
    // The size is checked only between sections, so the last section still gets its total and the
    // file can pass the target by up to one section and the end record. A section is 94 lines of
    // 82 bytes, 7708 bytes: one 05, fifty 20, seventeen 25, twenty-five 26 and one 15.
    while (written < target) {
        ++sections;
        put(line("05", number(9912346 + sections % 1000, 10) + std::string(10, '0') + "SEK"));
        long long sum = 0;
        const int count = 50;
        for (int i = 0; i < count; ++i) {
            ++payments;
            // Spreads the amounts over 0 to 999999: payment 1 gets 7919, payment 127 gets 1005713
            // % 1000000 = 5713. They are summed for the section's 15 record.
            const long long amount = (payments * 7919) % 1000000;
            sum += amount;
            std::string reference = "OCR" + number(payments, 12);
            reference.resize(25, ' ');
            put(line("20", number(5000000 + payments % 100000, 10) + reference + number(amount, 18) +
                               "2" + "1" + number(payments, 12) + "0"));
            if (i % 3 == 0)
                put(line("25", "Faktura " + number(payments, 8) + " Tack f\xF6r betalningen"));
            // The literal is split after \xD6 because the hex escape would otherwise swallow the b
            // and e of "berg". Each Swedish letter is one byte here, so cutting at 80 bytes is
            // also cutting at 80 characters.
            if (i % 2 == 0)
                put(line("26", "Kund \xC5sa \xD6" "berg nr " + number(payments, 6)));
        }
        put(line("15", number(12345678901LL, 35) + "20240131" + number(sections, 5) + number(sum, 18) +
                           "SEK" + number(count, 8)));
    }
    put(line("70", number(payments, 8) + number(0, 8) + number(0, 8) + number(sections, 8)));
    std::printf("generated %lld bytes, %lld sections, %lld payments\n", written, sections, payments);
    return 0;
}

int convert(const std::string& input, const std::string& ruleBook, const std::string& output)
{
    kado::KadoMain main;
    // Stays -1 in the printed result if the progress callback is not called.
    long lastPercent = -1;
    main.setProgressCallback([&](long, long percent) { lastPercent = percent; });
    const auto start = std::chrono::steady_clock::now();
    try {
        main.MakeInternalFile(input, output, ruleBook, false);
    } catch (const kado::KadoException& e) {
        std::fprintf(stderr, "conversion failed (%d): %s\n", e.code(), e.what());
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The sizes are read after the clock has stopped. The rate counts input only: 100 MB converted
    // in 4 s prints 25.0 MB/s, whatever the output size.
    const double inMb = static_cast<double>(std::filesystem::file_size(input)) / (1024 * 1024);
    const double outMb = static_cast<double>(std::filesystem::file_size(output)) / (1024 * 1024);
    std::printf("input %.1f MB, output %.1f MB, %.2f s, %.1f MB/s of input (last progress %ld%%)\n",
                inMb, outMb, seconds, inMb / seconds, lastPercent);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 4)
        return generate(std::atof(argv[2]), argv[3]);
    if (mode == "convert" && argc == 5)
        return convert(argv[2], argv[3], argv[4]);
    std::fprintf(stderr,
                 "usage: %s generate MEGABYTES FILE\n       %s convert FILE RULEBOOK OUTPUT\n",
                 argv[0], argv[0]);
    return 2;
}
