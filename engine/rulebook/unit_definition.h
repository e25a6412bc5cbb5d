// UnitDefinition: how one unit (file part, record, field) of a rule book's layout is found and
// recognised.
#pragma once

#include <string>
#include <vector>

namespace kado {

struct UnitFormat;
struct UnitValidation;

// One test of an IdentifyString: `text` must (or, negated, must not) occur at start..end.
struct IdentifyCondition {
    bool negated = false;  // true for S-E!=T
    std::u16string text;   // T; may use the pattern notation; empty always holds
    int start = 0;         // 0-based first position
    int end = 0;           // 0-based last position (inclusive)
    bool onlyInText = false;  // no alternative of T is empty: never found where the text has ended
    bool fixed = false;       // kept as a FixedLiteral of its unit too
};

// A condition that only holds when `text`, taken as it stands, is at `start` of the unit's text.
struct FixedLiteral {
    int start = 0;        // 0-based position
    std::u16string text;  // no pattern notation
};

// One pair of a Replace attribute: every match of `from` becomes `to`.
struct Replacement {
    std::u16string from;  // pattern, escapes kept as written
    std::u16string to;    // replacement text, "\n" and "\t" already expanded
};

// One element of the layout section (the layout element included). Positions are 0-based;
// -1 means the attribute was not given.
struct UnitDefinition {
    std::u16string id;                          // ID
    int startPos = -1;                          // StartPos - 1
    int endPos = -1;                            // EndPos - 1
    int length = -1;                            // Length
    int index = -1;                             // Index (separated field number, from 1)
    std::u16string startText;                   // StartText (belongs to the unit)
    std::u16string endText;                     // EndText (belongs to the unit)
    std::u16string preText;                     // PreText (precedes the unit)
    std::u16string postText;                    // PostText (follows the unit)
    std::u16string sequence;                    // Sequence; the unit's own ID when InOrder is True
    std::u16string multiple = u"Number";        // Multiple
    std::u16string separator = u",";            // Separator, "\n" and "\t" expanded
    std::u16string quotation = u"\"";           // Quotation (empty: fields not quoted)
    bool line = false;                          // Line
    int minLength = 0;                          // MinLength
    int maxLength = 10000;                      // MaxLength
    int minStartPos = -1;                       // MinStartPos - 1
    int maxStartPos = -1;                       // MaxStartPos - 1; 2 for Line units that give none
    bool inOrder = false;                       // InOrder
    bool hasFieldRules = false;                 // a format or validation names this unit
    std::vector<IdentifyCondition> conditions;  // parsed IdentifyString
    std::vector<Replacement> replacements;      // parsed Replace
    // The plain conditions a candidate's text can be tested against before it is cut out: empty
    // when the unit replaces text first (the test would then see other characters).
    std::vector<FixedLiteral> fixedLiterals;
    // StartsAtFront, known once the unit is read.
    bool atFront = false;
    // RecognisedByLength, known once the unit is read (false says nothing).
    bool byLength = false;
    // The format and validation of this unit in the rule book `rulesOf` that holds it, set once
    // the book is loaded: looked up for every field converted.
    const void* rulesOf = nullptr;
    const UnitFormat* format = nullptr;
    const UnitValidation* validation = nullptr;
};

// True when Identify recognises the unit by its text not being empty alone: no conditions,
// no minimum length, nothing replaced first, not a line.
inline bool RecognisedByLength(const UnitDefinition& unit) {
    return !unit.line && unit.conditions.empty() && unit.replacements.empty() && unit.fixedLiterals.empty() &&
           unit.minLength <= 0;
}

// True when the unit starts where the text it is looked for in does: a line unit (which may
// also start on a later line within its MaxStartPos), or a unit of a length (or of everything)
// without texts or positions that place it.
inline bool StartsAtFront(const UnitDefinition& unit) {
    if (unit.startPos >= 0 || unit.minStartPos != -1) return false;
    if (unit.line) return unit.maxStartPos >= 0;
    return unit.maxStartPos >= -1 && unit.index <= 0 && unit.startText.empty() && unit.preText.empty() &&
           unit.endText.empty() && unit.postText.empty();
}

}  // namespace kado
