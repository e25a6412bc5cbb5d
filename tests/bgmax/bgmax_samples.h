// The BgMax sample files the tests read, and what each is.
#pragma once

#include <string>
#include <vector>

#include "tests/support/samples_dir.h"

namespace bgmax_test {

// A sample file that must convert, by file name under <samples>/BGMAX/.
inline const std::vector<std::string>& readableSamples() {
    static const std::vector<std::string> names = {
        "bgmax_autogiro_2009_ragged.txt",
        "bgmax_bgmaxfil4_variant.txt",
        "bgmax_handmade_multipayment_utf8.txt",
        "bgmax_minimal.txt",
        "bgmax_official_example_1.txt",
        "bgmax_official_example_2.txt",
        "bgmax_official_example_3_with_eur.txt",
        "bgmax_official_example_5.txt",
        "bgmax_official_ocr_checkdigit_2016_nolinebreaks.txt",
        "bgmax_official_ocr_checkdigit_length_2016.txt",
        "bgmax_old_bgmaxfil1.txt",
        "bgmax_old_bgmaxfil2.txt",
        "bgmax_old_bgmaxfil3.txt",
        "bgmax_old_bgmaxfil4.txt",
        "bgmax_utan_tillval_trimmed_utf8.txt",
    };
    return names;
}

// Full path of a sample.
inline std::string samplePath(const std::string& name) {
    return lumora::test::samplesDir() + "/BGMAX/" + name;
}

// The bundled example of the README's run command.
inline std::string bundledExample() {
    return std::string(LUMORA_SOURCE_DIR) + "/data/samples/bgmax_example.txt";
}

// The delivered index file.
inline std::string deliveredIndexFile() {
    return std::string(LUMORA_SOURCE_DIR) + "/data/rulebooks/KadoIndexFile.xml";
}

}  // namespace bgmax_test
