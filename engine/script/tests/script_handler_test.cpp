#include "engine/script/script_handler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/com/class_registration.h"
#include "engine/messages/kado_exception.h"
#include "engine/rulebook/xml_node.h"
#include "engine/script/record_scripts_factory.h"
#include "platform/com/activation.h"
#include "platform/text/utf.h"

namespace kado {
namespace {

namespace fs = std::filesystem;

// Lets results be compared with plain narrow literals, which are also readable when an expectation
// fails.
std::string utf8(std::u16string_view s) { return lumora::text::toUtf8(s); }

const fs::path kData = fs::path(LUMORA_SOURCE_DIR) / "engine/script/tests/data";

// The messages in English for the duration of a test.
struct EnglishMessages {
    EnglishMessages() { setInterfaceLanguage(Language::English); }
    // Undone in the destructor, so the language is also put back when an ASSERT leaves the test
    // early or when the test itself has switched to another one.
    ~EnglishMessages() { resetInterfaceLanguage(); }
};

// A record tree as the writer builds it: record "Rec" with fields A=1, B=2, A=3.
std::unique_ptr<XmlNode> makeRecord(std::u16string name = u"Rec")
{
    auto record = std::make_unique<XmlNode>(u"record");
    record->attributes[u"N"] = std::move(name);
    const std::pair<const char16_t*, const char16_t*> fields[] = {{u"A", u"1"}, {u"B", u"2"}, {u"A", u"3"}};
    // OID "A" occurs twice on purpose, for the searches that go on to a next occurrence. N and OID
    // start out equal, so a test can tell which of the two a rename or a deletion has touched.
    for (const auto& [oid, value] : fields) {
        XmlNode* f = record->appendChild(u"f");
        f->attributes[u"N"] = oid;
        f->attributes[u"OID"] = oid;
        f->text = value;
    }
    return record;
}

// Runs `call` and returns the KadoException it raised (fails the test when none).
std::optional<KadoException> raised(const std::function<void()>& call)
{
    try {
        call();
    } catch (const KadoException& e) {
        // Returned as a copy, which callers can inspect after the handler block has ended.
        // Exceptions of other types are not caught here and reach the test framework.
        return e;
    }
    // This records a failure but does not stop the test, so callers check the returned optional
    // before they look into it.
    ADD_FAILURE() << "no KadoException";
    return std::nullopt;
}

// The order of the members matters. The handler creates its objects in its constructor, so the
// runtime and the classes must be ready before it; being last, it is also destroyed first, while
// both still exist.
class ScriptHandlerTest : public ::testing::Test {
protected:
    com::ScopedCoInit coInit;
    InProcessClasses classes;
    EnglishMessages english;
    std::unique_ptr<XmlNode> record = makeRecord();
    ScriptHandler handler;

    // Positions count from 1: field(1) is the first A with "1", field(2) is B with "2" and
    // field(3) is the second A with "3".
    XmlNode* field(int i) { return record->child(i); }
    // Runs a statement on field i of the record and returns RESULT.StringVal.
    std::u16string run(const std::u16string& statement, int i = 1)
    {
        // When the statement fails, the exception passes straight through, and the handler keeps
        // the text and flag of the last statement that succeeded.
        handler.RunScript(statement, field(i));
        return handler.lastText();
    }
};

TEST_F(ScriptHandlerTest, StatementsSeeFieldsResultAndStrings)
{
    // Checked once here: without the runtime or the classes, the handler could not have been
    // built.
    ASSERT_EQ(coInit.result(), S_OK);
    ASSERT_EQ(classes.result(), S_OK);
    EXPECT_EQ(utf8(run(u"RESULT.StringVal = FIELDS.FieldValue & \"/\" & FIELDS.RecordName", 2)), "2/Rec");
    EXPECT_TRUE(handler.lastOk());

    // A validation statement that does not touch RESULT accepts the field.
    EXPECT_EQ(run(u"x = 1"), u"");
    EXPECT_TRUE(handler.lastOk());

    // Rejecting is no failure, and the next statement starts from a fresh RESULT.
    EXPECT_EQ(utf8(run(u"RESULT.BoolVal = 0 : RESULT.StringVal = \"Fel\"")), "Fel");
    EXPECT_FALSE(handler.lastOk());
    // RunScript puts "" and 1 into RESULT before each statement, so neither "Fel" nor the
    // rejection carries over.
    EXPECT_EQ(run(u"x = 2"), u"");
    EXPECT_TRUE(handler.lastOk());
    // False arrives as 0, which counts as a rejection just like the number 0 above. The text stays
    // empty because the statement sets only the flag.
    EXPECT_EQ(run(u"RESULT.BoolVal = False"), u"");
    EXPECT_FALSE(handler.lastOk());

    // A script can clear the text it set.
    EXPECT_EQ(run(u"RESULT.StringVal = \"x\" : RESULT.StringVal = \"\""), u"");

    // Formatting statements change the record.
    run(u"FIELDS.FieldValue = FIELDS.FieldValue & \"0\"", 2);
    // The & operator joins texts, so "2" and "0" become "20" rather than a sum.
    EXPECT_EQ(field(2)->text, u"20");
}

TEST_F(ScriptHandlerTest, FieldValueTakesEveryKindOfValue)
{
    // Texts go in as they are; other values as the script's locale writes them; the member is
    // found whatever the letter case.
    const struct {
        const char16_t* statement;
        const char* text;
    } rows[] = {
        {u"FIELDS.FieldValue = \"a b \"", "a b "},
        {u"FIELDS.FieldValue = \"\"", ""},
        {u"FIELDS.FieldValue = 7", "7"},
        {u"FIELDS.FieldValue = 12.5", "12,5"},
        {u"FIELDS.FieldValue = CCur(3.25)", "3,25"},
        {u"FIELDS.FieldValue = True", "-1"},
        {u"FIELDS.FieldValue = Empty", ""},
        {u"FIELDS.FieldValue = DateSerial(2026, 12, 15)", "2026-12-15"},
        {u"fields.fieldvalue = \"x\" & FIELDS.FIELDVALUE", "x2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(utf8(row.statement));
        // Each row starts from "2", whatever the row before it left. The last row depends on this,
        // since it reads the old value to build "x2".
        field(2)->text = u"2";
        run(row.statement, 2);
        EXPECT_EQ(utf8(field(2)->text), row.text);
    }
    // Null and objects are refused with the component's error, the field unchanged.
    for (const char16_t* statement : {u"FIELDS.FieldValue = Null", u"Set FIELDS.FieldValue = RESULT"}) {
        SCOPED_TRACE(utf8(statement));
        field(2)->text = u"2";
        // The optional holds a value only when the statement raised an exception, so this expects
        // the refusal itself and leaves its code unchecked.
        EXPECT_TRUE(raised([&] { run(statement, 2); }));
        EXPECT_EQ(field(2)->text, u"2");
    }
    // A read gives a text.
    EXPECT_EQ(utf8(run(u"RESULT.StringVal = TypeName(FIELDS.FieldValue) & VarType(FIELDS.FieldValue)", 2)),
              "String8");
}

// Trimming formats run without the interpreter: each must give what the same statement gives
// when the interpreter runs it (a spelling the shortcut does not know), RESULT included.
TEST_F(ScriptHandlerTest, TrimmingFormatsGiveWhatTheInterpreterGives)
{
    // Runs of blanks shorter and longer than four, which the shortcut skips four at a time.
    const std::u16string values[] = {u"",        u"   ",          u"  a b  ",         u"x",
                                     u"\ta \t",   u" \u00e5 ",      u"    ",            u"         ",
                                     u"    x    ", u"     a  b      ", u"\t    y \t     "};
    for (const char16_t* function : {u"Trim", u"LTrim", u"RTrim"}) {
        const std::u16string direct = u"FIELDS.FieldValue = " + std::u16string(function) + u"(FIELDS.FieldValue)";
        const std::u16string interpreted = u"FIELDS.FieldValue = " + std::u16string(function) + u"( FIELDS.FieldValue )";
        for (const std::u16string& value : values) {
            SCOPED_TRACE(utf8(direct) + " on '" + utf8(value) + "'");
            run(u"RESULT.BoolVal = 0 : RESULT.StringVal = \"Fel\"");
            field(1)->text = value;
            EXPECT_EQ(run(direct), u"");
            EXPECT_TRUE(handler.lastOk());
            field(2)->text = value;
            run(interpreted, 2);
            EXPECT_EQ(field(1)->text, field(2)->text);
        }
    }
}

TEST_F(ScriptHandlerTest, AScriptOwnTrimReplacesTheLibrarysInFormats)
{
    // Loading code discards the remembered answers about declared names. The next trimming
    // statement therefore asks again, finds this Trim and goes to the interpreter. The blanks
    // survive in "< a >", where the library's function would have given "a".
    handler.LoadScript(u"Function Trim(s)\n Trim = \"<\" & s & \">\"\nEnd Function\n");
    field(1)->text = u" a ";
    run(u"FIELDS.FieldValue = Trim(FIELDS.FieldValue)");
    EXPECT_EQ(field(1)->text, u"< a >");
}

// The shortcut keeps its answer about the script's own Trim: a statement that declares one
// after the shortcut has run must still be heard.
TEST_F(ScriptHandlerTest, ATrimDeclaredByAStatementReplacesTheLibrarysInFormats)
{
    field(1)->text = u" a ";
    run(u"FIELDS.FieldValue = Trim(FIELDS.FieldValue)");
    EXPECT_EQ(field(1)->text, u"a");
    run(u"ExecuteGlobal \"Function Trim(s)\" & vbLf & \"Trim = \"\"<\"\" & s & \"\">\"\"\" & vbLf & \"End Function\"");
    field(1)->text = u" a ";
    run(u"FIELDS.FieldValue = Trim(FIELDS.FieldValue)");
    EXPECT_EQ(field(1)->text, u"< a >");
}

// Statements are kept prepared by the place of their text: a place that comes to hold another
// text (a variable given a new statement, in place or anew) runs that text, a trimming format
// included, and the same text at two places runs at both.
TEST_F(ScriptHandlerTest, AStatementsPlaceMayHoldAnotherTextLater)
{
    handler.LoadScript(u"Sub Mark(t)\n RESULT.StringVal = t & FIELDS.FieldValue\nEnd Sub\n");
    std::u16string statement = u"Mark \"a\"";
    EXPECT_EQ(run(statement), u"a1");
    statement[6] = u'b';
    EXPECT_EQ(run(statement), u"b1");
    statement = u"Mark \"c\"";
    EXPECT_EQ(run(statement, 2), u"c2");
    statement = u"FIELDS.FieldValue = Trim(FIELDS.FieldValue)";
    field(1)->text = u" x ";
    EXPECT_EQ(run(statement), u"");
    EXPECT_EQ(field(1)->text, u"x");
    statement = u"FIELDS.FieldValue = LTrim(FIELDS.FieldValue)";
    field(1)->text = u" y ";
    run(statement);
    EXPECT_EQ(field(1)->text, u"y ");
    const std::u16string again = statement;
    field(1)->text = u" z ";
    run(again);
    EXPECT_EQ(field(1)->text, u"z ");
}

// A field takes over the text assigned to it: the variable it came from keeps its own.
TEST_F(ScriptHandlerTest, AVariableAssignedToTheFieldKeepsItsText)
{
    handler.LoadScript(u"Dim kept\nSub Put()\n kept = String(40, \"k\")\n FIELDS.FieldValue = kept\n"
                       u" RESULT.StringVal = kept\nEnd Sub\n");
    const std::u16string text(40, u'k');
    EXPECT_EQ(run(u"Put"), text);
    EXPECT_EQ(field(1)->text, text);
    EXPECT_EQ(run(u"FIELDS.FieldValue = kept & \"\" : RESULT.StringVal = kept", 2), text);
    EXPECT_EQ(field(2)->text, text);
    EXPECT_EQ(run(u"FIELDS.FieldValue = kept : RESULT.StringVal = kept", 2), text);
}

// A checking Sub reads FieldValue and FieldName into its own variables, whose buffers it
// reuses from one field to the next: each read must give the field's whole text and no more.
TEST_F(ScriptHandlerTest, ASubReadsEachFieldAfresh)
{
    handler.LoadScript(u"Sub Las()\n Dim v, n\n v = FIELDS.FieldValue\n n = FIELDS.FieldName\n"
                       u" RESULT.StringVal = v & \"|\" & n & \"|\" & Len(v)\nEnd Sub\n");
    const std::u16string values[] = {u"a rather long field value", u"x", u"", u"12345678", u"ab"};
    for (const std::u16string& value : values) {
        SCOPED_TRACE(utf8(value));
        field(2)->text = value;
        const std::u16string expected = run(u"RESULT.StringVal = FIELDS.FieldValue & \"|\" & FIELDS.FieldName & \"|\" & Len(FIELDS.FieldValue)", 2);
        EXPECT_EQ(run(u"Las", 2), expected);
    }
    field(2)->attributes.erase(u"OID");
    EXPECT_EQ(utf8(run(u"Las", 2)), "ab||2") << "a field without OID has no name";
}

// A format whose Function gives results recalled from its table: each field gets exactly the
// result for its own value, whatever text the fields before it held or were given.
TEST_F(ScriptHandlerTest, RecalledResultsReachEachFieldWhole)
{
    handler.LoadScript(u"Function Fmt(t)\n Fmt = \"<\" & Trim(t) & \">\"\nEnd Function\n");
    const std::u16string statement = u"FIELDS.FieldValue = Fmt(FIELDS.FieldValue)";
    const std::u16string values[] = {u"  a long padded value  ", u"b", u"  a long padded value  ", u"b", u"",
                                     u"b", u"a much longer value than any before it", u"", u"b"};
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::u16string& value : values) {
            SCOPED_TRACE(utf8(value));
            field(2)->text = value;
            run(statement, 2);
            const std::size_t begin = value.find_first_not_of(u' ');
            const std::u16string trimmed =
                begin == std::u16string::npos ? u"" : value.substr(begin, value.find_last_not_of(u' ') - begin + 1);
            EXPECT_EQ(utf8(field(2)->text), utf8(u"<" + trimmed + u">"));
        }
    }
}

TEST_F(ScriptHandlerTest, FindFieldAndFindNextFieldOnAnOidPresentTwice)
{
    // The statement starts on B, yet the search finds the first A, which lies before it: FindField
    // does not merely look onward from the current field.
    EXPECT_EQ(utf8(run(u"FIELDS.FindField \"A\" : RESULT.StringVal = FIELDS.FieldValue", 2)), "1");
    EXPECT_EQ(utf8(run(u"FIELDS.FindField \"A\" : FIELDS.FindNextField : RESULT.StringVal = FIELDS.FieldValue", 2)),
              "3");
    // The third search fails and leaves FIELDS on the second occurrence.
    EXPECT_EQ(utf8(run(u"FIELDS.FindField \"A\" : FIELDS.FindNextField : On Error Resume Next : "
                       u"FIELDS.FindNextField : RESULT.BoolVal = (Err.Number = 0) : RESULT.StringVal = FIELDS.FieldValue",
                       2)),
              "3");
    // Err.Number is not 0 after the failed search, so the comparison gives False and BoolVal
    // becomes 0.
    EXPECT_FALSE(handler.lastOk()) << "the failed search is an error the script can see";
    // Unhandled, the failed search ends the statement with 541.
    const auto e = raised([&] { run(u"FIELDS.FindField \"A\" : FIELDS.FindNextField : FIELDS.FindNextField"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code(), msg::kScriptFunctionError);
}

TEST_F(ScriptHandlerTest, FieldNameReadsTheOidAfterARename)
{
    // Assigning FieldName writes the attribute N, while reading it gives OID. The statement
    // therefore returns "B" although the field is now named "Belopp".
    EXPECT_EQ(utf8(run(u"FIELDS.FieldName = \"Belopp\" : RESULT.StringVal = FIELDS.FieldName", 2)), "B");
    EXPECT_EQ(field(2)->attribute(u"N"), u"Belopp");
    EXPECT_EQ(field(2)->attribute(u"OID"), u"B");
}

TEST_F(ScriptHandlerTest, DeleteFieldLeavesTheFieldReadable)
{
    // Deleting only empties N. The node, its OID and its text stay in the record, so a later
    // statement can still find B by its OID and read "2|B".
    run(u"FIELDS.DeleteField", 2);
    EXPECT_EQ(field(2)->attribute(u"N", u"x"), u"") << "the writer drops fields whose N is empty";
    EXPECT_EQ(utf8(run(u"FIELDS.FindField \"B\" : RESULT.StringVal = FIELDS.FieldValue & \"|\" & FIELDS.FieldName",
                       1)),
              "2|B");
}

TEST_F(ScriptHandlerTest, StringsKeepTheirValuesFromOneRecordToTheNext)
{
    run(u"STRINGS.AddVariable \"last\", FIELDS.FieldValue", 2);
    auto next = makeRecord(u"Next");
    // A value unlike the stored one, so that the "2" expected below can only come from STRINGS and
    // not from the field of the new record.
    next->child(1)->text = u"other";
    handler.RunScript(u"RESULT.StringVal = STRINGS.GetVariable(\"last\") & \"/\" & STRINGS.Size", next->child(1));
    EXPECT_EQ(utf8(handler.lastText()), "2/1");
    SHORT n = 0;
    // The list that callers reach through strings() is the very one the scripts filled, with its
    // single entry.
    ASSERT_EQ(handler.strings()->Size(&n), S_OK);
    EXPECT_EQ(n, 1);
}

TEST_F(ScriptHandlerTest, ScriptsUseEveryMemberOfStrings)
{
    // One list across the rows, as across the statements of a conversion.
    const std::pair<const char16_t*, const char*> rows[] = {
        {u"STRINGS.Add \"A\" : STRINGS.Add \"B\" : STRINGS.Add \"A\" : RESULT.StringVal = STRINGS.Size()", "3"},
        {u"RESULT.StringVal = STRINGS.Get(0) & STRINGS.Get(2) & \"|\" & STRINGS.Get(-1) & STRINGS.Get(3)", "AA|"},
        {u"STRINGS.RemoveDoubles : RESULT.StringVal = STRINGS.Size & STRINGS.Get(1)", "2B"},
        {u"RESULT.StringVal = STRINGS.GetVariable(\"key 1\") & STRINGS.GetVariable(\"Key 1\")", "B"},
        {u"STRINGS.RemoveVariable \"key 0\" : RESULT.StringVal = STRINGS.Get(0)", "B"},
        {u"STRINGS.Remove 0 : STRINGS.Remove 5 : RESULT.StringVal = STRINGS.Size", "0"},
        {u"STRINGS.AddVariable \"k\", 12 : RESULT.StringVal = STRINGS.GetVariable(\"k\") + 1", "13"},
        {u"STRINGS.Clear : RESULT.StringVal = STRINGS.Size", "0"},
    };
    // The rows depend on their order. A, B, A gives 3 entries; positions -1 and 3 lie outside and
    // read as "". Without doubles A and B remain, and B answers to "key 1" but not to "Key 1", so
    // letter case counts. Removing "key 0" moves B to position 0. Removing position 0 then empties
    // the list, and removing position 5 does nothing. The stored 12 plus 1 gives 13.
    for (const auto& [statement, expected] : rows) {
        SCOPED_TRACE(utf8(statement));
        EXPECT_EQ(utf8(run(statement)), expected);
    }
}

TEST_F(ScriptHandlerTest, FieldsLeaveTheRecordWhenTheStatementEnds)
{
    // The statement itself does nothing of interest; what counts is that FIELDS is taken off its
    // node when it ends.
    run(u"x = 1", 2);
    // Code added later runs outside any record: FIELDS has no node to work on.
    const auto e = raised([&] { handler.LoadScript(u"y = FIELDS.FieldValue"); });
    ASSERT_TRUE(e);
    // The code is the one for loading, not kScriptFunctionError, because the failing line ran
    // while it was being added.
    EXPECT_EQ(e->code(), msg::kScriptError);
}

TEST_F(ScriptHandlerTest, ModulesAreReadInTheAnsiCodePage)
{
    handler.LoadModule((kData / "greeting_cp1252.bas").string());
    // LoadModule decodes the file's bytes with the ANSI code page. Decoded as UTF-8, single-byte
    // Swedish letters would not come out as expected here.
    EXPECT_EQ(utf8(run(u"RESULT.StringVal = Greeting()")), "Hej åäö ÅÄÖ");
}

TEST_F(ScriptHandlerTest, ScriptsAddFunctionsForLaterStatements)
{
    // Declarations stay in the script host, so one load serves all later statements of the same
    // handler.
    handler.LoadScript(u"Function Twice(s)\r\n  Twice = s & s\r\nEnd Function\r\n");
    EXPECT_EQ(utf8(run(u"RESULT.StringVal = Twice(FIELDS.FieldValue)", 2)), "22");
}

TEST_F(ScriptHandlerTest, FailuresGiveNumberedMessages)
{
    // LoadModule makes a relative path absolute before it reports it, so the expected message is
    // built from the current folder.
    const std::string fullMissing = (fs::current_path() / "no_such_folder/missing.bas").string();
    struct Row {
        const char* name;
        // The handler and the node come in as arguments, so the table can be built without
        // capturing the fixture.
        std::function<void(ScriptHandler&, XmlNode*)> call;
        int code;
        const char* function;
        std::string prefix;  // the description begins with this
        std::string suffix;  // and ends with this
    };
    const Row rows[] = {
        {"undefined procedure",
         [](ScriptHandler& h, XmlNode* n) { h.RunScript(u"NoSuchProc 1", n); },
         msg::kScriptFunctionError, "ScriptHandler::RunScript",
         "Error (800a000d) Microsoft VBScript runtime error: Type mismatch: 'NoSuchProc'   In Script function: NoSuchProc 1", ""},
        {"failing field navigation",
         [](ScriptHandler& h, XmlNode* n) { h.RunScript(u"FIELDS.MoveFirstField : FIELDS.FindNextField", n); },
         msg::kScriptFunctionError, "ScriptHandler::RunScript", "Error (",
         "   In Script function: FIELDS.MoveFirstField : FIELDS.FindNextField"},
        {"missing module (relative path)",
         [](ScriptHandler& h, XmlNode*) { h.LoadModule("no_such_folder/missing.bas"); }, msg::kModuleOpen,
         "ScriptHandler::LoadModule", "Module '" + fullMissing + "' could not be opened.", ""},
        {"module path naming a folder",
         [](ScriptHandler& h, XmlNode*) { h.LoadModule(kData.string()); }, msg::kModuleOpen,
         "ScriptHandler::LoadModule", "Module '" + kData.string() + "' could not be opened.", ""},
        {"module that does not compile",
         [](ScriptHandler& h, XmlNode*) { h.LoadModule((kData / "broken.bas").string()); }, msg::kScriptError,
         "ScriptHandler::LoadModule", "Error: (800a", "."},
        {"script that does not compile",
         [](ScriptHandler& h, XmlNode*) { h.LoadScript(u"If Then"); }, msg::kScriptError,
         "ScriptHandler::LoadScript", "Error: (800a", "."},
    };
    // All rows share one handler, so each one also shows that the failures before it left the
    // handler usable.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto e = raised([&] { r.call(handler, field(1)); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code(), r.code);
        EXPECT_EQ(utf8(e->function()), r.function);
        const std::string d = utf8(e->description());
        EXPECT_EQ(d.substr(0, r.prefix.size()), r.prefix) << d;
        // Guards the subtraction below: with a description shorter than the suffix, the unsigned
        // difference would wrap round and substr would throw. An empty suffix matches at the end
        // of any description.
        ASSERT_GE(d.size(), r.suffix.size()) << d;
        EXPECT_EQ(d.substr(d.size() - r.suffix.size()), r.suffix) << d;
    }
}

TEST_F(ScriptHandlerTest, AStatementErrorNamesItsCodeSourceAndDescription)
{
    // The number raised appears in the low half of the code: 5000 is 0x1388, which gives 800a1388.
    const auto e = raised([&] { run(u"Err.Raise 5000, \"Regelbok\", \"Fel i f\u00e4lt\""); });
    ASSERT_TRUE(e);
    EXPECT_EQ(utf8(e->description()), "Error (800a1388) Regelbok: Fel i f\u00e4lt   In Script function: "
                                      "Err.Raise 5000, \"Regelbok\", \"Fel i f\u00e4lt\"");

    // The same failure under the other language changes the words around the details, while code,
    // source, description and statement stay. The fixture's language guard resets the setting
    // afterwards.
    setInterfaceLanguage(Language::Swedish);
    const auto sv = raised([&] { run(u"Err.Raise 5000, \"Regelbok\", \"x\""); });
    ASSERT_TRUE(sv);
    EXPECT_EQ(utf8(sv->description()),
              "Fel: (800a1388) Regelbok: x   I Scrtiptfunctionen : Err.Raise 5000, \"Regelbok\", \"x\"");
}

// Construction outside a prepared thread: the first object cannot be created.
TEST(ScriptHandlerConstruction, WithoutTheRuntimeTheFirstStepFails)
{
    EnglishMessages english;
    // Filled by the thread and read only after join(), so no further locking is needed.
    std::optional<KadoException> e;
    // A fresh thread has not initialised the component runtime.
    std::thread([&] { e = raised([] { ScriptHandler h; }); }).join();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code(), msg::kScriptError);
    EXPECT_EQ(utf8(e->function()), "ScriptHandler::ScriptHandler - Initiate xmlCom");
    // No error object was left by the failed creation, so source and description both read
    // "(null)". The doubled full stop is the system text's own followed by the one of the message.
    EXPECT_EQ(utf8(e->description()),
              "Error: (800401f0) - CoInitialize has not been called.. Source: (null): (null).");
}

TEST(ScriptHandlerConstruction, TheFactoryLoadsModulesThenScripts)
{
    com::ScopedCoInit coInit;
    InProcessClasses classes;
    EnglishMessages english;
    // The first script calls Greeting, which only the module defines. The second is marked JScript
    // but is loaded as VBScript all the same, since the factory's handler does not look at the
    // language.
    const std::vector<UnitScript> scripts = {{u"s1", u"VBScript", u"Function Shout()\r\nShout = UCase(Greeting())\r\nEnd Function"},
                                             {u"s2", u"JScript", u"Dim counter\r\ncounter = 41"}};
    std::unique_ptr<IRecordScripts> hosted =
        scriptHandlerFactory()({(kData / "greeting_cp1252.bas").string()}, scripts);
    ASSERT_TRUE(hosted);
    auto record = makeRecord();
    // counter was set to 41 when the second script was loaded, so it becomes 42 here. Shout gives
    // the module's greeting in capitals, which shows that the module and both scripts share one
    // name space.
    hosted->runStatement(*record->child(1), u"counter = counter + 1 : RESULT.StringVal = Shout() & counter");
    EXPECT_EQ(utf8(hosted->lastText()), "HEJ ÅÄÖ ÅÄÖ42");
    EXPECT_TRUE(hosted->lastOk());

    // The failure comes out of the factory call itself, as modules are loaded during construction,
    // and no half-loaded handler is returned. The path is already absolute, so the message shows
    // it unchanged.
    const auto e = raised([&] { scriptHandlerFactory()({"/no/such/module.bas"}, scripts); });
    ASSERT_TRUE(e);
    EXPECT_EQ(utf8(e->description()), "Module '/no/such/module.bas' could not be opened.");
}

}  // namespace
}  // namespace kado
