#include "tools/kado/engine_bridge.h"

#include "engine/messages/kado_exception.h"

namespace kado::cli {

namespace {
[[noreturn]] void missing(const char* function) { throw KadoException(msg::kUndefined, function); }
}  // namespace

// ---- conversion ---------------------------------------------------------------------------------
#ifdef KADO_HAVE_CONVERSION
#else
bool haveConversion() { return false; }
RuleBookVerifier ruleBookVerifier() { return {}; }
void convertFile(const std::string&, const std::string&, const std::vector<std::u16string>&, const std::string&,
                 bool, const ConvertProgress&) {
    missing("kado::cli::convertFile");
}
#endif

// ---- structure check and revalidation -----------------------------------------------------------
#ifdef KADO_HAVE_VALIDATION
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
#else
bool haveReport() { return false; }
std::u16string validationReport(const std::string&, const std::u16string&, const std::string&) {
    missing("kado::cli::validationReport");
}
#endif

// ---- database export --------------------------------------------------------------------------------
#ifdef KADO_HAVE_EXPORT
#else
bool haveExport() { return false; }
bool exportPart(const std::string&, const std::string&, const std::string&, int) {
    missing("kado::cli::exportPart");
}
#endif

}  // namespace kado::cli
