#include "engine/validation/input_validation.h"

#include <algorithm>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/index/index_handler.h"
#include "engine/rulebook/layout_node.h"
#include "engine/rulebook/regel_bok.h"
#include "engine/validation/internal/rule_file.h"
#include "engine/validation/internal/text_file.h"
#include "engine/validation/parser.h"
#include "platform/text/utf.h"

namespace kado {

namespace {

constexpr const char* kFunction = "KadoMain::MakeInternalFile";
constexpr std::u16string_view kOpenFailed = u"Failed to open file";

std::u16string wide(const std::string& path) { return lumora::text::fromUtf8(path); }

// True when nothing but blanks and line ends is left. The conversion treats such a remainder as
// the end of the file, so the check does too.
bool onlyBlanksFrom(const std::string& data, std::size_t position) {
    return data.find_first_not_of(" \t\r\n", position) == std::string::npos;
}

// Length of a UTF-8 byte-order mark at the start, which the conversion skips as well.
std::size_t byteOrderMark(const std::string& data) {
    return data.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

}  // namespace

// A rule book loaded for the check and the root of its layout.
struct InputValidation::Book {
    RegelBok ruleBook;
    std::unique_ptr<LayoutNode> layout;
};

InputValidation::InputValidation() = default;
InputValidation::~InputValidation() = default;

InputValidation::Book& InputValidation::book(std::size_t i) {
    if (!m_books[i]) {
        auto loaded = std::make_unique<Book>();
        const std::string& path = m_ruleBookPaths[i];
        try {
            loaded->layout = loaded->ruleBook.Load(path);
        } catch (const KadoException&) {
            throw;
        } catch (const std::exception&) {
            throw KadoException(msg::kRuleFileOpen, kFunction, {wide(path)});
        }
        m_books[i] = std::move(loaded);
    }
    return *m_books[i];
}

bool InputValidation::ValidateInput(const std::string& inFile,
                                    const std::vector<std::u16string>& ruleFileTypes,
                                    const std::string& indexFile) {
    m_errorLinenr = 0;
    m_errorLine.clear();
    m_errorMessage.clear();
    m_lineStart = 0;
    m_books.clear();
    m_ruleBookPaths.clear();
    m_data.clear();
    m_inFile = inFile;

    IndexHandler index;
    index.init(indexFile);
    if (ruleFileTypes.empty())
        throw KadoException(msg::kNoRuleFiles, "KadoMain::MakeInternalFile()");
    for (const std::u16string& type : ruleFileTypes)
        m_ruleBookPaths.push_back(internal::RuleFileFor(index, type));
    m_books.resize(m_ruleBookPaths.size());

    if (!internal::ReadTextFile(inFile, m_data)) {
        m_errorMessage = std::u16string(kOpenFailed);
        throw KadoException(msg::kInputFileOpen, kFunction, {wide(inFile)});
    }

    // At least one pass runs: a file without a single line is no file of these types.
    std::size_t position = byteOrderMark(m_data);
    do {
        const std::optional<std::size_t> next = runPass(position);
        if (!next) return false;
        position = *next;
    } while (!onlyBlanksFrom(m_data, position));

    m_errorLinenr = 0;
    m_errorLine.clear();
    m_errorMessage.clear();
    return true;
}

// One stretch of lines from `position`: the rule books in order until one accepts at least one
// line and ends normally, each taking over at the line the one before rejected. Nothing when
// none does; the error values then hold the last rule book's failure.
std::optional<std::size_t> InputValidation::runPass(std::size_t position) {
    for (std::size_t i = 0; i < m_ruleBookPaths.size(); ++i) {
        Book& current = book(i);
        current.ruleBook.states().clear();
        Parser parser(current.ruleBook, m_data, wide(m_inFile), wide(m_ruleBookPaths[i]));
        std::size_t next = position;
        try {
            next = parser.ValidateFile(*current.layout, position);
        } catch (const KadoException&) {
            if (!parser.failed()) throw;
            m_lineStart = parser.lineStart();
            m_errorLinenr = parser.errorLinenr();
            m_errorLine = parser.errorLine();
            m_errorMessage = parser.errorMessage();
            // Cut short: there is no line left to offer the other rule books.
            if (m_lineStart >= m_data.size()) return std::nullopt;
            // The next rule book takes over at the line this one rejected.
            position = m_lineStart;
            continue;
        }
        m_lineStart = parser.lineStart();
        if (parser.acceptedLines() > 0) return next;

        // A stretch this rule book cannot begin: starting it again would never end, so it
        // counts as a rejection of its first line.
        const std::size_t end = std::min(m_data.find('\n', position), m_data.size());
        m_lineStart = position;
        m_errorLinenr = 1;
        m_errorLine = LineText(std::string_view(m_data).substr(position, end - position));
        m_errorMessage = std::u16string(kInvalidStartRecord);
    }
    return std::nullopt;
}

}  // namespace kado
