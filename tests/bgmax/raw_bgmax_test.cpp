// The yardstick itself: the raw reader must agree with each readable sample's own totals, or the
// engine tests that lean on it prove nothing.
#include "tests/bgmax/raw_bgmax.h"

#include <gtest/gtest.h>

#include "tests/support/samples_dir.h"

#include "tests/bgmax/bgmax_samples.h"

namespace bgmax_test {
namespace {

// A void function because the ASSERT macros return from it; a failed one ends this helper only, so
// the caller goes on to its next sample.
void expectTotalsAgree(const RawBgMax& raw) {
    ASSERT_TRUE(raw.hasStart);
    ASSERT_TRUE(raw.hasEnd);
    ASSERT_FALSE(raw.deposits.empty());
    for (std::size_t d = 0; d < raw.deposits.size(); ++d) {
        SCOPED_TRACE("deposit " + std::to_string(d + 1));
        const auto& dep = raw.deposits[d];
        EXPECT_EQ(dep.sumOre(), dep.depositOre);
        // The payments list holds both 20 and 21 records, so the deposit's count covers deductions
        // too, while the end record below counts them apart.
        EXPECT_EQ(static_cast<int>(dep.payments.size()), dep.depositCount);
    }
    EXPECT_EQ(raw.count("20"), raw.endPayments);
    EXPECT_EQ(raw.count("21"), raw.endDeductions);
    EXPECT_EQ(raw.count("22") + raw.count("23"), raw.endExtraReferences);
    EXPECT_EQ(raw.count("15"), raw.endDeposits);
}

TEST(RawBgMax, TotalsOfEveryReadableSampleAgree) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    for (const auto& name : readableSamples()) {
        SCOPED_TRACE(name);
        expectTotalsAgree(readRawBgMax(samplePath(name)));
    }
    SCOPED_TRACE("bundled example");
    expectTotalsAgree(readRawBgMax(bundledExample()));
}

// The reader has to report a contradiction as it stands, neither throwing nor correcting it: 9
// payments are read where the end record says 8, and 4 deposits where it says 5.
TEST(RawBgMax, BrokenCopyHasWrongEndCounts) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    const auto raw = readRawBgMax(samplePath("bgmax_bgmaxfil4_broken.txt"));
    EXPECT_EQ(raw.count("20"), 9);
    EXPECT_EQ(raw.endPayments, 8);
    EXPECT_EQ(raw.count("15"), 4);
    EXPECT_EQ(raw.endDeposits, 5);
}

TEST(RawBgMax, RecordsWithoutLineEndsAreCutEvery80Characters) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    const auto raw = readRawBgMax(samplePath("bgmax_official_ocr_checkdigit_2016_nolinebreaks.txt"));
    // Fatal, since front() and back() below need a list that is not empty. A cut at a wrong width
    // would also give wrong codes at the ends.
    ASSERT_EQ(raw.records.size(), 24u);
    EXPECT_EQ(raw.records.front().code, "01");
    EXPECT_EQ(raw.records.back().code, "70");
}

TEST(RawBgMax, KronorTextsParse) {
    const struct {
        const char* text;
        std::int64_t ore;
    } rows[] = {{"0,00", 0}, {"1234,56", 123456}, {"-25,00", -2500}, {"900000,00", 90000000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parseKronor(row.text), row.ore);
    }
    // The first three have no comma, "12,5" has one decimal, ",50" has nothing before the comma,
    // and the space in "1 234,56" is refused as a digit.
    for (const char* bad : {"", "12", "1234.56", "12,5", ",50", "1 234,56"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parseKronor(bad), std::invalid_argument);
    }
}

}  // namespace
}  // namespace bgmax_test
