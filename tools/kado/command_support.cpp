/*
 * Gives the kado commands their common ground: engine text made fit for a terminal, errors printed
 * in one form, the rule book index opened, and inputs turned into paths. Type names go from the
 * index folder through knownTypes to resolveTypes, which checks typed names against that list,
 * while fittingTypes asks the index about a file instead. InputFile gives standard input a path by
 * copying it to a temporary file. Summary takes records one by one in file order, closes a group
 * when the file part changes, and hands out its text at the end.
 */
#include "tools/kado/command_support.h"

#include <memory>
#include <set>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/messages/messages.h"
#include "platform/text/utf.h"
#include "tools/kado/engine_bridge.h"
#include "tools/kado/type_names.h"

namespace kado::cli {

namespace fs = std::filesystem;
using lumora::text::fromUtf8;
using lumora::text::toUtf8;

// Works on single UTF-16 units and swaps one for one, so the length stays the same: an escape
// character (0x1B) followed by "[2J" comes out as "?[2J". A carriage return is replaced too, so
// callers that want a clean line cut it off first.
std::string shown(const std::u16string& text) {
    std::u16string safe = text;
    for (char16_t& c : safe) {
        if ((c < 0x20 && c != u'\n' && c != u'\t') || (c >= 0x7F && c <= 0x9F)) c = u'?';
    }
    return toUtf8(safe);
}

void printException(const KadoException& e, std::ostream& err, const std::string& context) {
    const bool swedish = interfaceLanguage() == Language::Swedish;
    if (!context.empty()) err << context << ": ";
    err << (swedish ? "fel " : "error ") << e.code() << ": " << shown(e.description());
    if (!e.description().empty() && e.description().back() != u'\n') err << '\n';
    if (!e.function().empty()) err << "  (" << toUtf8(e.function()) << ")\n";
}

int unavailable(const char* what, std::ostream& err) {
    err << "kado: " << what << " is not available in this build (the engine part behind it is missing)\n";
    return kExitUnavailable;
}

namespace {

// The failures of a rule book that cannot be loaded at all, as opposed to one that cannot read
// the file at hand.
bool isRuleBookFault(int code) {
    switch (code) {
        case msg::kInvalidActionType: case msg::kRuleFileOpen: case msg::kIdNotUnique: case msg::kModuleOpen:
        case msg::kFileOpen: case msg::kXmlRead: case msg::kXmlParse: case msg::kMissingTag:
        case msg::kWrongAttributeValue: case msg::kUnknownUnit:
            return true;
        default:
            return false;
    }
}

}  // namespace

// With notes, the returned handler keeps a pointer to that stream, so the stream must outlive it.
// Names are remembered per handler: opening a second index can report the same rule book again.
IndexHandler openIndex(const CommonOptions& common, std::ostream* notes) {
    RuleBookVerifier verify = ruleBookVerifier();
    if (notes && verify) {
        // Identification passes over a rule book that fails; a broken one is named, once.
        auto told = std::make_shared<std::set<std::string>>();
        // The lambda captures the old verifier by value before the assignment replaces it, so the
        // call inside reaches the original and not itself. The set is held by shared pointer so
        // that copies of the verifier share one memory of what was told.
        verify = [verify, notes, told](const std::string& input, const std::string& ruleBook) {
            try {
                return verify(input, ruleBook);
            } catch (const KadoException& e) {
                // The code is tested first, so a rule book that merely cannot read this input is
                // not recorded as told. The insert succeeds only the first time for a given name.
                if (isRuleBookFault(e.code()) && told->insert(ruleBook).second)
                    printException(e, *notes, "kado: rule book " + ruleBook + " left out");
                // Passed on so that the caller sees the same failure with or without notes.
                throw;
            }
        };
    }
    IndexHandler index(verify);
    index.init(common.indexFile);
    return index;
}

std::string joinTypes(const std::vector<std::u16string>& types) {
    std::string out;
    for (const auto& t : types) out += (out.empty() ? "" : ", ") + toUtf8(t);
    return out;
}

std::vector<std::u16string> knownTypes(const IndexHandler& index) {
    std::vector<std::u16string> types;
    // Files without a recognisable type are skipped. The linear search keeps the order of first
    // appearance, which a sorted set would lose.
    for (const auto& path : index.ruleBookFiles()) {
        const std::u16string type = QuickFileType(path);
        if (!type.empty() && std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    }
    return types;
}

std::vector<std::u16string> resolveTypes(const IndexHandler& index, const std::vector<std::string>& typed,
                                         std::ostream& err) {
    std::vector<std::u16string> out;
    // Returning early leaves the index folder unread and gives callers an empty list, which they
    // take as a request to identify the file. Otherwise the result has one entry per typed name in
    // the same order, repeats included, so a caller that typed one name may use front().
    if (typed.empty()) return out;
    const std::vector<std::u16string> known = knownTypes(index);
    for (const auto& name : typed) {
        const TypeMatch match = matchType(fromUtf8(name), known);
        if (match.type.empty()) {
            // Printed before the throw because the exception carries only the unknown name.
            if (!match.closest.empty()) err << "kado: the closest file types to '" << name << "': " << joinTypes(match.closest) << '\n';
            throw KadoException(msg::kNoRuleFileForType, "kado::cli::resolveTypes", {fromUtf8(name)});
        }
        out.push_back(match.type);
    }
    return out;
}

std::vector<std::u16string> fittingTypes(IndexHandler& index, const std::string& file) {
    std::vector<std::u16string> found = index.GetPossibleRuleBooks(file);
    // A rule book carrying a type twice gives it twice; one type is still one fit.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

InputFile::InputFile(const std::string& name, std::istream& standardInput) : m_name(name), m_path(name) {
    constexpr const char* kFunction = "KadoMain::MakeInternalFile";
    if (name == kStandardStream) {
        m_name = "(standard input)";
        m_copy = std::make_unique<TemporaryFile>("stdin");
        m_path = m_copy->path();
        std::ofstream copy(m_path, std::ios::binary | std::ios::trunc);
        // Inserting a stream buffer that yields no characters sets the fail bit, so an empty
        // standard input also raises the message below. The flush brings write errors to light
        // before the test.
        copy << standardInput.rdbuf();
        copy.flush();
        if (!copy) throw KadoException(msg::kInputFileOpen, kFunction, {u"-"});
        return;
    }
    // A folder opens like an empty file on this system; it is no input.
    std::error_code ec;
    // Pipes and character devices pass, so a named pipe can be an input. The error code overloads
    // make a missing file answer false instead of throwing a filesystem error, which the commands'
    // KadoException handlers would not take.
    if (!fs::is_regular_file(name, ec) && !fs::is_character_file(name, ec) && !fs::is_fifo(name, ec))
        throw KadoException(msg::kInputFileOpen, kFunction, {fromUtf8(name)});
}

// ---- Summary ----------------------------------------------------------------------------------

namespace {
constexpr int kShownMarks = 10;  // marked fields listed in a summary
}

void Summary::add(const ExportRecord& r) {
    // Records must come grouped by part, since a change of number closes the previous group. Part
    // numbers start above 0, the value that marks "no record yet".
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
        // The counter rises before the limit is tested, so it covers unlisted marks as well: 12
        // marked fields give a count of 12, ten lines and then "...".
        if (++m_marked <= kShownMarks || m_allMarks)
            m_marks += "    record " + std::to_string(m_recordNumber) + " " + r.name + "/" + f.name + " \"" +
                       shown(fromUtf8(f.value)) + "\": " + shown(fromUtf8(f.error)) + "\n";
    }
}

std::string Summary::text() {
    // The last part has no following record to close it. A second call would write its heading and
    // the marks again, as m_text keeps growing.
    flush();
    m_text << "  fields marked by validation: " << m_marked << '\n' << m_marks;
    if (m_marked > kShownMarks && !m_allMarks) m_text << "    ...\n";
    return m_text.str();
}

void Summary::flush() {
    if (m_part == 0) return;
    m_text << "  file part " << m_part << " (" << m_fileType << "):";
    const char* sep = " ";
    for (const auto& [name, n] : m_counts) {
        m_text << sep << name << ' ' << n;
        sep = ", ";
    }
    m_text << '\n';
    // Only the counts belong to one part; the record number and the marks run on through the whole
    // file.
    m_counts.clear();
}

}  // namespace kado::cli
