// The field checks of one record: order of the checks, marks, removal of unnamed fields, and
// scripts through the real script host.
#include "engine/validation/record_validator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/com/class_registration.h"
#include "engine/messages/kado_exception.h"
#include "engine/messages/messages.h"
#include "engine/output/destination_handler.h"
#include "engine/rulebook/layout_node.h"
#include "engine/rulebook/regel_bok.h"
#include "engine/rulebook/xml_node.h"
#include "engine/script/record_scripts_factory.h"
#include "platform/com/activation.h"
#include "platform/text/utf.h"

namespace kado {
namespace {

using lumora::text::fromUtf8;
using lumora::text::toUtf8;

// A rule book whose layout has fields A to H and whose validations section is `validations`.
std::string ruleBookWith(const std::string& validations, const std::string& scripts = "") {
    // The text is spliced in unescaped, so callers pass finished XML: whole Validation elements
    // and, when needed, whole script elements. With no second argument the scripts section is
    // present but empty.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<KADOfile FileType="T"><layout ID="L"><R ID="R">
<F ID="A"/><F ID="B"/><F ID="C"/><F ID="D"/><F ID="E"/><F ID="F"/><F ID="G"/><F ID="H"/>
</R></layout><sequences/><actions/><formatings/>
<validations>)" +
           validations + "</validations><scripts>" + scripts + "</scripts></KADOfile>";
}

// Statements of the fake host: "reject:TEXT" rejects with TEXT, "set:VALUE" replaces the value,
// "name:" empties N; every call is logged with the field's OID.
class FakeScripts : public IRecordScripts {
public:
    // Stands in for one script call: the verdict and text it leaves are read back through lastOk
    // and lastText, while changes to the value or the name are made directly on the field. A
    // statement with no known prefix, including an empty one, does nothing and counts as accepted.
    void runStatement(XmlNode& field, const std::u16string& statement) override {
        // Logged before the statement is looked at, so the order of visits is recorded even for a
        // call that rejects or throws.
        visited.push_back(toUtf8(field.attribute(u"OID")));
        // The verdict is reset on every call; otherwise a rejection for one field would still be
        // reported after the next field's script had accepted.
        m_ok = true;
        m_text.clear();
        const std::string s = toUtf8(statement);
        // rfind with position 0 can match only at the start, so this is a prefix test. "reject:Fel
        // summa" leaves the text "Fel summa" after the 7 prefix characters, and a bare "reject:"
        // leaves an empty text with the verdict still false.
        if (s.rfind("reject:", 0) == 0) {
            m_ok = false;
            m_text = fromUtf8(s.substr(7));
        } else if (s.rfind("set:", 0) == 0) {
            field.text = fromUtf8(s.substr(4));
        } else if (s == "name:") {
            // N stays on the field with an empty value, which is a different case from a field
            // that has no N attribute at all.
            field.attributes[u"N"] = u"";
        } else if (s == "fail") {
            // The failure leaves as an exception, not as a false verdict: m_ok is still true here,
            // so a caller that swallowed the exception would see an accepted field.
            throw KadoException(msg::kScriptFunctionError, "ScriptHandler::RunScript",
                                {0x800A000Du, u"Fel", u"Type mismatch", statement});
        }
    }
    bool lastOk() const override { return m_ok; }
    std::u16string lastText() const override { return m_text; }

    std::vector<std::string> visited;

private:
    bool m_ok = true;
    std::u16string m_text;
};

// Runs the field checks directly on hand-built records, with FakeScripts in place of the script
// host. A test calls load first, then builds a record and passes it to validate.
class RecordValidatorTest : public ::testing::Test {
protected:
    // The expected marks are written out in English, and the language is a setting outside the
    // fixture, so it is set before each test and reset afterwards to keep tests independent of
    // their order.
    void SetUp() override { setInterfaceLanguage(Language::English); }
    void TearDown() override { resetInterfaceLanguage(); }

    void load(const std::string& validations) {
        // May be called again within one test: the same rule book then takes the new validations
        // in place of the earlier ones, which the table test relies on for each row.
        m_layout = m_ruleBook.LoadContent(ruleBookWith(validations), "/");
    }

    // A record element with one field per (OID, value); N equals OID.
    static std::unique_ptr<XmlNode> record(
        std::initializer_list<std::pair<const char16_t*, const char16_t*>> fields) {
        // Fields keep the order of the list, and the same OID may occur twice. The values are
        // copied into the nodes, so the caller's strings need not outlive the call.
        auto node = std::make_unique<XmlNode>(u"record");
        node->attributes[u"N"] = u"R";
        for (const auto& [id, value] : fields) {
            XmlNode* field = node->appendChild(u"f");
            field->attributes[u"N"] = id;
            field->attributes[u"OID"] = id;
            field->text = value;
        }
        return node;
    }

    bool validate(XmlNode& node) {
        // The scripts are handed over as a function that yields the host, not as the host itself.
        // The return type is spelled out because a lambda would otherwise deduce a value and try
        // to copy the fake, losing its log.
        return ValidateRecord(node, m_ruleBook, [this]() -> IRecordScripts& { return m_scripts; });
    }

    RegelBok m_ruleBook;
    std::unique_ptr<LayoutNode> m_layout;
    FakeScripts m_scripts;
};

// A mark and a false result are separate outcomes: a failed length, alternatives or obligatory
// check marks the field but the record stays true, and only a script's rejection gives false.
// Later checks overwrite the mark of earlier ones. With MaxLength 5 and Length 10, 12 characters
// fail both and the Length message remains; after "reject:Fel summa" on "1" with Length 3, the
// length message replaces the script's text, yet the result is still false.
TEST_F(RecordValidatorTest, EachCheckMarksTheFieldAndTheLastFailureWins) {
    const struct {
        const char* name;
        std::string attributes;  // of the Validation element for field A
        std::string statement;   // its text
        std::u16string value;
        std::optional<std::string> oldMark;  // ErrorMsg the field carries before
        std::optional<std::string> mark;     // ErrorMsg expected afterwards
        bool result;
    } rows[] = {
        {"length 10, 9 characters",
         R"(Length="10")",
         "",
         u"123456789",
         {},
         "Number of characters must be 10.",
         true},
        {"length 10, blank, not obligatory",
         R"(Length="10")",
         "",
         u"         ",
         {},
         "Number of characters must be 10.",
         true},
        {"length 10, empty",
         R"(Length="10")",
         "",
         u"",
         {},
         "Number of characters must be 10.",
         true},
        {"length 10, 10 characters", R"(Length="10")", "", u"1234567890", {}, {}, true},
        {"max 5, 6 characters",
         R"(MaxLength="5")",
         "",
         u"123456",
         {},
         "Maximal number of characters is 5.",
         true},
        {"max 5, 5 characters", R"(MaxLength="5")", "", u"12345", {}, {}, true},
        {"max 5 and length 10, 12 characters",
         R"(MaxLength="5" Length="10")",
         "",
         u"123456789012",
         {},
         "Number of characters must be 10.",
         true},
        {"alternatives, empty", R"(Alternatives="A;B")", "", u"", {}, {}, true},
        {"alternatives, blanks", R"(Alternatives="A;B")", "", u"   ", {}, {}, true},
        {"alternatives, blank, obligatory",
         R"(Alternatives="A;B" Obligatory="True")",
         "",
         u"  ",
         {},
         "Obligatory information is missing.",
         true},
        {"obligatory false, empty", R"(Obligatory="False")", "", u"", {}, {}, true},
        {"C against A;B;D",
         R"(Alternatives="A;B;D")",
         "",
         u"C",
         {},
         "Only these values are allowed: A, B eller D.",
         true},
        {"two alternatives",
         R"(Alternatives="A;B")",
         "",
         u"C",
         {},
         "Only these values are allowed: A eller B.",
         true},
        {"one alternative",
         R"(Alternatives="A")",
         "",
         u"C",
         {},
         "Only these values are allowed: A.",
         true},
        {"four alternatives",
         R"(Alternatives="A;B;D;E")",
         "",
         u"C",
         {},
         "Only these values are allowed: A, B, D eller E.",
         true},
        {"case matters",
         R"(Alternatives="A;B")",
         "",
         u"a",
         {},
         "Only these values are allowed: A eller B.",
         true},
        {"whole text",
         R"(Alternatives="A;B")",
         "",
         u"A ",
         {},
         "Only these values are allowed: A eller B.",
         true},
        {"an alternative", R"(Alternatives="A;B")", "", u"B", {}, {}, true},
        {"alternatives then length",
         R"(Alternatives="A;B" Length="3")",
         "",
         u"C",
         {},
         "Number of characters must be 3.",
         true},
        {"old mark removed when passing", R"(Length="3")", "", u"abc", "old", {}, true},
        {"old mark replaced", R"(Length="3")", "", u"ab", "old", "Number of characters must be 3.",
         true},
        {"script rejects", "", "reject:Fel summa", u"1", {}, "Fel summa", false},
        {"script rejects, length fails after",
         R"(Length="3")",
         "reject:Fel summa",
         u"1",
         {},
         "Number of characters must be 3.",
         false},
        {"script rejects with no text", "", "reject:", u"1", {}, "", false},
        {"script accepts", "", "set:1", u"1", "old", {}, true},
        {"later checks see the script's value",
         R"(Length="3")",
         "set:abc",
         u"toolong",
         {},
         {},
         true},
        {"script empties, obligatory",
         R"(Obligatory="True")",
         "set:",
         u"x",
         {},
         "Obligatory information is missing.",
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's statement becomes the element's text. For "later checks see the script's
        // value" this gives Length="3" around "set:abc": the 7 characters of "toolong" would fail,
        // but the script has already replaced them with the 3 of "abc", so no mark is expected.
        load("<Validation ID=\"A\" " + row.attributes + ">" + row.statement + "</Validation>");
        auto node = record({{u"A", row.value.c_str()}});
        if (row.oldMark) node->children[0]->attributes[u"ErrorMsg"] = fromUtf8(*row.oldMark);
        EXPECT_EQ(validate(*node), row.result);
        // Stops the test here if the field was removed, since the next line reads the first child.
        ASSERT_EQ(node->childCount(), 1);
        const std::u16string* mark = node->children[0]->findAttribute(u"ErrorMsg");
        // No attribute and an empty attribute are kept apart: a script that rejects with no text
        // must leave ErrorMsg present but empty, while a passing field must have none.
        EXPECT_EQ(mark ? std::optional<std::string>(toUtf8(*mark)) : std::nullopt, row.mark);
    }
}

TEST_F(RecordValidatorTest, AnEarlierMarkGoesWhateverAttributesSortBeforeIt) {
    load(R"(<Validation ID="A" Length="1"></Validation>)");
    // "Code" and "A" both sort before "ErrorMsg", so the mark is tried as the first attribute and
    // behind another one. The empty string is the case with no extra attribute.
    for (const char16_t* before : {u"", u"Code", u"A"}) {
        SCOPED_TRACE(toUtf8(before));
        auto node = record({{u"A", u"1"}});
        XmlNode& field = *node->children[0];
        if (*before) field.attributes[before] = u"x";
        field.attributes[u"ErrorMsg"] = u"old";
        // The value "1" satisfies Length 1, so no new mark is written and the old one has to be
        // gone.
        EXPECT_TRUE(validate(*node));
        EXPECT_FALSE(field.hasAttribute(u"ErrorMsg"));
        if (*before) {
            EXPECT_EQ(field.attribute(before), u"x");
        }
    }
}

// The joining word "eller" is the same in both languages; only the text around it changes.
TEST_F(RecordValidatorTest, MessagesFollowTheInterfaceLanguage) {
    // Replaces the English chosen in SetUp before anything is loaded or checked; TearDown resets
    // it.
    setInterfaceLanguage(Language::Swedish);
    load(R"(<Validation ID="A" Alternatives="A;B;D"/><Validation ID="B" Length="4"/>
            <Validation ID="C" MaxLength="2"/><Validation ID="D" Obligatory="True"/>)");
    // Each value breaks its own check: "C" is not among A, B and D, "1" has 1 character instead of
    // 4, "123" has 3 where 2 is the limit, and the last is empty. Four marks still leave the
    // record true.
    auto node = record({{u"A", u"C"}, {u"B", u"1"}, {u"C", u"123"}, {u"D", u""}});
    EXPECT_TRUE(validate(*node));
    EXPECT_EQ(node->children[0]->attribute(u"ErrorMsg"),
              u"Ända tillåtna alternativen är A, B eller D.");
    EXPECT_EQ(node->children[1]->attribute(u"ErrorMsg"), u"Antal tecken måste vara 4.");
    EXPECT_EQ(node->children[2]->attribute(u"ErrorMsg"), u"Maximalt antal tecken är 2.");
    EXPECT_EQ(node->children[3]->attribute(u"ErrorMsg"), u"Här saknas obligatorisk information.");
}

// Two ways to lose a field are covered: A has its name emptied by its script during the check, and
// D arrives without one. B has no Validation element, so its old mark must survive, unlike the
// mark of a field that is checked and passes.
TEST_F(RecordValidatorTest, FieldsWithoutValidationKeepTheirMarkAndUnnamedFieldsGo) {
    load(R"(<Validation ID="A">name:</Validation><Validation ID="C" Length="1"/>)");
    auto node = record({{u"A", u"1"}, {u"B", u"2"}, {u"C", u"3"}, {u"D", u"4"}});
    node->children[1]->attributes[u"ErrorMsg"] = u"kept";
    node->children[3]->attributes.erase(u"N");  // no N at all
    EXPECT_TRUE(validate(*node));
    // Only B and C are left. The lines below use child, which counts from 1, whereas children
    // counts from 0.
    ASSERT_EQ(node->childCount(), 2);
    EXPECT_EQ(node->child(1)->attribute(u"OID"), u"B");
    EXPECT_EQ(node->child(1)->attribute(u"ErrorMsg"), u"kept");
    EXPECT_EQ(node->child(2)->attribute(u"OID"), u"C");
    EXPECT_FALSE(node->child(2)->hasAttribute(u"ErrorMsg"));
    // C was third and is now second: the remaining fields are renumbered after a removal, so index
    // must agree with the position used by child.
    EXPECT_EQ(node->child(2)->index, 2);
}

// Going backwards lets a field be removed without shifting those still to be visited. The two
// fields with OID A also show that one Validation element serves every field with its OID.
TEST_F(RecordValidatorTest, FieldsAreVisitedFromTheLastToTheFirst) {
    load(R"(<Validation ID="A">set:a</Validation><Validation ID="B">reject:b</Validation>
            <Validation ID="C">set:c</Validation>)");
    auto node = record({{u"A", u""}, {u"B", u""}, {u"C", u""}, {u"A", u""}});
    // B rejects in the middle of the run and the first A is accepted after it. That later
    // acceptance must not turn the record true again.
    EXPECT_FALSE(validate(*node));
    EXPECT_EQ(m_scripts.visited, (std::vector<std::string>{"A", "C", "B", "A"}));
}

// A script that fails is not treated as a rejection: the exception passes through the validator to
// its caller.
TEST_F(RecordValidatorTest, AFailingScriptEndsTheCheck) {
    load(R"(<Validation ID="A">fail</Validation>)");
    auto node = record({{u"A", u"1"}});
    try {
        validate(*node);
        // Reached only if validate returned normally, which would mean that the script failure had
        // been swallowed.
        ADD_FAILURE() << "no failure";
    } catch (const KadoException& e) {
        EXPECT_EQ(e.code(), msg::kScriptFunctionError);
    }
}

// ---------------------------------------------------------------------------------------------
// Through the writer's hook, with the real script host
// ---------------------------------------------------------------------------------------------

class RecordValidatorHookTest : public ::testing::Test {
protected:
    void SetUp() override { setInterfaceLanguage(Language::English); }
    void TearDown() override { resetInterfaceLanguage(); }

    // Members are built in order of declaration and destroyed in reverse, so COM is initialised
    // before the classes are set up and stays so until they are gone.
    com::ScopedCoInit m_coInit;
    InProcessClasses m_classes;
};

// The script touches RESULT only when the value is not numeric. For "123" it sets nothing, and the
// untouched RESULT counts as accepted.
constexpr const char* kCheckScript = R"(<script ID="Checks" Language="VBScript">
Sub MustBeDigits
    If Not IsNumeric(FIELDS.FieldValue) Then
        RESULT.BoolVal = 0
        RESULT.StringVal = "Bara siffror"
    End If
End Sub
</script>)";

// Follows a check from the handler through the registered validator to a real VBScript routine and
// back, showing that BoolVal 0 becomes a false result and StringVal becomes the mark.
TEST_F(RecordValidatorHookTest, AScriptSettingBoolValToZeroMakesTheRecordFalse) {
    RegelBok ruleBook;
    auto layout = ruleBook.LoadContent(
        ruleBookWith(
            R"(<Validation ID="A">MustBeDigits</Validation><Validation ID="B" Length="2"/>)",
            kCheckScript),
        "/");
    DestinationHandler handler(true);
    // Rule book, scripts factory and validator are all set before the first record is checked, and
    // the one handler then serves every row.
    handler.setRuleBook(ruleBook);
    handler.setScriptsFactory(scriptHandlerFactory());
    handler.setRecordValidator(&fieldChecks());

    const struct {
        const char16_t* a;
        const char16_t* b;
        bool result;
        const char16_t* markA;
        const char16_t* markB;
    } rows[] = {
        {u"123", u"12", true, nullptr, nullptr},
        {u"123", u"1", true, nullptr, u"Number of characters must be 2."},
        {u"12x", u"12", false, u"Bara siffror", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(toUtf8(row.a) + " " + toUtf8(row.b));
        XmlNode node(u"record");
        for (const auto& [id, value] : {std::pair{u"A", row.a}, std::pair{u"B", row.b}}) {
            XmlNode* field = node.appendChild(u"f");
            field->attributes[u"N"] = id;
            field->attributes[u"OID"] = id;
            field->text = value;
        }
        EXPECT_EQ(handler.ValidateRecord(node), row.result);
        // Gives a null pointer when the field has no mark; the index counts from 1, so 1 is A and
        // 2 is B.
        const auto markOf = [&](int i) { return node.child(i)->findAttribute(u"ErrorMsg"); };
        // "-" stands for no mark on both sides, so a null pointer is neither dereferenced nor
        // compared as text.
        EXPECT_EQ(markOf(1) ? *markOf(1) : u"-", row.markA ? row.markA : u"-");
        EXPECT_EQ(markOf(2) ? *markOf(2) : u"-", row.markB ? row.markB : u"-");
    }
    // The third row was false, and the handler keeps that for the whole run, beyond the return
    // value of the single call.
    EXPECT_FALSE(handler.allRecordsValid());
}

TEST_F(RecordValidatorHookTest, ASavedRecordChecksEachFieldAgainstItsOwnUnit) {
    // Fields read for the rule book's units are checked by unit; a field with no name goes
    // first, and the fields after it must keep their own checks.
    RegelBok ruleBook;
    auto layout = ruleBook.LoadContent(
        ruleBookWith(R"(<Validation ID="B" Length="2"/><Validation ID="D" Length="1"/>)"), "/");
    // The process id keeps test processes running at the same time from writing to each other's
    // file.
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("record_validator_units_" + std::to_string(::getpid()) + ".xml");
    // Declared outside the block so that it outlives the handler, which is given its address.
    const UnitDefinition noId;
    {
        // The inner block ends the handler's life before the file is opened for reading.
        DestinationHandler handler(true);
        handler.setRuleBook(ruleBook);
        handler.setRecordValidator(&fieldChecks());
        handler.BeginOutput(out.string());
        handler.root().beginUnit(&noId, &noId.id).setValue(u"gone");
        for (const auto& [id, value] : {std::pair{u"A", u"x"}, std::pair{u"B", u"1"}, std::pair{u"C", u"c"},
                                        std::pair{u"D", u"22"}}) {
            const UnitDefinition* unit = ruleBook.unit(id);
            // A unit missing from the rule book ends the test here, before its id is used on the
            // next line.
            ASSERT_NE(unit, nullptr);
            handler.root().beginUnit(unit, &unit->id).setValue(value);
        }
        // The checks run as part of saving, so the marks must already be on the fields when the
        // record is written out.
        handler.SaveRecord(u"R");
        handler.finish();
        EXPECT_TRUE(handler.allRecordsValid());  // marks alone leave the record valid
    }
    std::ifstream in(out, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(out);
    // Were the checks still paired by the positions before the removal, each field would get its
    // predecessor's unit: C would be held against B's Length 2 and marked, and B would go
    // unmarked. The value "gone" must not appear either.
    EXPECT_NE(written.find("<record N=\"R\"><f N=\"A\" OID=\"A\">x</f>"
                           "<f ErrorMsg=\"Number of characters must be 2.\" N=\"B\" OID=\"B\">1</f>"
                           "<f N=\"C\" OID=\"C\">c</f>"
                           "<f ErrorMsg=\"Number of characters must be 1.\" N=\"D\" OID=\"D\">22</f></record>"),
              std::string::npos)
        << written;
}

// The only check is a length, so no statement ever calls the script; the broken code must be
// reported all the same.
TEST_F(RecordValidatorHookTest, FaultyScriptCodeFailsEvenWithoutACheckStatement) {
    RegelBok ruleBook;
    auto layout = ruleBook.LoadContent(
        ruleBookWith(R"(<Validation ID="B" Length="2"/>)",
                     R"(<script ID="Broken" Language="VBScript">Sub X(</script>)"),
        "/");
    DestinationHandler handler(true);
    handler.setRuleBook(ruleBook);
    handler.setScriptsFactory(scriptHandlerFactory());
    handler.setRecordValidator(&fieldChecks());
    // The record has no fields, so no field check can be the source of the exception.
    XmlNode node(u"record");
    EXPECT_THROW(handler.ValidateRecord(node), KadoException);
}

}  // namespace
}  // namespace kado
