#include "tests/bgmax/engine_setup.h"

namespace bgmax_test {

#ifdef BGMAX_HAVE_SCRIPT
#else
bool haveScripts() { return false; }
#endif

#ifdef BGMAX_HAVE_VALIDATION
#else
bool haveValidation() { return false; }
#endif

void configureEngine(kado::KadoMain& main) {
    (void)main;
}

}  // namespace bgmax_test
