// Loading a rule book into its model, section by section.
#include "engine/rulebook/regel_bok.h"

#include <algorithm>
#include <string>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/attribute_values.h"
#include "engine/rulebook/nesting_check.h"
#include "engine/rulebook/same_text.h"
#include "engine/rulebook/xml_reader.h"
#include "platform/text/utf.h"

namespace kado {

namespace {

// "True" or "False" exactly; anything else is a wrong attribute value.
bool readTrueFalse(const XmlNode& element, const char16_t* attribute, const char* function) {
    // A missing attribute counts as "False". The comparison is exact, so "true" or "1" raises the
    // error, which names only the attribute and not the element.
    const std::u16string value = element.attribute(attribute, u"False");
    if (value == u"True") return true;
    if (value == u"False") return false;
    throw KadoException(msg::kWrongAttributeValue, function, {attribute});
}

// 540 naming what the rule book's author must find: the attribute, the element's ID and the
// value, with a note where the value is right in itself but too much here.
[[noreturn]] void raiseWrongValue(const char* function, std::u16string_view attribute, std::u16string_view id,
                                  std::u16string_view value, std::u16string_view note = {}) {
    // The text lacks its first and last quote, because it goes between the quotes the message puts
    // around its argument. For attribute Replace, ID A and value x it is: Replace' (ID 'A') = 'x
    std::u16string what(attribute);
    what += u"' (ID '";
    what += id;
    what += u"'";
    if (!note.empty()) {
        what += u", ";
        what += note;
    }
    what += u") = '";
    what += value;
    throw KadoException(msg::kWrongAttributeValue, function, {what});
}

std::u16string decimalText(std::size_t n) {
    // std::to_string gives ASCII characters only, so widening them one by one to char16_t yields
    // the same text.
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// A decimal attribute that stays -1 when absent or empty.
int readOptionalDecimal(const XmlNode& element, const char16_t* attribute) {
    // The pointer is null for an absent attribute. That case and the empty value are settled
    // before readDecimal, which therefore sees only text that is there.
    const std::u16string* value = element.findAttribute(attribute);
    return (value && !value->empty()) ? readDecimal(*value) : -1;
}

const XmlNode& requireSection(const XmlNode& kadoFile, const char16_t* name, const char* function) {
    // The returned reference points into the tree of `kadoFile`, so it may be used only while that
    // tree lives.
    const XmlNode* section = kadoFile.childNamed(name);
    if (!section) throw KadoException(msg::kMissingTag, function, {name});
    return *section;
}

// Include names resolve against the rule book's own folder unless they are absolute.
std::string resolveInclude(const std::string& directory, const std::string& fileName) {
    // The two parts are joined without a separator, so `directory` has to end with "/": "/rules/"
    // and "a.xml" give "/rules/a.xml", while "/rules" would give "/rulesa.xml".
    if (!fileName.empty() && fileName.front() == '/') return fileName;
    return directory + fileName;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Load
// ---------------------------------------------------------------------------------------------

void RegelBok::Clear() {
    m_candidates.clear();
    // The last candidates may lie in a state memo, which is emptied below, so the pointer goes
    // back to the member list that stays.
    m_lastCandidates = &m_candidates;
    m_actions.clear();
    m_units.clear();
    m_formats.clear();
    m_validations.clear();
    // Both indexes hold pointers to entries of m_formats and m_validations, so they must be
    // emptied whenever those are.
    m_formatIndex.clear();
    m_validationIndex.clear();
    m_scripts.clear();
    m_modules.clear();
    m_sequences.clear();
    m_currentTransitions = nullptr;
    // The memos hold addresses of units' sequence names, of units and of transition lists. An
    // entry kept past this point could match a unit of the next rule book that happens to lie at
    // the same address.
    m_stateMemo = {};
    m_lastFront = nullptr;
    m_stateMemoNext = 0;
    m_states.clear();
    m_layoutId.clear();
    m_inFileEncoding.clear();
    m_fileType.clear();
    m_path.clear();
}

std::unique_ptr<LayoutNode> RegelBok::Load(const std::string& path) {
    // From here on, unit pointers in a layout tree from an earlier load are no longer valid. When
    // loading throws, the sections read up to then stay in the model until the next Clear.
    Clear();
    m_path = path;
    XMLReader reader;
    reader.SetFile(path);
    return LoadTree(*reader.MakeXMLTree(), DirectoryOf(path));
}

std::unique_ptr<LayoutNode> RegelBok::LoadContent(std::string xml, const std::string& directory) {
    // The path stays empty for content given as text; `directory` serves only to find the included
    // files.
    Clear();
    XMLReader reader;
    reader.SetContent(std::move(xml));
    return LoadTree(*reader.MakeXMLTree(), directory);
}

std::unique_ptr<LayoutNode> RegelBok::LoadTree(const XmlNode& root, const std::string& directory) {
    const XmlNode* kadoFile = root.childNamed(u"KADOfile");
    if (!kadoFile) throw KadoException();

    m_inFileEncoding = kadoFile->attribute(u"InFileEncoding", u"ISO-8859-1");
    m_fileType = kadoFile->attribute(u"FileType", u"Unknowen");

    const XmlNode& layout = requireSection(*kadoFile, u"layout", "RegelBok::CreateUnitDefs()");
    m_layoutId = layout.attribute(u"ID");
    auto layoutRoot = std::make_unique<LayoutNode>();
    layoutRoot->id = m_layoutId;

    // Units come first, since layout nodes, sequences, formats and validations look them up by ID.
    // The layout element is itself read as a unit, which is why the root node can find its own on
    // the next line.
    CreateUnitDefs(layout);
    layoutRoot->unit = unit(m_layoutId);
    CreateLayoutNodes(layout, *layoutRoot);

    CreateSequences(requireSection(*kadoFile, u"sequences", "RegelBok::CreateSequences()"));
    // Needs the finished layout tree and the transitions with their nextUnit set, both from the
    // InOrder units and from the sequences section, so it cannot move above CreateSequences.
    CheckNesting(*layoutRoot, m_sequences);
    CreateActions(requireSection(*kadoFile, u"actions", "RegelBok::CreateActions()"));
    // Each transition knows its actions, instead of having them searched for by ID per unit read.
    for (auto& [sequence, states] : m_sequences.transitions)
        for (auto& [state, list] : states)
            for (Transition& t : list) {
                // The pointers go into m_actions, so they are taken only after CreateActions has
                // added its last action. An ID that no action has gives null.
                t.preAction = action(t.preActionId);
                t.postAction = action(t.postActionId);
            }
    CreateFormats(requireSection(*kadoFile, u"formatings", "RegelBok::CreateFormats()"));
    CreateValidations(requireSection(*kadoFile, u"validations", "RegelBok::CreateValidations()"));
    CreateScripts(requireSection(*kadoFile, u"scripts", "RegelBok::CreateScripts()"), directory, 0);
    // Runs after formats and validations are complete, so that each unit carries its own rules and
    // need not look them up while reading. As the units keep the address of this RegelBok, it must
    // stay where it is while they are in use.
    for (auto& [id, definition] : m_units) {
        definition.rulesOf = this;
        definition.format = format(id);
        definition.validation = validation(id);
    }
    return layoutRoot;
}

// ---------------------------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------------------------

namespace {

// The conditions that hold exactly when their text stands at their start: not negated, without
// "||" alternatives or escapes. A unit that replaces text gets none, as its conditions see the
// replaced text.
// The conditions taken are marked as fixed.
std::vector<FixedLiteral> fixedLiteralsOf(UnitDefinition& unit) {
    std::vector<FixedLiteral> literals;
    if (!unit.replacements.empty()) return literals;
    for (IdentifyCondition& condition : unit.conditions) {
        const std::u16string_view text = condition.text;
        // A text such as "A||B" may hold without "A||B" itself standing there, and an escape is
        // not literal text. Such conditions stay unmarked and have to be checked in full.
        if (condition.negated || text.empty() || text.find(u'\\') != std::u16string_view::npos ||
            text.find(u"||") != std::u16string_view::npos)
            continue;
        literals.push_back({condition.start, condition.text});
        condition.fixed = true;
    }
    return literals;
}

// Reads the attributes into plain fields first and derives the rest last. The default "-1" passes
// through the same parsers as a written value, so a written "-1" cannot be told from a missing
// attribute.
UnitDefinition readUnitAttributes(const XmlNode& element) {
    UnitDefinition u;
    u.id = element.attribute(u"ID");
    u.startPos = readPosition(element.attribute(u"StartPos", u"-1"));
    u.endPos = readPosition(element.attribute(u"EndPos", u"-1"));
    u.length = readDecimal(element.attribute(u"Length", u"-1"));
    u.index = readDecimal(element.attribute(u"Index", u"-1"));
    u.startText = element.attribute(u"StartText");
    u.endText = element.attribute(u"EndText");
    u.preText = element.attribute(u"PreText");
    u.postText = element.attribute(u"PostText");
    u.sequence = element.attribute(u"Sequence");
    u.multiple = element.attribute(u"Multiple", u"Number");
    u.separator = expandEscapes(element.attribute(u"Separator", u","));
    u.quotation = element.attribute(u"Quotation", u"\"");
    u.line = readTrueFalse(element, u"Line", "UnitDefinition::SetLineVal()");
    u.minLength = readDecimal(element.attribute(u"MinLength", u"0"));
    u.maxLength = readDecimal(element.attribute(u"MaxLength", u"10000"));
    u.minStartPos = readPosition(element.attribute(u"MinStartPos", u"-1"));
    // Because of that, a Line unit with MaxStartPos "-1" also gets the limit of 2 set below.
    u.maxStartPos = readPosition(element.attribute(u"MaxStartPos", u"-1"));
    // A line record is looked for near the start of the text unless told otherwise.
    if (u.line && u.maxStartPos == -1) u.maxStartPos = 2;
    u.inOrder = readTrueFalse(element, u"InOrder", "UnitDefinition::SetInOrder()");
    const std::u16string identify = element.attribute(u"IdentifyString");
    try {
        // The parser does not know which unit the text belongs to, so its exception is replaced by
        // one that names the ID and the whole value.
        u.conditions = parseIdentifyString(identify);
    } catch (const KadoException&) {
        raiseWrongValue("UnitDefinition::SetIdentifyString()", u"IdentifyString", u.id, identify);
    }
    const std::u16string replace = element.attribute(u"Replace");
    try {
        u.replacements = parseReplace(replace);
    } catch (const KadoException&) {
        raiseWrongValue("UnitDefinition::SetReplace()", u"Replace", u.id, replace);
    }
    // This and the two calls after it look at the unit as read so far, so they must follow the
    // attributes. fixedLiteralsOf in particular needs both the conditions and the replacements,
    // and it changes the conditions by marking them.
    u.fixedLiterals = fixedLiteralsOf(u);
    u.atFront = StartsAtFront(u);
    u.byLength = RecognisedByLength(u);
    return u;
}

}  // namespace

// Registers the element and, by recursion, everything below it. The unit's own attributes are read
// before its children, but it enters m_units after them, so a child with the same ID is already
// there when the parent is checked.
void RegelBok::CreateUnitDefs(const XmlNode& element) {
    UnitDefinition definition = readUnitAttributes(element);
    // child() counts from 1. The children must be registered before the InOrder step, because
    // AddInOrderSequence looks them up with unit().
    for (int i = element.childCount(); i >= 1; --i) CreateUnitDefs(*element.child(i));
    if (definition.inOrder) {
        // The states made for n children hold n + (n-1) + ... + 1 transitions together, so the
        // number grows with the square: 3 children give 6, 100 would give 5050.
        if (element.childCount() > kMaxInOrderChildren) {
            raiseWrongValue("UnitDefinition::SetInOrder()", u"InOrder", definition.id, u"True",
                            decimalText(static_cast<std::size_t>(element.childCount())) + u" > max " +
                                decimalText(kMaxInOrderChildren));
        }
        std::vector<std::u16string> childIds;
        for (const auto& child : element.children) childIds.push_back(child->attribute(u"ID"));
        AddInOrderSequence(definition, childIds);
        // Replaces whatever the Sequence attribute said. The made transitions are stored under the
        // unit's ID, and GetCandidates finds them through this field.
        definition.sequence = definition.id;
    }
    if (m_units.count(definition.id)) {
        throw KadoException(msg::kIdNotUnique, "RegelBok::CreateUnitDefs()", {definition.id});
    }
    // The key is copied beforehand, as the definition holding it is moved into the map in the same
    // call.
    const std::u16string id = definition.id;
    m_units.emplace(id, std::move(definition));
}

// The children of an InOrder unit may come in document order, each at most once, each optional:
// State k offers the last k+1 children; taking child i leads to State n-2-i, so only later
// children remain. State -1 offers nothing and is no end state, so reading stops there.
void RegelBok::AddInOrderSequence(const UnitDefinition& owner,
                                  const std::vector<std::u16string>& childIds) {
    const int n = static_cast<int>(childIds.size());
    if (n < 1) return;
    // End states are kept by state name alone, without their sequence, so the owner's ID in the
    // name keeps the states of two InOrder units apart.
    auto stateName = [&](int k) {
        return u"State " + lumora::text::fromUtf8(std::to_string(k)) + u", owner: " + owner.id;
    };
    auto& states = m_sequences.transitions[owner.id];
    for (int k = n - 1; k >= 0; --k) {
        const std::u16string state = stateName(k);
        TransitionList& list = states[state];
        // With three children, State 2 offers children 0, 1 and 2, State 1 offers 1 and 2, and
        // State 0 offers only 2. Taking child 1 leads to State 3-2-1 = 0, and taking child 2 leads
        // to State -1, for which no list is made.
        for (int i = n - 1 - k; i < n; ++i) {
            Transition t;
            t.sequenceId = owner.id;
            t.stateId = state;
            t.nextUnitId = childIds[static_cast<std::size_t>(i)];
            t.nextStateId = stateName(n - 2 - i);
            t.nextUnit = unit(t.nextUnitId);
            list.push_back(std::move(t));
        }
        // Each state made here may end the sequence, since the children it still offers are
        // optional.
        m_sequences.endStates.push_back(state);
    }
    // Reading starts in the state that offers all the children.
    m_sequences.firstStates[owner.id] = stateName(n - 1);
}

void RegelBok::CreateLayoutNodes(const XmlNode& element, LayoutNode& node) {
    for (const auto& childElement : element.children) {
        const std::u16string id = childElement->attribute(u"ID");
        // The unit is found because CreateUnitDefs has registered these same elements. The node
        // keeps a pointer, so what later sections set on the unit is seen through the tree too.
        LayoutNode* child = node.appendChild(id, unit(id));
        CreateLayoutNodes(*childElement, *child);
    }
}

// ---------------------------------------------------------------------------------------------
// Sequences, actions, formats, validations, scripts
// ---------------------------------------------------------------------------------------------

void RegelBok::CreateSequences(const XmlNode& section) {
    for (const auto& sequenceElement : section.children) {
        const std::u16string sequenceId = sequenceElement->attribute(u"ID");
        bool first = true;
        for (const auto& stateElement : sequenceElement->children) {
            const std::u16string stateId = stateElement->attribute(u"ID");
            const std::u16string* initial = stateElement->findAttribute(u"Initial");
            // The first state in the document is the default, even with Initial "False". Later
            // ones replace it when they have an Initial other than "False", and the last of them
            // wins: for A, B with "True" and C with "False", it is B.
            if (first || (initial && *initial != u"False"))
                m_sequences.firstStates[sequenceId] = stateId;
            first = false;

            // The entry is made even for a state without transitions, so that state is known with
            // an empty list. A repeated state ID adds to the list already there.
            TransitionList& list = m_sequences.transitions[sequenceId][stateId];
            for (const auto& transitionElement : stateElement->children) {
                Transition t;
                t.sequenceId = sequenceId;
                t.stateId = stateId;
                t.nextUnitId = transitionElement->attribute(u"NextUnit");
                t.nextStateId = transitionElement->attribute(u"NextState");
                t.preActionId = transitionElement->attribute(u"PreAction");
                t.postActionId = transitionElement->attribute(u"PostAction");
                // Null when no unit has this ID. The transition is kept all the same, and
                // CheckNesting and GetCandidates pass over it.
                t.nextUnit = unit(t.nextUnitId);
                list.push_back(std::move(t));
            }
            // Anything not beginning with "F" (an empty value too) marks an end state.
            const std::u16string endSequence = stateElement->attribute(u"EndSequence", u"False");
            // The test for empty must come first, since front() needs a character. Case counts:
            // "false" marks an end state, "False" does not.
            if (endSequence.empty() || endSequence.front() != u'F')
                m_sequences.endStates.push_back(stateId);
        }
    }
}

void RegelBok::CreateActions(const XmlNode& section) {
    for (const auto& element : section.children) {
        Action action;
        action.id = element->attribute(u"ID");
        action.recordName = element->attribute(u"RecordName", u"Basic Record");
        const std::u16string type = element->attribute(u"Action");
        // The type has no default: text other than these three words, compared exactly, stops the
        // load.
        if (type == u"Save")
            action.type = ActionType::Save;
        else if (type == u"Drop")
            action.type = ActionType::Drop;
        else if (type == u"Nothing")
            action.type = ActionType::Nothing;
        else
            throw KadoException(msg::kInvalidActionType, "Action::SetActionType()", {type});
        action.copyList = splitList(element->attribute(u"CopyList"));
        for (const std::u16string& pair : splitList(element->attribute(u"Fill"))) {
            // Splits at the first equals sign, so "A=B=C" fills A with "B=C". An entry without the
            // sign, or with nothing on one side of it, such as "=B" or "A=", is refused.
            const std::size_t equals = pair.find(u'=');
            if (equals == std::u16string::npos || equals == 0 || equals + 1 == pair.size())
                throw KadoException(msg::kInvalidActionType, "Action::SetFill()", {pair});
            action.fill.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
        }
        action.fillKey = element->attribute(u"FillKey");
        m_actions.push_back(std::move(action));
    }
}

void RegelBok::CreateFormats(const XmlNode& section) {
    for (const auto& element : section.children) {
        UnitFormat format;
        format.id = element->attribute(u"ID");
        format.newName = element->attribute(u"newName");
        format.newValue = element->attribute(u"newValue");
        format.text = element->text;
        format.type = element->attribute(u"Type", u"String");
        // A format for an unknown unit stops the load. The flag is set on the unit before the
        // duplicate check, which makes no difference, as an earlier entry for the ID has set it
        // already.
        UnitDefinition* target = mutableUnit(format.id);
        if (!target)
            throw KadoException(msg::kUnknownUnit, "RegelBok::CreateFormats()", {format.id});
        target->hasFieldRules = true;
        // Copied because the format, with its ID, is moved into the map while the ID is still
        // needed for the index. The index keeps the entry's address, so entries of m_formats must
        // not move or be removed on their own.
        const std::u16string id = format.id;
        // The first entry for an ID wins.
        if (const auto [it, added] = m_formats.emplace(id, std::move(format)); added)
            m_formatIndex.emplace(id, &it->second);
    }
}

void RegelBok::CreateValidations(const XmlNode& section) {
    for (const auto& element : section.children) {
        UnitValidation validation;
        validation.id = element->attribute(u"ID");
        validation.alternatives = splitList(element->attribute(u"Alternatives"));
        // Here -1 stands for "no such rule", which differs from a written 0.
        validation.length = readOptionalDecimal(*element, u"Length");
        validation.maxLength = readOptionalDecimal(*element, u"MaxLength");
        const std::u16string* obligatory = element->findAttribute(u"Obligatory");
        // obligatoryGiven tells an explicit "False" from an attribute that is missing or empty.
        // Both leave `obligatory` alone, so a reader that cares must look at the two fields
        // together.
        if (obligatory && !obligatory->empty()) {
            validation.obligatoryGiven = true;
            if (*obligatory == u"True")
                validation.obligatory = true;
            else if (*obligatory != u"False") {
                throw KadoException(msg::kWrongAttributeValue, "UnitValidation::SetObligatory()",
                                    {u"Obligatory"});
            }
        }
        validation.text = element->text;
        // As with formats, the unit must exist, and the index below keeps the address of the entry
        // in m_validations.
        UnitDefinition* target = mutableUnit(validation.id);
        if (!target)
            throw KadoException(msg::kUnknownUnit, "RegelBok::CreateValidations()",
                                {validation.id});
        target->hasFieldRules = true;
        const std::u16string id = validation.id;
        // The first entry for an ID wins.
        if (const auto [it, added] = m_validations.emplace(id, std::move(validation)); added)
            m_validationIndex.emplace(id, &it->second);
    }
}

// Adds the section's scripts in document order, with those of an include file at the place of the
// include. `directory` is passed on unchanged, so a nested include also resolves against the first
// folder: with "/rules/", a "b.xml" named inside "sub/a.xml" is "/rules/b.xml".
void RegelBok::CreateScripts(const XmlNode& section, const std::string& directory, int depth) {
    for (const auto& element : section.children) {
        if (element->name != u"include") {
            m_scripts.push_back(UnitScript{element->attribute(u"ID"),
                                           element->attribute(u"Language"), element->text});
            continue;
        }
        std::u16string fileName = element->attribute(u"FileName");
        // The ending is compared from size() - 3 below. For a shorter name that unsigned
        // subtraction would wrap round, and compare would throw std::out_of_range.
        if (fileName.size() < 3)
            raiseWrongValue("RegelBok::CreateScripts()", u"FileName", element->attribute(u"ID"), fileName);
        // Rule books written on Windows separate folders with a backslash.
        std::replace(fileName.begin(), fileName.end(), u'\\', u'/');
        const std::string path = resolveInclude(directory, lumora::text::toUtf8(fileName));
        // Only the last three characters count, in lower case. Such a file is noted by its path
        // and not opened here, so the depth limit does not concern it.
        if (fileName.compare(fileName.size() - 3, 3, u"bas") == 0) {
            m_modules.push_back(path);
            continue;
        }
        // An include that (directly or not) includes itself would never end.
        if (depth >= kMaxIncludeDepth) {
            // The rule book itself is at depth 0 and each include file one deeper, so files can be
            // nested up to kMaxIncludeDepth levels. The check precedes the parsing, so the file
            // that is too deep is not read.
            raiseWrongValue("RegelBok::CreateScripts()", u"FileName", element->attribute(u"ID"), fileName,
                            u"max " + decimalText(kMaxIncludeDepth));
        }
        // `scripts` points into this tree, so it must live until the recursive call has returned.
        std::unique_ptr<XmlNode> included = ParseXmlFile(path);
        const XmlNode* scripts = included->childNamed(u"scripts");
        // The section may stand directly under the root or one level further down, in the root's
        // first child.
        if (!scripts && included->child(1)) scripts = included->child(1)->childNamed(u"scripts");
        if (!scripts)
            throw KadoException(msg::kMissingTag, "RegelBok::CreateScripts()", {u"scripts"});
        CreateScripts(*scripts, directory, depth + 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Lookups and reading state
// ---------------------------------------------------------------------------------------------

UnitDefinition* RegelBok::mutableUnit(const std::u16string& id) {
    // The writable twin of unit(), for marking units while the rules are loaded.
    auto it = m_units.find(id);
    return it == m_units.end() ? nullptr : &it->second;
}

const UnitDefinition* RegelBok::unit(const std::u16string& id) const {
    auto it = m_units.find(id);
    return it == m_units.end() ? nullptr : &it->second;
}

const Action* RegelBok::action(const std::u16string& id) const {
    // A linear search in which the first action with the ID wins. LoadTree stores the results in
    // the transitions, so this cost is paid once per transition at load.
    for (const Action& a : m_actions) {
        if (a.id == id) return &a;
    }
    return nullptr;
}

const UnitFormat* RegelBok::format(const std::u16string& id) const {
    // Gives null for a unit without a format, which LoadTree stores in the unit as it is.
    const auto it = m_formatIndex.find(id);
    return it == m_formatIndex.end() ? nullptr : it->second;
}

const UnitValidation* RegelBok::validation(const std::u16string& id) const {
    const auto it = m_validationIndex.find(id);
    return it == m_validationIndex.end() ? nullptr : it->second;
}

const std::vector<const UnitDefinition*>& RegelBok::GetCandidates(const LayoutNode& node,
                                                                  bool& mayEnd, bool& inOrder) {
    // The returned list is either m_candidates, refilled here, or one held by a memo that a later
    // call may overwrite. A caller must therefore not keep the reference across further calls or a
    // Clear.
    m_candidates.clear();
    m_lastCandidates = &m_candidates;
    // Stays null for a list taken from the node's children, as only the lists of sequence states
    // have a FrontIndex.
    m_lastFront = nullptr;
    m_currentTransitions = nullptr;
    const UnitDefinition* owner = node.unit;
    inOrder = owner && owner->inOrder;
    if (owner && !owner->sequence.empty()) {
        // The state reached so far is kept by the node's ID; without one, reading stands at the
        // sequence's first state.
        const std::u16string* stored = m_states.Lookup(node.id);
        const std::u16string& state = stored ? *stored : m_sequences.GetFirstState(owner->sequence);
        // The sequence is compared by address, which is quick and holds while the units stay in
        // place. Two units that name the same sequence thus get memos of their own.
        const auto known = std::find_if(m_stateMemo.begin(), m_stateMemo.end(), [&](const StateMemo& memo) {
            return memo.sequence == &owner->sequence && sameText(memo.state, state);
        });
        if (known != m_stateMemo.end()) {
            m_currentTransitions = known->transitions;
            mayEnd = known->mayEnd;
            m_lastCandidates = &known->candidates;
            m_lastFront = &known->front;
            return known->candidates;
        }
        m_currentTransitions = m_sequences.GetTransitions(owner->sequence, state, mayEnd);
        // The slots are used in turn, so a new state overwrites the oldest memo, including a list
        // handed out earlier.
        StateMemo& memo = m_stateMemo[m_stateMemoNext];
        m_stateMemoNext = (m_stateMemoNext + 1) % m_stateMemo.size();
        memo.sequence = &owner->sequence;
        memo.state = state;
        memo.transitions = m_currentTransitions;
        memo.mayEnd = mayEnd;
        // The candidates of a state are kept with it, not listed again each time it is met.
        memo.candidates.clear();
        // Without transitions for the state, the list stays empty, but it is still kept, so the
        // next call finds it in the memo.
        if (m_currentTransitions) {
            // Transitions without a known unit are left out, so a place in the candidate list need
            // not be the same place in the transition list.
            for (const Transition& t : *m_currentTransitions) {
                if (t.nextUnit) memo.candidates.push_back(t.nextUnit);
            }
        }
        // Built only after the list is complete, since the index sorts the candidates it is given
        // at that moment.
        memo.front = FrontIndex(memo.candidates);
        m_lastCandidates = &memo.candidates;
        m_lastFront = &memo.front;
        return memo.candidates;
    }
    // A node without a unit or without a sequence offers its children in document order. No state
    // limits them, so reading may end at any point.
    for (const auto& child : node.children) {
        if (child->unit) m_candidates.push_back(child->unit);
    }
    mayEnd = true;
    return m_candidates;
}

}  // namespace kado
