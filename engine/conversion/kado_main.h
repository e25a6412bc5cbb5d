// The conversion driver: bank file + rule book(s) -> internal file; and the test whether a rule
// book can read a file.
#pragma once

#include <string>
#include <vector>

#include "engine/conversion/unit_loop.h"
#include "engine/output/record_scripts.h"
#include "engine/rulebook/index/index_handler.h"

namespace kado {

// Drives one engine call. Each call owns its rule book and its DestinationHandler; nothing is
// shared between calls or objects, and the current directory is never changed. Every failure
// is a KadoException; a failed conversion still leaves a complete, well-formed output file
// holding what was written before the failure.
class KadoMain {
public:
    // Progress reporting is on; without a callback nothing is reported.
    KadoMain();

    // Receives Progress(1, percent) while reading (percent of the input's bytes read); fired
    // only when the value changes. The component layer adds 0 before and 100 after a call.
    void setProgressCallback(ProgressCallback callback) { m_progress = std::move(callback); }
    // Switches progress reporting on or off.
    void setReportProgress(bool report) { m_reportProgress = report; }
    // How the script host of format and check statements is made (default: none, so a rule
    // book with statements fails on its first one).
    void setScriptsFactory(RecordScriptsFactory factory) { m_scriptsFactory = std::move(factory); }
    // The field checks a validating conversion runs on each record (not owned).
    void setRecordValidator(IRecordValidator* validator) { m_validator = validator; }

    // Converts with one rule book in one pass; text after the end of the layout stays unread
    // (526, 527, 528, 562 and the failures of the parts below).
    void MakeInternalFile(const std::string& inputFile, const std::string& outputFile,
                          const std::string& ruleBookPath, bool validate);
    // Converts with the rule book of the first file type, found through the index file, pass
    // after pass until the input ends; each pass writes one file part (543, 551, 526 ...).
    void MakeInternalFile(const std::string& inputFile, const std::string& outputFile,
                          const std::vector<std::u16string>& fileTypes,
                          const std::string& indexFilePath, bool validate);
    // The rule book's FileType when it can read the first four top-level units of the input
    // (or save a record before); raises otherwise (528 and whatever the reading raised).
    // `stop`, when given, gets where the reading stopped when no unit fit (562).
    std::u16string VerifyRuleBook(const std::string& inputFile, const std::string& ruleBookPath,
                                  ReadingStop* stop = nullptr);

    // True when every record of the last validating conversion passed its checks.
    bool allRecordsValid() const { return m_allValid; }

    // An identification function for IndexHandler: a fresh KadoMain per rule book, no progress.
    static RuleBookVerifier verifier();

private:
    void convert(const std::string& inputFile, const std::string& outputFile,
                 const std::string& ruleBookPath, bool validate, bool manyParts);

    ProgressCallback m_progress;            // progress listener
    bool m_reportProgress = true;           // report progress at all
    RecordScriptsFactory m_scriptsFactory;  // makes the script host of a destination
    IRecordValidator* m_validator = nullptr;  // field checks (not owned)
    bool m_allValid = true;                 // result of the last validating conversion
};

}  // namespace kado
