#include "engine/validation/parser.h"

#include <algorithm>
#include <vector>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/layout_node.h"
#include "engine/rulebook/regel_bok.h"

namespace kado {

bool LineStartsUnit(std::string_view line, const UnitDefinition& unit) {
    if (unit.conditions.empty()) return false;
    // Only the first condition decides, taken as literal text at its start position.
    const IdentifyCondition& condition = unit.conditions.front();
    if (condition.start < 0 || static_cast<std::size_t>(condition.start) > line.size())
        return false;
    const std::string_view rest = line.substr(static_cast<std::size_t>(condition.start));
    if (rest.size() < condition.text.size()) return false;
    for (std::size_t i = 0; i < condition.text.size(); ++i) {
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
      m_data(data),
      m_inputName(std::move(inputName)),
      m_ruleBookPath(std::move(ruleBookPath)) {}

std::size_t Parser::ValidateFile(const LayoutNode& layoutRoot, std::size_t position) {
    m_accepted = 0;
    m_failed = false;
    m_errorLinenr = 0;
    m_errorLine.clear();
    m_errorMessage.clear();
    m_lineStart = position;

    int lineNumber = 0;
    for (;;) {
        bool mayEnd = false;
        bool inOrder = false;
        const std::vector<const UnitDefinition*>& candidates =
            m_ruleBook.GetCandidates(layoutRoot, mayEnd, inOrder);
        if (candidates.empty()) return position;

        // A file that ends where its sequence may not end is cut short: the missing line fails.
        if (position >= m_data.size()) {
            m_lineStart = m_data.size();
            if (mayEnd) return m_data.size();
            fail(layoutRoot, {}, lineNumber + 1);
        }
        // Lines of any length are read whole; a line that is not a unit fails like any other.
        m_lineStart = position;
        const std::size_t lineEnd = std::min(m_data.find('\n', position), m_data.size());
        const std::string_view line = m_data.substr(position, lineEnd - position);
        ++lineNumber;

        const UnitDefinition* accepted = nullptr;
        for (const UnitDefinition* candidate : candidates) {
            if (LineStartsUnit(line, *candidate)) {
                accepted = candidate;
                break;
            }
        }
        if (!accepted) {
            if (mayEnd) return m_lineStart;
            fail(layoutRoot, line, lineNumber);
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
        position = lineEnd < m_data.size() ? lineEnd + 1 : m_data.size();
    }
}

void Parser::fail(const LayoutNode& layoutRoot, std::string_view line, int lineNumber) {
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
