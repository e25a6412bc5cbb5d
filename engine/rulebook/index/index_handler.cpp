/*
 * Turns an index file into a folder of rule books plus a list of file type groups, and answers
 * questions from the two. init parses the file and stores folder and groups together; the lookups
 * throw until it has succeeded once. Questions about which rule book to use list the folder anew
 * at each call and look into the files found, whereas questions about combinations use only the
 * stored groups. Combination and NoComb groups share one list and are told apart by their first
 * entry.
 */
#include "engine/rulebook/index/index_handler.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/xml_reader.h"
#include "platform/text/utf.h"

namespace kado {

namespace fs = std::filesystem;

namespace {

// Counted in bytes after CR LF has been folded into one, so a file with CR LF line ends is read
// further than this many raw bytes.
constexpr std::size_t kQuickLookLength = 400;
constexpr std::u16string_view kNoComb = u"NoComb";

// Windows-1252 for the bytes 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool isValidUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        char32_t c;
        const std::size_t n = lumora::text::decodeUtf8One(bytes, c, true);
        // U+FFFD is the decoder's mark for bytes it cannot read, but a text may also hold that
        // character itself. Its own three-byte encoding is therefore let through.
        if (c == 0xFFFD && !(n == 3 && bytes.substr(0, 3) == "\xEF\xBF\xBD")) return false;
        bytes.remove_prefix(n);
    }
    return true;
}

// Rule books are UTF-8 XML, so a FileType in UTF-8 must compare equal to the one the loader
// reads; other bytes are taken in the ANSI code page.
std::u16string decodeName(std::string_view bytes) {
    // UTF-8 is tried first because the test is strict: the bytes "L", 0xF6, "n" do not form valid
    // UTF-8 and are then read byte by byte as "Lön".
    if (isValidUtf8(bytes)) return lumora::text::fromUtf8(bytes);
    std::u16string out;
    for (unsigned char b : bytes)
        out.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    return out;
}

bool hasXmlExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 0x7F may have. Folding the case lets ".XML" pass as well.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return ext == ".xml";
}

}  // namespace

// Searches the raw bytes instead of parsing, so the attribute must be written exactly as
// FileType=" with no blanks and a double quote. The first occurrence wins, whatever element it
// stands in. Every failure gives an empty text, never an exception.
std::u16string QuickFileType(const std::string& ruleBookPath) {
    std::FILE* file = std::fopen(ruleBookPath.c_str(), "rb");
    if (!file) return {};
    // Text mode as the platform reads it: CR LF counts as one character, 0x1A ends the text;
    // the look stops at the first zero byte.
    std::string head;
    int previous = -1;
    while (head.size() < kQuickLookLength) {
        const int c = std::fgetc(file);
        if (c == EOF || c == 0 || c == 0x1A) break;
        // The CR is already in `head`, so it is overwritten and the length stays the same. A CR
        // without LF is kept as it is.
        if (previous == '\r' && c == '\n')
            head.back() = '\n';
        else
            head.push_back(static_cast<char>(c));
        previous = c;
    }
    std::fclose(file);

    // The marker is ASCII, so it can be found in the bytes before decoding.
    const std::string marker = "FileType=\"";
    const std::size_t start = head.find(marker);
    if (start == std::string::npos) return {};
    const std::size_t valueStart = start + marker.size();
    // The closing quote must lie within the look too; a value cut off by the limit counts as no
    // value instead of being returned shortened.
    const std::size_t end = head.find('"', valueStart);
    if (end == std::string::npos) return {};
    return decodeName(std::string_view(head).substr(valueStart, end - valueStart));
}

IndexHandler::IndexHandler(RuleBookVerifier verifier) : m_verifier(std::move(verifier)) {}

void IndexHandler::init(const std::string& indexFilePath) {
    // Parsing comes first and results go into locals, so an exception from here or from the path
    // check leaves the members of an earlier init untouched.
    std::unique_ptr<XmlNode> root = ParseXmlFile(indexFilePath);

    std::error_code error;
    const fs::path full = fs::absolute(fs::path(indexFilePath), error);
    if (error || !full.has_parent_path())
        throw KadoException::fromText(u"Problem uppstod vid lokalisering av indexfilen.",
                                      "IndexHandler::init(Text indexFilen)");
    std::string directory = full.parent_path().lexically_normal().string();
    // ruleBookFiles joins folder and name by plain concatenation and needs this slash. The test
    // avoids a second one when the folder is the root.
    if (directory.empty() || directory.back() != '/') directory.push_back('/');

    std::vector<std::vector<std::u16string>> groups;
    const XmlNode* document = root ? root->child(1) : nullptr;
    // Without a document element there are simply no groups; init still succeeds and the folder
    // can be used.
    if (document) {
        for (const auto& element : document->children) {
            const bool combination = element->name == u"Combination";
            if (!combination && element->name != kNoComb) continue;
            std::vector<std::u16string> group;
            // The first entry is the key: a Combination begins with its own file type, a NoComb
            // group with the marker that VerifyRuleBookCombination looks for.
            group.push_back(combination ? element->attribute(u"File") : std::u16string(kNoComb));
            for (const auto& next : element->children)
                if (next->name == u"Next") group.push_back(next->attribute(u"File"));
            groups.push_back(std::move(group));
        }
    }

    // Nothing before this point has changed the handler; the members are replaced only once
    // everything has been read.
    m_directory = std::move(directory);
    m_groups = std::move(groups);
    m_initialised = true;
}

void IndexHandler::requireInitialised(const char* function) const {
    if (!m_initialised) throw KadoException(msg::kIndexFileNotSet, function);
}

std::vector<std::string> IndexHandler::ruleBookFiles() const {
    std::vector<std::string> files;
    std::error_code error;
    // The error_code forms are used so that a folder that cannot be listed ends the loop instead
    // of throwing; the result is then empty or holds the files seen so far.
    for (fs::directory_iterator it(m_directory, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && hasXmlExtension(it->path()))
            files.push_back(it->path().filename().string());
    }
    // The platform this comes from lists a folder sorted by name; sorting keeps "the first rule
    // book" the same on every file system.
    std::sort(files.begin(), files.end());
    for (auto& name : files) name = m_directory + name;
    return files;
}

std::string IndexHandler::GetRuleFile(std::u16string_view fileType) const {
    requireInitialised("IndexHandler::GetRuleFile()");
    // No rule book has an empty type; a file without one (the index file itself) must not match.
    if (fileType.empty()) throw KadoException(msg::kNoRuleFileForType, "IndexHandler::GetRuleFile()", {fileType});
    // Compares exactly, upper and lower case included, and opens the files one by one until the
    // first match.
    for (const std::string& path : ruleBookFiles())
        if (QuickFileType(path) == fileType) return path;
    throw KadoException(msg::kNoRuleFileForType, "IndexHandler::GetRuleFile()", {fileType});
}

std::vector<std::u16string> IndexHandler::GetPossibleRuleBooks(const std::string& inputFile) const {
    requireInitialised("IndexHandler::GetPossibleRuleBooks()");
    std::error_code error;
    if (!fs::is_regular_file(inputFile, error))
        throw KadoException(msg::kInputFileOpen, "IndexHandler::GetPossibleRuleBooks()",
                            {lumora::text::fromUtf8(inputFile)});
    std::vector<std::u16string> types;
    // Without a verifier no rule book can be asked, so the answer is an empty list, but only after
    // the input file has been checked.
    if (!m_verifier) return types;
    for (const std::string& path : ruleBookFiles()) {
        try {
            // One entry per rule book that accepts the file, so a type comes twice when two rule
            // books share it.
            types.push_back(m_verifier(inputFile, path));
        } catch (const std::exception&) {
            // Any failure means this rule book cannot read the file.
        }
    }
    return types;
}

std::vector<std::u16string> IndexHandler::GetCombination(std::u16string_view fileType) const {
    requireInitialised("IndexHandler::GetCombination()");
    for (const auto& group : m_groups)
        if (!group.empty() && group.front() == fileType) return group;
    return {std::u16string(fileType)};
}

// The order of `types` decides, before that of the groups: the first type that shares a NoComb
// group with a later one settles the conflict. One call splits off one conflict only, so `types`
// may still hold another. The two arguments must be different vectors, since `choose` is emptied
// first.
void IndexHandler::VerifyRuleBookCombination(std::vector<std::u16string>& types,
                                             std::vector<std::u16string>& choose) const {
    requireInitialised("IndexHandler::VerifyRuleBookCombination()");
    choose.clear();
    for (std::size_t i = 0; i < types.size() && choose.size() < 2; ++i) {
        for (const auto& group : m_groups) {
            // Drops a single type left by the group before, which found no partner there.
            choose.clear();
            if (group.empty() || group.front() != kNoComb) continue;
            auto inGroup = [&](const std::u16string& type) {
                return std::find(group.begin() + 1, group.end(), type) != group.end();
            };
            if (!inGroup(types[i])) continue;
            choose.push_back(types[i]);
            for (std::size_t k = i + 1; k < types.size(); ++k)
                if (inGroup(types[k])) choose.push_back(types[k]);
            if (choose.size() >= 2) break;
        }
    }
    if (choose.size() < 2) {
        choose.clear();
        return;
    }
    std::erase_if(types, [&](const std::u16string& type) {
        return std::find(choose.begin(), choose.end(), type) != choose.end();
    });
}

}  // namespace kado
