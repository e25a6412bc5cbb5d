// Reading benchmark: a generated bank-like file of 80-character lines (100 MB unless
// LUMORA_BENCH_MB says otherwise), read line by line through ChooseUnit. Reports MB/s of input.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/reading/unit_locator.h"

namespace {

using kado::ChooseUnit;
using kado::ChosenUnit;
using kado::IdentifyCondition;
using kado::InputBuffer;
using kado::UnitDefinition;

// Record codes of the generated file, as a payment file of the BgMax kind has them.
const std::vector<std::string> kCodes = {"01", "05", "20", "21", "22", "23", "25", "26",
                                         "27", "28", "29", "15", "70"};

// atol gives 0 for text that is not a number, so such a value, zero and negative numbers fall back
// to 100 just as an unset variable does. The cast comes before the multiplication so that it is
// done in size_t.
std::size_t targetBytes() {
    const char* mb = std::getenv("LUMORA_BENCH_MB");
    const long value = mb ? std::atol(mb) : 100;
    return static_cast<std::size_t>(value > 0 ? value : 100) * 1024 * 1024;
}

// The input file, generated once into the temporary folder; lines end CR LF.
const std::string& inputFile() {
    // The initialiser of a static local runs once per process, so the benchmarks share one file.
    // The stream inside the lambda is closed when it returns, before a caller can open the path.
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        const std::size_t size = targetBytes();
        std::string file(tmp ? tmp : "/tmp");
        // The size is part of the name, so runs with different sizes keep separate files.
        file.append("/lumora_reading_bench_").append(std::to_string(size >> 20)).append("mb.txt");
        std::error_code ec;
        // A large enough file from an earlier run is reused. The test of ec is essential: for a
        // missing file file_size returns the largest possible value, which would pass the size
        // comparison.
        if (std::filesystem::file_size(file, ec) >= size && !ec) return file;
        std::ofstream out(file, std::ios::binary);
        std::string line;
        std::size_t written = 0;
        for (std::size_t n = 0; written < size; ++n) {
            // Of every 20 lines the first two get codes 01 and 05, and the rest take one of the
            // other eleven: n = 25 gives index 2 + 3, code 23. The 11 must stay the size of kCodes
            // minus 2, or the index leaves the list or skips codes.
            const std::string& code = kCodes[n % 20 < 2 ? n % 20 : 2 + n % 11];
            line.assign(code).append(std::to_string(1000000000 + n * 7919 % 1000000000));
            line.append("SEK  \xC5" "kesson \xD6" "berg och \xC4" "ngel AB");  // Windows-1252 letters
            line.resize(80, ' ');
            line += "\r\n";
            out << line;
            written += line.size();
        }
        return file;
    }();
    return path;
}

// The code is both the unit's id and the text its condition looks for in positions 0 and 1.
// Widening char by char is enough because the codes are plain digits.
UnitDefinition lineUnit(const std::string& code) {
    UnitDefinition unit;
    unit.id = std::u16string(code.begin(), code.end());
    unit.line = true;
    unit.maxStartPos = 2;
    unit.conditions.push_back(IdentifyCondition{false, unit.id, 0, 1});
    return unit;
}

// Positions count from 0 and the end is included: 2 to 11 is ten characters.
UnitDefinition fieldUnit(int startPos, int endPos) {
    UnitDefinition unit;
    unit.id = u"field";
    unit.startPos = startPos;
    unit.endPos = endPos;
    return unit;
}

// Reads the file as lines; with `fields`, each line is split into its fixed fields as well.
void readFile(benchmark::State& state, const std::vector<const UnitDefinition*>& lines,
              const std::vector<const UnitDefinition*>& fields, std::u16string_view encoding) {
    // Fetched before the timed loop, so generating the file does not count as reading time.
    const std::string& file = inputFile();
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(file));
    std::int64_t units = 0;
    InputBuffer::Pos largestWindow = 0;
    for (auto _ : state) {
        std::ifstream in(file, std::ios::binary);
        // Every iteration starts with a new stream and buffer. The stream is declared first
        // because the attached buffer reads from it and must not outlive it.
        InputBuffer text;
        text.attach(in, encoding);
        while (ChosenUnit line = ChooseUnit(lines, text, false)) {
            ++units;
            largestWindow = std::max(largestWindow, text.length());
            if (fields.empty()) continue;
            while (ChosenUnit field = ChooseUnit(fields, line.text, true)) benchmark::DoNotOptimize(field.text.length());
        }
        // The line loop also stops when no candidate fits. Without this test a run that gave up
        // early would look like a very fast one.
        if (!text.AtEnd(0)) state.SkipWithError("the file was not read to its end");
    }
    // Uses the real file size, which exceeds the target by less than one line: 100 MB needs
    // 1278752 lines of 82 bytes, 104857664 bytes.
    state.SetBytesProcessed(bytes * state.iterations());
    // units adds up over all iterations, so it is divided to give the lines of one pass.
    state.counters["lines"] = benchmark::Counter(static_cast<double>(units) / state.iterations());
    state.counters["window"] = benchmark::Counter(static_cast<double>(largestWindow));  // most characters held
}

// With no condition to test, this is the baseline for the cost of choosing among the record codes.
void BM_AnyLine(benchmark::State& state) {
    UnitDefinition any;
    any.line = true;
    any.maxStartPos = 2;
    readFile(state, {&any}, {}, u"ISO-8859-1");
}

void BM_LinesByRecordCode(benchmark::State& state) {
    std::vector<UnitDefinition> units;
    for (const std::string& code : kCodes) units.push_back(lineUnit(code));
    // Pointers are taken only once units is complete, because a push_back that reallocates would
    // leave earlier ones dangling.
    std::vector<const UnitDefinition*> candidates;
    for (const UnitDefinition& u : units) candidates.push_back(&u);
    readFile(state, candidates, {}, u"ISO-8859-1");
}

void BM_LinesAndFields(benchmark::State& state) {
    std::vector<UnitDefinition> units;
    for (const std::string& code : kCodes) units.push_back(lineUnit(code));
    std::vector<const UnitDefinition*> candidates;
    for (const UnitDefinition& u : units) candidates.push_back(&u);
    // The four ranges cover the 80 characters without gap or overlap: code, number, currency and
    // the remaining text.
    const std::vector<UnitDefinition> fieldDefs = {fieldUnit(0, 1), fieldUnit(2, 11), fieldUnit(12, 14),
                                                   fieldUnit(15, 79)};
    std::vector<const UnitDefinition*> fields;
    for (const UnitDefinition& u : fieldDefs) fields.push_back(&u);
    readFile(state, candidates, fields, u"ISO-8859-1");
}

// Differs from BM_LinesByRecordCode only in the encoding name, so the gap between the two comes
// from decoding.
void BM_LinesByRecordCodeUtf8(benchmark::State& state) {
    std::vector<UnitDefinition> units;
    for (const std::string& code : kCodes) units.push_back(lineUnit(code));
    std::vector<const UnitDefinition*> candidates;
    for (const UnitDefinition& u : units) candidates.push_back(&u);
    readFile(state, candidates, {}, u"UTF-8");
}

// The iteration count is fixed at two because one pass reads the whole file; otherwise the library
// would pick the count itself.
BENCHMARK(BM_AnyLine)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LinesByRecordCode)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LinesAndFields)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LinesByRecordCodeUtf8)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
