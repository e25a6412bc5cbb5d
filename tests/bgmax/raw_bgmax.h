// A BgMax file read the plain way (transaction code and fixed positions only), as the yardstick
// the engine's conversion is measured against. It shares no code with the engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bgmax_test {

// One record: its transaction code and its text padded to 80 characters (Latin-1 bytes).
struct RawRecord {
    std::string code;  // positions 1-2
    std::string text;  // the whole record, at least 80 characters
    int line = 0;      // 1-based line number in the file (record number when there are no line ends)

    // Positions first..last (1-based, inclusive).
    std::string field(int first, int last) const;
};

// One payment (20) or deduction (21) with what belongs to it.
struct RawPayment {
    std::string code;               // "20" or "21"
    std::int64_t ore = 0;           // amount in öre, negative for a deduction
    std::string reference;          // positions 13-37, trimmed
    std::string channel;            // payment channel code (position 57)
    int extraReferences = 0;        // number of 22 and 23 records after it
};

// One section: 05, its payments, 15.
struct RawDeposit {
    std::string toBankgiro;             // 05 positions 3-12
    std::vector<RawPayment> payments;   // in file order
    std::int64_t depositOre = 0;        // 15 positions 51-68
    int depositCount = 0;               // 15 positions 72-79
    std::string serialNumber;           // 15 positions 46-50
    std::string date;                   // 15 positions 38-45, as CCYY-MM-DD
    std::int64_t sumOre() const;        // payments minus deductions
};

// The whole file.
struct RawBgMax {
    std::vector<RawRecord> records;     // every record with a known code, in order
    std::vector<RawDeposit> deposits;   // sections in order
    bool hasStart = false;              // an 01 record came first
    bool hasEnd = false;                // a 70 record was read
    int endPayments = 0;                // 70 positions 3-10
    int endDeductions = 0;              // 70 positions 11-18
    int endExtraReferences = 0;         // 70 positions 19-26
    int endDeposits = 0;                // 70 positions 27-34

    int count(const std::string& code) const;  // records with that code
};

// Reads a BgMax file: lines split at LF (a CR before it dropped); a file without line ends is
// cut every 80 characters; a UTF-8 byte-order mark is skipped, and a file that is valid UTF-8
// with non-ASCII characters is turned into Latin-1 first, so that positions count characters.
// Empty lines are skipped. Throws std::runtime_error when the file cannot be read.
RawBgMax readRawBgMax(const std::string& path);

// "1234,56" / "-12,00" as in the internal file -> öre; throws std::invalid_argument otherwise.
std::int64_t parseKronor(const std::string& text);

}  // namespace bgmax_test
