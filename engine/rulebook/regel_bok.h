// RegelBok: one loaded rule book (units, layout, sequences, actions, formats, validations,
// scripts).
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/rulebook/front_index.h"
#include "engine/rulebook/layout_node.h"
#include "engine/rulebook/rule_entries.h"
#include "engine/rulebook/sequence.h"
#include "engine/rulebook/unit_definition.h"

namespace kado {

struct XmlNode;

// Deepest nesting of XML includes in a scripts section.
inline constexpr int kMaxIncludeDepth = 16;

// Most children an InOrder unit may have: its sequence grows with the square of their number.
inline constexpr int kMaxInOrderChildren = 200;

// The model of one rule book. Each caller owns its own; nothing is shared between instances.
// Pointers handed out (units in layout nodes, transitions, candidates) stay valid until the
// next Load or Clear. Every failure is a KadoException; after one the content is partial and
// the RegelBok must be loaded again before use.
class RegelBok {
public:
    RegelBok() = default;
    RegelBok(const RegelBok&) = delete;
    RegelBok& operator=(const RegelBok&) = delete;

    // Loads the rule book at `path` (UTF-8), replacing everything, and returns the root of its
    // layout tree (owned by the caller). Relative includes resolve against the rule book's folder.
    std::unique_ptr<LayoutNode> Load(const std::string& path);

    // Loads a rule book held in memory (tests, fuzzing); relative includes resolve against
    // `directory` (which ends with a separator, as DirectoryOf gives it).
    std::unique_ptr<LayoutNode> LoadContent(std::string xml, const std::string& directory);

    // Empties every member (as before the first Load).
    void Clear();

    // ---- Lookups
    const UnitDefinition* unit(const std::u16string& id) const;  // unit by ID, or null
    const Action* action(const std::u16string& id) const;        // first action with ID, or null
    const UnitFormat* format(const std::u16string& id) const;    // format by ID, or null
    const UnitValidation* validation(const std::u16string& id) const;  // validation by ID, or null
    // The same for a unit of the layout, found without hashing its ID; a unit of another rule
    // book is looked up by its ID.
    const UnitFormat* formatOf(const UnitDefinition& unit) const {
        return unit.rulesOf == this ? unit.format : format(unit.id);
    }
    const UnitValidation* validationOf(const UnitDefinition& unit) const {
        return unit.rulesOf == this ? unit.validation : validation(unit.id);
    }

    // ---- Whole sections
    // Every unit by ID.
    const std::map<std::u16string, UnitDefinition>& units() const { return m_units; }
    // Actions in document order.
    const std::vector<Action>& actions() const { return m_actions; }
    // Formats by unit ID.
    const std::map<std::u16string, UnitFormat>& formats() const { return m_formats; }
    // Validations by unit ID.
    const std::map<std::u16string, UnitValidation>& validations() const { return m_validations; }
    // Scripts in document order, includes expanded.
    const std::vector<UnitScript>& scripts() const { return m_scripts; }
    // Paths (UTF-8) of the VBScript module files named by includes.
    const std::vector<std::string>& modules() const { return m_modules; }
    // All sequences.
    const Sequence& sequences() const { return m_sequences; }

    // ---- Document attributes
    const std::u16string& layoutId() const { return m_layoutId; }  // ID of the layout element
    const std::u16string& inFileEncoding() const { return m_inFileEncoding; }  // InFileEncoding
    const std::u16string& fileType() const { return m_fileType; }              // FileType
    const std::string& path() const { return m_path; }                         // path given to Load

    // ---- Reading state of the unit loop (empty after each Load)

    // The units that may come next inside `node`: by its sequence's current state (from the
    // state stack, else the first state) or, without a sequence, all child units. `mayEnd`:
    // reading may stop here; `inOrder`: the node's unit is InOrder. The transitions of the
    // state are kept as currentTransitions(). The list holds until the next call.
    const std::vector<const UnitDefinition*>& GetCandidates(const LayoutNode& node, bool& mayEnd,
                                                            bool& inOrder);

    // Transitions of the state last looked up by GetCandidates (null when it had no sequence).
    const TransitionList* currentTransitions() const { return m_currentTransitions; }

    // The candidates of the last GetCandidates.
    const std::vector<const UnitDefinition*>& candidates() const { return *m_lastCandidates; }
    // The index of the last GetCandidates' list when a sequence state gave it, else null.
    const FrontIndex* frontIndex() const { return m_lastFront; }

    // Current state per open layout node.
    StateStack& states() { return m_states; }

private:
    std::unique_ptr<LayoutNode> LoadTree(const XmlNode& root, const std::string& directory);
    void CreateUnitDefs(const XmlNode& element);
    void CreateLayoutNodes(const XmlNode& element, LayoutNode& node);
    void CreateSequences(const XmlNode& section);
    void CreateActions(const XmlNode& section);
    void CreateFormats(const XmlNode& section);
    void CreateValidations(const XmlNode& section);
    void CreateScripts(const XmlNode& section, const std::string& directory, int depth);
    void AddInOrderSequence(const UnitDefinition& owner,
                            const std::vector<std::u16string>& childIds);
    UnitDefinition* mutableUnit(const std::u16string& id);

    std::vector<const UnitDefinition*> m_candidates;         // result buffer of GetCandidates
    // What GetCandidates returned last: m_candidates or the candidates of a state's memo.
    const std::vector<const UnitDefinition*>* m_lastCandidates = &m_candidates;
    const FrontIndex* m_lastFront = nullptr;  // see frontIndex()
    std::vector<Action> m_actions;                           // actions section, document order
    std::map<std::u16string, UnitDefinition> m_units;        // every layout unit by ID
    std::map<std::u16string, UnitFormat> m_formats;          // formatings by unit ID (first wins)
    std::map<std::u16string, UnitValidation> m_validations;  // validations by unit ID (first wins)
    // The same, hashed: looked up for every field converted.
    std::unordered_map<std::u16string, const UnitFormat*> m_formatIndex;
    std::unordered_map<std::u16string, const UnitValidation*> m_validationIndex;
    std::vector<UnitScript> m_scripts;                       // scripts, includes expanded
    std::vector<std::string> m_modules;                      // module (.bas) file paths
    Sequence m_sequences;                                    // all sequences
    // Transitions of the states looked up last, so that reading line after line in the same few
    // states does not search the sequence maps each time.
    struct StateMemo {
        const std::u16string* sequence = nullptr;  // the owner's Sequence attribute; null: unused
        std::u16string state;
        const TransitionList* transitions = nullptr;
        bool mayEnd = false;
        std::vector<const UnitDefinition*> candidates;  // the transitions' units
        FrontIndex front;                               // of candidates
    };
    std::array<StateMemo, 8> m_stateMemo;
    std::size_t m_stateMemoNext = 0;  // the place the next new state takes
    const TransitionList* m_currentTransitions =
        nullptr;                      // transitions of the last looked-up state
    StateStack m_states;              // state per open layout node
    std::u16string m_layoutId;        // ID of the layout element
    std::u16string m_inFileEncoding;  // InFileEncoding of KADOfile
    std::u16string m_fileType;        // FileType of KADOfile
    std::string m_path;               // path of the loaded rule book
};

}  // namespace kado
