// kado convert: bank files into internal files, JSON Lines or CSV, several at a time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/messages/kado_exception.h"
#include "engine/output/output_file_error.h"
#include "platform/files/replacing_file.h"
#include "platform/text/utf.h"
#include "tools/kado/command_support.h"
#include "tools/kado/commands.h"
#include "tools/kado/engine_bridge.h"
#include "tools/kado/field_values.h"
#include "tools/kado/progress_bar.h"
#include "tools/kado/record_export.h"
#include "tools/kado/temporary_files.h"

namespace kado::cli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The plan and the outcome of one input. planOutputs and runConvert fill in the input, output,
// types and source; convertOne then adds the results. One worker at a time owns a job, so its
// fields need no lock, and runConvert reads them after the workers have finished.
struct ConvertJob {
    std::string input;                     // as given ("-": standard input)
    // Null when the input could not be opened; exitCode and messages then already hold the
    // failure.
    std::unique_ptr<InputFile> source;     // the file the engine reads
    std::string output;                    // file, or folder for CSV; "-": standard output
    // Held by the job and not by convertOne, because runConvert copies it out after the worker is
    // done.
    std::unique_ptr<TemporaryFile> piped;  // what goes to standard output, written here first
    std::vector<std::u16string> types;
    int exitCode = kExitOk;
    std::string messages;  // errors, printed after the job
    std::string summary;   // what was found
};

// Whole milliseconds, rounded down; the steady clock keeps changes of the system time out of the
// timing.
long long millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Takes one job from identification through conversion to its summary. Failures end up in the
// job's exitCode and messages and are not thrown on, since an exception leaving a std::thread
// would end the process.
void convertOne(const CommonOptions& common, const ConvertOptions& options, ConvertJob& job,
                const ConvertProgress& progress) {
    // Text is gathered per job and printed by runConvert, so that parallel jobs do not mix their
    // lines.
    std::ostringstream err;
    std::ostringstream verbose;
    std::unique_ptr<TemporaryFile> internal;  // the internal file behind JSON Lines and CSV
    const std::string name = job.source ? job.source->name() : job.input;
    try {
        // runConvert passes over jobs without a source; should one arrive, the last handler below
        // turns this into an engine error.
        if (!job.source) throw std::logic_error("no input");
        const auto start = Clock::now();
        // Opened per job, so that workers share no index handler.
        IndexHandler index = openIndex(common, &err);
        // No type was given: exactly one fitting type lets the job go on; none or several set
        // exitCode, which skips the conversion below.
        if (job.types.empty()) {
            const std::vector<std::u16string> found = fittingTypes(index, job.source->path());
            if (common.verbose)
                verbose << "  identified in " << millisecondsSince(start) << " ms: "
                        << (found.empty() ? std::string("no rule book reads it") : joinTypes(found)) << '\n';
            if (found.empty()) {
                err << name << ": no rule book can read this file\n";
                job.exitCode = kExitFileBad;
            } else if (found.size() > 1) {
                err << name << ": the file fits several file types: " << joinTypes(found)
                    << "; choose one with --type\n";
                job.exitCode = kExitUsage;
            } else {
                // The one type found is turned into its combination from the index, the list
                // convertFile works through.
                job.types = index.GetCombination(found.front());
            }
        }
        if (job.exitCode == kExitOk) {
            const bool toXml = options.format == OutputFormat::Xml;
            const bool toStdout = job.output == kStandardStream;
            // Standard output gets its data through a temporary file, so a job that breaks halfway
            // sends nothing there.
            if (toStdout) job.piped = std::make_unique<TemporaryFile>(toXml ? "out.xml" : "out.jsonl");
            const std::string target = toStdout ? job.piped->path() : job.output;
            if (!toXml) internal = std::make_unique<TemporaryFile>("internal.xml");
            // XML is converted straight into the target. For JSON Lines on standard output, target
            // is the piped temporary file and xmlPath a second one that holds the internal file.
            const std::string xmlPath = toXml ? target : internal->path();
            const auto converting = Clock::now();
            convertFile(job.source->path(), xmlPath, job.types, common.indexFile, options.validate, progress);
            if (common.verbose) verbose << "  converted in " << millisecondsSince(converting) << " ms\n";
            // The internal file is read record by record, never whole: the summary and the
            // other formats grow with the largest record, not with the file.
            Summary summary(options.strict);
            FieldKinds kinds(common.indexFile);
            if (options.format == OutputFormat::JsonLines) {
                // Written beside its place and put there when whole, as the internal file is.
                std::optional<lumora::files::ReplacingFile> file;
                // The optional lets the constructor run inside this try while the object lives on
                // until commit.
                try {
                    file.emplace(target);
                } catch (const lumora::files::OutputFileError& e) {
                    raiseOutputFileError(e, "kado::cli::convertOne");
                }
                // Closed first because the records are written through a separate stream on the
                // same temporary path.
                file->closeFile();
                std::ofstream out(file->temporaryPath(), std::ios::binary | std::ios::trunc);
                if (!out.is_open())
                    throw KadoException(msg::kFileOpen, "kado::cli::convertOne", {lumora::text::fromUtf8(target)});
                forEachRecord(xmlPath, [&](const ExportRecord& r) {
                    // One pass serves both the summary and the output.
                    summary.add(r);
                    writeJsonLine(r, out, &kinds);
                });
                // Closing flushes the buffer, so a write that fails only now still shows in the
                // stream state tested next.
                out.close();
                // Throwing here skips commit, so incomplete output is not put in place.
                if (!out) throw std::runtime_error("cannot write " + target);
                try {
                    file->commit();
                } catch (const lumora::files::OutputFileError& e) {
                    raiseOutputFileError(e, "kado::cli::convertOne");
                }
            } else if (options.format == OutputFormat::Csv) {
                // Two passes: a CSV header needs every column of its record name first.
                CsvTables tables(options.delimiter, options.decimalMark, &kinds);
                forEachRecord(xmlPath, [&](const ExportRecord& r) {
                    // The summary is counted in this pass only; adding to it in the second one too
                    // would double each count.
                    summary.add(r);
                    tables.plan(r);
                });
                // Has to follow the planning pass, which supplies the columns. An input
                // in/bank.txt passes on the name bank.txt, standard input the name stdin.
                tables.open(target, fs::path(job.input == kStandardStream ? "stdin" : job.input).filename().string());
                forEachRecord(xmlPath, [&](const ExportRecord& r) { tables.write(r); });
                tables.close();
            } else {
                // The XML is already in place; this pass only collects the summary.
                forEachRecord(xmlPath, [&](const ExportRecord& r) { summary.add(r); });
            }
            const std::string shownOutput = toStdout ? "(standard output)" : job.output;
            job.summary = name + ": " + joinTypes(job.types) + " -> " + shownOutput + "\n" + verbose.str() + summary.text();
            if (options.strict && summary.marked() > 0) {
                // The summary lists every mark already, unless it is silenced.
                err << name << ": did not pass --strict, " << summary.marked() << " field(s) marked by validation"
                    << (common.quiet ? ":\n" + summary.marks() : std::string("\n"));
                // The output is kept: runConvert still copies it to standard output with this
                // code, unlike after an engine error.
                job.exitCode = kExitFileBad;
            }
        }
    } catch (const KadoException& e) {
        printException(e, err, name);
        job.exitCode = kExitEngineError;
    } catch (const std::bad_alloc&) {
        // This handler must stand before the one for std::exception, the base class of bad_alloc,
        // or it would not be reached.
        printException(KadoException(msg::kOutOfMemory, "kado::cli::convertOne"), err, name);
        job.exitCode = kExitEngineError;
    } catch (const std::exception& e) {
        err << name << ": " << e.what() << '\n';
        job.exitCode = kExitEngineError;
    }
    // A job that stopped before its summary still reports the timings gathered so far.
    if (job.summary.empty() && !verbose.str().empty()) job.summary = name + ":\n" + verbose.str();
    job.messages = err.str();
}

std::string extensionOf(OutputFormat format) {
    switch (format) {
        case OutputFormat::Xml: return ".xml";
        case OutputFormat::JsonLines: return ".jsonl";
        case OutputFormat::Csv: return "_csv";
    }
    return ".xml";
}

// Copies a finished output to standard output.
void emit(const std::string& path, std::ostream& out) {
    // Binary mode keeps line endings and UTF-8 bytes unchanged.
    std::ifstream in(path, std::ios::binary);
    out << in.rdbuf();
}

// Plans the output of every job; empty when fine, else the message of the refusal.
std::string planOutputs(const ConvertOptions& options, std::vector<ConvertJob>& jobs) {
    // Checks that need only the options come first, then each job gets its output. It runs before
    // any input is opened, but it may already create the output folder.
    const bool many = options.inputs.size() > 1;
    const bool toStdout = options.output == kStandardStream;
    if (toStdout && options.format == OutputFormat::Csv)
        return "kado convert: CSV is a folder of files; -o - takes xml or jsonl";
    // An XML document has a single root, so several cannot follow each other in one stream; JSON
    // Lines can, one record to a line.
    if (toStdout && many && options.format == OutputFormat::Xml)
        return "kado convert: several internal files cannot share standard output; use --format jsonl or a folder";
    if (std::count(options.inputs.begin(), options.inputs.end(), std::string(kStandardStream)) > 1)
        return "kado convert: standard input ('-') can be read only once";
    // A folder named like a CSV file would be taken for one.
    if (options.format == OutputFormat::Csv && options.output.size() > 4 &&
        options.output.compare(options.output.size() - 4, 4, ".csv") == 0)
        return "kado convert: CSV output is a folder; '" + options.output + "' would look like a file, name it otherwise";
    if (many && !options.output.empty() && !toStdout) {
        std::error_code ec;
        fs::create_directories(options.output, ec);
        // The folder itself is tested because create_directories also returns false when it
        // already exists.
        if (!fs::is_directory(options.output, ec)) return "kado convert: '" + options.output + "' is not a folder";
    }
    std::map<std::string, std::string> seen;  // output -> input, to refuse writing one output twice
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        ConvertJob& job = jobs[i];
        job.input = options.inputs[i];
        const std::string name =
            defaultOutput(job.input == kStandardStream ? std::string("stdin") : job.input, options.format);
        if (toStdout) {
            job.output = kStandardStream;
            // Jobs for standard output share one name, so they must not reach the duplicate check
            // below.
            continue;
        }
        if (!many && !options.output.empty()) {
            // An existing folder, or a name ending in '/', takes the output under its default
            // name; for CSV the output is a folder anyway.
            std::error_code ec;
            // With the input bank.txt in XML format, "-o out/" gives out/bank.txt.xml, while "-o
            // out" does so only if the folder out exists.
            const bool folder = options.format != OutputFormat::Csv &&
                                (options.output.back() == '/' || fs::is_directory(options.output, ec));
            if (folder) fs::create_directories(options.output, ec);
            if (options.format == OutputFormat::Csv && fs::exists(options.output, ec) &&
                !fs::is_directory(options.output, ec))
                return "kado convert: '" + options.output + "' is not a folder";
            job.output = folder ? (fs::path(options.output) / name).string() : options.output;
        } else if (many && !options.output.empty()) {
            // Only the file name of the input is kept, so inputs from different folders can end up
            // with the same output.
            job.output = (fs::path(options.output) / name).string();
        } else {
            job.output = name;
        }
        // An output is created before its input is read, and jobs run in any order: an output
        // that is one of the inputs would destroy that bank file.
        for (const auto& input : options.inputs) {
            std::error_code ec;
            // equivalent compares the files themselves, so another spelling or a link is caught
            // too. It returns false on an error, which lets an output that does not exist yet
            // pass.
            if (input == kStandardStream || !fs::equivalent(input, job.output, ec)) continue;
            if (input == job.input || fs::equivalent(input, job.input, ec))
                return "kado convert: '" + job.output + "' is the input file itself";
            return "kado convert: '" + job.output + "' (the output of '" + job.input + "') is the input file '" +
                   input + "'";
        }
        // emplace leaves an existing entry alone, so seen still names the first input: a/x.txt and
        // b/x.txt both lead to x.txt.xml.
        if (!seen.emplace(job.output, job.input).second)
            return "kado convert: '" + job.input + "' and '" + seen[job.output] + "' would both be written to '" +
                   job.output + "'";
    }
    return {};
}

}  // namespace

std::string defaultOutput(const std::string& input, OutputFormat format) {
    // Folders are dropped and the old extension stays: in/bank.txt becomes bank.txt.xml,
    // bank.txt.jsonl or bank.txt_csv.
    return fs::path(input).filename().string() + extensionOf(format);
}

std::string tallyLine(std::size_t passed, std::size_t failed) {
    // Three passed and one failed gives "4 files: 3 passed, 1 did not pass".
    return std::to_string(passed + failed) + " files: " + std::to_string(passed) + " passed, " +
           std::to_string(failed) + " did not pass";
}

int runConvert(const CommonOptions& common, const ConvertOptions& options, std::ostream& out, std::ostream& err) {
    if (!haveConversion()) return unavailable("convert", err);
    if (options.inputs.empty()) {
        err << "kado convert: no input file\n";
        return kExitUsage;
    }
    std::vector<ConvertJob> jobs(options.inputs.size());
    // A refusal stops the whole run before any conversion starts.
    if (const std::string refusal = planOutputs(options, jobs); !refusal.empty()) {
        err << refusal << '\n';
        return kExitUsage;
    }
    std::vector<std::u16string> types;
    try {
        types = resolveTypes(openIndex(common), options.types, err);
    } catch (const KadoException& e) {
        printException(e, err);
        return kExitEngineError;
    }
    // Inputs are opened here, one after the other: standard input is read once, before any job.
    for (auto& job : jobs) {
        // Each job gets its own copy, since convertOne fills an empty list with what it
        // identifies.
        job.types = types;
        try {
            job.source = std::make_unique<InputFile>(job.input, *common.input);
        } catch (const KadoException& e) {
            std::ostringstream message;
            printException(e, message, job.input);
            job.messages = message.str();
            // A failed input does not stop the others; the job keeps its place and is reported in
            // order.
            job.exitCode = kExitEngineError;
        }
    }

    const bool many = jobs.size() > 1;
    // The empty list was refused above, so the upper bound is at least 1. With three files, -j 8
    // gives 3 workers and -j 0 gives 1.
    const int workers = std::clamp(options.jobs, 1, static_cast<int>(jobs.size()));
    // Several files are counted by finished jobs, a single one by percent of its input.
    ProgressBar bar(many ? static_cast<long>(jobs.size()) : 100L, options.progress && !common.quiet);
    std::atomic<std::size_t> next{0};
    std::atomic<long> done{0};
    auto work = [&] {
        // The atomic increment hands each index to exactly one worker; a worker stops once its
        // index is past the end.
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            ConvertProgress progress;
            // With several files the callback stays empty, and convertFile then sets none.
            if (!many) progress = [&bar](long, long percent) { bar.update(percent); };
            if (jobs[i].source) convertOne(common, options, jobs[i], progress);
            if (many) bar.update(++done, fs::path(jobs[i].input).filename().string());
        }
    };
    if (workers == 1) {
        work();
    } else {
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w) threads.emplace_back(work);
        // Joining makes the results of all jobs visible here, and the threads use locals of this
        // function by reference.
        for (auto& t : threads) t.join();
    }
    bar.clear();

    // Data on standard output, in input order; summaries and messages on standard error.
    int code = kExitOk;
    std::size_t passed = 0;
    for (const auto& job : jobs) {
        // Codes above kExitFileBad mean the data may be incomplete, so it is held back.
        if (job.piped && job.exitCode <= kExitFileBad) emit(job.piped->path(), out);
        if (!common.quiet) err << job.summary;
        err << job.messages;
        // The highest code wins: jobs ending in 0, 2 and 1 make the run return 2.
        code = std::max(code, job.exitCode);
        passed += job.exitCode == kExitOk ? 1 : 0;
    }
    out.flush();
    if (many && !common.quiet) err << tallyLine(passed, jobs.size() - passed) << '\n';
    return code;
}

}  // namespace kado::cli
