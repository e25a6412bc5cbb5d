// The engine as the tests run it: the conversion driver with the script handler and the field
// checks when they are part of the build.
#pragma once

#include "engine/conversion/kado_main.h"

namespace bgmax_test {

// True when the script handler is built (the rule book's formats and checks need it).
bool haveScripts();
// True when the field checks are built.
bool haveValidation();
// Gives `main` the script handler and the field checks that the build has.
void configureEngine(kado::KadoMain& main);

}  // namespace bgmax_test
