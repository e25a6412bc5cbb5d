// Parser: the line-by-line walk of the structure check along the layout root's sequence.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/validation/internal/text_line_reader.h"

namespace kado {

class RegelBok;
struct LayoutNode;
struct UnitDefinition;

// The message the structure check reports for a line that no rule book accepts.
inline constexpr std::u16string_view kInvalidStartRecord = u"Ogiltig startpost hittad";

// Whether `line` (bytes) starts a unit: its first identify condition's text, compared character
// by byte, stands at the condition's start position. Units without conditions never match.
bool LineStartsUnit(std::string_view line, const UnitDefinition& unit);

// Walks the lines of a bank file (text mode applied: lines end with LF), held in memory or read
// as it goes, through one loaded rule book. Only the layout root's sequence is followed; the
// content of an accepted line is not examined and no action is carried out.
class Parser {
public:
    // Walks `data` with `ruleBook` (loaded; its state stack is used as it stands). `inputName`
    // and `ruleBookPath` only name things in messages. `data` must outlive the parser.
    Parser(RegelBok& ruleBook, std::string_view data, std::u16string inputName,
           std::u16string ruleBookPath);
    // Walks the lines `reader` gives, from where it stands; `reader` must outlive the parser.
    Parser(RegelBok& ruleBook, internal::TextLineReader& reader, std::u16string inputName,
           std::u16string ruleBookPath);

    // Walks from `position` and returns where the next stretch begins: the start of the line
    // not accepted where the state may end, the end of the data, or (no candidates left) the
    // position after the last accepted line. A line not accepted where the state may not end,
    // and the end of the data there (an empty line after the last), set the error values and
    // raise 562 ("Parser::ValidateFile()").
    std::size_t ValidateFile(const LayoutNode& layoutRoot, std::size_t position);

    // Lines accepted by the last walk.
    int acceptedLines() const { return m_accepted; }
    // Whether the last walk failed on a line (the error values below describe it).
    bool failed() const { return m_failed; }
    // Line counter of the failing line, counted from the walk's start (1-based).
    int errorLinenr() const { return m_errorLinenr; }
    // Text of the failing line, one character per byte.
    const std::u16string& errorLine() const { return m_errorLine; }
    // "Ogiltig startpost hittad" after a failure, else empty.
    const std::u16string& errorMessage() const { return m_errorMessage; }
    // Position at which the last line read began.
    std::size_t lineStart() const { return m_lineStart; }
    // The place of lineStart() in the input, to read that line again.
    const internal::TextMark& lineStartMark() const { return m_lineStartMark; }
    // The place of the position the last walk returned.
    const internal::TextMark& nextMark() const { return m_next; }
    // Whether the last walk failed because the input ended (no line to offer another book).
    bool failedAtEnd() const { return m_failedAtEnd; }

private:
    [[noreturn]] void fail(const LayoutNode& layoutRoot, std::string_view line, int lineNumber);

    RegelBok& m_ruleBook;           // rule book walked, with its state stack
    std::unique_ptr<internal::TextLineReader> m_ownReader;  // over text in memory
    internal::TextLineReader* m_reader;                     // the lines walked
    std::string m_line;             // the line read last
    internal::TextMark m_lineStartMark;  // place of m_lineStart
    internal::TextMark m_next;           // place of the position returned
    bool m_failedAtEnd = false;          // the walk failed for want of a line
    std::u16string m_inputName;     // for message 562
    std::u16string m_ruleBookPath;  // for message 562
    std::size_t m_lineStart = 0;    // start of the last line read
    int m_accepted = 0;             // lines accepted by the last walk
    int m_errorLinenr = 0;          // line counter of the failing line
    std::u16string m_errorLine;     // the failing line
    std::u16string m_errorMessage;  // the failure's message
    bool m_failed = false;          // the last walk failed
};

// The bytes of a line as text, each byte the character of the same code.
std::u16string LineText(std::string_view line);

}  // namespace kado
