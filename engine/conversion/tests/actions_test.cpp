/*
 * Checks ApplyAction on read trees built by hand, without a rule book or an input file. One test
 * applies single actions and compares the pruned tree as text; the other runs a chain of saves and
 * drops and compares the whole output file. The fixture owns the unit definitions whose addresses
 * the trees are built with, and removes the output file after each test.
 */
#include "engine/conversion/actions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/output/destination_handler.h"
#include "engine/output/read_context.h"
#include "engine/rulebook/unit_definition.h"

namespace kado {
namespace {

namespace fs = std::filesystem;

// The read tree as text: name(children...), leaves as name=value.
std::string shape(const ReadContext& context)
{
    std::string out;
    for (const auto& child : context.children()) {
        if (!out.empty())
            out += " ";
        out += std::string(child->name().begin(), child->name().end());
        // A context without children prints as a leaf, so a record that pruning has emptied shows
        // up as "Post=". Names and values are narrowed char by char, which suits the ASCII used
        // here.
        if (child->children().empty())
            out += "=" + std::string(child->entry().value.begin(), child->entry().value.end());
        else
            out += "(" + shape(*child) + ")";
    }
    return out;
}

class ActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process ID and test name keep tests that run at the same time from sharing a file.
        m_out = (fs::temp_directory_path() /
                 ("actions_test_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml"))
                    .string();
        for (const char16_t* id : {u"Open", u"Account", u"Post", u"Amount", u"Ref"}) {
            UnitDefinition unit;
            unit.id = id;
            m_units[id] = unit;
        }
    }
    // Removing a file that was never created is no error, which matters for the test that never
    // begins an output.
    void TearDown() override { fs::remove(m_out); }

    // root: Open(Account=123) Post(Amount=5 Ref=R1) Post(Amount=7); returns the root context.
    ReadContext& readSome(DestinationHandler& handler)
    {
        ReadContext& root = handler.root();
        add(add(root, u"Open"), u"Account", u"123");
        ReadContext& post1 = add(root, u"Post");
        add(post1, u"Amount", u"5");
        add(post1, u"Ref", u"R1");
        add(add(root, u"Post"), u"Amount", u"7");
        return root;
    }
    ReadContext& add(ReadContext& parent, const char16_t* id, const char16_t* value = nullptr)
    {
        // Returning the child lets calls nest: add(add(root, u"Open"), u"Account", u"123") puts
        // Account below Open. The ID must be one that SetUp entered; operator[] would otherwise
        // add a unit whose own id is empty.
        ReadContext& child = parent.beginUnit(&m_units[id], id);
        if (value)
            child.setValue(value);
        return child;
    }
    std::string output()
    {
        // Binary mode, so that the comparison sees the bytes as written.
        std::ifstream in(m_out, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A std::map does not move its elements, so the addresses given to beginUnit stay valid for
    // the whole test.
    std::map<std::u16string, UnitDefinition> m_units;
    std::string m_out;
};

TEST_F(ActionsTest, SaveAndDropPruneTheReadTreeByTheCopyList)
{
    struct Row {
        const char* name;
        ActionType type;
        std::vector<std::u16string> copyList;
        bool onRoot;  // the action applies to the root context, else to the last Post
        std::string tree;
    };
    // An ID in the copy list also keeps the path down to it: with Amount listed, both Post
    // contexts stay for their Amount, while Ref and the whole of Open go.
    const Row rows[] = {
        {"drop on the root keeps nothing", ActionType::Drop, {}, true, ""},
        {"save on the root with a copied field", ActionType::Save, {u"Account"}, true, "Open(Account=123)"},
        {"copy list names a field of every record", ActionType::Drop, {u"Amount"}, true,
         "Post(Amount=5) Post(Amount=7)"},
        // The context's own ID keeps it, and so also an earlier context of the same unit.
        {"inside a record the path to it stays", ActionType::Drop, {}, false, "Post(Amount=5 Ref=R1) Post"},
        {"inside a record, keeping a field elsewhere", ActionType::Drop, {u"Account"}, false,
         "Open(Account=123) Post(Amount=5 Ref=R1) Post"},
        {"the empty entry keeps everything outside the record", ActionType::Drop, {u""}, false,
         "Open(Account=123) Post(Amount=5 Ref=R1) Post"},
        {"nothing does nothing", ActionType::Nothing, {}, true,
         "Open(Account=123) Post(Amount=5 Ref=R1) Post(Amount=7)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new handler and tree for each row, since the action changes the tree and the count of
        // saved records.
        DestinationHandler handler;
        ReadContext& root = readSome(handler);
        // The last child is the second Post, the one with Amount=7.
        ReadContext& context = row.onRoot ? root : *root.lastChild();
        Action action;
        action.type = row.type;
        action.copyList = row.copyList;
        ApplyAction(handler, context, &action);
        // The context itself stays even when emptied; it is then a leaf with an empty value.
        std::string expected = row.tree;
        // The rows write an emptied Post without "=", and it is added here: "Post(Amount=5 Ref=R1)
        // Post" becomes "Post(Amount=5 Ref=R1) Post=". The size test comes first because size() -
        // 4 would wrap around on a shorter string and make substr throw.
        if (!row.onRoot && expected.size() >= 4 && expected.substr(expected.size() - 4) == "Post")
            expected += "=";
        EXPECT_EQ(shape(root), expected);
        // The save counts although no output was begun.
        EXPECT_EQ(handler.savedRecords(), row.type == ActionType::Save ? 1 : 0);
    }
}

TEST_F(ActionsTest, CopiedFieldsAreRepeatedInTheFollowingRecords)
{
    {
        DestinationHandler handler;
        handler.BeginOutput(m_out);
        ReadContext& root = handler.root();
        Action save;
        save.type = ActionType::Save;
        save.recordName = u"Opening";
        save.copyList = {u"Account"};
        add(add(root, u"Open"), u"Account", u"123");
        // Writes Account as a record of its own, then leaves Open(Account=123) in the tree for the
        // payments.
        ApplyAction(handler, root, &save);

        save.recordName = u"Payment";
        for (const char16_t* amount : {u"5", u"7"}) {
            add(add(root, u"Post"), u"Amount", amount);
            // The save writes Account and the current Amount; the pruning after it removes that
            // Amount, so the record for 7 does not repeat the 5.
            ApplyAction(handler, root, &save);
        }
        Action drop;
        drop.type = ActionType::Drop;
        // The empty copy list clears the tree, so Last holds nothing but its Amount of 9.
        ApplyAction(handler, root, &drop);  // the copy list no longer names Account
        save.recordName = u"Last";
        add(add(root, u"Post"), u"Amount", u"9");
        ApplyAction(handler, root, &save);
        ApplyAction(handler, root, nullptr);  // a missing action does nothing
        // The output is finished, and the handler gone at the end of the block, before the file is
        // read back.
        handler.finish();
    }
    // The records hold just the leaves, in tree order: Open and Post do not appear, and Account
    // comes before Amount.
    EXPECT_EQ(output(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KadoInternalFile><file FileType=\"\">"
              "<record N=\"Opening\"><f N=\"Account\" OID=\"Account\">123</f></record>"
              "<record N=\"Payment\"><f N=\"Account\" OID=\"Account\">123</f><f N=\"Amount\" OID=\"Amount\">5</f></record>"
              "<record N=\"Payment\"><f N=\"Account\" OID=\"Account\">123</f><f N=\"Amount\" OID=\"Amount\">7</f></record>"
              "<record N=\"Last\"><f N=\"Amount\" OID=\"Amount\">9</f></record>"
              "</file></KadoInternalFile>");
}

}  // namespace
}  // namespace kado
