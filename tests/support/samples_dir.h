// Where the real sample files are. They live beside the project, not in it, so a clone of the
// project alone has none: tests that read them skip, naming the folder they looked in.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace lumora::test {

// LUMORA_SAMPLES_DIR in the environment wins over the folder beside the source tree.
inline std::string samplesDir() {
    const char* env = std::getenv("LUMORA_SAMPLES_DIR");
    if (env != nullptr && *env != '\0') return env;
    return LUMORA_SAMPLES_DIR;
}

inline bool haveSamples() {
    std::error_code ec;
    return std::filesystem::is_directory(samplesDir(), ec);
}

inline std::string missingSamplesNote() {
    return "sample files not found in " + samplesDir() +
           " (set LUMORA_SAMPLES_DIR to the folder holding them)";
}

}  // namespace lumora::test

// Ends the current test as skipped when the sample files are absent.
#define LUMORA_SKIP_WITHOUT_SAMPLES()                                              \
    do {                                                                           \
        if (!::lumora::test::haveSamples()) GTEST_SKIP() << ::lumora::test::missingSamplesNote(); \
    } while (0)
