#include "tools/kado/commands.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/index/index_handler.h"
#include "engine/rulebook/regel_bok.h"
#include "engine/rulebook/xml_reader.h"
#include "platform/text/utf.h"
#include "tools/kado/engine_bridge.h"
#include "tools/kado/progress_bar.h"
#include "tools/kado/record_export.h"

namespace kado::cli {
namespace {

namespace fs = std::filesystem;
using lumora::text::fromUtf8;
using lumora::text::toUtf8;

// Text from a bank file as it may go to a terminal: control characters (an escape sequence in a
// broken or hostile file would drive the terminal) become '?'; line ends and TABs stay.
std::string shown(const std::u16string& text) {
    std::u16string safe = text;
    for (char16_t& c : safe) {
        if ((c < 0x20 && c != u'\n' && c != u'\t') || (c >= 0x7F && c <= 0x9F)) c = u'?';
    }
    return toUtf8(safe);
}

// "error 562: <text>" with the raising function on the next line.
void printException(const KadoException& e, std::ostream& err, const std::string& context = {}) {
    const bool swedish = interfaceLanguage() == Language::Swedish;
    if (!context.empty()) err << context << ": ";
    err << (swedish ? "fel " : "error ") << e.code() << ": " << shown(e.description());
    if (!e.description().empty() && e.description().back() != u'\n') err << '\n';
    if (!e.function().empty()) err << "  (" << toUtf8(e.function()) << ")\n";
}

int unavailable(const char* what, std::ostream& err) {
    err << "kado: " << what
        << " is not available in this build (the engine part behind it is missing)\n";
    return kExitUnavailable;
}

IndexHandler openIndex(const CommonOptions& common) {
    IndexHandler index(ruleBookVerifier());
    index.init(common.indexFile);
    return index;
}

std::vector<std::u16string> toWide(const std::vector<std::string>& texts) {
    std::vector<std::u16string> out;
    for (const auto& t : texts) out.push_back(fromUtf8(t));
    return out;
}

std::string joinTypes(const std::vector<std::u16string>& types) {
    std::string out;
    for (const auto& t : types) out += (out.empty() ? "" : ", ") + toUtf8(t);
    return out;
}

// Marks an output as unfinished until the command succeeds: a failed command removes what it
// wrote, so that a half-written internal file or database is never taken for a whole one. A file
// the command could not open stays as it was.
class OutputGuard {
public:
    explicit OutputGuard(std::string path) : m_path(std::move(path)) {
        std::error_code ec;
        m_existed = fs::is_regular_file(m_path, ec);
        if (m_existed) {
            m_size = fs::file_size(m_path, ec);
            m_time = fs::last_write_time(m_path, ec);
        }
    }
    // Removes the output when the command changed or created it.
    void discard() const {
        std::error_code ec;
        if (!fs::is_regular_file(m_path, ec)) return;
        if (m_existed && fs::file_size(m_path, ec) == m_size && fs::last_write_time(m_path, ec) == m_time)
            return;
        fs::remove(m_path, ec);
    }

private:
    std::string m_path;
    bool m_existed = false;
    std::uintmax_t m_size = 0;
    fs::file_time_type m_time;
};

// ---- convert -------------------------------------------------------------------------------

struct ConvertJob {
    std::string input;
    std::string output;         // file, or folder for CSV
    std::string xmlPath;        // the internal file written by the engine
    std::vector<std::u16string> types;
    int exitCode = kExitOk;
    std::string messages;       // errors, printed after the job
    std::string summary;        // what was found
};

// TEMP, else TMPDIR, else /tmp.
fs::path temporaryFolder() {
    if (const char* temp = std::getenv("TEMP"); temp && *temp) return temp;
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : folder;
}

// Marked fields listed in a conversion's summary.
constexpr int kShownMarks = 10;

// Counts of the records per file part, e.g. "file part 1 (BGMAX): Startpost 1, Insattningspost 6",
// and the first marked fields, gathered record by record.
class Summary {
public:
    void add(const ExportRecord& r) {
        if (r.filePart != m_part) {
            flush();
            m_part = r.filePart;
            m_fileType = r.fileType;
        }
        auto it = std::find_if(m_counts.begin(), m_counts.end(), [&](const auto& c) { return c.first == r.name; });
        if (it == m_counts.end()) m_counts.emplace_back(r.name, 1);
        else ++it->second;
        ++m_recordNumber;
        for (const auto& f : r.fields) {
            if (!f.hasError) continue;
            if (++m_marked <= kShownMarks)
                m_marks += "    record " + std::to_string(m_recordNumber) + " " + r.name + "/" + f.name + " \"" +
                           shown(fromUtf8(f.value)) + "\": " + shown(fromUtf8(f.error)) + "\n";
        }
    }
    // The finished summary; call once, after the last record.
    std::string text() {
        flush();
        m_text << "  fields marked by validation: " << m_marked << '\n' << m_marks;
        if (m_marked > kShownMarks) m_text << "    ...\n";
        return m_text.str();
    }

private:
    void flush() {
        if (m_part == 0) return;
        m_text << "  file part " << m_part << " (" << m_fileType << "):";
        const char* sep = " ";
        for (const auto& [name, n] : m_counts) {
            m_text << sep << name << ' ' << n;
            sep = ", ";
        }
        m_text << '\n';
        m_counts.clear();
    }

    std::ostringstream m_text;
    std::vector<std::pair<std::string, int>> m_counts;  // record name -> count, in order
    int m_part = 0;
    std::string m_fileType;
    int m_marked = 0;
    std::string m_marks;  // the first few marked fields
    int m_recordNumber = 0;
};

void convertOne(const CommonOptions& common, const ConvertOptions& options, ConvertJob& job,
                const ConvertProgress& progress) {
    std::ostringstream err;
    std::optional<OutputGuard> guard;  // set once the output may be written
    try {
        // A folder opens like an empty file on this system; it is no bank file.
        std::error_code ec;
        if (fs::is_directory(job.input, ec))
            throw KadoException(msg::kInputFileOpen, "KadoMain::MakeInternalFile", {fromUtf8(job.input)});
        IndexHandler index = openIndex(common);
        if (job.types.empty()) {
            std::vector<std::u16string> found = index.GetPossibleRuleBooks(job.input);
            // A rule book carrying a type twice gives it twice; one type is still one fit.
            std::sort(found.begin(), found.end());
            found.erase(std::unique(found.begin(), found.end()), found.end());
            if (found.empty()) {
                err << job.input << ": no rule book can read this file\n";
                job.exitCode = kExitFileBad;
            } else if (found.size() > 1) {
                err << job.input << ": the file fits several file types: " << joinTypes(found)
                    << "; choose one with --type\n";
                job.exitCode = kExitUsage;
            } else {
                job.types = index.GetCombination(found.front());
            }
        }
        if (job.exitCode == kExitOk) {
            const bool toXml = options.format == OutputFormat::Xml;
            // JSON Lines and CSV are made from an internal file in the temporary folder, named
            // uniquely per process and job so that parallel jobs never share one.
            job.xmlPath = toXml ? job.output
                                : (temporaryFolder() /
                                   ("kado-" + std::to_string(::getpid()) + "-" +
                                    std::to_string(reinterpret_cast<std::uintptr_t>(&job)) + ".xml"))
                                      .string();
            guard.emplace(job.output);
            convertFile(job.input, job.xmlPath, job.types, common.indexFile, options.validate, progress);
            // The internal file is read record by record, never whole: the summary and the
            // other formats grow with the largest record, not with the file.
            Summary summary;
            if (options.format == OutputFormat::JsonLines) {
                std::ofstream out(job.output, std::ios::binary | std::ios::trunc);
                // As for the internal file: a missing folder or a path that cannot be written.
                if (!out.is_open())
                    throw KadoException(msg::kFileOpen, "kado::cli::convertOne", {fromUtf8(job.output)});
                forEachRecord(job.xmlPath, [&](const ExportRecord& r) {
                    summary.add(r);
                    writeJsonLine(r, out);
                });
                out.flush();
                if (!out) throw std::runtime_error("cannot write " + job.output);
            } else if (options.format == OutputFormat::Csv) {
                // Two passes: a CSV header needs every column of its record name first.
                CsvTables tables;
                forEachRecord(job.xmlPath, [&](const ExportRecord& r) {
                    summary.add(r);
                    tables.plan(r);
                });
                tables.open(job.output, fs::path(job.input).filename().string());
                forEachRecord(job.xmlPath, [&](const ExportRecord& r) { tables.write(r); });
                tables.close();
            } else {
                forEachRecord(job.xmlPath, [&](const ExportRecord& r) { summary.add(r); });
            }
            if (!toXml) fs::remove(job.xmlPath);
            job.summary = job.input + ": " + joinTypes(job.types) + " -> " + job.output + "\n" + summary.text();
        }
    } catch (const KadoException& e) {
        printException(e, err, job.input);
        job.exitCode = kExitEngineError;
    } catch (const std::exception& e) {
        err << job.input << ": " << e.what() << '\n';
        job.exitCode = kExitEngineError;
    }
    if (job.exitCode != kExitOk && options.format != OutputFormat::Xml && !job.xmlPath.empty()) {
        std::error_code ec;
        fs::remove(job.xmlPath, ec);
    }
    if (job.exitCode != kExitOk && guard && options.format != OutputFormat::Csv) guard->discard();
    job.messages = err.str();
}

std::string extensionOf(OutputFormat format) {
    switch (format) {
        case OutputFormat::Xml: return ".xml";
        case OutputFormat::JsonLines: return ".jsonl";
        case OutputFormat::Csv: return ".csv";
    }
    return ".xml";
}

}  // namespace

std::string defaultOutput(const std::string& input, OutputFormat format) {
    return fs::path(input).filename().string() + extensionOf(format);
}

// ---- types, identify ----------------------------------------------------------------------

int runTypes(const CommonOptions& common, std::ostream& out, std::ostream& err) {
    try {
        IndexHandler index = openIndex(common);
        for (const auto& path : index.ruleBookFiles()) {
            const std::u16string type = QuickFileType(path);
            if (type.empty()) continue;
            out << toUtf8(type) << '\t' << fs::path(path).filename().string() << '\n';
        }
        return kExitOk;
    } catch (const KadoException& e) {
        printException(e, err);
        return kExitEngineError;
    }
}

int runIdentify(const CommonOptions& common, const std::vector<std::string>& files, std::ostream& out,
                std::ostream& err) {
    if (!haveConversion()) return unavailable("identify", err);
    int code = kExitOk;
    try {
        IndexHandler index = openIndex(common);
        for (const auto& file : files) {
            try {
                const auto types = index.GetPossibleRuleBooks(file);
                out << file << ": " << (types.empty() ? std::string("(no file type)") : joinTypes(types)) << '\n';
                if (types.empty()) code = std::max(code, kExitFileBad);
            } catch (const KadoException& e) {
                printException(e, err, file);
                code = kExitEngineError;
            }
        }
    } catch (const KadoException& e) {
        printException(e, err);
        return kExitEngineError;
    }
    return code;
}

// ---- convert ----------------------------------------------------------------------------------

int runConvert(const CommonOptions& common, const ConvertOptions& options, std::ostream& out,
               std::ostream& err) {
    if (!haveConversion()) return unavailable("convert", err);
    if (options.inputs.empty()) {
        err << "kado convert: no input file\n";
        return kExitUsage;
    }
    // One input: -o names the output; several: -o names a folder (created when missing).
    std::vector<ConvertJob> jobs(options.inputs.size());
    const bool many = options.inputs.size() > 1;
    if (many && !options.output.empty()) {
        std::error_code ec;
        fs::create_directories(options.output, ec);
        if (!fs::is_directory(options.output, ec)) {
            err << "kado convert: '" << options.output << "' is not a folder\n";
            return kExitUsage;
        }
    }
    std::map<std::string, std::string> seen;  // output -> input, to refuse writing one output twice
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        jobs[i].input = options.inputs[i];
        jobs[i].types = toWide(options.types);
        const std::string name = defaultOutput(options.inputs[i], options.format);
        if (!many && !options.output.empty()) {
            // An existing folder, or a name ending in '/', takes the output under its default
            // name; for CSV the output is a folder anyway.
            std::error_code ec;
            const bool folder = options.format != OutputFormat::Csv &&
                                (options.output.back() == '/' || fs::is_directory(options.output, ec));
            if (folder) fs::create_directories(options.output, ec);
            if (options.format == OutputFormat::Csv && fs::exists(options.output, ec) &&
                !fs::is_directory(options.output, ec)) {
                err << "kado convert: '" << options.output << "' is not a folder\n";
                return kExitUsage;
            }
            jobs[i].output = folder ? (fs::path(options.output) / name).string() : options.output;
        }
        else if (many && !options.output.empty()) jobs[i].output = (fs::path(options.output) / name).string();
        else jobs[i].output = name;
        // An output is created before its input is read, and jobs run in any order: an output
        // that is one of the inputs would destroy that bank file.
        for (const auto& input : options.inputs) {
            std::error_code ec;
            if (!fs::equivalent(input, jobs[i].output, ec)) continue;
            if (input == jobs[i].input || fs::equivalent(input, jobs[i].input, ec))
                err << "kado convert: '" << jobs[i].output << "' is the input file itself\n";
            else
                err << "kado convert: '" << jobs[i].output << "' (the output of '" << jobs[i].input
                    << "') is the input file '" << input << "'\n";
            return kExitUsage;
        }
        if (!seen.emplace(jobs[i].output, jobs[i].input).second) {
            err << "kado convert: '" << jobs[i].input << "' and '" << seen[jobs[i].output]
                << "' would both be written to '" << jobs[i].output << "'\n";
            return kExitUsage;
        }
    }

    const int workers = std::clamp(options.jobs, 1, static_cast<int>(jobs.size()));
    ProgressBar bar(many ? static_cast<long>(jobs.size()) : 100L, options.progress);
    std::atomic<std::size_t> next{0};
    std::atomic<long> done{0};
    auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            ConvertProgress progress;
            if (!many) progress = [&bar](long, long percent) { bar.update(percent); };
            convertOne(common, options, jobs[i], progress);
            if (many) bar.update(++done, fs::path(jobs[i].input).filename().string());
        }
    };
    if (workers == 1) {
        work();
    } else {
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w) threads.emplace_back(work);
        for (auto& t : threads) t.join();
    }
    bar.clear();

    int code = kExitOk;
    for (const auto& job : jobs) {
        out << job.summary;
        err << job.messages;
        code = std::max(code, job.exitCode);
    }
    return code;
}

// ---- check, revalidate, report, export ------------------------------------------------------

namespace {

// Lines of a file as a text editor counts them (CR LF, LF or CR ends; a last line without end).
long physicalLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    long lines = 0;
    char previous = '\n';
    for (char c; in.get(c); previous = c) {
        if (c == '\n' && previous == '\r') continue;  // the LF of CR LF
        if (c == '\n' || c == '\r') ++lines;
    }
    if (previous != '\n' && previous != '\r') ++lines;
    return lines;
}

}  // namespace

int runCheck(const CommonOptions& common, const std::string& file, const std::vector<std::string>& types,
             std::ostream& out, std::ostream& err) {
    if (!haveStructureCheck()) return unavailable("check", err);
    try {
        std::vector<std::u16string> wanted = toWide(types);
        if (wanted.empty()) {
            // One fitting type (with its combination); otherwise, as for a file that no rule
            // book reads, every type of the index folder, so that the failing line is shown.
            IndexHandler index = openIndex(common);
            auto found = index.GetPossibleRuleBooks(file);
            std::sort(found.begin(), found.end());
            found.erase(std::unique(found.begin(), found.end()), found.end());
            if (found.size() == 1) {
                wanted = index.GetCombination(found.front());
            } else {
                for (const auto& path : index.ruleBookFiles()) {
                    const std::u16string type = QuickFileType(path);
                    if (!type.empty() && std::find(wanted.begin(), wanted.end(), type) == wanted.end())
                        wanted.push_back(type);
                }
            }
        }
        const StructureCheckResult result = checkStructure(file, wanted, common.indexFile);
        if (result.ok) {
            out << file << ": ok (" << joinTypes(wanted) << ")\n";
            return kExitOk;
        }
        out << file << ":" << result.lineNumber << ": " << shown(result.message);
        // A check failing past the last line means the file stopped before its closing records.
        const long lines = physicalLines(file);
        if (result.line.empty() && result.lineNumber > lines)
            out << (lines == 0 ? " (the file is empty)"
                               : " (end of file: the records that close it are missing)");
        out << '\n' << "  " << shown(result.line) << '\n';
        return kExitFileBad;
    } catch (const KadoException& e) {
        printException(e, err, file);
        return kExitEngineError;
    }
}

int runRevalidate(const CommonOptions& common, const std::string& in, const std::string& outFile,
                  std::ostream& out, std::ostream& err) {
    if (!haveRevalidation()) return unavailable("revalidate", err);
    const OutputGuard guard(outFile);
    try {
        const bool passed = revalidateFile(in, outFile, common.indexFile);
        Summary summary;
        forEachRecord(outFile, [&](const ExportRecord& r) { summary.add(r); });
        out << in << " -> " << outFile << '\n' << summary.text();
        if (!passed) out << "  a validation script rejected a field\n";
        return kExitOk;
    } catch (const KadoException& e) {
        guard.discard();
        printException(e, err, in);
        return kExitEngineError;
    }
}

int runReport(const CommonOptions& common, const std::string& in, const std::string& type, std::ostream& out,
              std::ostream& err) {
    if (!haveReport()) return unavailable("report", err);
    try {
        // The report reads the part with its type's rule book; another type's rule book gives a
        // report without record names and positions, so the part's own type is the default and
        // a different one is refused.
        const auto root = ParseXmlFile(in);
        const XmlNode* document = root->name == u"Root" ? root->child(1) : root.get();
        std::u16string partType;
        if (document)
            for (const auto& file : document->children)
                if (file->name == u"file") {
                    partType = file->attribute(u"FileType");
                    break;
                }
        std::u16string wanted = fromUtf8(type);
        if (wanted.empty()) wanted = partType;
        if (wanted.empty()) {
            err << "kado report: " << in << " has no file part with a file type; give one with --type\n";
            return kExitUsage;
        }
        if (!partType.empty() && wanted != partType) {
            err << "kado report: the first file part of " << in << " is " << toUtf8(partType) << ", not "
                << type << '\n';
            return kExitUsage;
        }
        out << toUtf8(validationReport(in, wanted, common.indexFile)) << '\n';
        return kExitOk;
    } catch (const KadoException& e) {
        printException(e, err, in);
        return kExitEngineError;
    }
}

int runExport(const CommonOptions& common, const std::string& in, const std::string& database, int part,
              std::ostream& out, std::ostream& err) {
    if (!haveExport()) return unavailable("export", err);
    if (part < 1) {
        err << "kado export: --part counts from 1\n";
        return kExitUsage;
    }
    const OutputGuard guard(database);
    try {
        const bool hadSection = exportPart(in, database, common.indexFile, part - 1);
        out << in << " part " << part << " -> " << database
            << (hadSection ? "" : " (the rule book has no database section; no tables)") << '\n';
        return kExitOk;
    } catch (const KadoException& e) {
        guard.discard();
        printException(e, err, in);
        return kExitEngineError;
    }
}

// ---- fields -----------------------------------------------------------------------------------

namespace {

void collectFieldIds(const LayoutNode& node, std::vector<std::u16string>& ids) {
    if (node.children.empty()) {
        ids.push_back(node.id);
        return;
    }
    for (const auto& child : node.children) collectFieldIds(*child, ids);
}

}  // namespace

int runFields(const CommonOptions& common, const std::string& type, std::ostream& out, std::ostream& err) {
    try {
        IndexHandler index = openIndex(common);
        RegelBok book;
        const auto root = book.Load(index.GetRuleFile(fromUtf8(type)));
        std::vector<std::u16string> ids;
        collectFieldIds(*root, ids);
        out << "ID\tName\tType\tLength\tMaxLength\tObligatory\tAlternatives\n";
        std::vector<std::u16string> done;
        for (const auto& id : ids) {
            if (std::find(done.begin(), done.end(), id) != done.end()) continue;
            done.push_back(id);
            const UnitFormat* format = book.format(id);
            const UnitValidation* validation = book.validation(id);
            std::string alternatives;
            if (validation)
                for (const auto& a : validation->alternatives) alternatives += (alternatives.empty() ? "" : ";") + toUtf8(a);
            out << toUtf8(id) << '\t'
                << toUtf8(format && !format->newName.empty() ? format->newName : id) << '\t'
                << toUtf8(format ? format->type : u"String") << '\t'
                << (validation ? validation->length : -1) << '\t'
                << (validation ? validation->maxLength : -1) << '\t'
                << (validation && validation->obligatory ? "True" : "False") << '\t' << alternatives << '\n';
        }
        return kExitOk;
    } catch (const KadoException& e) {
        printException(e, err);
        return kExitEngineError;
    }
}

}  // namespace kado::cli
