// Fuzz entry: any bytes as a bank file, converted with the delivered BgMax rule book, its format
// scripts and its field checks. A conversion may fail, but only with a KadoException, and what
// it leaves must always be well-formed XML.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/com/class_registration.h"
#include "engine/conversion/kado_main.h"
#include "engine/messages/kado_exception.h"
#include "engine/rulebook/xml_reader.h"
#include "engine/script/record_scripts_factory.h"
#include "engine/validation/record_validator.h"
#include "platform/com/activation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    static const std::string ruleBook = std::string(LUMORA_SOURCE_DIR) + "/data/rulebooks/bgmax.xml";
    static const fs::path dir = fs::temp_directory_path() / ("fuzz_bgmax_" + std::to_string(::getpid()));
    static com::ScopedCoInit coInit;
    static kado::InProcessClasses classes;
    fs::create_directories(dir);
    const std::string input = (dir / "input.txt").string();
    const std::string output = (dir / "output.xml").string();
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    kado::KadoMain main;
    main.setScriptsFactory(kado::scriptHandlerFactory());
    main.setRecordValidator(&kado::fieldChecks());
    try {
        main.MakeInternalFile(input, output, ruleBook, (size & 1) == 0);
    } catch (const kado::KadoException&) {
    }
    if (fs::exists(output)) {
        try {
            kado::ParseXmlFile(output);
        } catch (const kado::KadoException&) {
            std::abort();  // a conversion left a file that is not well-formed
        }
        fs::remove(output);
    }
    return 0;
}
