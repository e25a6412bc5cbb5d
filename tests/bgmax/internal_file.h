// The internal file read back with expat alone, so the checks do not lean on the engine's own
// reader: file parts, records, fields.
#pragma once

#include <string>
#include <vector>

namespace bgmax_test {

// One f element.
struct InternalField {
    std::string name;     // N
    std::string unitId;   // OID
    std::string index;    // Index ("" when absent)
    std::string error;    // ErrorMsg ("" when absent)
    bool hasError = false;
    std::string value;    // text (UTF-8)
};

// One record element.
struct InternalRecord {
    std::string name;                    // N
    std::vector<InternalField> fields;   // in order

    // Value of the first field named `fieldName`, "" when absent.
    std::string value(const std::string& fieldName) const;
    // The first field named `fieldName`, or null.
    const InternalField* field(const std::string& fieldName) const;
};

// One file element.
struct InternalPart {
    std::string fileType;                 // FileType
    std::vector<InternalRecord> records;  // in order
};

// Parses an internal file; throws std::runtime_error when it is not well-formed.
std::vector<InternalPart> readInternalFile(const std::string& path);

}  // namespace bgmax_test
