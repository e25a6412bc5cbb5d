#include "engine/validation/input_validation.h"

#include <algorithm>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/index/index_handler.h"
#include "engine/rulebook/layout_node.h"
#include "engine/rulebook/regel_bok.h"
#include "engine/validation/internal/rule_file.h"
#include "engine/validation/parser.h"
#include "platform/text/utf.h"

namespace kado {

namespace {

constexpr const char* kFunction = "KadoMain::MakeInternalFile";
constexpr std::u16string_view kOpenFailed = u"Failed to open file";

std::u16string wide(const std::string& path) { return lumora::text::fromUtf8(path); }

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
    m_inFile = inFile;

    IndexHandler index;
    index.init(indexFile);
    if (ruleFileTypes.empty())
        throw KadoException(msg::kNoRuleFiles, "KadoMain::MakeInternalFile()");
    for (const std::u16string& type : ruleFileTypes)
        m_ruleBookPaths.push_back(internal::RuleFileFor(index, type));
    m_books.resize(m_ruleBookPaths.size());

    if (!m_reader.open(inFile)) readFailed();

    // A UTF-8 byte-order mark is skipped, as the conversion does.
    internal::TextMark position;
    if (!(m_reader.get() == 0xEF && m_reader.get() == 0xBB && m_reader.get() == 0xBF))
        m_reader.seek({});
    position = m_reader.tell();

    // At least one pass runs: a file without a single line is no file of these types.
    do {
        const std::optional<internal::TextMark> next = runPass(position);
        if (!next) {
            // A line cut short by a failed read is no proof of a broken file.
            if (m_reader.failed()) readFailed();
            return false;
        }
        position = *next;
    } while (!onlyBlanksFrom(position));
    if (m_reader.failed()) readFailed();

    m_errorLinenr = 0;
    m_errorLine.clear();
    m_errorMessage.clear();
    return true;
}

// The input cannot be opened or read.
void InputValidation::readFailed() {
    m_errorMessage = std::u16string(kOpenFailed);
    throw KadoException(msg::kInputFileOpen, kFunction, {wide(m_inFile)});
}

// True when nothing but blanks and line ends is left from `position`. The conversion treats such
// a remainder as the end of the file, so the check does too. Otherwise the reader is back there.
bool InputValidation::onlyBlanksFrom(const internal::TextMark& position) {
    if (!m_reader.seek(position)) readFailed();
    for (int c = m_reader.get(); c >= 0; c = m_reader.get()) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            if (!m_reader.seek(position)) readFailed();
            return false;
        }
    }
    return true;
}

// One stretch of lines from `position`: the rule books in order until one accepts at least one
// line and ends normally, each taking over at the line the one before rejected. Nothing when
// none does; the error values then hold the last rule book's failure. Only the place where the
// current rule book began is kept, and the file is read again from there for the next one.
std::optional<internal::TextMark> InputValidation::runPass(internal::TextMark position) {
    for (std::size_t i = 0; i < m_ruleBookPaths.size(); ++i) {
        Book& current = book(i);
        current.ruleBook.states().clear();
        if (!m_reader.seek(position)) readFailed();
        Parser parser(current.ruleBook, m_reader, wide(m_inFile), wide(m_ruleBookPaths[i]));
        try {
            parser.ValidateFile(*current.layout, position.text);
        } catch (const KadoException&) {
            if (!parser.failed()) {
                if (m_reader.failed()) m_errorMessage = std::u16string(kOpenFailed);
                throw;
            }
            m_lineStart = parser.lineStart();
            m_errorLinenr = parser.errorLinenr();
            m_errorLine = parser.errorLine();
            m_errorMessage = parser.errorMessage();
            // Cut short: there is no line left to offer the other rule books.
            if (parser.failedAtEnd()) return std::nullopt;
            // The next rule book takes over at the line this one rejected.
            position = parser.lineStartMark();
            continue;
        }
        m_lineStart = parser.lineStart();
        if (parser.acceptedLines() > 0) return parser.nextMark();

        // A stretch this rule book cannot begin: starting it again would never end, so it
        // counts as a rejection of its first line.
        if (!m_reader.seek(position)) readFailed();
        std::string line;
        m_reader.readLine(line);
        if (m_reader.failed()) readFailed();
        m_lineStart = position.text;
        m_errorLinenr = 1;
        m_errorLine = LineText(line);
        m_errorMessage = std::u16string(kInvalidStartRecord);
    }
    return std::nullopt;
}

}  // namespace kado
