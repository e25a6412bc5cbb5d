// Fuzz entry point: any bytes as a bank file, converted with the golden opening/payments/closing
// rule book. A conversion may fail, but only with a KadoException, and its output must always
// be well-formed, and a failed one leaves none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/conversion/kado_main.h"
#include "engine/messages/kado_exception.h"
#include "engine/rulebook/xml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace fs = std::filesystem;
    static const std::string ruleBook =
        std::string(LUMORA_SOURCE_DIR) + "/engine/conversion/tests/golden/sequence_open_payments_close/rulebook.xml";
    static const fs::path dir = fs::temp_directory_path() / ("fuzz_conversion_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string input = (dir / "input.txt").string();
    const std::string output = (dir / "output.xml").string();
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                 static_cast<std::streamsize>(size));
    fs::remove(output);
    try {
        kado::KadoMain().MakeInternalFile(input, output, ruleBook, false);
    } catch (const kado::KadoException&) {
        if (fs::exists(output)) std::abort();  // a failed conversion put an output in place
        return 0;
    }
    try {
        kado::ParseXmlFile(output);
    } catch (const kado::KadoException&) {
        std::abort();  // a conversion left a file that is not well-formed
    }
    return 0;
}
