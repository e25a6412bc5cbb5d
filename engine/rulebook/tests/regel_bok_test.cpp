/*
 * Loads rule books into RegelBok and checks the result: layout tree, unit definitions, sequences,
 * actions, formats, validations and scripts, then what a failed load reports. Load returns a tree
 * whose nodes refer to units held by the book, and GetCandidates walks that tree with the help of
 * the state stack in book.states(), so the order of Store and GetCandidates calls decides what is
 * offered. Tests on good input read the fixture folder; the failure tests take basic.xml as text,
 * change it and write it to a scratch folder. Expected counts, IDs and replaced fragments mirror
 * the fixtures, so an edit to basic.xml or in_order.xml must be matched here.
 */
#include "engine/rulebook/regel_bok.h"

#include <gtest/gtest.h>

#include <regex>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/tests/test_support.h"

namespace kado {
namespace {

using testing::u16;
using testing::utf8;

const std::string kBasic = (testing::dataDir() / "basic.xml").string();
const std::string kInOrder = (testing::dataDir() / "in_order.xml").string();

// The interface language is state outside the book that decides the wording of messages, so it is
// set before each test and reset after it. A test that switches language itself can leave the
// clean-up to TearDown.
class RegelBokTest : public ::testing::Test {
protected:
    void SetUp() override { setInterfaceLanguage(Language::English); }
    void TearDown() override { resetInterfaceLanguage(); }

    // Writes `xml` as a rule book into a scratch folder beside a copy of the include fixtures.
    std::string writeRuleBook(const std::string& xml) {
        // Includes are resolved against the folder of the rule book, so a changed copy in the
        // scratch folder needs these files next to it under the same relative names.
        for (const char* name :
             {"inc/more_scripts.xml", "inc/nested.xml", "inc/self.xml", "inc/no_scripts.xml"}) {
            testing::writeFile(m_dir.path() / name, testing::readFile(testing::dataDir() / name));
        }
        // The name is fixed, so a second call in the same test overwrites the first book. Load one
        // before writing the next, as the loop in LoadFailures does.
        const auto path = m_dir.path() / "rules.xml";
        testing::writeFile(path, xml);
        return path.string();
    }

    // Built anew with the fixture object for each test, and its name holds the process ID and a
    // counter, so tests running at the same time do not share a folder.
    testing::ScratchDir m_dir{"regelbok"};
};

// ---------------------------------------------------------------------------------------------
// The document and the layout
// ---------------------------------------------------------------------------------------------

TEST_F(RegelBokTest, DocumentAttributesAndLayoutTree) {
    RegelBok book;
    auto root = book.Load(kBasic);
    EXPECT_EQ(utf8(book.inFileEncoding()), "ASCII+");
    EXPECT_EQ(utf8(book.fileType()), "BGMAX");
    EXPECT_EQ(utf8(book.layoutId()), "File");
    EXPECT_EQ(book.path(), kBasic);
    // One layout element, three records and 2 + 2 + 3 fields make 11; the layout itself counts as
    // a unit.
    EXPECT_EQ(book.units().size(), 11u);

    ASSERT_TRUE(root);
    EXPECT_EQ(utf8(root->id), "File");
    // Compared by address: a node points at the definition the book hands out, not at a copy of
    // it. The same holds for the records and fields below, and childFor depends on it to get from
    // a unit back to its node.
    EXPECT_EQ(root->unit, book.unit(u"File"));
    EXPECT_EQ(root->parent, nullptr);
    ASSERT_EQ(root->children.size(), 3u);
    const char* records[] = {"Open", "Payment", "Close"};
    const std::size_t fields[] = {2, 2, 3};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(records[i]);
        const LayoutNode& record = *root->children[i];
        EXPECT_EQ(utf8(record.id), records[i]);
        EXPECT_EQ(record.unit, book.unit(record.id));
        EXPECT_EQ(record.parent, root.get());
        EXPECT_EQ(record.children.size(), fields[i]);
        EXPECT_EQ(root->childFor(record.unit), &record);
        for (const auto& field : record.children) EXPECT_EQ(field->unit, book.unit(field->id));
    }
}

// Both values are compared character for character, so the spelling "Unknowen" is part of what
// callers get and cannot be changed in one place only.
TEST_F(RegelBokTest, DocumentDefaults) {
    RegelBok book;
    book.Load(kInOrder);
    EXPECT_EQ(utf8(book.inFileEncoding()), "ISO-8859-1");
    EXPECT_EQ(utf8(book.fileType()), "Unknowen");
}

TEST_F(RegelBokTest, UnitAttributes) {
    RegelBok book;
    book.Load(kBasic);
    // Positions are held 0-based while the attributes count from 1, so OpenType at 0 to 1 is
    // written as 1 to 2, and Payment's maxStartPos 4 as 5. Length and Index are not shifted. The 2
    // for Open and Close is what a Line unit gets when it gives no MaxStartPos, and CloseB shows
    // that a negative MaxLength is kept as it is.
    struct Row {
        const char* id;
        int startPos, endPos, length, index, minLength, maxLength, minStartPos, maxStartPos;
        bool line, inOrder, hasFieldRules;
    };
    // clang-format off
    const Row rows[] = {
        // id          start end len idx minL  maxL   minSP maxSP line   inOrder hasRules
        {"File",       -1,   -1,  -1,  -1, 0,    10000, -1,    -1,   false, false,  false},
        {"Open",       -1,   -1,  -1,  -1, 0,    10000, -1,    2,    true,  false,  false},
        {"OpenType",   0,    1,   -1,  -1, 0,    10000, -1,    -1,   false, false,  true},
        {"OpenName",   2,    -1,  20,  -1, 0,    10000, -1,    -1,   false, false,  false},
        {"Payment",    -1,   -1,  -1,  -1, 0,    10000, -1,    4,    true,  false,  false},
        {"Amount",     2,    19,  -1,  -1, 0,    10000, -1,    -1,   false, false,  true},
        {"Reference",  -1,   -1,  -1,  2,  0,    10000, -1,    -1,   false, false,  true},
        {"Close",      -1,   -1,  -1,  -1, 0,    10000, -1,    2,    true,  true,   false},
        {"CloseB",     -1,   -1,  -1,  -1, 3,    -7,    -1,    -1,   false, false,  false},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const UnitDefinition* u = book.unit(u16(row.id));
        // ASSERT leaves the whole test, not just this row, because the lines below dereference u;
        // the rows after a missing unit are then not checked.
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->startPos, row.startPos);
        EXPECT_EQ(u->endPos, row.endPos);
        EXPECT_EQ(u->length, row.length);
        EXPECT_EQ(u->index, row.index);
        EXPECT_EQ(u->minLength, row.minLength);
        EXPECT_EQ(u->maxLength, row.maxLength);
        EXPECT_EQ(u->minStartPos, row.minStartPos);
        EXPECT_EQ(u->maxStartPos, row.maxStartPos);
        EXPECT_EQ(u->line, row.line);
        EXPECT_EQ(u->inOrder, row.inOrder);
        // Either kind of rule is enough to set the flag: OpenType has a validation but no format,
        // while Amount and Reference have both.
        EXPECT_EQ(u->hasFieldRules, row.hasFieldRules);
    }
    EXPECT_EQ(book.unit(u"Nope"), nullptr);

    // OpenName sets both attributes, Amount shows the defaults. The separator must hold a real
    // tab, not a backslash and a t, and an empty Quotation must stay empty (fields not quoted)
    // instead of falling back to the double quote.
    const UnitDefinition& openName = *book.unit(u"OpenName");
    EXPECT_EQ(utf8(openName.separator), "\t;");
    EXPECT_EQ(utf8(openName.quotation), "");
    const UnitDefinition& amount = *book.unit(u"Amount");
    EXPECT_EQ(utf8(amount.separator), ",");
    EXPECT_EQ(utf8(amount.quotation), "\"");
    EXPECT_EQ(utf8(amount.multiple), "Number");
    EXPECT_EQ(utf8(book.unit(u"Reference")->multiple), "Attribute");
    EXPECT_EQ(utf8(book.unit(u"CloseA")->startText), "A");
    EXPECT_EQ(utf8(book.unit(u"CloseB")->preText), "B");
    EXPECT_EQ(utf8(book.unit(u"CloseB")->postText), "C");
    EXPECT_EQ(utf8(book.unit(u"CloseC")->endText), "\n");
    EXPECT_EQ(utf8(book.unit(u"File")->sequence), "FileSeq");
    EXPECT_EQ(utf8(book.unit(u"Close")->sequence), "Close");  // InOrder: its own sequence

    // IdentifyString splits into one condition per entry. The start of 2 comes from a written
    // position 3, and negated on the condition of Close comes from the != form.
    const auto& payment = book.unit(u"Payment")->conditions;
    ASSERT_EQ(payment.size(), 2u);
    EXPECT_EQ(utf8(payment[0].text), "20");
    EXPECT_EQ(payment[1].start, 2);
    EXPECT_TRUE(book.unit(u"Close")->conditions.at(0).negated);
    // The attribute is written A=\n;B= and gives two pairs. The escape in the target is expanded
    // to a real line feed, and an empty target is valid: it removes each match.
    const auto& replacements = book.unit(u"File")->replacements;
    ASSERT_EQ(replacements.size(), 2u);
    EXPECT_EQ(utf8(replacements[0].from), "A");
    EXPECT_EQ(utf8(replacements[0].to), "\n");
    EXPECT_EQ(utf8(replacements[1].from), "B");
    EXPECT_EQ(utf8(replacements[1].to), "");
}

// ---------------------------------------------------------------------------------------------
// Sequences
// ---------------------------------------------------------------------------------------------

TEST_F(RegelBokTest, SequencesStatesAndTransitions) {
    RegelBok book;
    book.Load(kBasic);
    const Sequence& s = book.sequences();
    EXPECT_EQ(utf8(s.GetFirstState(u"FileSeq")), "Start");
    // The last later state with an Initial other than "False" wins.
    EXPECT_EQ(utf8(s.GetFirstState(u"Picked")), "Four");

    // IsEndState takes a state ID without its sequence, so IDs from different sequences meet in
    // one lookup. The generated states of InOrder units carry their owner's ID in the name, which
    // keeps them apart.
    struct EndRow {
        const char* state;
        bool end;
    };
    const EndRow ends[] = {
        {"Start", false}, {"Body", true}, {"End", true}, {"Never", false}, {"One", false}};
    for (const EndRow& row : ends) {
        SCOPED_TRACE(row.state);
        EXPECT_EQ(s.IsEndState(u16(row.state)), row.end);
    }

    bool mayEnd = false;
    // The result comes back in two parts: the returned list and mayEnd, which is written through
    // the reference. They are independent: Body may end the sequence and still has transitions to
    // follow.
    const TransitionList* body = s.GetTransitions(u"FileSeq", u"Body", mayEnd);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(mayEnd);
    // All three transitions are kept, including the one whose NextUnit matches no unit. Its
    // nextUnit is null, so code walking this list must test the pointer; GetCandidates leaves such
    // an entry out and offers two units for the same state.
    ASSERT_EQ(body->size(), 3u);
    EXPECT_EQ(utf8((*body)[0].nextUnitId), "Payment");
    EXPECT_EQ(utf8((*body)[0].nextStateId), "Body");
    EXPECT_EQ(utf8((*body)[0].postActionId), "SavePayment");
    EXPECT_EQ(utf8((*body)[0].preActionId), "");
    EXPECT_EQ(utf8((*body)[0].sequenceId), "FileSeq");
    EXPECT_EQ(utf8((*body)[0].stateId), "Body");
    EXPECT_EQ((*body)[0].nextUnit, book.unit(u"Payment"));
    EXPECT_EQ((*body)[2].nextUnit, nullptr);  // NextUnit names no unit
    EXPECT_EQ(s.GetTransitions(u"FileSeq", u"End", mayEnd), nullptr);
    EXPECT_TRUE(mayEnd);
    // An unknown sequence gives null here, whereas GetFirstState throws 545 for the same name, as
    // checked next.
    EXPECT_EQ(s.GetTransitions(u"NoSuch", u"Body", mayEnd), nullptr);

    try {
        s.GetFirstState(u"NoSuch");
        ADD_FAILURE() << "no exception";
    } catch (const KadoException& e) {
        EXPECT_EQ(e.code(), 545);
        // The text is expected in Swedish although SetUp has chosen English, so this message does
        // not follow the interface language.
        EXPECT_EQ(utf8(e.description()), "Kunde inte hitta 'first state' för; NoSuch");
        EXPECT_EQ(utf8(e.function()), "Sequence::GetFirstState");
    }
}

TEST_F(RegelBokTest, CandidatesFollowTheStateStack) {
    RegelBok book;
    auto root = book.Load(kBasic);
    // Both start as true so that the false values checked after the first call must have been
    // written by GetCandidates.
    bool mayEnd = true;
    bool inOrder = true;

    // Joins the IDs with single spaces in the order offered, so the comparisons below check order
    // as well as content; an empty list gives an empty string.
    auto ids = [](const std::vector<const UnitDefinition*>& units) {
        std::string out;
        for (const UnitDefinition* u : units) out += (out.empty() ? "" : " ") + utf8(u->id);
        return out;
    };
    // Nothing is stored for File yet, so its sequence begins at its first state, Start, which
    // offers only Open.
    EXPECT_EQ(ids(book.GetCandidates(*root, mayEnd, inOrder)), "Open");
    EXPECT_FALSE(mayEnd);
    EXPECT_FALSE(inOrder);
    // currentTransitions belongs to the latest GetCandidates call: it is the list of Start here
    // and null after the call for Payment, which has no sequence. Read it before asking for the
    // candidates of another node.
    ASSERT_NE(book.currentTransitions(), nullptr);
    EXPECT_EQ(utf8(book.currentTransitions()->front().preActionId), "Clear");

    // Moves File on by hand, as a reader does after taking a transition: the node's ID is the key
    // and the next state the value.
    book.states().Store(u"File", u"Body");
    EXPECT_EQ(ids(book.GetCandidates(*root, mayEnd, inOrder)),
              "Payment Close");  // Nowhere is left out
    EXPECT_TRUE(mayEnd);

    // A unit without a sequence offers all its children and may always end.
    const LayoutNode& payment = *root->children[1];
    EXPECT_EQ(ids(book.GetCandidates(payment, mayEnd, inOrder)), "Amount Reference");
    EXPECT_TRUE(mayEnd);
    EXPECT_EQ(book.currentTransitions(), nullptr);

    // Storing a deeper state and looking up the outer one drops the deeper entry.
    const LayoutNode& close = *root->children[2];
    EXPECT_EQ(ids(book.GetCandidates(close, mayEnd, inOrder)), "CloseA CloseB CloseC");
    EXPECT_TRUE(inOrder);
    // The number in a generated state counts the children down. With three children, the first
    // state offers CloseA, CloseB and CloseC, and State 0 only the last one.
    book.states().Store(u"Close", u"State 0, owner: Close");
    EXPECT_EQ(ids(book.GetCandidates(close, mayEnd, inOrder)), "CloseC");
    EXPECT_EQ(book.states().size(), 2u);
    EXPECT_EQ(ids(book.GetCandidates(*root, mayEnd, inOrder)), "Payment Close");
    EXPECT_EQ(book.states().size(), 1u);
    // Entering Close again starts its sequence from the first state.
    EXPECT_EQ(ids(book.GetCandidates(close, mayEnd, inOrder)), "CloseA CloseB CloseC");

    // Loaded again with other transitions, the same object offers those, not ones it remembers.
    std::string changed = testing::readFile(kBasic);
    const std::string closeTransition = R"(<transition NextUnit="Close" NextState="End" PostAction="SaveClose"/>)";
    // The fragment must match basic.xml to the character, attribute order included. Without this
    // stop, erase would be called with npos and throw std::out_of_range.
    ASSERT_NE(changed.find(closeTransition), std::string::npos);
    changed.erase(changed.find(closeTransition), closeTransition.size());
    // Replaces the tree that payment and close refer to, so neither reference may be used from
    // here on.
    root = book.LoadContent(changed, testing::dataDir().string() + "/");
    // Loading empties the state stack, so File has to be put in Body again. Without the removed
    // transition, Body offers Payment alone, where it offered Payment and Close before.
    book.states().Store(u"File", u"Body");
    EXPECT_EQ(ids(book.GetCandidates(*root, mayEnd, inOrder)), "Payment");
}

TEST_F(RegelBokTest, StateStackStoreReplacesEntryAndEverythingAbove) {
    StateStack stack;
    stack.Store(u"a", u"1");
    stack.Store(u"b", u"2");
    stack.Store(u"c", u"3");
    // Entries run from outer to inner units. Storing for b means everything inside the old b is
    // over, so the stack goes from a, b, c to a=1, b=4.
    stack.Store(u"b", u"4");  // drops b and c
    EXPECT_EQ(stack.size(), 2u);
    ASSERT_NE(stack.Lookup(u"b"), nullptr);
    EXPECT_EQ(utf8(*stack.Lookup(u"b")), "4");
    // A lookup that finds nothing returns null and leaves the outer entries in place: a is still
    // found by the next lookup.
    EXPECT_EQ(stack.Lookup(u"c"), nullptr);
    EXPECT_EQ(utf8(*stack.Lookup(u"a")), "1");  // drops b
    EXPECT_EQ(stack.size(), 1u);
    // Lookup points into the stack, so the argument is a string that Store is about to remove. The
    // value must be copied before entries are dropped, or the new entry would be made from a
    // destroyed string.
    stack.Store(u"a", *stack.Lookup(u"a"));  // a state taken from the stack itself
    EXPECT_EQ(utf8(*stack.Lookup(u"a")), "1");
    stack.Store(u"b", u"5");
    stack.Store(u"c", u"6");
    // Here the source sits above the entry being replaced: a, b and c are all removed, yet the new
    // a must hold c's value, 6.
    stack.Store(u"a", *stack.Lookup(u"c"));  // from an entry the store removes
    EXPECT_EQ(stack.size(), 1u);
    EXPECT_EQ(utf8(*stack.Lookup(u"a")), "6");
}

// Walks an InOrder unit's generated sequence the way the unit loop does: each unit must be a
// candidate of the current state; afterwards the state must offer nothing more or may end.
bool inOrderAccepts(RegelBok& book, const LayoutNode& node,
                    const std::vector<std::u16string>& units) {
    // The stack lives in the book and outlasts a call, so without this a row would start in the
    // state where the previous one stopped.
    book.states().clear();
    bool mayEnd = false;
    bool inOrder = false;
    for (const std::u16string& id : units) {
        // Called for its side effect: it makes currentTransitions the list for the node's present
        // state. The returned candidates do not say which state follows, the transitions do.
        book.GetCandidates(node, mayEnd, inOrder);
        const TransitionList* transitions = book.currentTransitions();
        // Null means the node has no sequence to follow, so the list of units counts as refused.
        if (!transitions) return false;
        const Transition* taken = nullptr;
        for (const Transition& t : *transitions) {
            // The first transition naming the unit is taken, and one that resolves to no unit is
            // passed over, as GetCandidates does.
            if (t.nextUnitId == id && t.nextUnit) {
                taken = &t;
                break;
            }
        }
        if (!taken) return false;
        const std::u16string next = taken->nextStateId;
        book.states().Store(node.id, next);
    }
    // Asks once more for the state reached after the last unit, or for the first state when the
    // list is empty. Having no candidates left is accepted on its own, so the final state need not
    // be marked as an end state.
    const auto& candidates = book.GetCandidates(node, mayEnd, inOrder);
    return candidates.empty() || mayEnd;
}

TEST_F(RegelBokTest, InOrderChildrenInDocumentOrderEachOptional) {
    RegelBok book;
    auto root = book.Load(kInOrder);
    // An InOrder unit gets a generated sequence named after itself. Group has three children, so
    // the numbering starts at 3 - 1 = 2.
    EXPECT_EQ(utf8(book.unit(u"Group")->sequence), "Group");
    EXPECT_EQ(utf8(book.sequences().GetFirstState(u"Group")), "State 2, owner: Group");
    EXPECT_TRUE(book.sequences().IsEndState(u"State 0, owner: Group"));
    EXPECT_FALSE(book.sequences().IsEndState(u"State -1, owner: Group"));

    struct Row {
        std::vector<std::u16string> units;
        bool accepted;
    };
    // A child may be skipped but not repeated or returned to. For B then A: the first state offers
    // A, B and C, and taking B leads to a state that offers only C, so A finds no transition and
    // the row is refused. The empty list passes because the first state may already end.
    const Row rows[] = {
        {{}, true},
        {{u"A"}, true},
        {{u"B"}, true},
        {{u"C"}, true},
        {{u"A", u"C"}, true},
        {{u"B", u"C"}, true},
        {{u"A", u"B", u"C"}, true},
        {{u"C", u"A"}, false},
        {{u"B", u"A"}, false},
        {{u"A", u"A"}, false},
        {{u"A", u"B", u"C", u"A"}, false},
    };
    for (const Row& row : rows) {
        std::string name;
        for (const auto& u : row.units) name += utf8(u) + " ";
        SCOPED_TRACE(name);
        EXPECT_EQ(inOrderAccepts(book, *root, row.units), row.accepted);
    }
}

// ---------------------------------------------------------------------------------------------
// Actions, formats, validations, scripts
// ---------------------------------------------------------------------------------------------

TEST_F(RegelBokTest, Actions) {
    RegelBok book;
    book.Load(kBasic);
    ASSERT_EQ(book.actions().size(), 4u);
    const Action* save = book.action(u"SavePayment");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(utf8(save->recordName), "Betalning");
    EXPECT_EQ(save->type, ActionType::Save);
    // The empty entry between a and b is kept, so the position of a name in the list stays
    // meaningful.
    EXPECT_EQ(save->copyList, (std::vector<std::u16string>{u"a", u"", u"b"}));
    const Action* close = book.action(u"SaveClose");
    EXPECT_EQ(utf8(close->recordName), "Basic Record");
    EXPECT_EQ(close->copyList, (std::vector<std::u16string>{u"a"}));
    // The first action with an ID wins.
    EXPECT_EQ(book.action(u"Clear")->type, ActionType::Drop);
    EXPECT_TRUE(book.action(u"Clear")->copyList.empty());
    EXPECT_EQ(book.action(u"Nope"), nullptr);
}

TEST_F(RegelBokTest, FormatsAndValidations) {
    RegelBok book;
    book.Load(kBasic);
    // The two are Amount and Reference; a further entry for an ID already present does not add to
    // the count.
    ASSERT_EQ(book.formats().size(), 2u);
    const UnitFormat* amount = book.format(u"Amount");
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(utf8(amount->newName), "Belopp");  // the first entry for an ID wins
    EXPECT_EQ(utf8(amount->newValue), "x");
    EXPECT_EQ(utf8(amount->text), "Amount/100");
    EXPECT_EQ(utf8(amount->type), "Amount");
    EXPECT_EQ(utf8(book.format(u"Reference")->type), "String");
    EXPECT_EQ(book.format(u"OpenType"), nullptr);

    const UnitValidation* openType = book.validation(u"OpenType");
    ASSERT_NE(openType, nullptr);
    EXPECT_EQ(openType->alternatives, (std::vector<std::u16string>{u"01", u"02", u"03"}));
    EXPECT_EQ(openType->length, 2);
    EXPECT_EQ(openType->maxLength, -1);  // empty attribute
    EXPECT_TRUE(openType->obligatoryGiven);
    EXPECT_TRUE(openType->obligatory);
    EXPECT_EQ(utf8(openType->text), "check");
    const UnitValidation* reference = book.validation(u"Reference");
    EXPECT_FALSE(reference->obligatoryGiven);  // empty Obligatory counts as not given
    EXPECT_EQ(reference->length, -1);
    const UnitValidation* amountCheck = book.validation(u"Amount");
    // Together with the checks above this covers three cases: True, False and empty. An explicit
    // False and a missing value both leave a unit optional, and only obligatoryGiven tells them
    // apart.
    EXPECT_TRUE(amountCheck->obligatoryGiven);
    EXPECT_FALSE(amountCheck->obligatory);
    // Agrees with the layout, where Amount runs from 2 to 19 inclusive: 19 - 2 + 1 = 18
    // characters.
    EXPECT_EQ(amountCheck->maxLength, 18);

    // By unit: a unit of the book has its own ID's rules; one from elsewhere is looked up by
    // its ID, and a book loaded anew gives its own units theirs.
    for (const char16_t* id : {u"Amount", u"Reference", u"OpenType"}) {
        SCOPED_TRACE(utf8(id));
        const UnitDefinition* unit = book.unit(id);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(book.formatOf(*unit), book.format(id));
        EXPECT_EQ(book.validationOf(*unit), book.validation(id));
        // Default constructed, so rulesOf is null and the definition belongs to no book; its own
        // format and validation pointers say nothing, and the ID has to be used.
        UnitDefinition elsewhere;
        elsewhere.id = id;
        EXPECT_EQ(book.formatOf(elsewhere), book.format(id));
        EXPECT_EQ(book.validationOf(elsewhere), book.validation(id));
        RegelBok other;
        other.Load(kBasic);
        // The unit comes from the first book, so its stored pointers lead to that book's rules.
        // Both books are loaded from the same file with equal content, and only comparing
        // addresses shows that the answer comes from the book that was asked.
        EXPECT_EQ(other.formatOf(*unit), other.format(id));
        EXPECT_EQ(other.validationOf(*other.unit(id)), other.validation(id));
    }
}

TEST_F(RegelBokTest, ScriptsAndIncludesResolveAgainstTheRuleBookFolder) {
    // The working folder is not the rule book's; includes must not depend on it.
    ASSERT_NE(std::filesystem::current_path(), testing::dataDir());
    RegelBok book;
    book.Load(kBasic);
    std::vector<std::string> ids;
    for (const UnitScript& s : book.scripts()) ids.push_back(utf8(s.id));
    // Included scripts take the place of the include element, so they stand between First and Last
    // and are not appended at the end.
    EXPECT_EQ(ids, (std::vector<std::string>{"First", "Included", "Nested", "Last"}));
    EXPECT_EQ(utf8(book.scripts()[0].language), "VBScript");
    EXPECT_EQ(utf8(book.scripts()[0].text), "Function F()\nEnd Function");
    EXPECT_EQ(utf8(book.scripts()[3].language), "");
    const std::string dir = testing::dataDir().string() + "/";
    // modules() lists file paths joined to the rule book's folder, while scripts() holds the
    // script text itself.
    EXPECT_EQ(book.modules(),
              (std::vector<std::string>{dir + "common.bas", dir + "sub/other.bas"}));
}

TEST_F(RegelBokTest, LoadFromMemoryResolvesIncludesAgainstTheGivenFolder) {
    RegelBok book;
    auto root = book.LoadContent(testing::readFile(kBasic), testing::dataDir().string() + "/");
    ASSERT_TRUE(root);
    EXPECT_EQ(book.units().size(), 11u);
    EXPECT_EQ(book.scripts().size(), 4u);
    EXPECT_EQ(book.modules().front(), testing::dataDir().string() + "/common.bas");
    // Text from memory has no file behind it, which is why the include folder has to be passed in
    // separately.
    EXPECT_EQ(book.path(), "");
}

TEST_F(RegelBokTest, ReloadReplacesEverything) {
    RegelBok book;
    book.Load(kBasic);
    bool mayEnd = false;
    bool inOrder = false;
    // Leaves a state behind on purpose, so that the empty stack checked after the second load
    // shows that loading cleared it.
    book.states().Store(u"File", u"Body");
    auto root = book.Load(kInOrder);
    // The layout element Group plus its children A, B and C.
    EXPECT_EQ(book.units().size(), 4u);
    EXPECT_TRUE(book.actions().empty());
    EXPECT_TRUE(book.formats().empty());
    EXPECT_TRUE(book.validations().empty());
    EXPECT_TRUE(book.scripts().empty());
    EXPECT_TRUE(book.modules().empty());
    EXPECT_EQ(book.states().size(), 0u);
    EXPECT_EQ(book.sequences().firstStates.count(u"FileSeq"), 0u);
    // Three candidates mean that Group starts at its first state, with nothing carried over from
    // the earlier book.
    EXPECT_EQ(book.GetCandidates(*root, mayEnd, inOrder).size(), 3u);
}

// ---------------------------------------------------------------------------------------------
// Failures
// ---------------------------------------------------------------------------------------------

// Renames every start and end tag of element `name`, so the section goes missing.
std::string renameElement(const std::string& xml, const std::string& name) {
    // Turns <actions> into <actions_gone> and </actions> into </actions_gone>, so the XML stays
    // well formed and the load fails on the missing section, not on parsing. The character after
    // the name must be a space, > or /, which keeps a name from matching the start of a longer
    // one. The name goes into the pattern unescaped.
    return std::regex_replace(xml, std::regex("<(/?)" + name + "([ >/])"),
                              "<$1" + name + "_gone$2");
}

// Changes only the first occurrence, so `from` must be long enough to hit the intended element. A
// fragment that is not found is reported and the text returned unchanged; EXPECT is used because a
// fatal assertion cannot stand in a function that returns a value.
std::string replaceOnce(std::string xml, const std::string& from, const std::string& to) {
    const auto at = xml.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) xml.replace(at, from.size(), to);
    return xml;
}

TEST_F(RegelBokTest, LoadFailures) {
    const std::string basic = testing::readFile(kBasic);
    // Several sections share a code, such as 539 for each missing section, so `function` is what
    // shows which step failed. An empty description means the text is not compared, only the code
    // and the function.
    struct Row {
        const char* name;
        std::string xml;
        int code;
        std::string description;
        std::string function;
    };
    // Each row starts from the valid basic.xml and breaks one rule, so the failure can be traced
    // to that change. The replacements run while the table is built, so a fragment no longer in
    // the fixture is reported before the first load.
    const Row rows[] = {
        {"no layout", renameElement(basic, "layout"), 539, "Missing tag 'layout' in XML file.",
         "RegelBok::CreateUnitDefs()"},
        {"no sequences", renameElement(basic, "sequences"), 539,
         "Missing tag 'sequences' in XML file.", "RegelBok::CreateSequences()"},
        {"no actions", renameElement(basic, "actions"), 539, "Missing tag 'actions' in XML file.",
         "RegelBok::CreateActions()"},
        {"no formatings", renameElement(basic, "formatings"), 539,
         "Missing tag 'formatings' in XML file.", "RegelBok::CreateFormats()"},
        {"no validations", renameElement(basic, "validations"), 539,
         "Missing tag 'validations' in XML file.", "RegelBok::CreateValidations()"},
        {"no scripts", renameElement(basic, "scripts"), 539, "Missing tag 'scripts' in XML file.",
         "RegelBok::CreateScripts()"},
        {"no KADOfile", renameElement(basic, "KADOfile"), 545, "Undefined exception",
         "Undefined position"},
        {"duplicate ID in different records",
         replaceOnce(basic, "ID=\"Reference\" Index", "ID=\"Amount\" Index"), 530,
         "ID value 'Amount' is not unik. Check the rule book.", "RegelBok::CreateUnitDefs()"},
        {"unit with the layout's ID", replaceOnce(basic, "ID=\"CloseC\"", "ID=\"File\""), 530,
         "ID value 'File' is not unik. Check the rule book.", "RegelBok::CreateUnitDefs()"},
        {"two units without ID",
         replaceOnce(replaceOnce(basic, "ID=\"CloseA\"", ""), "ID=\"CloseB\"", ""), 530,
         "ID value '' is not unik. Check the rule book.", "RegelBok::CreateUnitDefs()"},
        {"Line lower case", replaceOnce(basic, "Line=\"True\"", "Line=\"true\""), 540,
         "Wrong value on attribute 'Line'", "UnitDefinition::SetLineVal()"},
        {"Line empty", replaceOnce(basic, "Line=\"True\"", "Line=\"\""), 540,
         "Wrong value on attribute 'Line'", "UnitDefinition::SetLineVal()"},
        {"InOrder yes", replaceOnce(basic, "InOrder=\"True\"", "InOrder=\"Yes\""), 540,
         "Wrong value on attribute 'InOrder'", "UnitDefinition::SetInOrder()"},
        {"InOrder unit with too many children",
         replaceOnce(basic, "<field ID=\"CloseA\" StartText=\"A\"/>", [] {
             std::string fields;
             // Puts 200 fields in place of CloseA; with CloseB and CloseC still there the unit has
             // 202 children, the number in the expected message. The numbered IDs are all
             // different, so the duplicate ID check is not what stops the load.
             for (int i = 0; i < kMaxInOrderChildren; ++i) fields += "<f ID=\"X" + std::to_string(i) + "\"/>";
             return fields;
         }()),
         540, "Wrong value on attribute 'InOrder' (ID 'Close', 202 > max 200) = 'True'",
         "UnitDefinition::SetInOrder()"},
        {"IdentifyString end before start", replaceOnce(basic, "1-2=01;", "2-1=01;"), 540,
         "Wrong value on attribute 'IdentifyString' (ID 'Open') = '2-1=01;'", "UnitDefinition::SetIdentifyString()"},
        {"IdentifyString without equals", replaceOnce(basic, "1-2=01;", "1-2"), 540,
         "Wrong value on attribute 'IdentifyString' (ID 'Open') = '1-2'", "UnitDefinition::SetIdentifyString()"},
        {"Replace without equals", replaceOnce(basic, "A=\\n;B=", "A"), 540,
         "Wrong value on attribute 'Replace' (ID 'File') = 'A'", "UnitDefinition::SetReplace()"},
        {"action type lower case", replaceOnce(basic, "Action=\"Save\"", "Action=\"save\""), 521,
         "save is not a valid ActionType. Use 'Save', 'Drop' or 'Nothing'.",
         "Action::SetActionType()"},
        {"action type missing", replaceOnce(basic, "Action=\"Drop\"", ""), 521,
         " is not a valid ActionType. Use 'Save', 'Drop' or 'Nothing'.", "Action::SetActionType()"},
        {"format of an unknown unit",
         replaceOnce(basic, "<format ID=\"Reference\"/>", "<format ID=\"Nope\"/>"), 542,
         "Unit 'Nope' is being referenced, but does not exist in the rule file.",
         "RegelBok::CreateFormats()"},
        {"validation of an unknown unit",
         replaceOnce(basic, "<validation ID=\"Reference\"", "<validation ID=\"X\""), 542,
         "Unit 'X' is being referenced, but does not exist in the rule file.",
         "RegelBok::CreateValidations()"},
        {"Obligatory yes", replaceOnce(basic, "Obligatory=\"True\"", "Obligatory=\"Yes\""), 540,
         "Wrong value on attribute 'Obligatory'", "UnitValidation::SetObligatory()"},
        {"include name too short", replaceOnce(basic, "common.bas", "ab"), 540,
         "Wrong value on attribute 'FileName' (ID '') = 'ab'", "RegelBok::CreateScripts()"},
        {"include name empty", replaceOnce(basic, "FileName=\"common.bas\"", ""), 540,
         "Wrong value on attribute 'FileName' (ID '') = ''", "RegelBok::CreateScripts()"},
        {"include including itself", replaceOnce(basic, "inc/more_scripts.xml", "inc/self.xml"),
         540, "Wrong value on attribute 'FileName' (ID '', max 16) = 'inc/self.xml'", "RegelBok::CreateScripts()"},
        {"include of a file without scripts",
         replaceOnce(basic, "inc/more_scripts.xml", "inc/no_scripts.xml"), 539,
         "Missing tag 'scripts' in XML file.", "RegelBok::CreateScripts()"},
        {"sequence naming its own unit", replaceOnce(basic, "NextUnit=\"Payment\"", "NextUnit=\"File\""), 540,
         "Wrong value on attribute 'NextUnit' (ID 'File', a unit read inside itself without end) = 'File'",
         "RegelBok::CreateSequences()"},
        {"sequence of a record naming the layout",
         replaceOnce(replaceOnce(basic, "<record ID=\"Payment\"", "<record ID=\"Payment\" Sequence=\"Back\""),
                     "</sequences>",
                     "<sequence ID=\"Back\"><state ID=\"S\"><transition NextUnit=\"Amount\" NextState=\"S\"/>"
                     "<transition NextUnit=\"File\" NextState=\"S\"/></state></sequence></sequences>"),
         540,
         "Wrong value on attribute 'NextUnit' (ID 'Payment', a unit read inside itself without end) = 'File'",
         "RegelBok::CreateSequences()"},
        {"two records naming each other",
         replaceOnce(replaceOnce(replaceOnce(basic, "<record ID=\"Payment\"", "<record ID=\"Payment\" Sequence=\"P\""),
                                 "<record ID=\"Open\"", "<record ID=\"Open\" Sequence=\"O\""),
                     "</sequences>",
                     "<sequence ID=\"P\"><state ID=\"S\"><transition NextUnit=\"Open\" NextState=\"S\"/></state>"
                     "</sequence><sequence ID=\"O\"><state ID=\"S\"><transition NextUnit=\"Payment\" "
                     "NextState=\"S\"/></state></sequence></sequences>"),
         540, "", "RegelBok::CreateSequences()"},
        {"malformed XML", replaceOnce(basic, "</actions>", "</action>"), 536, "",
         "XMLReader::ReadNextBlock()"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = writeRuleBook(row.xml);
        // A new book per row, so what a failed load leaves behind cannot influence the next one.
        RegelBok book;
        try {
            book.Load(path);
            // Reached only when Load did not throw. It records the failure without leaving the
            // test, so the remaining rows still run.
            ADD_FAILURE() << "loaded";
        } catch (const KadoException& e) {
            EXPECT_EQ(e.code(), row.code);
            if (!row.description.empty()) {
                EXPECT_EQ(utf8(e.description()), row.description);
            }
            EXPECT_EQ(utf8(e.function()), row.function);
        }
    }
}

TEST_F(RegelBokTest, MissingIncludeAndMissingRuleBook) {
    const std::string path = writeRuleBook(
        replaceOnce(testing::readFile(kBasic), "inc/more_scripts.xml", "inc/absent.xml"));
    struct Row {
        const char* name;
        std::string path;
        std::string missing;
    };
    const Row rows[] = {
        {"include", path, (m_dir.path() / "inc/absent.xml").string()},
        {"rule book", (m_dir.path() / "none.xml").string(), (m_dir.path() / "none.xml").string()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RegelBok book;
        try {
            book.Load(row.path);
            ADD_FAILURE() << "loaded";
        } catch (const KadoException& e) {
            EXPECT_EQ(e.code(), 534);
            // A missing include and a missing rule book share code 534, so the path in the text is
            // what tells them apart. For the include it is the full path under the rule book's
            // folder, not the name as written in the XML.
            EXPECT_EQ(utf8(e.description()), "File '" + row.missing + "' could not be opened.");
        }
    }
}

TEST_F(RegelBokTest, ParseErrorGivesLineInSwedish) {
    setInterfaceLanguage(Language::Swedish);
    // The layout element is still open when </KADOfile> comes on the third line, hence "rad 3" and
    // the mismatched tag in the expected text. The part supplied by the XML parser stays English
    // in the Swedish message.
    const std::string path = writeRuleBook("<KADOfile>\n<layout>\n</KADOfile>\n");
    RegelBok book;
    try {
        book.Load(path);
        ADD_FAILURE() << "loaded";
    } catch (const KadoException& e) {
        EXPECT_EQ(utf8(e.description()), "Fel vid parsning av XMLfil på rad 3:\n" + path + ": mismatched tag\n");
    }
}

TEST_F(RegelBokTest, IncludeNamesWithBackslashesAsWrittenOnWindows) {
    const std::string dir = testing::dataDir().string() + "/";
    RegelBok book;
    // The C++ literal holds a single backslash. Where / separates folders, a backslash is an
    // ordinary character in a file name, so the file is found only if the name is converted first;
    // the scripts and modules must then equal those of the forward slash form.
    book.LoadContent(replaceOnce(testing::readFile(kBasic), "inc/more_scripts.xml", "inc\\more_scripts.xml"), dir);
    std::vector<std::string> ids;
    for (const UnitScript& s : book.scripts()) ids.push_back(utf8(s.id));
    EXPECT_EQ(ids, (std::vector<std::string>{"First", "Included", "Nested", "Last"}));
    EXPECT_EQ(book.modules(), (std::vector<std::string>{dir + "common.bas", dir + "sub/other.bas"}));
}

}  // namespace

}  // namespace kado
