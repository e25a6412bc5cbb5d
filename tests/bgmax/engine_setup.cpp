#include "tests/bgmax/engine_setup.h"

#ifdef BGMAX_HAVE_SCRIPT
#include "engine/com/class_registration.h"
#include "engine/script/record_scripts_factory.h"
#include "platform/com/activation.h"
#endif
#ifdef BGMAX_HAVE_VALIDATION
#include "engine/validation/record_validator.h"
#endif

namespace bgmax_test {

#ifdef BGMAX_HAVE_SCRIPT
bool haveScripts() { return true; }
namespace {
// The script objects come from the classes linked into the test, on the thread that converts.
void prepareScripts(kado::KadoMain& main) {
    thread_local com::ScopedCoInit coInit;
    static kado::InProcessClasses classes;
    main.setScriptsFactory(kado::scriptHandlerFactory());
}
}  // namespace
#else
bool haveScripts() { return false; }
namespace {
void prepareScripts(kado::KadoMain&) {}
}  // namespace
#endif

#ifdef BGMAX_HAVE_VALIDATION
bool haveValidation() { return true; }
namespace {
void prepareValidation(kado::KadoMain& main) { main.setRecordValidator(&kado::fieldChecks()); }
}  // namespace
#else
bool haveValidation() { return false; }
namespace {
void prepareValidation(kado::KadoMain&) {}
}  // namespace
#endif

void configureEngine(kado::KadoMain& main) {
    prepareScripts(main);
    prepareValidation(main);
}

}  // namespace bgmax_test
