/*
 * Carries out the kado commands on bank files, internal files and rule books, printing results to
 * one stream and diagnostics to the other, and returning an exit code. Commands that depend on an
 * optional engine part test for it first and stop with the "unavailable" code. Bank files go from
 * InputFile to the index, which picks the types, and then to the structure check or a conversion;
 * converted records are read back through forEachRecord to count or list validation marks. A
 * KadoException is printed where it is caught and becomes an exit code or a line of text. The
 * commands share no state, and each opens the index for itself when it needs one.
 */
#include "tools/kado/commands.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/index/index_handler.h"
#include "engine/rulebook/regel_bok.h"
#include "platform/text/utf.h"
#include "tools/kado/command_support.h"
#include "tools/kado/engine_bridge.h"
#include "tools/kado/record_export.h"
#include "tools/kado/temporary_files.h"

namespace kado::cli {

namespace fs = std::filesystem;
using lumora::text::fromUtf8;
using lumora::text::toUtf8;

// ---- types, identify ----------------------------------------------------------------------

int runTypes(const CommonOptions& common, std::ostream& out, std::ostream& err) {
    try {
        IndexHandler index = openIndex(common);
        // Lists per rule book file, not per type: two files of the same type give two lines, where
        // knownTypes would give one.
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

namespace {

// Where the structure check of `type` stops on a file: "line 3: <message>: <line>".
std::string whereItStops(const CommonOptions& common, const std::string& file, const std::u16string& type) {
    // Every outcome is returned as text, engine errors included, so one rule book that cannot be
    // checked does not end the verbose listing of the others.
    if (!haveStructureCheck()) return "(the structure check is not in this build)";
    try {
        const StructureCheckResult result = checkStructure(file, {type}, common.indexFile);
        // The file was already refused by identification when this is asked, so a passing
        // structure check means the refusal came from how the records fit together.
        if (result.ok) return "its lines follow the rule book, but its records do not";
        return "line " + std::to_string(result.lineNumber) + ": " + shown(result.message) +
               (result.line.empty() ? std::string(" (end of file)") : ": " + shown(result.line));
    } catch (const KadoException& e) {
        return "error " + std::to_string(e.code()) + ": " + shown(e.description());
    }
}

// Where the rule book of `type` stops reading a file when identifying it: "line 3: expected A
// or B, found: <text>"; the structure check's finding when the reading stops for another reason.
std::string whereReadingStops(const CommonOptions& common, IndexHandler& index, const std::string& file,
                              const std::u16string& type) {
    try {
        const IdentificationStop stop = whereIdentificationStops(file, index.GetRuleFile(type));
        if (stop.line == 0) return whereItStops(common, file, type);
        std::string expected;
        // Joins the names as a sentence would: three entries give "A, B or C", two give "A or B",
        // and one stands alone.
        for (std::size_t i = 0; i < stop.expected.size(); ++i)
            expected += (i == 0 ? "" : i + 1 == stop.expected.size() ? " or " : ", ") + toUtf8(stop.expected[i]);
        // Keeps only the first line of the text found. shown() would let a line feed through and
        // turn a carriage return into '?', either of which would spoil the one-line message.
        // Without a line end, find_first_of gives npos and the whole text stays.
        const std::u16string found = stop.found.substr(0, stop.found.find_first_of(u"\r\n"));
        return "line " + std::to_string(stop.line) + ": expected " + expected +
               (found.empty() ? std::string(", found the end of the file") : ", found: " + shown(found));
    } catch (const KadoException&) {
        return whereItStops(common, file, type);
    }
}

}  // namespace

int runIdentify(const CommonOptions& common, const std::vector<std::string>& files, std::ostream& out,
                std::ostream& err) {
    // Identification reads the file with the rule books themselves, so it needs the conversion
    // part of the engine.
    if (!haveConversion()) return unavailable("identify", err);
    int code = kExitOk;
    std::size_t passed = 0;
    try {
        // One index serves all the files, so a broken rule book is named once for the whole run,
        // not once per file.
        IndexHandler index = openIndex(common, &err);
        for (const auto& file : files) {
            // The inner try keeps a bad file from stopping the ones after it; only a failure to
            // open the index ends the command. The exit code only ever rises, so a later good file
            // cannot hide an earlier failure.
            try {
                const InputFile input(file, *common.input);
                const auto types = index.GetPossibleRuleBooks(input.path());
                out << input.name() << ": " << (types.empty() ? std::string("(no file type)") : joinTypes(types))
                    << '\n';
                // A file that fits several types still counts as passed here, unlike in runExport,
                // which needs exactly one. A file that raised an error never reaches this point
                // and so falls on the failed side of the tally.
                if (types.empty()) code = std::max(code, kExitFileBad);
                else ++passed;
                // Why each other rule book does not read it.
                if (common.verbose)
                    for (const auto& type : knownTypes(index))
                        if (std::find(types.begin(), types.end(), type) == types.end())
                            err << "  " << toUtf8(type) << ": "
                                << whereReadingStops(common, index, input.path(), type) << '\n';
            } catch (const KadoException& e) {
                printException(e, err, file);
                code = std::max(code, kExitEngineError);
            }
        }
    } catch (const KadoException& e) {
        printException(e, err);
        return kExitEngineError;
    }
    if (files.size() > 1 && !common.quiet) err << tallyLine(passed, files.size() - passed) << '\n';
    return code;
}

// ---- check --------------------------------------------------------------------------------------

namespace {

// Lines of a file as a text editor counts them (CR LF, LF or CR ends; a last line without end).
long physicalLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    long lines = 0;
    // Starting as if after a line end makes an empty file count 0 lines. "a\r\nb" counts 1 at the
    // CR, skips the LF, and gets its second line from the unfinished "b" after the loop.
    char previous = '\n';
    for (char c; in.get(c); previous = c) {
        if (c == '\n' && previous == '\r') continue;  // the LF of CR LF
        if (c == '\n' || c == '\r') ++lines;
    }
    if (previous != '\n' && previous != '\r') ++lines;
    return lines;
}

// The structure check of one file; the field checks too when asked.
int checkOne(const CommonOptions& common, const CheckOptions& options, const std::vector<std::u16string>& given,
             const std::string& file, std::ostream& out, std::ostream& err) {
    try {
        const InputFile input(file, *common.input);
        const std::string& path = input.path();
        // Types given on the command line are used as they are; identification runs only when
        // there are none.
        std::vector<std::u16string> wanted = given;
        if (wanted.empty()) {
            // One fitting type (with its combination); otherwise, as for a file that no rule
            // book reads, every type of the index folder, so that the failing line is shown.
            IndexHandler index = openIndex(common, &err);
            const auto found = fittingTypes(index, path);
            // With no fit or several, the check gets every known type. It can then name a failing
            // line for a file that no rule book reads, where identification alone would only say
            // that none fits.
            wanted = found.size() == 1 ? index.GetCombination(found.front()) : knownTypes(index);
        }
        const StructureCheckResult result = checkStructure(path, wanted, common.indexFile);
        if (!result.ok) {
            out << input.name() << ":" << result.lineNumber << ": " << shown(result.message);
            // A check failing past the last line means the file stopped before its closing records.
            const long lines = physicalLines(path);
            if (result.line.empty() && result.lineNumber > lines)
                out << (lines == 0 ? " (the file is empty)" : " (end of file: the records that close it are missing)");
            out << '\n' << "  " << shown(result.line) << '\n';
            return kExitFileBad;
        }
        // Strict implies the field checks. When they are not asked for, or the engine part that
        // converts is absent, the structure result stands alone and the line leaves out "fields
        // ok".
        if (!(options.fields || options.strict) || !haveConversion()) {
            out << input.name() << ": ok (" << joinTypes(wanted) << ")\n";
            return kExitOk;
        }
        // The field checks: a conversion with validation into a file of our own.
        const TemporaryFile internal("check.xml");
        convertFile(path, internal.path(), wanted, common.indexFile, true, {});
        // All marks are kept because marks() is printed directly below, without the "..." that
        // text() adds to a shortened list.
        Summary summary(true);
        forEachRecord(internal.path(), [&](const ExportRecord& r) { summary.add(r); });
        if (summary.marked() == 0) {
            out << input.name() << ": ok (" << joinTypes(wanted) << "; fields ok)\n";
            return kExitOk;
        }
        out << input.name() << ": " << summary.marked() << " field(s) marked by validation (" << joinTypes(wanted)
            << ")\n"
            << summary.marks();
        // The marks are listed either way; strict only decides whether they make the file count as
        // bad.
        return options.strict ? kExitFileBad : kExitOk;
    } catch (const KadoException& e) {
        printException(e, err, file);
        return kExitEngineError;
    }
}

}  // namespace

int runCheck(const CommonOptions& common, const CheckOptions& options, std::ostream& out, std::ostream& err) {
    if (!haveStructureCheck()) return unavailable("check", err);
    std::vector<std::u16string> given;
    try {
        // Resolved once before any file is opened, so a mistyped name ends the command without
        // output for the files. An empty list is left empty and tells checkOne to identify each
        // file.
        if (!options.types.empty()) given = resolveTypes(openIndex(common), options.types, err);
    } catch (const KadoException& e) {
        printException(e, err);
        return kExitEngineError;
    }
    int code = kExitOk;
    std::size_t passed = 0;
    for (const auto& file : options.files) {
        const int one = checkOne(common, options, given, file, out, err);
        // checkOne turns engine errors into a code, so the loop goes on to the next file and the
        // highest code wins. A file with marked fields still counts as passed unless strict is
        // set.
        code = std::max(code, one);
        passed += one == kExitOk ? 1 : 0;
    }
    if (options.files.size() > 1 && !common.quiet)
        err << tallyLine(passed, options.files.size() - passed) << '\n';
    return code;
}

// ---- revalidate ------------------------------------------------------------------------------

int runRevalidate(const CommonOptions& common, const std::string& in, const std::string& outFile, bool strict,
                  std::ostream& /*out*/, std::ostream& err) {
    if (!haveRevalidation()) return unavailable("revalidate", err);
    if (in == kStandardStream) {
        err << "kado revalidate: IN must be a file\n";
        return kExitUsage;
    }
    try {
        // Built first so that a missing IN gives the engine's message. Otherwise the comparison
        // below could throw for it, and the handler meant for a missing OUT would swallow that.
        const InputFile input(in, *common.input);
        // The comparison is by file identity, not spelling, so a link to IN or another way of
        // writing its path is refused as well.
        if (outFile == kStandardStream || fs::equivalent(input.path(), outFile)) {
            err << "kado revalidate: OUT must be another file than IN\n";
            return kExitUsage;
        }
    } catch (const KadoException& e) {
        printException(e, err, in);
        return kExitEngineError;
    } catch (const fs::filesystem_error&) {
        // OUT does not exist yet: it is another file.
    }
    try {
        const bool passed = revalidateFile(in, outFile, common.indexFile);
        // Strict keeps every mark, since each of them is then a reason for the failing exit code.
        Summary summary(strict);
        forEachRecord(outFile, [&](const ExportRecord& r) { summary.add(r); });
        if (!common.quiet) err << in << " -> " << outFile << '\n' << summary.text();
        if (!passed && !common.quiet) err << "  a validation script rejected a field\n";
        // The exit code rests on the marks counted in OUT. The result of the scripts only adds a
        // line to the diagnostics.
        if (strict && summary.marked() > 0) {
            // Quiet suppressed the summary above, so the marks are printed here; a failing strict
            // run explains itself even when quiet.
            if (common.quiet) err << in << ": " << summary.marked() << " field(s) marked by validation:\n" << summary.marks();
            return kExitFileBad;
        }
        return kExitOk;
    } catch (const KadoException& e) {
        // The engine put nothing in place: whatever was at the output path is still there.
        printException(e, err, in);
        return kExitEngineError;
    }
}

// ---- report ----------------------------------------------------------------------------------

int runReport(const CommonOptions& common, const std::string& in, const std::string& type, ListFormat format,
              std::ostream& out, std::ostream& err) {
    // Only the text report comes from the engine. The other formats are built here from the
    // records and work without that part.
    if (format == ListFormat::Text && !haveReport()) return unavailable("report", err);
    try {
        const InputFile input(in, *common.input);
        // The report reads the part with its type's rule book; another type's rule book gives a
        // report without record names and positions, so the part's own type is the default and
        // a different one is refused. Only the beginning of the file is read for it.
        const std::u16string partType = fromUtf8(firstFilePartType(input.path()));
        std::u16string wanted = partType;
        // A typed name replaces the part's own type. One name goes in, so the resolved list has
        // one entry and front() is valid.
        if (!type.empty()) {
            const auto resolved = resolveTypes(openIndex(common), {type}, err);
            wanted = resolved.front();
        }
        if (wanted.empty()) {
            err << "kado report: " << in << " has no file part with a file type; give one with --type\n";
            return kExitUsage;
        }
        // A file part without a type accepts whatever type was given, as there is nothing to
        // compare it with.
        if (!partType.empty() && wanted != partType) {
            err << "kado report: the first file part of " << in << " is " << toUtf8(partType) << ", not " << type
                << '\n';
            return kExitUsage;
        }
        if (format == ListFormat::Text) {
            out << toUtf8(validationReport(input.path(), wanted, common.indexFile)) << '\n';
            return kExitOk;
        }
        // Every marked field of every part, record by record.
        if (format == ListFormat::Tsv) out << "filePart\tfileType\trecordNumber\tline\trecord\tfield\tvalue\terror\n";
        // Numbering begins at 1 in each file part. The part starts at 0, so the first record of
        // part 1 already triggers the reset.
        long recordNumber = 0;
        int part = 0;
        // Tabs and line ends become spaces before shown() sees them, because shown() keeps tabs
        // and line feeds, and either would break the row. A value "a", TAB, "b" is written as "a
        // b", so one mark stays one row of eight columns.
        auto cell = [](const std::string& text) {
            std::string clean = text;
            std::replace_if(clean.begin(), clean.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
            return shown(fromUtf8(clean));
        };
        forEachRecord(input.path(), [&](const ExportRecord& r) {
            if (r.filePart != part) {
                part = r.filePart;
                recordNumber = 0;
            }
            ++recordNumber;
            for (const auto& f : r.fields) {
                if (!f.hasError) continue;
                if (format == ListFormat::Tsv) {
                    out << r.filePart << '\t' << cell(r.fileType) << '\t' << recordNumber << '\t'
                        << (r.line > 0 ? std::to_string(r.line) : std::string()) << '\t' << cell(r.name) << '\t'
                        << cell(f.name) << '\t' << cell(f.value) << '\t' << cell(f.error) << '\n';
                    continue;
                }
                nlohmann::ordered_json mark;
                mark["filePart"] = r.filePart;
                mark["fileType"] = r.fileType;
                mark["recordNumber"] = recordNumber;
                // A line number of 0 or less means none is known. It becomes null here and an
                // empty cell in the TSV form, so the key and the column are present in both cases.
                if (r.line > 0) mark["line"] = r.line;
                else mark["line"] = nullptr;
                mark["record"] = r.name;
                mark["field"] = f.name;
                mark["value"] = f.value;
                mark["error"] = f.error;
                // An indent of -1 puts each object on one line, so the output can be read line by
                // line. The replace handler turns invalid UTF-8 into the replacement character;
                // the default would throw a JSON exception, which the handler below does not
                // catch.
                out << mark.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
            }
        });
        return kExitOk;
    } catch (const KadoException& e) {
        printException(e, err, in);
        return kExitEngineError;
    }
}

// ---- export ------------------------------------------------------------------------------------

int runExport(const CommonOptions& common, const ExportOptions& options, std::ostream& /*out*/, std::ostream& err) {
    if (!haveExport()) return unavailable("export", err);
    if (options.part < 1) {
        err << "kado export: --part counts from 1\n";
        return kExitUsage;
    }
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // existing and needs --force.
    if (fs::exists(fs::symlink_status(options.database, ec)) && !options.force) {
        err << "kado export: '" << options.database << "' exists; give --force to replace it\n";
        return kExitUsage;
    }
    // Declared outside the branch that fills it, because internal later holds only its path while
    // the export still reads the file.
    std::unique_ptr<TemporaryFile> converted;  // the internal file of a bank file given directly
    try {
        const InputFile input(options.input, *common.input);
        std::string internal = input.path();
        // A file already in the internal form skips conversion, and its --type options are not
        // looked at.
        if (!looksLikeInternalFile(internal)) {
            // A bank file: converted first, as convert would (identified unless --type).
            if (!haveConversion()) return unavailable("export of a bank file", err);
            IndexHandler index = openIndex(common, &err);
            std::vector<std::u16string> types = resolveTypes(index, options.types, err);
            // No type given: the file must fit exactly one, which is then widened to its
            // combination.
            if (types.empty()) {
                const auto found = fittingTypes(index, internal);
                if (found.size() != 1) {
                    err << "kado export: " << input.name()
                        << (found.empty() ? std::string(": no rule book can read this file\n")
                                          : ": the file fits several file types: " + joinTypes(found) +
                                                "; choose one with --type\n");
                    // A file that nothing reads is itself bad, while one that fits several types
                    // is a question the user can settle, hence a usage error.
                    return found.empty() ? kExitFileBad : kExitUsage;
                }
                types = index.GetCombination(found.front());
            }
            converted = std::make_unique<TemporaryFile>("export.xml");
            convertFile(internal, converted->path(), types, common.indexFile, true, {});
            internal = converted->path();
        }
        // The cast is sound because parts below 1 were refused above. Asking for part 3 of a file
        // with 2 parts ends here, before the database is touched.
        const std::size_t parts = countFileParts(internal, static_cast<std::size_t>(options.part));
        if (options.part > static_cast<int>(parts)) {
            err << "kado export: " << input.name() << " has " << parts << " file part"
                << (parts == 1 ? "" : "s") << "; there is no part " << options.part << '\n';
            return kExitUsage;
        }
        // The new database replaces the old one (with --force) only once it is complete.
        long untyped = 0;
        // The command line counts parts from 1 and exportPart from 0, so --part 1 passes 0. The
        // call also fills in untyped, the number of values reported below.
        const bool hadSection = exportPart(internal, options.database, common.indexFile, options.part - 1, untyped);
        if (!common.quiet)
            err << input.name() << " part " << options.part << " -> " << options.database
                << (hadSection ? "" : " (the rule book has no database section; no tables)") << '\n';
        if (untyped > 0)
            err << "  " << untyped << (untyped == 1 ? " value was" : " values were")
                << " not of its column's type (a date that is no date, a number that is no number)"
                << " and went in as text\n";
        return kExitOk;
    } catch (const KadoException& e) {
        printException(e, err, options.input);
        return kExitEngineError;
    }
}

// ---- fields -----------------------------------------------------------------------------------

namespace {

// Borrows the node from the layout tree, so the tree must stay alive as long as the rows are in
// use.
struct FieldRow {
    const LayoutNode* node;
    std::u16string record;  // the enclosing unit
};

// Walks depth first, so rows follow the order of the rule book. Only nodes without children become
// rows, and the record is the direct parent, not the outermost one: if A holds x and B, and B
// holds y, then x is listed under A and y under B.
void collectFields(const LayoutNode& node, std::vector<FieldRow>& rows) {
    for (const auto& child : node.children) {
        if (child->children.empty()) rows.push_back({child.get(), node.id});
        else collectFields(*child, rows);
    }
}

// Negative stands for "not given" and leaves the cell empty; 0 is a real value and is printed.
std::string number(int value) { return value < 0 ? std::string() : std::to_string(value); }

}  // namespace

int runFields(const CommonOptions& common, const std::string& type, ListFormat format, std::ostream& out,
              std::ostream& err) {
    try {
        IndexHandler index = openIndex(common);
        const std::u16string resolved = resolveTypes(index, {type}, err).front();
        RegelBok book;
        // root owns the nodes that the rows point to, so it has to stay in scope until the loop is
        // done.
        const auto root = book.Load(index.GetRuleFile(resolved));
        std::vector<FieldRow> rows;
        collectFields(*root, rows);
        if (format != ListFormat::Json)
            out << "ID\tName\tRecord\tStart\tEnd\tType\tLength\tMaxLength\tObligatory\tAlternatives\n";
        // TSV rows are written as they come, but JSON is one document, so its entries are gathered
        // and printed after the loop.
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        std::vector<std::u16string> done;
        for (const auto& row : rows) {
            const std::u16string& id = row.node->id;
            // A field id used in several records is listed once, with the record and positions of
            // its first appearance.
            if (std::find(done.begin(), done.end(), id) != done.end()) continue;
            done.push_back(id);
            // Format, validation and unit may each be null, so every use below tests them. A field
            // without a format keeps its id as name and gets the type String.
            const UnitFormat* f = book.format(id);
            const UnitValidation* v = book.validation(id);
            const UnitDefinition* unit = row.node->unit;
            // Positions are 0-based in memory; not given: nothing.
            const int start = unit && unit->startPos >= 0 ? unit->startPos + 1 : -1;
            const int end = unit && unit->endPos >= 0 ? unit->endPos + 1 : -1;
            const std::string name = toUtf8(f && !f->newName.empty() ? f->newName : id);
            const std::string fieldType = toUtf8(f ? f->type : u"String");
            std::vector<std::string> alternatives;
            if (v)
                for (const auto& a : v->alternatives) alternatives.push_back(toUtf8(a));
            if (format == ListFormat::Json) {
                nlohmann::ordered_json j;
                j["id"] = toUtf8(id);
                j["name"] = name;
                j["record"] = toUtf8(row.record);
                // A default-constructed JSON value is null, which keeps the key in the object when
                // there is no position.
                j["start"] = start < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(start);
                j["end"] = end < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(end);
                j["type"] = fieldType;
                j["length"] = v && v->length >= 0 ? nlohmann::ordered_json(v->length) : nlohmann::ordered_json();
                j["maxLength"] = v && v->maxLength >= 0 ? nlohmann::ordered_json(v->maxLength) : nlohmann::ordered_json();
                j["obligatory"] = v && v->obligatory;
                j["alternatives"] = alternatives;
                list.push_back(std::move(j));
                continue;
            }
            std::string joined;
            // Joined with semicolons, so the alternatives A and B share one cell as "A;B"; the
            // JSON form keeps them as an array.
            for (const auto& a : alternatives) joined += (joined.empty() ? "" : ";") + a;
            out << toUtf8(id) << '\t' << name << '\t' << toUtf8(row.record) << '\t' << number(start) << '\t'
                << number(end) << '\t' << fieldType << '\t' << number(v ? v->length : -1) << '\t'
                << number(v ? v->maxLength : -1) << '\t' << (v && v->obligatory ? "True" : "False") << '\t' << joined
                << '\n';
        }
        // Printed even when there are no fields, so the JSON form then gives an empty array and
        // remains a valid document.
        if (format == ListFormat::Json)
            out << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
        return kExitOk;
    } catch (const KadoException& e) {
        printException(e, err);
        return kExitEngineError;
    }
}

}  // namespace kado::cli
