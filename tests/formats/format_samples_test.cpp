// The delivered rule books on the real sample files: each sample is identified as exactly its
// own type, converts, and its internal file agrees with an independent reading of the raw file
// (payment count and sum, and the file's own totals records).
#include <gtest/gtest.h>

#include "tests/support/samples_dir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "engine/conversion/kado_main.h"
#include "engine/messages/kado_exception.h"
#include "tests/bgmax/engine_setup.h"
#include "tests/bgmax/internal_file.h"
#include "tests/formats/format_samples.h"
#include "tests/formats/raw_records.h"

namespace formats_test {
namespace {

namespace fs = std::filesystem;
using bgmax_test::InternalPart;

// The name keeps the outputs of different samples apart in the shared temporary folder. A test
// that uses a name twice has to read the first result before it writes the second.
std::string outputPath(const std::string& name) {
    return (fs::path(testing::TempDir()) / ("formats_" + name + ".xml")).string();
}

// Uses the same index file as the conversions. An empty result means that no rule book recognises
// the file.
std::vector<std::u16string> identify(const std::string& input) {
    kado::IndexHandler index(kado::KadoMain::verifier());
    index.init(deliveredIndexFile());
    return index.GetPossibleRuleBooks(input);
}

// Each call has its own engine, so nothing carries over between samples. A KadoException is left
// to the caller, because some tests expect it. The type is widened character by character, which
// is enough for the plain ASCII type names used here.
std::vector<InternalPart> convert(const std::string& input, const std::string& type, const std::string& output) {
    kado::KadoMain main;
    bgmax_test::configureEngine(main);
    main.MakeInternalFile(input, output, {std::u16string(type.begin(), type.end())}, deliveredIndexFile(), true);
    return bgmax_test::readInternalFile(output);
}

// What the raw file holds: payments and the sum of its totals records.
struct RawFigures {
    int payments = 0;
    std::int64_t paymentOre = 0;
    // A file can hold several totals records, so the counts and sums of all of them are added up
    // before they are compared.
    int totalRecords = 0;
    std::int64_t totalCount = 0;
    std::int64_t totalOre = 0;
};

// Goes by record code and fixed positions only and never asks the engine, so an agreement between
// the two means something.
RawFigures readFigures(const std::string& path, const FormatRules& rules) {
    RawFigures f;
    for (const auto& line : readRawLines(path)) {
        const std::string code = line.code();
        for (const auto& p : rules.payments) {
            // A code appears once in a format's list, so a line is counted at most once.
            if (p.code != code) continue;
            ++f.payments;
            // Position 0 means the format has no amount; such a payment is counted but nothing is
            // cut from its line.
            if (rules.amountFirst > 0)
                f.paymentOre += p.sign * parseOre(line.cut(rules.amountFirst, rules.amountLast), rules.overpunch);
        }
        if (!rules.totalCode.empty() && code == rules.totalCode) {
            ++f.totalRecords;
            f.totalCount += parseOre(line.cut(rules.countFirst, rules.countLast));
            // When a sign may follow the sum, the cut is one position wider. For LB that is 21-33,
            // where position 33 holds the "-" of a negative total.
            if (rules.sumFirst > 0)
                f.totalOre += parseOre(line.cut(rules.sumFirst, rules.sumLast + (rules.sumSign ? 1 : 0)), false,
                                       rules.sumSign);
        }
    }
    return f;
}

TEST(FormatSamples, EverySampleIsIdentifiedAsExactlyItsOwnType) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    for (const auto& s : readableSamples()) {
        SCOPED_TRACE(s.file);
        const std::u16string type(s.rules->type.begin(), s.rules->type.end());
        // Compares the whole list, so a second matching type fails the test just as a missing one
        // does.
        EXPECT_EQ(identify(samplePath(s.folder, s.file)), std::vector<std::u16string>{type});
    }
}

// Three figures are held against each other: what the engine wrote, what the raw lines hold, and
// what the file's own totals records claim. Agreement between the first two shows that no payment
// was lost or misread; the third shows that the positions in the format's description are right.
TEST(FormatSamples, EverySampleConvertsAndAgreesWithTheRawFile) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    if (!bgmax_test::haveScripts()) GTEST_SKIP() << "the rule books' formats need the script handler";
    for (const auto& s : readableSamples()) {
        SCOPED_TRACE(s.file);
        const FormatRules& rules = *s.rules;
        const std::string input = samplePath(s.folder, s.file);
        std::vector<InternalPart> parts;
        try {
            parts = convert(input, rules.type, outputPath(s.file));
        } catch (const kado::KadoException& e) {
            ADD_FAILURE() << e.code() << ": " << e.what();
            // Without an internal file there is nothing to compare, so the failure is noted and
            // the next sample is taken.
            continue;
        }
        // Fatal, since parts[0] is used from here on.
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0].fileType, rules.type);

        const RawFigures raw = readFigures(input, rules);
        // Guards against an empty agreement: with wrong record codes the raw figures would all be
        // 0, and 0 payments on both sides would pass.
        ASSERT_GT(raw.payments + raw.totalRecords, 0) << "the raw reader found nothing";
        const std::set<std::string> names(rules.paymentRecords.begin(), rules.paymentRecords.end());
        int payments = 0, totals = 0;
        std::int64_t ore = 0, totalCount = 0, totalOre = 0;
        for (const auto& r : parts[0].records) {
            bool counted = names.count(r.name) > 0;
            // Some formats use the same internal record name for several record codes. In the old
            // payment specification only records with Transaktionskod 82 are counted, because the
            // raw side counts only those.
            if (counted && !rules.codeField.empty()) {
                const std::string c = r.value(rules.codeField);
                counted = std::any_of(rules.payments.begin(), rules.payments.end(),
                                      [&](const PaymentCode& p) { return p.code == c; });
            }
            if (counted) {
                ++payments;
                // No sign is applied here: the internal amount already carries it, while the raw
                // side takes it from the payment code.
                if (!rules.amountField.empty()) ore += parseKronor(r.value(rules.amountField));
            }
            if (r.name == rules.totalRecord) {
                ++totals;
                totalCount += std::stoll(r.value(rules.totalCountField));
                if (!rules.totalSumField.empty()) totalOre += parseKronor(r.value(rules.totalSumField));
                // The rule book's own total checks agree with the file where the file is sound.
                for (const auto& f : r.fields) {
                    if (f.name == rules.totalCountField || f.name == rules.totalSumField) {
                        // Works in both directions: a sound file must have no mark on its totals,
                        // and a file known to disagree must have one on each of them.
                        EXPECT_EQ(f.hasError, !s.totalsAgree) << r.name << "/" << f.name << ": " << f.error;
                    }
                }
            }
        }
        EXPECT_EQ(payments, raw.payments);
        if (!rules.amountField.empty()) {
            EXPECT_EQ(ore, raw.paymentOre);
        }
        // For a format without a totals code the raw side stays at 0, so this also checks that no
        // internal totals record turned up.
        EXPECT_EQ(totals, raw.totalRecords);
        EXPECT_EQ(totalCount, raw.totalCount);
        if (rules.sumFirst > 0) {
            EXPECT_EQ(totalOre, raw.totalOre);
        }
        // Compares the raw file with itself, without the engine. It is left out for samples whose
        // totals are known to be wrong.
        if (s.totalsAgree && !rules.totalCode.empty()) {
            EXPECT_EQ(raw.totalCount, raw.payments) << "the file's own totals";
            if (rules.sumFirst > 0 && rules.amountFirst > 0) {
                EXPECT_EQ(raw.totalOre, raw.paymentOre);
            }
        }
    }
}

TEST(FormatSamples, BrokenSamplesAreRefusedWithANumberedMessage) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    for (const auto& b : brokenSamples()) {
        SCOPED_TRACE(b.file);
        const std::string input = samplePath(b.folder, b.file);
        const auto types = identify(input);
        // A sample that is still identified is only checked for having a single type; the forced
        // conversion below is for those that are refused.
        if (b.identified) {
            EXPECT_EQ(types.size(), 1u);
            continue;
        }
        EXPECT_TRUE(types.empty());
        // A file left by an earlier run would make the last check fail for the wrong reason.
        fs::remove(outputPath(b.file));
        try {
            convert(input, b.type, outputPath(b.file));
            // Reached only when the conversion did not throw, which is itself the failure.
            ADD_FAILURE() << "converted";
        } catch (const kado::KadoException& e) {
            EXPECT_EQ(e.code(), b.failure) << e.what();
        }
        EXPECT_FALSE(fs::exists(outputPath(b.file)));  // nothing half-written
    }
}

// A negative amount without the marking must not stop the conversion. The value is written out in
// full, -998,95, and its field alone carries the message.
TEST(FormatSamples, OcrNegativeAmountsAndTheirMarking) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    if (!bgmax_test::haveScripts() || !bgmax_test::haveValidation())
        GTEST_SKIP() << "needs the script handler and the field checks";
    // The last payment is over-punched ("...9989N", -998,95) without the LB marking.
    const auto parts = convert(samplePath("OCR", "ocr_overpunch_missing_lb_flag.txt"), "OCR",
                               outputPath("ocr_overpunch"));
    ASSERT_EQ(parts.size(), 1u);
    // Gathers the marked fields of all records, so the comparison below also fails on a mark that
    // nobody expected.
    std::vector<std::string> marked;
    for (const auto& r : parts[0].records)
        for (const auto& f : r.fields)
            if (f.hasError) marked.push_back(r.name + "/" + f.name + "=" + f.value + ": " + f.error);
    EXPECT_EQ(marked, std::vector<std::string>{"Transaktion/Belopp=-998,95: Negativt belopp utan LB-markering."});
}

TEST(FormatSamples, LbRejectedPaymentsKeepEveryErrorRecord) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    if (!bgmax_test::haveScripts()) GTEST_SKIP() << "the rule books' formats need the script handler";
    const auto parts = convert(samplePath("LB", "lb_out_rejected_2006.txt"), "LB AVVISAD", outputPath("lb_rejected"));
    ASSERT_EQ(parts.size(), 1u);
    // Record sent, then "code number text" of each error record after it.
    std::vector<std::string> rejected;
    for (const auto& r : parts[0].records) {
        if (r.name != "Avvisad post") continue;
        std::string row = r.value("Transaktionskod") + ":";
        // A record repeats these three fields once for each error, so the lists run in parallel:
        // the entries at one index belong to the same error.
        std::vector<std::string> codes, numbers, texts;
        for (const auto& f : r.fields) {
            if (f.name == "Felkod") codes.push_back(f.value);
            if (f.name == "Felnummer") numbers.push_back(f.value);
            if (f.name == "Feltext") texts.push_back(f.value);
        }
        // Fatal, because the loop below uses one index for all three lists.
        ASSERT_EQ(codes.size(), numbers.size());
        ASSERT_EQ(codes.size(), texts.size());
        // Code and number are joined without a space, then the text follows, as in [MTRV0064
        // ORIMLIGT DATUM]. Several errors would follow each other in the same row.
        for (std::size_t i = 0; i < codes.size(); ++i) row += " [" + codes[i] + numbers[i] + " " + texts[i] + "]";
        rejected.push_back(row);
    }
    // Checked before the rows are picked out, as index 11 needs all twelve.
    ASSERT_EQ(rejected.size(), 12u);
    EXPECT_EQ(rejected[0], "12: [MTRV0064 ORIMLIGT DATUM]");
    EXPECT_EQ(rejected[1], "40: [MTRV0013 MOTTAGARENS BANKKONTO ÄR FELAKTIGT]");
    EXPECT_EQ(rejected[2], "26: [0000 SE FÖREGÅENDE POST]");
    EXPECT_EQ(rejected[11], "14: [MTRV0064 ORIMLIGT DATUM]");
}

// A copy of a sample with the first line that starts with `from` starting with `to` instead.
std::string alteredCopy(const std::string& folder, const std::string& file, const std::string& from,
                        const std::string& to) {
    std::ifstream in(samplePath(folder, file), std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Searching for a line feed plus the text finds it only at the start of a line, and the + 1
    // steps past that line feed. Without a match, position 0 is tried, since the first line has no
    // line feed before it.
    const std::size_t at = text.rfind("\n" + from) != std::string::npos ? text.find("\n" + from) + 1 : 0;
    // Catches a sample that no longer has the expected line, which would otherwise get the new
    // text written over its first characters.
    EXPECT_EQ(text.compare(at, from.size(), from), 0) << "no line starts with " << from;
    // The new text may be longer than the old, as when a "-" is added; the rest of that line then
    // moves to the right.
    text.replace(at, from.size(), to);
    const std::string path = (fs::path(testing::TempDir()) / ("altered_" + file)).string();
    // The temporary stream is closed at the end of this statement, so the copy is complete before
    // its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Each row spoils one totals line of a sound sample and lists the marks that must follow. The
// messages give the figure found in the payments, not the one in the altered line: the KI line is
// changed from 6 to 7 payments and from 44481,30 to 44481,31, and the marks name 6 and 44481,30.
TEST(FormatSamples, TotalsThatDisagreeWithThePaymentsAreMarked) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    if (!bgmax_test::haveScripts() || !bgmax_test::haveValidation())
        GTEST_SKIP() << "needs the script handler and the field checks";
    const struct {
        const char* type;
        const char* folder;
        const char* file;
        const char* from;  // start of the totals line as the sample has it
        const char* to;    // the same with a wrong count or sum
        // Holds exactly the marks expected. A field left unaltered must stay unmarked, so where
        // only the sum is changed, only the sum is listed.
        std::map<std::string, std::string> marks;  // record/field -> message
    } rows[] = {
        {"KI", "KI", "ki_loner_example_2005.txt", "09050407                    000004448130000006",
         "09050407                    000004448131000007",
         {{"Slutsumma/Summa", "Summan av betalningarna är 44481,30."},
          {"Slutsumma/PostAntal", "Antalet betalningar är 6."}}},
        {"TOTALIN", "TOTALIN", "totalin_full_latin1.txt", "9000000006", "9000000007",
         {{"Kontosumma/AntalTransaktioner", "Antalet betalningar är 6."}}},
        {"TOTALIN", "TOTALIN", "totalin_full_latin1.txt", "99000000000000061", "99000000000000062",
         {{"Slutpost/AntalPoster", "Filen har 61 poster."}}},
        {"LB", "LB", "lb_in_sealed_hmac.txt", "29000123456600000002000000119000",
         "29000123456600000003000000119000-",
         {{"Slutsummapost/AntalPoster", "Antalet betalningar är 2."},
          {"Slutsummapost/Summa", "Summan av betalningarna är 1190,00."}}},
        {"LB TRANS", "LB", "lb_out_payment_spec_2016_a.txt", "29000240761700000001000000088500",
         "29000240761700000001000000088600", {{"Slutsummapost/Summa", "Summan av betalningarna är 885,00."}}},
        {"AG UT BET", "AG", "ag_old_avvisade_2016.txt", "09201607259900000001000000013000000004000000095000",
         "09201607259900000001000000013000000005000000095001",
         {{"Slutpost/AntalInbetalningar", "Antalet betalningar är 4."},
          {"Slutpost/SummaInbetalningar", "Summan av betalningarna är 950,00."}}},
        {"AG UT BET", "AG", "ag_old_betalningsspec_stoppade_bankgiro_2004.txt", "09200410279900              0000016874",
         "09200410279900              0000016875", {{"Slutpost/SummaUtbetalningar", "Summan av betalningarna är 16874,00."}}},
        {"AG UT MEDAVI", "AG", "ag_new_medgivandeavisering_2008.txt", "092008061199000000010", "092008061199000000011",
         {{"Slutpost/AntalPoster", "Antalet poster är 10."}}},
        {"AG UT E-MED", "AG", "ag_new_nya_medgivanden_internetbank_2008.txt", "592008061199000000020",
         "592008061199000000019", {{"Slutpost/AntalPoster", "Antalet poster är 20."}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string input = alteredCopy(row.folder, row.file, row.from, row.to);
        std::vector<InternalPart> parts;
        try {
            // Two rows use the same TOTALIN file and so the same paths; this works because each
            // row is converted and read back before the next begins.
            parts = convert(input, row.type, outputPath(std::string("altered_") + row.file));
        } catch (const kado::KadoException& e) {
            ADD_FAILURE() << e.code() << ": " << e.what();
            continue;
        }
        ASSERT_EQ(parts.size(), 1u);
        // Leaves out messages that begin with "Fältet" and the one about an invalid date, so that
        // only the other marks are compared. The key is record and field, so if a record name
        // occurs more than once, the last message for that field is kept.
        std::map<std::string, std::string> marks;
        for (const auto& r : parts[0].records)
            for (const auto& f : r.fields)
                if (f.hasError && f.error.rfind("Fältet", 0) != 0 && f.error != "Ogiltigt datum.")
                    marks[r.name + "/" + f.name] = f.error;
        EXPECT_EQ(marks, row.marks);
    }
}

}  // namespace
}  // namespace formats_test
