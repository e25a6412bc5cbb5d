#include "tools/kado/engine_bridge.h"

#include <algorithm>

#include "engine/messages/kado_exception.h"
#include "tools/kado/record_export.h"

#ifdef KADO_HAVE_CONVERSION
#include "engine/conversion/kado_main.h"
#endif
#ifdef KADO_HAVE_VALIDATION
#include "engine/validation/input_validation.h"
#include "engine/validation/internal_file_validation.h"
#include "engine/validation/record_validator.h"
#endif
#ifdef KADO_HAVE_REPORT
#include "engine/com/validation_report.h"
#endif
#ifdef KADO_HAVE_EXPORT
#include "engine/com/database_export.h"
#include "engine/com/internal/part_stream.h"
#endif
#ifdef KADO_HAVE_SCRIPT
#include "engine/com/class_registration.h"
#include "engine/script/record_scripts_factory.h"
#include "platform/com/activation.h"
#endif

namespace kado::cli {

namespace {
[[noreturn]] [[maybe_unused]] void missing(const char* function) { throw KadoException(msg::kUndefined, function); }

// The script objects come from the classes linked into kado (no registered server needed), made
// on the thread that runs the scripts.
[[maybe_unused]] void prepareScriptObjects() {
#ifdef KADO_HAVE_SCRIPT
    // One COM initialisation per thread, made on the thread's first call and kept until the thread
    // ends. It comes before the classes, which are set up once for the whole process; later calls
    // do nothing more.
    thread_local com::ScopedCoInit coInit;
    static InProcessClasses classes;
#endif
}
}  // namespace

// ---- conversion ---------------------------------------------------------------------------------
#ifdef KADO_HAVE_CONVERSION
namespace {
// The script handler and the field checks, as far as the build has them.
void configure(KadoMain& main) {
    // Comes before the factory is set, on the thread that will run the conversion. Each convert
    // worker passes here for its own KadoMain.
    prepareScriptObjects();
#ifdef KADO_HAVE_SCRIPT
    main.setScriptsFactory(scriptHandlerFactory());
#endif
#ifdef KADO_HAVE_VALIDATION
    main.setRecordValidator(&fieldChecks());
#endif
    (void)main;
}
}  // namespace

bool haveConversion() { return true; }
RuleBookVerifier ruleBookVerifier() { return KadoMain::verifier(); }
IdentificationStop whereIdentificationStops(const std::string& input, const std::string& ruleBook) {
    // Declared outside the try block so that the position survives the exception that reports the
    // stop.
    ReadingStop stop;
    try {
        KadoMain main;
        main.setReportProgress(false);
        main.VerifyRuleBook(input, ruleBook, &stop);
    } catch (const KadoException&) {
        if (stop.line == 0) throw;
    }
    return {stop.line, stop.expected, stop.found};
}
void convertFile(const std::string& input, const std::string& output, const std::vector<std::u16string>& types,
                 const std::string& indexFile, bool validate, const ConvertProgress& progress) {
    KadoMain main;
    configure(main);
    // An empty function, as in a run over several files, sets no callback.
    if (progress) main.setProgressCallback(progress);
    main.MakeInternalFile(input, output, types, indexFile, validate);
}
#else
bool haveConversion() { return false; }
// An empty function object, which callers can test before use.
RuleBookVerifier ruleBookVerifier() { return {}; }
IdentificationStop whereIdentificationStops(const std::string&, const std::string&) {
    missing("kado::cli::whereIdentificationStops");
}
void convertFile(const std::string&, const std::string&, const std::vector<std::u16string>&, const std::string&,
                 bool, const ConvertProgress&) {
    missing("kado::cli::convertFile");
}
#endif

// ---- structure check and revalidation -----------------------------------------------------------
#ifdef KADO_HAVE_VALIDATION
bool haveStructureCheck() { return true; }
// Needs the conversion part as well as the validation part, so it can be false while
// haveStructureCheck is true.
bool haveRevalidation() { return haveConversion(); }
StructureCheckResult checkStructure(const std::string& input, const std::vector<std::u16string>& types,
                                    const std::string& indexFile) {
    InputValidation check;
    StructureCheckResult result;
    // Runs first, because the error getters below describe this check.
    result.ok = check.ValidateInput(input, types, indexFile);
    result.lineNumber = check.errorLinenr();
    result.line = check.errorLine();
    result.message = check.errorMessage();
    return result;
}
bool revalidateFile(const std::string& input, const std::string& output, const std::string& indexFile) {
    // Field checks can run scripts, so this thread needs its script objects, just as for a
    // conversion.
    prepareScriptObjects();
    return ValidateInternalFile(input, output, indexFile);
}
#else
bool haveStructureCheck() { return false; }
bool haveRevalidation() { return false; }
StructureCheckResult checkStructure(const std::string&, const std::vector<std::u16string>&, const std::string&) {
    missing("kado::cli::checkStructure");
}
bool revalidateFile(const std::string&, const std::string&, const std::string&) {
    missing("kado::cli::revalidateFile");
}
#endif

// ---- validation report ----------------------------------------------------------------------------
#ifdef KADO_HAVE_REPORT
bool haveReport() { return true; }
std::u16string validationReport(const std::string& internalFile, const std::u16string& fileType,
                                 const std::string& indexFile) {
    return ValidationReport(internalFile, fileType, indexFile);
}
#else
bool haveReport() { return false; }
std::u16string validationReport(const std::string&, const std::u16string&, const std::string&) {
    missing("kado::cli::validationReport");
}
#endif

// ---- database export --------------------------------------------------------------------------------
#ifdef KADO_HAVE_EXPORT
bool haveExport() { return true; }
bool exportPart(const std::string& internalFile, const std::string& database, const std::string& indexFile,
                int part, long& untyped) {
    ExportOptions options;
    // The engine gets the address of the caller's counter, which therefore has to outlive the
    // call.
    options.untypedValues = &untyped;
    return ExportFilePart(internalFile, database, indexFile, part, options);
}

std::size_t countFileParts(const std::string& internalFile, std::size_t enough) {
    // Without this, enough - 1 would wrap around to a huge number.
    if (enough == 0) return 0;
    internal::PartStream parts(internalFile);
    std::string fileType;
    // Parts count from 0 here: with enough 3 it looks for part 2, and finding it proves three
    // parts without reading further.
    if (parts.seekPart(static_cast<long>(enough - 1), fileType)) return enough;
    // The file ended before that part, so the parts read are all there are.
    return static_cast<std::size_t>(parts.partsRead());
}
#else
bool haveExport() { return false; }
bool exportPart(const std::string&, const std::string&, const std::string&, int, long&) {
    missing("kado::cli::exportPart");
}
std::size_t countFileParts(const std::string& internalFile, std::size_t enough) {
    // Without the export part, the list of part types is counted and capped: five parts with
    // enough 2 give 2, as above.
    return std::min(filePartTypes(internalFile).size(), enough);
}
#endif

}  // namespace kado::cli
