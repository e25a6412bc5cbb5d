// The commands of the kado tool, each over the engine's plain classes. Every command returns
// the process's exit code, writes its data to `out` and its summaries and problems to `err`.
#pragma once

#include <iostream>
#include <string>
#include <vector>

namespace kado::cli {

// Exit codes.
inline constexpr int kExitOk = 0;            // done
inline constexpr int kExitFileBad = 1;       // a file did not pass (a check, or --strict)
inline constexpr int kExitEngineError = 2;   // the engine raised a numbered message (also a missing input)
inline constexpr int kExitUsage = 3;         // bad arguments, missing index file
inline constexpr int kExitUnavailable = 4;   // the engine part behind the command is not built

// The name that stands for standard input (as an input) and standard output (as -o).
inline constexpr const char* kStandardStream = "-";

// Output format of convert.
enum class OutputFormat { Xml, JsonLines, Csv };
// Output format of report and fields.
enum class ListFormat { Text, Json, Tsv };

// What every command needs.
struct CommonOptions {
    std::string indexFile;            // the index file (found or given)
    bool quiet = false;               // -q: no summaries on standard error, only errors
    bool verbose = false;             // -v: rule books tried, timings
    std::istream* input = &std::cin;  // read for an input named "-"
};

// Options of convert.
struct ConvertOptions {
    std::vector<std::string> inputs;   // bank files ("-": standard input)
    std::string output;                // -o: file (one input) or folder; "-": standard output
    std::vector<std::string> types;    // --type, in order; empty: identify each file
    bool validate = true;              // --no-validate switches field checks off
    bool strict = false;               // --strict: a marked field fails the file
    OutputFormat format = OutputFormat::Xml;
    int jobs = 1;                      // -j
    bool progress = false;             // draw a progress bar on standard error
    char delimiter = ',';              // CSV cell delimiter
    char decimalMark = '.';            // CSV amounts' decimal mark
};

// Options of check.
struct CheckOptions {
    std::vector<std::string> files;  // bank files ("-": standard input)
    std::vector<std::string> types;  // --type; empty: identify
    bool fields = false;             // --fields: also the field checks
    bool strict = false;             // --strict: a marked field fails the file (implies --fields)
};

// Options of export.
struct ExportOptions {
    std::string input;                // internal file, or a bank file converted first
    std::string database;             // database file to create
    int part = 1;                     // file part, from 1
    bool force = false;               // replace an existing database
    std::vector<std::string> types;   // for a bank file: --type as for convert
};

// `kado types`: file types of the rule books in the index file's folder.
int runTypes(const CommonOptions& common, std::ostream& out, std::ostream& err);
// `kado identify FILE...`: the file types that can read each file.
int runIdentify(const CommonOptions& common, const std::vector<std::string>& files, std::ostream& out,
                std::ostream& err);
// `kado convert ...`.
int runConvert(const CommonOptions& common, const ConvertOptions& options, std::ostream& out,
               std::ostream& err);
// `kado check FILE... [--type T]... [--fields] [--strict]`: the line-by-line structure check.
int runCheck(const CommonOptions& common, const CheckOptions& options, std::ostream& out, std::ostream& err);
// `kado revalidate IN OUT [--strict]`: field checks of an existing internal file into a marked copy.
int runRevalidate(const CommonOptions& common, const std::string& in, const std::string& outFile, bool strict,
                  std::ostream& out, std::ostream& err);
// `kado report IN [--type T] [--format text|json|tsv]`: the validation report of an internal file
// (text: the engine's report of the first file part; json, tsv: every marked field, streamed).
int runReport(const CommonOptions& common, const std::string& in, const std::string& type, ListFormat format,
              std::ostream& out, std::ostream& err);
// `kado export IN DB --part N [--force]`: one file part into a database.
int runExport(const CommonOptions& common, const ExportOptions& options, std::ostream& out, std::ostream& err);
// `kado fields --type T [--format text|json]`: the fields of a file type's rule book.
int runFields(const CommonOptions& common, const std::string& type, ListFormat format, std::ostream& out,
              std::ostream& err);

// The default output of one converted file: its name with ".xml" or ".jsonl" appended, or for
// CSV with "_csv" (a folder), in the current folder.
std::string defaultOutput(const std::string& input, OutputFormat format);

// "N files: P passed, F did not pass" for a run over several files.
std::string tallyLine(std::size_t passed, std::size_t failed);

}  // namespace kado::cli
