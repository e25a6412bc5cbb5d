// The commands of the kado tool, each over the engine's plain classes. Every command returns
// the process's exit code and writes its results to `out` and its problems to `err`.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kado::cli {

// Exit codes.
inline constexpr int kExitOk = 0;            // done
inline constexpr int kExitFileBad = 1;       // the bank file (or internal file) did not pass a check
inline constexpr int kExitEngineError = 2;   // the engine raised a numbered message
inline constexpr int kExitUsage = 3;         // bad arguments, missing index file, unknown type
inline constexpr int kExitUnavailable = 4;   // the engine part behind the command is not built

// Output format of convert.
enum class OutputFormat { Xml, JsonLines, Csv };

// What every command needs.
struct CommonOptions {
    std::string indexFile;  // the index file (found or given)
};

// Options of convert.
struct ConvertOptions {
    std::vector<std::string> inputs;   // bank files
    std::string output;                // -o: file (one input) or folder; empty: beside nothing, see below
    std::vector<std::string> types;    // --type, in order; empty: identify each file
    bool validate = true;              // --no-validate switches field checks off
    OutputFormat format = OutputFormat::Xml;
    int jobs = 1;                      // -j
    bool progress = false;             // draw a progress bar on standard error
};

// `kado types`: file types of the rule books in the index file's folder.
int runTypes(const CommonOptions& common, std::ostream& out, std::ostream& err);
// `kado identify FILE...`: the file types that can read each file.
int runIdentify(const CommonOptions& common, const std::vector<std::string>& files, std::ostream& out,
                std::ostream& err);
// `kado convert ...`.
int runConvert(const CommonOptions& common, const ConvertOptions& options, std::ostream& out,
               std::ostream& err);
// `kado check FILE [--type T]...`: the line-by-line structure check.
int runCheck(const CommonOptions& common, const std::string& file, const std::vector<std::string>& types,
             std::ostream& out, std::ostream& err);
// `kado revalidate IN OUT`: field checks of an existing internal file into a marked copy.
int runRevalidate(const CommonOptions& common, const std::string& in, const std::string& outFile,
                  std::ostream& out, std::ostream& err);
// `kado report IN [--type T]`: the validation report of an internal file's first file part (T: its type).
int runReport(const CommonOptions& common, const std::string& in, const std::string& type,
              std::ostream& out, std::ostream& err);
// `kado export IN DB --part N`: one file part into a database.
int runExport(const CommonOptions& common, const std::string& in, const std::string& database, int part,
              std::ostream& out, std::ostream& err);
// `kado fields --type T`: the fields of a file type's rule book with their rules.
int runFields(const CommonOptions& common, const std::string& type, std::ostream& out, std::ostream& err);

// The default output of one converted file: its name with ".xml", ".jsonl" or ".csv" (a folder)
// appended, in the current folder.
std::string defaultOutput(const std::string& input, OutputFormat format);

}  // namespace kado::cli
