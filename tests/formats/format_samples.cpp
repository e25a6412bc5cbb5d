#include "tests/formats/format_samples.h"

namespace formats_test {
namespace {

const FormatRules kOcr{
    "OCR", {{"40", 1}}, 28, 40, true, "90", 25, 31, 32, 46, false,
    {"Transaktion"}, "Belopp", "Slutsumma", "Antal", "Summa"};

const FormatRules kKi{
    "KI", {{"35", 1}}, 29, 40, false, "09", 41, 46, 29, 40, false,
    {"Betalning"}, "Belopp", "Slutsumma", "PostAntal", "Summa"};

const FormatRules kTotalIn{
    "TOTALIN", {{"20", 1}, {"25", -1}}, 38, 52, false, "90", 3, 10, 11, 27, false,
    {"Insattningspost"}, "Transaktion_Belopp", "Kontosumma", "AntalTransaktioner", "Kontosumma"};

}  // namespace

const std::vector<Sample>& readableSamples() {
    static const std::vector<Sample> samples = {
        {"OCR", "ocr_one_transaction.txt", &kOcr},
        {"OCR", "ocr_multiple_transactions_2006.txt", &kOcr},
        {"OCR", "ocr_overpunch_missing_lb_flag.txt", &kOcr},
        {"OCR", "ocr_missing_transaction.txt", &kOcr, false},
        {"KI", "ki_loner_example_2005.txt", &kKi},
        {"TOTALIN", "totalin_bas_example.txt", &kTotalIn},
        {"TOTALIN", "totalin_full_latin1.txt", &kTotalIn},
        {"TOTALIN", "totalin_full_utf8.txt", &kTotalIn},
    };
    return samples;
}

const std::vector<BrokenSample>& brokenSamples() {
    static const std::vector<BrokenSample> samples = {
        {"OCR", "ocr_corrupt_header.txt", "OCR", false, 1},
        {"OCR", "ocr_file_format_error.txt", "OCR", false, 1},
    };
    return samples;
}

}  // namespace formats_test
