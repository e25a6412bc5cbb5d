/*
 * Checks, through real files, how a DestinationHandler turns the units read into the XML document.
 * The fixture gives each test its own directory and an output path. A typical test declares its
 * UnitDefinitions first, since read contexts hold pointers to them, then lets a handler in an
 * inner scope begin the output, read units below root(), save records and finish; afterwards it
 * compares the whole file with one expected string. The validators defined between the tests alter
 * records on their way out, which shows whether nodes reused from an earlier record bring anything
 * along.
 */
#include "engine/output/destination_handler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/unit_definition.h"
#include "engine/rulebook/xml_node.h"

namespace kado {
namespace {

namespace fs = std::filesystem;

// Binary mode makes the comparisons byte for byte. A path that cannot be opened gives an empty
// string, so a missing output shows up as a mismatch with the expected text and not as an error
// here.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The document carries no line breaks or indentation, so expected texts are simply joined from
// these two and the parts between them.
constexpr const char* kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KadoInternalFile>";
constexpr const char* kTail = "</KadoInternalFile>";

class DestinationHandlerTest : public ::testing::Test {
protected:
    // Process ID and test name together keep the directories apart when several test processes run
    // at once. Tests that count directory entries rely on nothing else being written there.
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("destination_handler_test_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
        m_out = (m_dir / "out.xml").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Under the default rule a unit that occurs once in a record gets no Index; numbering applies
    // when it is repeated. Read contexts store the unit's address, so the returned object must
    // stay in a variable that outlives the reading and saving.
    UnitDefinition unit(const char16_t* id, const char16_t* multiple = u"Number")
    {
        UnitDefinition u;
        u.id = id;
        u.multiple = multiple;
        return u;
    }

    fs::path m_dir;
    std::string m_out;
};

// Reads A, B, A under one record context and saves it.
std::string saveRepeated(DestinationHandler& handler, const UnitDefinition& a, const UnitDefinition& b)
{
    // This context has children and so is no leaf: it adds no field of its own, and the record
    // gets just the three leaves below it. B stands between the two A fields to show whether a
    // repeated field keeps its place.
    auto& record = handler.root().beginUnit(nullptr, u"Rec");
    record.beginUnit(&a, a.id).setValue(u"first");
    record.beginUnit(&b, b.id).setValue(u"b");
    record.beginUnit(&a, a.id).setValue(u"second");
    handler.SaveRecord(u"R");
    return {};
}

TEST_F(DestinationHandlerTest, RepeatedUnitsFollowTheirMultipleRule)
{
    struct Row {
        const char16_t* multiple;
        std::string fields;
    };
    // The values read are first, b, second. Number keeps both A fields and counts them 1 and 2;
    // Drop keeps the first; Overwrite puts the second value where the first stood, ahead of B; a
    // rule with an unknown name keeps both without an Index.
    const Row rows[] = {
        {u"Number",
         "<f Index=\"1\" N=\"A\" OID=\"A\">first</f><f N=\"B\" OID=\"B\">b</f>"
         "<f Index=\"2\" N=\"A\" OID=\"A\">second</f>"},
        {u"Drop", "<f N=\"A\" OID=\"A\">first</f><f N=\"B\" OID=\"B\">b</f>"},
        {u"Overwrite", "<f N=\"A\" OID=\"A\">second</f><f N=\"B\" OID=\"B\">b</f>"},
        {u"Anything", "<f N=\"A\" OID=\"A\">first</f><f N=\"B\" OID=\"B\">b</f><f N=\"A\" OID=\"A\">second</f>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.fields));
        const UnitDefinition a = unit(u"A", row.multiple);
        // B occurs once, so it must stay without an Index in each row although its own rule is
        // Number.
        const UnitDefinition b = unit(u"B");
        {
            DestinationHandler handler;
            handler.BeginOutput(m_out);
            saveRepeated(handler, a, b);
            handler.finish();
        }
        EXPECT_EQ(readFile(m_out), std::string(kHead) + "<file FileType=\"\"><record N=\"R\">" +
                                       row.fields + "</record></file>" + kTail);
    }
}

TEST_F(DestinationHandlerTest, GroupsOfRepeatedUnitsInterleavedInShortAndLongRecords)
{
    // Records of fewer than 64 fields group their names without a table, longer ones with one:
    // both give each group its own rule, whatever lies between its fields.
    const UnitDefinition a = unit(u"A", u"Drop");
    const UnitDefinition b = unit(u"B", u"Overwrite");
    const UnitDefinition c = unit(u"C");
    std::vector<UnitDefinition> fillers;
    // Makes 64 distinct three-letter IDs: 0 gives FAa, 25 gives FAz, 26 gives FBa and 63 gives
    // FCl. Distinct names matter, as a repeated filler would be numbered and no longer match the
    // expected text.
    for (int i = 0; i < 64; ++i)
        fillers.push_back(unit((u"F" + std::u16string(1, static_cast<char16_t>(u'A' + i / 26)) +
                                std::u16string(1, static_cast<char16_t>(u'a' + i % 26)))
                                   .c_str()));
    for (const bool longRecord : {false, true}) {
        SCOPED_TRACE(longRecord ? "long" : "short");
        std::string expected;
        {
            DestinationHandler handler;
            handler.BeginOutput(m_out);
            // The fillers are read ahead of the repeated units, so the long record collects 64 + 8
            // = 72 fields and the short one 8, one on each side of the limit.
            if (longRecord) {
                for (const UnitDefinition& filler : fillers) {
                    handler.root().beginUnit(&filler, filler.id).setValue(u"x");
                    const std::string id(filler.id.begin(), filler.id.end());
                    expected += "<f N=\"" + id + "\" OID=\"" + id + "\">x</f>";
                }
            }
            const std::pair<const UnitDefinition*, const char16_t*> read[] = {
                {&a, u"a1"}, {&b, u"b1"}, {&c, u"c1"}, {&a, u"a2"}, {&b, u"b2"}, {&c, u"c2"}, {&b, u"b3"}, {&c, u"c3"},
            };
            for (const auto& [u, value] : read)
                handler.root().beginUnit(u, u->id).setValue(value);
            handler.SaveRecord(u"R");
            handler.finish();
        }
        // Of the eight fields five remain: A keeps a1 and drops a2, B takes b2 and then b3 in the
        // place of b1, and C has its three values numbered in reading order.
        expected += "<f N=\"A\" OID=\"A\">a1</f><f N=\"B\" OID=\"B\">b3</f><f Index=\"1\" N=\"C\" OID=\"C\">c1</f>"
                    "<f Index=\"2\" N=\"C\" OID=\"C\">c2</f><f Index=\"3\" N=\"C\" OID=\"C\">c3</f>";
        EXPECT_EQ(readFile(m_out),
                  std::string(kHead) + "<file FileType=\"\"><record N=\"R\">" + expected + "</record></file>" + kTail);
    }
}

TEST_F(DestinationHandlerTest, FieldNodesServeRecordsNumberedAndNot)
{
    // The field nodes of one record serve the next: an Index comes and goes with the record.
    // (Field checks on: the record is built as nodes.)
    const UnitDefinition a = unit(u"A");
    const UnitDefinition b = unit(u"Bb");
    const UnitDefinition errorMsg = unit(u"ErrorMsg");
    {
        DestinationHandler handler(true);
        handler.BeginOutput(m_out);
        // Neighbouring records differ at the same position. The first field goes from A with Index
        // 1 to A without one, then to Bb; the second goes from Index 2 to none and then to Index
        // 1. The fourth record has a unit whose ID equals the name of the error attribute, which
        // must still come out as an ordinary field.
        const std::vector<std::vector<const UnitDefinition*>> records = {
            {&a, &a}, {&a, &b}, {&b, &a, &a}, {&errorMsg, &a}, {&a, &a, &b, &b}};
        for (const auto& units : records) {
            for (const UnitDefinition* u : units)
                handler.root().beginUnit(u, u->id).setValue(u"v");
            handler.SaveRecord(u"R");
            handler.clear();
        }
        handler.finish();
    }
    // An index of 0 stands for a field without the attribute. Attributes are expected in name
    // order, so Index comes before N and OID.
    const auto field = [](const char* id, int index) {
        return std::string("<f ") + (index > 0 ? "Index=\"" + std::to_string(index) + "\" " : "") + "N=\"" + id +
               "\" OID=\"" + id + "\">v</f>";
    };
    EXPECT_EQ(readFile(m_out),
              std::string(kHead) + "<file FileType=\"\">" + "<record N=\"R\">" + field("A", 1) + field("A", 2) +
                  "</record><record N=\"R\">" + field("A", 0) + field("Bb", 0) + "</record><record N=\"R\">" +
                  field("Bb", 0) + field("A", 1) + field("A", 2) + "</record><record N=\"R\">" +
                  field("ErrorMsg", 0) + field("A", 0) + "</record><record N=\"R\">" + field("A", 1) +
                  field("A", 2) + field("Bb", 1) + field("Bb", 2) + "</record></file>" + kTail);
}

TEST_F(DestinationHandlerTest, NamesAlikeAreNoRepetition)
{
    // Same length, same first and last letters: still two units.
    const UnitDefinition a = unit(u"AxB", u"Drop");
    // With Drop, taking the two names for one would lose the value 2 altogether, which the
    // comparison below cannot miss.
    const UnitDefinition b = unit(u"AyB", u"Drop");
    {
        DestinationHandler handler;
        handler.BeginOutput(m_out);
        handler.root().beginUnit(&a, a.id).setValue(u"1");
        handler.root().beginUnit(&b, b.id).setValue(u"2");
        handler.SaveRecord(u"R");
        handler.finish();
    }
    EXPECT_EQ(readFile(m_out), std::string(kHead) +
                                   "<file FileType=\"\"><record N=\"R\"><f N=\"AxB\" OID=\"AxB\">1</f>"
                                   "<f N=\"AyB\" OID=\"AyB\">2</f></record></file>" + kTail);
}

TEST_F(DestinationHandlerTest, NumberingCountsEveryRepetition)
{
    const UnitDefinition a = unit(u"A");
    {
        DestinationHandler handler;
        handler.BeginOutput(m_out);
        // Three reads instead of two make the count go on past the first repetition: x, y and z
        // must get 1, 2 and 3. The units are read directly below the root here, without a group
        // around them.
        for (const char16_t* v : {u"x", u"y", u"z"})
            handler.root().beginUnit(&a, u"A").setValue(v);
        handler.SaveRecord(u"R");
        handler.finish();
    }
    EXPECT_EQ(readFile(m_out),
              std::string(kHead) +
                  "<file FileType=\"\"><record N=\"R\"><f Index=\"1\" N=\"A\" OID=\"A\">x</f>"
                  "<f Index=\"2\" N=\"A\" OID=\"A\">y</f><f Index=\"3\" N=\"A\" OID=\"A\">z</f>"
                  "</record></file>" + kTail);
}

TEST_F(DestinationHandlerTest, FailRefusesARepeatedUnitAndLeavesTheOutputPathAsItWas)
{
    const UnitDefinition a = unit(u"A", u"Fail");
    const UnitDefinition b = unit(u"B");
    { std::ofstream(m_out, std::ios::binary) << "earlier"; }
    {
        DestinationHandler handler;
        handler.BeginOutput(m_out);
        // One record is saved successfully first, so the failure strikes a run that already has
        // output behind it, not one that has yet to write anything.
        handler.root().beginUnit(&b, u"B").setValue(u"1");
        handler.SaveRecord(u"First");
        handler.clear();
        try {
            // The second A makes SaveRecord() throw through the helper; FAIL() is reached when
            // nothing was thrown. The checks in the handler below do not end the test, so the
            // state of the directory is examined even if the code or function differs.
            saveRepeated(handler, a, b);
            FAIL() << "no exception";
        } catch (const KadoException& e) {
            EXPECT_EQ(e.code(), 522);
            EXPECT_EQ(e.function(), u"DestinationHandler::SaveRecord()");
        }
    }
    // A failed run drops what it wrote: the earlier file stays, and nothing else is left.
    EXPECT_EQ(readFile(m_out), "earlier");
    // The handler has been destroyed without finish() by now. The single entry left is the earlier
    // file itself, so no temporary file remains beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(DestinationHandlerTest, FileTypesOpenAndCloseWithThePendingFlag)
{
    {
        DestinationHandler handler;
        handler.BeginOutput(m_out);
        // A new output starts with a part pending; saving the first record opens the file element
        // and takes the flag back.
        EXPECT_TRUE(handler.partPending());
        handler.SaveRecord(u"Empty");  // nothing read: a record without fields
        EXPECT_FALSE(handler.partPending());
        // Asking for a new part makes the next record start a second file element. The repeated
        // request must not add an empty element between the two.
        handler.SetPartPending(true);
        handler.SetPartPending(true);  // no change, nothing written
        handler.SaveRecord(u"Next");
        handler.finish();
    }
    EXPECT_EQ(readFile(m_out), std::string(kHead) +
                                   "<file FileType=\"\"><record N=\"Empty\"></record></file>"
                                   "<file FileType=\"\"><record N=\"Next\"></record></file>" +
                                   kTail);
}

TEST_F(DestinationHandlerTest, FinishedRecordsAreCopiedIntoPartsOfTheirOwnType)
{
    XmlNode record(u"record");
    // The finished record bypasses the read tree: its field has neither N nor OID, and the writer
    // must not add them.
    record.attributes[u"N"] = u"R";
    record.children.push_back(std::make_unique<XmlNode>(u"f"));
    record.children.back()->attributes[u"ErrorMsg"] = u"Fel";
    record.children.back()->text = u"x";
    {
        DestinationHandler handler;
        handler.BeginOutput(m_out);
        for (const char16_t* type : {u"BGMAX", u"LB"}) {
            // The type is set before the part is requested, so the element opened by the next
            // record carries it. The same node is written four times with equal results, which
            // requires writeRecord() to leave it as it was.
            handler.setFileType(type);
            handler.SetPartPending(true);
            handler.writeRecord(record);
            handler.writeRecord(record);
        }
        handler.finish();
    }
    const std::string r = "<record N=\"R\"><f ErrorMsg=\"Fel\">x</f></record>";
    EXPECT_EQ(readFile(m_out), std::string(kHead) + "<file FileType=\"BGMAX\">" + r + r +
                                   "</file><file FileType=\"LB\">" + r + r + "</file>" + kTail);
}

TEST_F(DestinationHandlerTest, ADocumentWithoutRecordsIsStillComplete)
{
    { DestinationHandler handler; handler.BeginOutput(m_out); }
    EXPECT_FALSE(fs::exists(m_out));  // not finished: not put in place

    DestinationHandler handler;
    handler.BeginOutput(m_out);
    handler.finish();
    handler.finish();  // a second completion writes nothing more
    EXPECT_EQ(readFile(m_out), std::string(kHead) + kTail);
}

TEST_F(DestinationHandlerTest, WithoutOutputRecordsAreCountedButNoFileIsMade)
{
    const UnitDefinition a = unit(u"A");
    {
        DestinationHandler handler;
        // BeginOutput() is left out on purpose: saving must still work and count the record, with
        // no part pending and nothing created in the directory.
        handler.root().beginUnit(&a, u"A").setValue(u"1");
        handler.SaveRecord(u"R");
        EXPECT_FALSE(handler.partPending());
        EXPECT_EQ(handler.savedRecords(), 1);
    }
    EXPECT_TRUE(fs::is_empty(m_dir));
}

TEST_F(DestinationHandlerTest, FieldsOfUnitsWithoutAnIdAreLeftOutWithOrWithoutChecks)
{
    const UnitDefinition a = unit(u"A");
    const UnitDefinition noId = unit(u"");
    // Named by a copy of the ID, or by the unit's own ID (whose field nodes are stamped).
    for (const bool ownId : {false, true})
    for (bool validate : {false, true}) {
        SCOPED_TRACE(validate);
        SCOPED_TRACE(ownId);
        {
            DestinationHandler handler(validate);
            handler.BeginOutput(m_out);
            // Two rounds let the second record be built on what the first left behind, so a
            // skipped field must not disturb the reuse of the one after it.
            for (int n = 0; n < 2; ++n) {
                // The address selects the overload that keeps a pointer to the ID, which is why
                // noId is declared outside the handler's scope; the literal below selects the one
                // that keeps a copy.
                if (ownId)
                    handler.root().beginUnit(&noId, &noId.id).setValue(u"x");
                else
                    handler.root().beginUnit(&noId, u"").setValue(u"x");
                handler.root().beginUnit(&a, u"A").setValue(u"1");
                handler.SaveRecord(u"R");
                handler.clear();
            }
            handler.finish();
        }
        EXPECT_EQ(readFile(m_out), std::string(kHead) +
                                       "<file FileType=\"\"><record N=\"R\"><f N=\"A\" OID=\"A\">1</f></record>"
                                       "<record N=\"R\"><f N=\"A\" OID=\"A\">1</f></record></file>" +
                                       kTail);
    }
}

// Marks each field with an error and drops fields named "Drop".
class FakeValidator : public IRecordValidator {
public:
    bool validateRecord(XmlNode& record, DestinationHandler&) override
    {
        ++calls;
        for (auto& field : record.children)
            field->attributes[u"ErrorMsg"] = u"Fel";
        // False reports the record as failed; allRecordsValid() must then turn false, although the
        // record is still written.
        return false;
    }
    int calls = 0;
};

TEST_F(DestinationHandlerTest, ValidationRunsOnlyWhenAskedFor)
{
    const UnitDefinition a = unit(u"A");
    for (bool validate : {false, true}) {
        SCOPED_TRACE(validate);
        FakeValidator validator;
        {
            DestinationHandler handler(validate);
            // The validator is set in both rounds, so the constructor's argument alone decides
            // whether it runs. It is declared outside the handler's scope because its call count
            // is read after the handler is gone.
            handler.setRecordValidator(&validator);
            handler.BeginOutput(m_out);
            handler.root().beginUnit(&a, u"A").setValue(u"1");
            handler.SaveRecord(u"R");
            EXPECT_EQ(handler.allRecordsValid(), !validate);
            handler.finish();
        }
        EXPECT_EQ(validator.calls, validate ? 1 : 0);
        // ErrorMsg is added to the field last but expected first, since attributes are written in
        // name order.
        const std::string field = validate ? "<f ErrorMsg=\"Fel\" N=\"A\" OID=\"A\">1</f>"
                                           : "<f N=\"A\" OID=\"A\">1</f>";
        EXPECT_EQ(readFile(m_out), std::string(kHead) + "<file FileType=\"\"><record N=\"R\">" +
                                       field + "</record></file>" + kTail);
    }
}

// Marks the first record's fields, renames them and gives them a child; later records pass.
class FirstRecordChanger : public IRecordValidator {
public:
    bool validateRecord(XmlNode& record, DestinationHandler&) override
    {
        // The count is tested before it is raised: the first call sees 0 and goes on to change the
        // record, later ones return here.
        if (calls++ > 0)
            return true;
        for (auto& field : record.children) {
            field->attributes[u"ErrorMsg"] = u"Fel";
            field->text += u"!";
            field->appendChild(u"x");
        }
        record.attributes[u"Extra"] = u"1";
        return false;
    }
    int calls = 0;
};

TEST_F(DestinationHandlerTest, NothingOfAnEarlierRecordCarriesOverToTheNext)
{
    const UnitDefinition a = unit(u"A");
    const UnitDefinition b = unit(u"B");
    FirstRecordChanger validator;
    {
        DestinationHandler handler(true);
        handler.setRecordValidator(&validator);
        handler.BeginOutput(m_out);
        handler.root().beginUnit(&a, u"A").setValue(u"1");
        handler.root().beginUnit(&b, u"B").setValue(u"2");
        handler.SaveRecord(u"R");
        handler.clear();
        // The record sizes go 2, 1, 3. S has B where the changed A stood, and T needs more fields
        // than S had. Any error mark, exclamation mark, child x or Extra attribute seen after R
        // would be a leftover from it.
        handler.root().beginUnit(&b, u"B").setValue(u"3");
        handler.SaveRecord(u"S");
        handler.clear();
        handler.root().beginUnit(&a, u"A").setValue(u"4");
        handler.root().beginUnit(&a, u"A").setValue(u"5");
        handler.root().beginUnit(&b, u"B").setValue(u"6");
        handler.SaveRecord(u"T");
        handler.finish();
    }
    EXPECT_EQ(readFile(m_out),
              std::string(kHead) +
                  "<file FileType=\"\">"
                  "<record Extra=\"1\" N=\"R\"><f ErrorMsg=\"Fel\" N=\"A\" OID=\"A\">1!<x></x></f>"
                  "<f ErrorMsg=\"Fel\" N=\"B\" OID=\"B\">2!<x></x></f></record>"
                  "<record N=\"S\"><f N=\"B\" OID=\"B\">3</f></record>"
                  "<record N=\"T\"><f Index=\"1\" N=\"A\" OID=\"A\">4</f><f Index=\"2\" N=\"A\" OID=\"A\">5</f>"
                  "<f N=\"B\" OID=\"B\">6</f></record></file>" +
                  kTail);
}

// Changes the record's own attributes in the second and fourth records.
class RecordAttributeChanger : public IRecordValidator {
public:
    bool validateRecord(XmlNode& record, DestinationHandler&) override
    {
        ++calls;
        if (calls == 2) {
            record.attributes.find(u"Line")->second = u"77";
            record.attributes.find(u"N")->second = u"Q";
        } else if (calls == 4) {
            record.attributes[u"Extra"] = u"1";
        }
        return true;
    }
    int calls = 0;
};

// The record node serves every record: its Line and N must be each record's own, whether the
// number gains a digit, the name changes, or the checks changed the node.
TEST_F(DestinationHandlerTest, EachRecordHasItsOwnLineAndName)
{
    const UnitDefinition a = unit(u"A");
    RecordAttributeChanger validator;
    {
        DestinationHandler handler(true);
        handler.setRecordValidator(&validator);
        handler.BeginOutput(m_out);
        const struct {
            std::int64_t line;
            const char16_t* name;
        } saves[] = {{9, u"R"},  {10, u"R"}, {11, u"R"}, {12, u"R"},
                     {13, u"R"}, {14, u"S"}, {0, u"S"},  {100, u"S"}};
        for (const auto& save : saves) {
            // The line is set before each save, as the record takes it up when it is saved.
            handler.setRecordLine(save.line);
            handler.root().beginUnit(&a, u"A").setValue(u"v");
            handler.SaveRecord(save.name);
            handler.clear();
        }
        handler.finish();
    }
    const std::string field = "<f N=\"A\" OID=\"A\">v</f></record>";
    const std::string records = "<record Line=\"9\" N=\"R\">" + field +
                                "<record Line=\"77\" N=\"Q\">" + field +
                                "<record Line=\"11\" N=\"R\">" + field +
                                "<record Extra=\"1\" Line=\"12\" N=\"R\">" + field +
                                "<record Line=\"13\" N=\"R\">" + field +
                                "<record Line=\"14\" N=\"S\">" + field + "<record N=\"S\">" + field +
                                "<record Line=\"100\" N=\"S\">" + field;
    EXPECT_EQ(readFile(m_out), std::string(kHead) + "<file FileType=\"\">" + records + "</file>" + kTail);
}

// Marks and renames the fields of the second record only.
class SecondRecordChanger : public IRecordValidator {
public:
    bool validateRecord(XmlNode& record, DestinationHandler&) override
    {
        if (++calls != 2)
            return true;
        for (auto& field : record.children) {
            field->attributes[u"ErrorMsg"] = u"Fel";
            // N is overwritten in place while OID stays, so the field looks almost like the one
            // filled from the unit; a check of the attribute count alone would not notice the new
            // name.
            field->attributes.find(u"N")->second = u"Z";
        }
        return false;
    }
    int calls = 0;
};

// Fields read under the rule book's own IDs keep their attributes from record to record; a
// field changed by the checks must be filled afresh for the next record of its kind.
TEST_F(DestinationHandlerTest, AFieldChangedByTheChecksIsRebuiltForTheNextRecord)
{
    const UnitDefinition a = unit(u"A");
    const UnitDefinition b = unit(u"B");
    SecondRecordChanger validator;
    {
        DestinationHandler handler(true);
        handler.setRecordValidator(&validator);
        handler.BeginOutput(m_out);
        // The same two units come at the same places three times: the first record fills the
        // nodes, the second has them changed by the checks, and the third must show N as A and B
        // again, without ErrorMsg.
        for (const char16_t* value : {u"1", u"2", u"3"}) {
            // Passing the address of the unit's own ID, not a copy, is what allows the field's
            // attributes to be kept between records.
            handler.root().beginUnit(&a, &a.id).setValue(value);
            handler.root().beginUnit(&b, &b.id).setValue(value);
            handler.SaveRecord(u"R");
            handler.clear();
        }
        handler.finish();
    }
    EXPECT_EQ(readFile(m_out),
              std::string(kHead) +
                  "<file FileType=\"\">"
                  "<record N=\"R\"><f N=\"A\" OID=\"A\">1</f><f N=\"B\" OID=\"B\">1</f></record>"
                  "<record N=\"R\"><f ErrorMsg=\"Fel\" N=\"Z\" OID=\"A\">2</f>"
                  "<f ErrorMsg=\"Fel\" N=\"Z\" OID=\"B\">2</f></record>"
                  "<record N=\"R\"><f N=\"A\" OID=\"A\">3</f><f N=\"B\" OID=\"B\">3</f></record></file>" +
                  kTail);
}

}  // namespace
}  // namespace kado
