/*
 * Tests each line it reads against the units the rule book allows at that point. ValidateFile
 * loops: it asks the RegelBok for candidates, reads a line, takes the first candidate
 * LineStartsUnit accepts and stores the next state under the layout root's id, which is how one
 * accepted line affects the next. It ends by returning a position, or through fail, which fills
 * the error members and throws. The reader, the rule book's states and the position marks are
 * shared between the steps, so the marks are taken before a line is read.
 */
#include "engine/validation/parser.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/layout_node.h"
#include "engine/rulebook/regel_bok.h"

namespace kado {

bool LineStartsUnit(std::string_view line, const UnitDefinition& unit) {
    if (unit.conditions.empty()) return false;
    // Only the first condition decides, taken as literal text at its start position.
    const IdentifyCondition& condition = unit.conditions.front();
    // A start equal to the line's length passes here and leaves an empty rest, so the length test
    // below decides; a larger one would make substr throw.
    if (condition.start < 0 || static_cast<std::size_t>(condition.start) > line.size())
        return false;
    const std::string_view rest = line.substr(static_cast<std::size_t>(condition.start));
    if (rest.size() < condition.text.size()) return false;
    for (std::size_t i = 0; i < condition.text.size(); ++i) {
        // The cast keeps bytes above 127 positive where char is signed: byte 0xE5 compares as 229
        // and so equals the character U+00E5.
        if (condition.text[i] != static_cast<unsigned char>(rest[i])) return false;
    }
    return true;
}

std::u16string LineText(std::string_view line) {
    std::u16string text;
    text.reserve(line.size());
    for (const char byte : line) text.push_back(static_cast<unsigned char>(byte));
    return text;
}

Parser::Parser(RegelBok& ruleBook, std::string_view data, std::u16string inputName,
               std::u16string ruleBookPath)
    : m_ruleBook(ruleBook),
      m_ownReader(std::make_unique<internal::TextLineReader>(data)),
      m_reader(m_ownReader.get()),
      m_inputName(std::move(inputName)),
      m_ruleBookPath(std::move(ruleBookPath)) {}

Parser::Parser(RegelBok& ruleBook, internal::TextLineReader& reader, std::u16string inputName,
               std::u16string ruleBookPath)
    : m_ruleBook(ruleBook),
      m_reader(&reader),
      m_inputName(std::move(inputName)),
      m_ruleBookPath(std::move(ruleBookPath)) {}

std::size_t Parser::ValidateFile(const LayoutNode& layoutRoot, std::size_t position) {
    m_accepted = 0;
    m_failed = false;
    m_failedAtEnd = false;
    m_errorLinenr = 0;
    m_errorLine.clear();
    m_errorMessage.clear();
    // Text in memory can be walked from anywhere; a file is walked from where its reader stands.
    if (m_ownReader) {
        m_ownReader->seek({position, position});
    } else if (m_reader->tell().text != position) {
        throw std::logic_error("Parser::ValidateFile: reader not at the position");
    }
    m_lineStart = position;
    m_lineStartMark = m_reader->tell();

    int lineNumber = 0;
    for (;;) {
        bool mayEnd = false;
        bool inOrder = false;
        const std::vector<const UnitDefinition*>& candidates =
            m_ruleBook.GetCandidates(layoutRoot, mayEnd, inOrder);
        m_next = m_reader->tell();
        // No candidates means nothing may follow, so the walk stops without reading and the next
        // line stays for the caller.
        if (candidates.empty()) return m_next.text;

        // A file that ends where its sequence may not end is cut short: the missing line fails.
        m_lineStartMark = m_next;
        m_lineStart = m_next.text;
        if (!m_reader->readLine(m_line)) {
            if (m_reader->failed()) throw KadoException(msg::kInputFileOpen, "KadoMain::MakeInternalFile",
                                                        {m_inputName});
            if (mayEnd) return m_next.text;
            m_failedAtEnd = true;
            fail(layoutRoot, {}, lineNumber + 1);
        }
        // Lines of any length are read whole; a line that is not a unit fails like any other.
        ++lineNumber;

        const UnitDefinition* accepted = nullptr;
        for (const UnitDefinition* candidate : candidates) {
            if (LineStartsUnit(m_line, *candidate)) {
                accepted = candidate;
                break;
            }
        }
        if (!accepted) {
            if (mayEnd) {
                // The reader has already passed the rejected line, so the mark is set back to its
                // start; a caller going on from here needs nextMark, not the reader's own place.
                m_next = m_lineStartMark;
                return m_lineStart;
            }
            fail(layoutRoot, m_line, lineNumber);
        }

        // The first transition to the accepted unit moves the state; its actions are not run.
        const TransitionList* transitions = m_ruleBook.currentTransitions();
        if (layoutRoot.unit && !layoutRoot.unit->sequence.empty() && transitions) {
            for (const Transition& transition : *transitions) {
                if (transition.nextUnit != accepted) continue;
                m_ruleBook.states().Store(layoutRoot.id, transition.nextStateId);
                break;
            }
        }
        ++m_accepted;
    }
}

void Parser::fail(const LayoutNode& layoutRoot, std::string_view line, int lineNumber) {
    // The members are filled before the throw, so they can still be read once the exception is
    // caught.
    m_failed = true;
    m_errorMessage = std::u16string(kInvalidStartRecord);
    m_errorLine = LineText(line);
    m_errorLinenr = lineNumber;
    std::u16string sought;
    for (const UnitDefinition* candidate : m_ruleBook.candidates()) {
        sought += u'\n';
        sought += candidate->id;
    }
    throw KadoException(msg::kUnitNotFoundInFile, "Parser::ValidateFile()",
                        {m_inputName, m_ruleBookPath, layoutRoot.id, sought, m_errorLine});
}

}  // namespace kado
