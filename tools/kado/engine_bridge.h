// The engine calls kado makes, gathered in one place: each engine part may be missing from a
// build (while it is being written), and then its have...() answers false and its calls are
// never made.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/rulebook/index/index_handler.h"

namespace kado::cli {

// Progress of one conversion: task (always 1) and percent of the input read.
using ConvertProgress = std::function<void(long task, long percent)>;

bool haveConversion();      // identify, convert
bool haveStructureCheck();  // check
bool haveRevalidation();    // revalidate
bool haveReport();          // report
bool haveExport();          // export

// The identification the index handler runs on each rule book (empty without conversion).
RuleBookVerifier ruleBookVerifier();

// Where the identification of `input` with the rule book at `ruleBook` stops: the line and the
// units expected there (line 0 when it does not stop). Throws KadoException for other failures
// (unreadable rule book, nothing saved).
struct IdentificationStop {
    long long line = 0;
    std::vector<std::u16string> expected;
    std::u16string found;
};
IdentificationStop whereIdentificationStops(const std::string& input, const std::string& ruleBook);

// Converts `input` into the internal file `output` with the rule books of `types` (in order,
// through the index file), with field validation when `validate`. Throws KadoException.
void convertFile(const std::string& input, const std::string& output, const std::vector<std::u16string>& types,
                 const std::string& indexFile, bool validate, const ConvertProgress& progress);

// Outcome of the structure check.
struct StructureCheckResult {
    bool ok = true;           // every line followed the rule books
    int lineNumber = 0;       // the line that did not (1-based within its pass)
    std::u16string line;      // its text
    std::u16string message;   // "Ogiltig startpost hittad"
};

// The line-by-line structure check of a bank file. Throws KadoException for failures before
// the walk (no types, unreadable file, unknown type).
StructureCheckResult checkStructure(const std::string& input, const std::vector<std::u16string>& types,
                                    const std::string& indexFile);

// Field checks of an existing internal file into a marked copy; false when a validation script
// rejected a field. Throws KadoException.
bool revalidateFile(const std::string& input, const std::string& output, const std::string& indexFile);

// The validation report of the first file part of an internal file. Throws KadoException.
std::u16string validationReport(const std::string& internalFile, const std::u16string& fileType,
                                 const std::string& indexFile);

// Copies file part `part` (0-based) of an internal file into a new database; false when the
// rule book has no database section. `untyped` gets how many values went in as text because they
// were not of their column's type. Throws KadoException.
bool exportPart(const std::string& internalFile, const std::string& database, const std::string& indexFile,
                int part, long& untyped);

// How many file parts an internal file has, counted no further than `enough`: the file is read
// only up to the start of part `enough`. Throws KadoException.
std::size_t countFileParts(const std::string& internalFile, std::size_t enough);

}  // namespace kado::cli
