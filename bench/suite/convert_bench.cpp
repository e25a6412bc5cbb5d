// The engine's conversion as a program calls it, with the rule book's format scripts and, unless
// --no-validate, its field checks; nothing else in the process, so its time and peak memory are
// the engine's own (run it under /usr/bin/time).
//
//   convert_bench INPUT RULEBOOK OUTPUT [--no-validate]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/com/class_registration.h"
#include "engine/conversion/kado_main.h"
#include "engine/messages/kado_exception.h"
#include "engine/script/record_scripts_factory.h"
#include "engine/validation/record_validator.h"
#include "platform/com/activation.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: convert_bench INPUT RULEBOOK OUTPUT [--no-validate]\n");
        return 2;
    }
    const bool validate = !(argc > 4 && std::strcmp(argv[4], "--no-validate") == 0);
    com::ScopedCoInit coInit;
    kado::InProcessClasses classes;
    kado::KadoMain main;
    main.setScriptsFactory(kado::scriptHandlerFactory());
    main.setRecordValidator(&kado::fieldChecks());
    const auto start = std::chrono::steady_clock::now();
    try {
        main.MakeInternalFile(argv[1], argv[3], argv[2], validate);
    } catch (const kado::KadoException& e) {
        std::fprintf(stderr, "conversion failed (%d): %s\n", e.code(), e.what());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("converted in %.2f s%s\n", seconds,
                validate ? (main.allRecordsValid() ? ", every record valid" : ", some records invalid") : "");
    return 0;
}
