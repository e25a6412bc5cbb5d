/*
 * Checks that records wait in HeldRecords until the closing record of their group arrives, and
 * then go out in file order with their placeholders filled from it. A table of short rows is
 * turned into record nodes and written twice: once through the holding rule, once already filled
 * in and without a rule. Both runs use the same XMLWriter calls, so the files must be equal byte
 * for byte. The memory limit is varied to send records through the spill file as well.
 */
#include "engine/output/held_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/output/xml_writer.h"

namespace kado {
namespace {

namespace fs = std::filesystem;

// A record of fields (name, value); the placeholder "Datum" empty unless given.
struct Row {
    std::u16string record;
    std::u16string key;
    std::u16string date;    // the placeholder's value
    std::u16string source;  // the closing record's date, empty for others
    bool marked = false;    // the placeholder field carries a check's mark
};

// Fields are added in the order Id, Datum, Dag. Id and Dag are left out when their value is empty,
// but Datum is there in every record, since an empty placeholder is what gets filled.
std::unique_ptr<XmlNode> node(const Row& row)
{
    auto record = std::make_unique<XmlNode>(u"record");
    record->attributes[u"N"] = row.record;
    auto add = [&](std::u16string name, std::u16string value) {
        XmlNode* field = record->appendChild(u"f");
        field->attributes[u"N"] = name;
        field->attributes[u"OID"] = name;
        field->text = std::move(value);
        return field;
    };
    if (!row.key.empty())
        add(u"Id", row.key);
    XmlNode* date = add(u"Datum", row.date);
    if (row.marked)
        date->attributes[u"ErrorMsg"] = u"Fel";
    if (!row.source.empty())
        add(u"Dag", row.source);
    return record;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Writes `rows` through held records (or, expected, as they are) into one file part.
std::string written(const std::vector<Row>& rows, bool held, std::size_t memoryLimit)
{
    // One path serves all calls within the process; this works because each call removes the file
    // before the next one starts.
    const fs::path path = fs::temp_directory_path() /
                          ("held_records_test_" + std::to_string(::getpid()) + ".xml");
    {
        XMLWriter writer;
        writer.BeginFile(path.string());
        writer.BeginFilePart(u"BGMAX");
        HeldRecords records(memoryLimit);
        // Read with the rows: Summering closes a group, Id tells which records belong to it, and
        // Datum is filled from the closing record's Dag. The closing record's own Datum is filled
        // too.
        if (held)
            records.setRule({u"Summering", u"Id", {{u"Datum", u"Dag"}}});
        for (const Row& row : rows) {
            auto record = node(row);
            records.write(*record, row.record, writer);
        }
        // Must come before EndFilePart: a group still waiting for its closing record is written
        // out here, with empty placeholders, and belongs inside this part.
        records.flush(writer);
        EXPECT_EQ(records.held(), 0);
        writer.EndFilePart();
        writer.EndFile();
    }
    std::string text = readFile(path);
    fs::remove(path);
    return text;
}

TEST(HeldRecords, FillsEachGroupFromItsClosingRecordInFileOrder)
{
    struct Case {
        const char* what;
        std::vector<Row> in;
        std::vector<Row> out;
    };
    const std::vector<Case> cases = {
        {"closed groups",
         {{u"Start", u"", u"", u""}, {u"Post", u"1", u"", u""}, {u"Post", u"1", u"", u""},
          {u"Summering", u"1", u"", u"2004-05-25"}, {u"Post", u"2", u"", u""},
          {u"Summering", u"2", u"", u"2004-05-26"}, {u"Slut", u"", u"", u""}},
         {{u"Start", u"", u"", u""}, {u"Post", u"1", u"2004-05-25", u""}, {u"Post", u"1", u"2004-05-25", u""},
          {u"Summering", u"1", u"2004-05-25", u"2004-05-25"}, {u"Post", u"2", u"2004-05-26", u""},
          {u"Summering", u"2", u"2004-05-26", u"2004-05-26"}, {u"Slut", u"", u"", u""}}},
        // A group without its closing record keeps its placeholders empty, never the next one's.
        {"group without closing record",
         {{u"Post", u"1", u"", u""}, {u"Post", u"2", u"", u""}, {u"Summering", u"2", u"", u"2004-05-26"}},
         {{u"Post", u"1", u"", u""}, {u"Post", u"2", u"2004-05-26", u""},
          {u"Summering", u"2", u"2004-05-26", u"2004-05-26"}}},
        {"file part ends in a group", {{u"Post", u"1", u"", u""}, {u"Post", u"1", u"", u""}},
         {{u"Post", u"1", u"", u""}, {u"Post", u"1", u"", u""}}},
        // Held records read back one after another must not keep anything of the one before.
        {"held records of different shapes",
         {{u"Post", u"1", u"", u"x", true}, {u"Post", u"1", u"", u""}, {u"Post", u"1", u"", u"y"},
          {u"Summering", u"1", u"", u"2004-05-25"}},
         {{u"Post", u"1", u"2004-05-25", u"x", true}, {u"Post", u"1", u"2004-05-25", u""},
          {u"Post", u"1", u"2004-05-25", u"y"}, {u"Summering", u"1", u"2004-05-25", u"2004-05-25"}}},
        // A value already there is the record's own.
        {"placeholder already set", {{u"Post", u"1", u"2000-01-01", u""}, {u"Summering", u"1", u"", u"2004-05-25"}},
         {{u"Post", u"1", u"2000-01-01", u""}, {u"Summering", u"1", u"2004-05-25", u"2004-05-25"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The expected rows pass through with no rule set, so a difference can only come from
        // holding and filling, not from the XML itself.
        const std::string expected = written(c.out, false, 1 << 20);
        EXPECT_EQ(written(c.in, true, 1 << 20), expected);
        EXPECT_EQ(written(c.in, true, 1), expected) << "every record spilled to the file";
    }
}

TEST(HeldRecords, ALargeGroupGoesThroughTheFileInItsOrder)
{
    // The names run from Postxa to Postxz and start over, n = 27 giving Postxb, so neighbours that
    // changed places would show. All 20000 records share the key 7 and wait for the one closing
    // record at the end, far beyond the limit of 4096.
    std::vector<Row> in, out;
    for (int n = 0; n < 20000; ++n) {
        const std::u16string number(std::u16string(u"x") + static_cast<char16_t>(u'a' + n % 26));
        in.push_back({u"Post" + number, u"7", u"", u""});
        out.push_back({u"Post" + number, u"7", u"2004-05-25", u""});
    }
    in.push_back({u"Summering", u"7", u"", u"2004-05-25"});
    out.push_back({u"Summering", u"7", u"2004-05-25", u"2004-05-25"});
    EXPECT_EQ(written(in, true, 4096), written(out, false, 4096));
}

}  // namespace
}  // namespace kado
