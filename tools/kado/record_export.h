// The records of an internal file as JSON Lines or as CSV files (one per record name).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kado {
struct XmlNode;
}

namespace kado::cli {

// One field of a record as the internal file holds it.
struct ExportField {
    std::string name;      // N
    std::string unitId;    // OID
    int index = 0;         // Index, 0 when absent
    std::string value;     // element text
    bool hasError = false; // ErrorMsg present
    std::string error;     // ErrorMsg
};

// One record with the file part it belongs to (texts UTF-8).
struct ExportRecord {
    int filePart = 0;                 // 1-based number of the file part
    std::string fileType;             // FileType of the file part
    std::string name;                 // N of the record
    std::vector<ExportField> fields;  // in document order
};

// Every record of an internal file (the "Root" node of a parsed one), in document order.
std::vector<ExportRecord> collectRecords(const XmlNode& root);

// Writes one JSON object per record and line: {"filePart", "fileType", "record", "fields":
// [{"name", "unitId", "index" (number or null), "value", "error" (text or null)}]}.
void writeJsonLines(const std::vector<ExportRecord>& records, std::ostream& out);

// The column of a field in a CSV file: its name, with the index in brackets when it has one
// ("ExtraReferens[2]").
std::string csvColumnName(const ExportField& field);

// Writes one CSV file per record name into `folder` (created when missing), named
// "<stem>.<record name>.csv" (characters that cannot stand in a file name become "_"):
// UTF-8 with byte-order mark, CR LF line ends, RFC 4180 quoting, a header line with
// "Fildel" and the columns in order of first appearance; a name repeated without index shares
// its cell, one value per line. Returns the paths written, in order
// of first appearance of their record names. Throws std::runtime_error when a file cannot be
// written.
std::vector<std::string> writeCsvFiles(const std::vector<ExportRecord>& records,
                                       const std::string& folder, const std::string& stem);

// One CSV field, quoted when it holds a comma, a double quote, CR or LF (quotes doubled).
std::string csvQuote(const std::string& text);

}  // namespace kado::cli
