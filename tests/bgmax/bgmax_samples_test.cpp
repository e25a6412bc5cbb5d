// The delivered BgMax rule book on the real sample files: every readable sample is identified
// and converts, and its internal file agrees with an independent reading of the raw file.
#include <gtest/gtest.h>

#include "tests/support/samples_dir.h"

#include <filesystem>
#include <map>

#include "engine/conversion/kado_main.h"
#include "engine/messages/kado_exception.h"
#include "platform/text/utf.h"
#include "tests/bgmax/bgmax_samples.h"
#include "tests/bgmax/engine_setup.h"
#include "tests/bgmax/internal_file.h"
#include "tests/bgmax/raw_bgmax.h"

namespace bgmax_test {
namespace {

namespace fs = std::filesystem;
using lumora::text::toUtf8;

// The caller's name keeps outputs apart in the shared temporary directory. A sample's extension
// stays in it: "bgmax_minimal.txt" becomes "bgmax_bgmax_minimal.txt.xml".
std::string outputPath(const std::string& name) {
    return (fs::path(testing::TempDir()) / ("bgmax_" + name + ".xml")).string();
}

// Converts with file type BGMAX through the delivered index file, field checks on.
std::vector<InternalPart> convert(const std::string& input, const std::string& output) {
    // Each call has its own engine object, configured before use. A KadoException is left to the
    // caller, so a test that wants to go on to its next sample must catch it.
    kado::KadoMain main;
    configureEngine(main);
    main.MakeInternalFile(input, output, {u"BGMAX"}, deliveredIndexFile(), true);
    return readInternalFile(output);
}

// Asks the index file alone, without converting. The result lists every rule book that may fit, so
// callers compare the whole list and a second candidate fails them too.
std::vector<std::u16string> identify(const std::string& input) {
    kado::IndexHandler index(kado::KadoMain::verifier());
    index.init(deliveredIndexFile());
    return index.GetPossibleRuleBooks(input);
}

// Checks one converted sample against the raw file.
void expectAgreesWithRawFile(const std::string& input, const std::vector<InternalPart>& parts) {
    const RawBgMax raw = readRawBgMax(input);
    // An ASSERT in this helper leaves the helper, not the test, so the caller's loop still reaches
    // the next sample.
    ASSERT_EQ(parts.size(), 1u);
    ASSERT_EQ(parts[0].fileType, "BGMAX");
    const auto& records = parts[0].records;
    // Start post, one payment, its summary and the end post are the least a file can have here. It
    // also makes front() and back() valid.
    ASSERT_GE(records.size(), 4u);
    EXPECT_EQ(records.front().name, "Startpost");
    EXPECT_EQ(records.back().name, "Slutpost");

    // Walk the records: payments of a section up to its "Summering".
    std::size_t deposit = 0;
    // deposit and payment are positions in the raw reading that move along with the records. A
    // payment moves the inner one; a "Summering" closes the section, so it moves the outer one and
    // clears the inner one and the sum.
    std::size_t payment = 0;
    // Whole numbers of the smaller unit, so that sums compare exactly.
    std::int64_t sum = 0;
    // These run over the whole file and aren't reset per section, because the end post states
    // totals for the file. payments20 takes every payment whose code isn't 21.
    int payments20 = 0, deductions = 0, extraReferences = 0, summaries = 0;
    for (const auto& r : records) {
        if (r.name == "Insattningspost") {
            SCOPED_TRACE("deposit " + std::to_string(deposit + 1) + ", payment " + std::to_string(payment + 1));
            // Both bounds are checked before indexing, so one record too many is a failure with
            // its position and not a read past the end.
            ASSERT_LT(deposit, raw.deposits.size());
            const auto& dep = raw.deposits[deposit];
            ASSERT_LT(payment, dep.payments.size());
            const RawPayment& p = dep.payments[payment++];
            EXPECT_EQ(r.value("TillBgNr"), dep.toBankgiro);
            EXPECT_EQ(r.value("Transaktionskod"), p.code);
            const std::int64_t ore = parseKronor(r.value("Betalningsbelopp"));
            EXPECT_EQ(ore, p.ore);
            EXPECT_EQ(r.value("Referens"), p.reference);
            EXPECT_EQ(r.value("Betalningskanalkod"), p.channel);
            // Deductions carry a minus sign, as in "-25,00", so the plain sum is already the net
            // amount of the deposit.
            sum += ore;
            (p.code == "21" ? deductions : payments20)++;
            int extras = 0;
            // One payment can hold several fields of the same name, so all are walked. Positive
            // and negative extra references count together, as in the raw figure.
            for (const auto& f : r.fields)
                extras += (f.name == "ExtraReferens" || f.name == "MinusReferens") ? 1 : 0;
            EXPECT_EQ(extras, p.extraReferences);
            extraReferences += extras;
        } else if (r.name == "Summering") {
            SCOPED_TRACE("deposit " + std::to_string(deposit + 1));
            ASSERT_LT(deposit, raw.deposits.size());
            const auto& dep = raw.deposits[deposit];
            // The index has moved once per payment, so equality means that none of the section's
            // raw payments was left out.
            EXPECT_EQ(payment, dep.payments.size());
            EXPECT_EQ(sum, dep.depositOre) << "payments of the section against its deposit post";
            EXPECT_EQ(parseKronor(r.value("Insattningsbelopp")), dep.depositOre);
            EXPECT_EQ(r.value("AntalBetalningar"), std::to_string(dep.depositCount));
            EXPECT_EQ(r.value("Insattningslopnummer"), dep.serialNumber);
            EXPECT_EQ(r.value("TillBgNr"), dep.toBankgiro);
            ++deposit;
            ++summaries;
            payment = 0;
            sum = 0;
        }
    }
    // Catches a raw deposit that never got a summary, which the loop alone wouldn't notice.
    EXPECT_EQ(deposit, raw.deposits.size());
    // Ties the total to the raw file's 20 and 21 lines, independently of how they were grouped
    // into deposits.
    EXPECT_EQ(payments20 + deductions, raw.count("20") + raw.count("21"));

    // Counts against the end post, as the raw file gives it and as the internal file holds it.
    const auto& end = records.back();
    // The counted records are compared with the raw end post here, and the converted end post with
    // the same raw figures below, so a miscount and a misread field fail on different lines.
    EXPECT_EQ(payments20, raw.endPayments);
    EXPECT_EQ(deductions, raw.endDeductions);
    EXPECT_EQ(extraReferences, raw.endExtraReferences);
    EXPECT_EQ(summaries, raw.endDeposits);
    EXPECT_EQ(end.value("AntalBetalningsposter"), std::to_string(raw.endPayments));
    EXPECT_EQ(end.value("AntalAvdragsposter"), std::to_string(raw.endDeductions));
    EXPECT_EQ(end.value("AntalExtraReferensposter"), std::to_string(raw.endExtraReferences));
    EXPECT_EQ(end.value("AntalInsattningsposter"), std::to_string(raw.endDeposits));
    // The rule book's own total checks agree.
    for (const auto& r : records) {
        if (r.name != "Summering" && r.name != "Slutpost") continue;
        for (const auto& f : r.fields) {
            SCOPED_TRACE(r.name + "/" + f.name);
            // rfind with position 0 is a prefix test, so this covers each field whose name starts
            // with "Antal". Error marks on other fields are not judged here.
            EXPECT_FALSE(f.hasError && f.name.rfind("Antal", 0) == 0) << f.error;
            EXPECT_FALSE(f.hasError && f.name == "Insattningsbelopp") << f.error;
        }
    }
}

TEST(BgMaxSamples, EveryReadableSampleIsIdentifiedAsBgMax) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    for (const auto& name : readableSamples()) {
        SCOPED_TRACE(name);
        // The whole list is compared: BGMAX must be found and must be the sole candidate.
        EXPECT_EQ(identify(samplePath(name)), std::vector<std::u16string>{u"BGMAX"});
    }
    SCOPED_TRACE("bundled example");
    EXPECT_EQ(identify(bundledExample()), std::vector<std::u16string>{u"BGMAX"});
}

TEST(BgMaxSamples, BrokenSamplesAreNotIdentified) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    for (const char* name : {"bgmax_fragment_deposit_only.txt", "bgmax_all_record_codes_bom.txt",
                             "bgmax_invalid_record_codes_bom.txt"}) {
        SCOPED_TRACE(name);
        // No candidate at all may remain, not merely no BGMAX.
        EXPECT_TRUE(identify(samplePath(name)).empty());
    }
}

TEST(BgMaxSamples, EveryReadableSampleConvertsAndAgreesWithTheRawFile) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    if (!haveScripts()) GTEST_SKIP() << "the rule book's formats need the script handler, not in this build";
    for (const auto& name : readableSamples()) {
        SCOPED_TRACE(name);
        const std::string input = samplePath(name);
        std::vector<InternalPart> parts;
        // The exception is turned into a failure for this sample, so the samples after it are
        // still converted and compared.
        try {
            parts = convert(input, outputPath(name));
        } catch (const kado::KadoException& e) {
            ADD_FAILURE() << e.code() << ": " << e.what();
            continue;
        }
        expectAgreesWithRawFile(input, parts);
    }
    SCOPED_TRACE("bundled example");
    expectAgreesWithRawFile(bundledExample(), convert(bundledExample(), outputPath("example")));
}

// Needs no sample directory, so it also runs where the tests above are skipped.
TEST(BgMaxSamples, BundledExampleReadsEveryField) {
    if (!haveScripts()) GTEST_SKIP() << "the rule book's formats need the script handler, not in this build";
    const auto parts = convert(bundledExample(), outputPath("example_fields"));
    ASSERT_EQ(parts.size(), 1u);
    const auto& r = parts[0].records;
    // The indexes below rest on this order: 0 start post, 1 to 4 payments, 5 summary, 6 and 7
    // payments, 8 summary, 9 end post.
    ASSERT_EQ(r.size(), 10u);  // start, 4 + 2 payments, 2 summaries, end
    EXPECT_EQ(r[0].value("Tidsstampel"), "2026-12-01 06:15:12.345678");
    EXPECT_EQ(r[0].value("Testmarkering"), "P");
    // A payment with a name, address and organisation number (Latin-1 letters).
    EXPECT_EQ(r[1].value("BetalarensNamn"), "Åkerlunds Trädgård AB");
    EXPECT_EQ(r[1].value("BetalarensAdress"), "Ängsvägen 4");
    EXPECT_EQ(r[1].value("BetalarensPostnr"), "123 45");
    EXPECT_EQ(r[1].value("BetalarensOrt"), "Östersund");
    EXPECT_EQ(r[1].value("BetalarensOrgNr"), "005561234567");
    EXPECT_EQ(r[1].value("Betalningsbelopp"), "1500,00");
    EXPECT_EQ(r[1].value("BGClopnummer"), "000000000001");
    // Two extra references and an information text.
    const InternalRecord& split = r[2];
    std::vector<std::string> refs, amounts;
    // The names repeat within the record, so the fields are collected in file order. The index is
    // joined to the value, as in "98001#1", to check the numbering along with the text.
    for (const auto& f : split.fields) {
        if (f.name == "ExtraReferens") refs.push_back(f.value + "#" + f.index);
        if (f.name == "ExtraBelopp") amounts.push_back(f.value);
    }
    EXPECT_EQ(refs, (std::vector<std::string>{"98001#1", "98002#2"}));
    EXPECT_EQ(amounts, (std::vector<std::string>{"2000,00", "450,50"}));
    EXPECT_EQ(split.value("Information"), "Faktura 98001 och 98002, tack för leveransen");
    // A deduction: negative amount, its code kept.
    EXPECT_EQ(r[3].value("Transaktionskod"), "21");
    EXPECT_EQ(r[3].value("Betalningsbelopp"), "-25,00");
    EXPECT_EQ(r[3].value("Avdragskod"), "0");
    // The section's summary.
    EXPECT_EQ(r[5].name, "Summering");
    EXPECT_EQ(r[5].value("Betalningsdatum"), "2026-12-01");
    // The net of the four payments in records 1 to 4, with the 25,00 of the deduction taken off.
    EXPECT_EQ(r[5].value("Insattningsbelopp"), "4924,50");
    EXPECT_EQ(r[5].value("Insattningslopnummer"), "00017");
    EXPECT_EQ(r[5].value("Valuta"), "SEK");
    // A negative extra reference and the second section's PlusGiro number.
    EXPECT_EQ(r[6].value("TillPgNr"), "0012345678");
    EXPECT_EQ(r[6].value("MinusBelopp"), "-500,00");
    for (const auto& record : r)
        for (const auto& f : record.fields) EXPECT_FALSE(f.hasError) << record.name << "/" << f.name << ": " << f.error;
}

TEST(BgMaxSamples, DeliberatelyBrokenSamplesFailWith562WhereTheOrderBreaks) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    // The rows that save a start post first need the script handler; the first row fails before
    // any record is formatted.
    const struct {
        const char* name;
        const char* textAtFailure;  // the start of the text the message quotes
        bool savesFirst;            // a start post is saved (and formatted) before the failure
    } rows[] = {
        // No start post: fails on its first line.
        {"bgmax_fragment_deposit_only.txt", "050009912346          EUR", false},
        // A byte-order mark is skipped, but a 15 cannot follow a 05.
        {"bgmax_all_record_codes_bom.txt", "15BGMAX", true},
        {"bgmax_invalid_record_codes_bom.txt", "15BGMAX", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Skips the row and not the test, so the sample without a start post is checked in every
        // build that has the samples.
        if (row.savesFirst && !haveScripts()) continue;  // its formats need the script handler
        // An output left by an earlier run would make the final check fail although this
        // conversion wrote nothing.
        fs::remove(outputPath(row.name));
        try {
            kado::KadoMain main;
            configureEngine(main);
            // Called directly and not through convert(), since there is no output to read back.
            // The engine lives inside the try block, so it is destroyed before the output is
            // looked for.
            main.MakeInternalFile(samplePath(row.name), outputPath(row.name), {u"BGMAX"}, deliveredIndexFile(), true);
            ADD_FAILURE() << "converted";
        } catch (const kado::KadoException& e) {
            EXPECT_EQ(e.code(), 562);
            const std::string text = toUtf8(e.description());
            // The message must name the input file as well as quote the text where reading
            // stopped.
            EXPECT_NE(text.find(samplePath(row.name)), std::string::npos) << text;
            // Matching from the opening quotation mark demands that the quote begins with this
            // text, which pins down the line and column of the failure.
            EXPECT_NE(text.find("\"" + std::string(row.textAtFailure)), std::string::npos) << text;
        }
        // The failed conversion leaves no output behind.
        EXPECT_FALSE(fs::exists(outputPath(row.name)));
    }
}

// Wrong totals don't stop a conversion as a wrong order does: the file converts, and the fields
// concerned carry an error text.
TEST(BgMaxSamples, WrongEndCountsAreMarkedByTheRuleBooksChecks) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    if (!haveScripts() || !haveValidation())
        GTEST_SKIP() << "needs the script handler and the field checks, not in this build";
    const auto parts = convert(samplePath("bgmax_bgmaxfil4_broken.txt"), outputPath("fil4_broken"));
    ASSERT_EQ(parts.size(), 1u);
    const auto& end = parts[0].records.back();
    ASSERT_EQ(end.name, "Slutpost");
    // Collects every marked field of the end post, so the comparison below also fails on a mark
    // that isn't expected.
    std::map<std::string, std::string> marks;
    for (const auto& f : end.fields)
        if (f.hasError) marks[f.name] = f.error;
    // The texts give the number of records counted in the file, 9 payments and 4 deposits, not the
    // number the end post claims. The deduction and extra reference counts must stay unmarked.
    EXPECT_EQ(marks, (std::map<std::string, std::string>{
                         {"AntalBetalningsposter", "Filen har 9 sådana poster."},
                         {"AntalInsattningsposter", "Filen har 4 sådana poster."},
                     }));
}

}  // namespace
}  // namespace bgmax_test
