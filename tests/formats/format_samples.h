// The sample files of OCR, KI, TOTALIN, LB and AG, and how to find their payments and totals
// in the raw file (record code and fixed positions only) and in the internal file.
#pragma once

#include <string>
#include <vector>

#include "tests/support/samples_dir.h"

namespace formats_test {

// A record code that counts as a payment, with the sign its amount gets.
struct PaymentCode {
    std::string code;
    int sign = 1;
};

// Where a format keeps its payments and totals.
struct FormatRules {
    std::string type;                        // file type the sample must be identified as
    std::vector<PaymentCode> payments;       // payment record codes
    int amountFirst = 0, amountLast = 0;     // amount positions of a payment (0: no amount)
    bool overpunch = false;                  // negative amounts over-punch their last digit
    std::string totalCode;                   // totals record code ("": none)
    int countFirst = 0, countLast = 0;       // number of payments in the totals record
    int sumFirst = 0, sumLast = 0;           // their sum (0: none)
    bool sumSign = false;                    // a "-" after the sum makes it negative
    std::vector<std::string> paymentRecords; // names of the payment records of the internal file
    std::string amountField;                 // their amount field
    std::string totalRecord;                 // the internal totals record
    std::string totalCountField, totalSumField;
    std::string codeField;                   // when set, only payment records whose field of
                                             // this name holds one of the payment codes count
};

// One sample file that must convert.
struct Sample {
    std::string folder;        // under the samples folder
    std::string file;
    const FormatRules* rules;
    bool totalsAgree = true;   // the file's own totals agree with its payments
    // The line-by-line check compares whole lines with record codes: a heading or blank line
    // before the first record (Bankgirot's published examples) stops it at that line.
    int checkStopsAt = 0;
};

// Every sample that must convert.
const std::vector<Sample>& readableSamples();

// A deliberately broken sample: refused by identification, or converted with its totals marked.
struct BrokenSample {
    std::string folder;
    std::string file;
    std::string type;       // the type it claims to be
    bool identified;        // still identified (its fault is in the content, not the structure)
    int badLine;            // the line kado check reports (0: the structure is intact)
    int failure;            // the message number a conversion as that type fails with
};

// Every deliberately broken sample.
const std::vector<BrokenSample>& brokenSamples();

// The folder name of our own hand-made samples (tests/formats/data), for kinds of file no real
// sample shows.
inline const std::string kOwnSamples = "own";

// Full path of a sample.
inline std::string samplePath(const std::string& folder, const std::string& file) {
    if (folder == kOwnSamples) return std::string(LUMORA_SOURCE_DIR) + "/tests/formats/data/" + file;
    return lumora::test::samplesDir() + "/" + folder + "/" + file;
}

// The delivered index file.
inline std::string deliveredIndexFile() {
    return std::string(LUMORA_SOURCE_DIR) + "/data/rulebooks/KadoIndexFile.xml";
}

}  // namespace formats_test
