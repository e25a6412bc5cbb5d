/*
 * Exercises CXMLCOM, a cursor over the field elements of a record tree. It is placed on an
 * XmlNode, and from there reads and writes the field's value and names, moves among the sibling
 * fields, searches them by OID and marks a field as deleted. The fixture owns the tree and hands
 * the cursor plain node handles, so the tests can compare the cursor's position and its edits with
 * the nodes themselves. The last test reaches the same members through IDispatch, as a script
 * would.
 */
#include "engine/com/xml_com.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/rulebook/xml_node.h"
#include "platform/text/utf.h"

namespace kado {
namespace {

std::string utf8(std::u16string_view s) { return lumora::text::toUtf8(s); }

// A record "Rec" with fields A=1, B=2, A=3 (OID and N alike), as the writer builds them.
struct RecordFixture : ::testing::Test {
    RecordFixture()
    {
        record = std::make_unique<XmlNode>(u"record");
        record->attributes[u"N"] = u"Rec";
        addField(u"A", u"1");
        addField(u"B", u"2");
        addField(u"A", u"3");
        // The cursor starts without a current node; a test that needs one calls placeOn first.
        fields = com::make<CXMLCOM>();
    }
    // The returned pointer belongs to the record and is valid as long as the record is.
    XmlNode* addField(std::u16string oid, std::u16string value)
    {
        XmlNode* f = record->appendChild(u"f");
        f->attributes[u"N"] = oid;
        f->attributes[u"OID"] = oid;
        f->text = std::move(value);
        return f;
    }
    // Children count from 1: field(1) is A=1, field(2) is B=2 and field(3) is A=3.
    XmlNode* field(int i) const { return record->child(i); }
    void placeOn(XmlNode* node) { ASSERT_EQ(fields->put_CurrentNode(nodeHandle(node)), S_OK); }
    std::u16string value()
    {
        com::Bstr v;
        // EXPECT rather than ASSERT, because ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_EQ(fields->get_FieldValue(v.put()), S_OK);
        return v.str();
    }

    std::unique_ptr<XmlNode> record;
    com::ComPtr<CXMLCOM> fields;
};

TEST_F(RecordFixture, WithoutACurrentNodeEveryFieldMemberFails)
{
    struct Row {
        const char* name;
        std::function<HRESULT(CXMLCOM&)> call;
    };
    com::Bstr text(u"x");
    // The arguments are valid in all rows, so E_FAIL can only come from the missing node.
    const Row rows[] = {
        {"FieldValue get", [](CXMLCOM& f) { com::Bstr b; return f.get_FieldValue(b.put()); }},
        {"FieldValue put", [&](CXMLCOM& f) { return f.put_FieldValue(text.get()); }},
        {"FieldName get", [](CXMLCOM& f) { com::Bstr b; return f.get_FieldName(b.put()); }},
        {"FieldName put", [&](CXMLCOM& f) { return f.put_FieldName(text.get()); }},
        {"RecordName get", [](CXMLCOM& f) { com::Bstr b; return f.get_RecordName(b.put()); }},
        {"RecordName put", [&](CXMLCOM& f) { return f.put_RecordName(text.get()); }},
        {"MoveFirstField", [](CXMLCOM& f) { return f.MoveFirstField(); }},
        {"MoveNextField", [](CXMLCOM& f) { return f.MoveNextField(); }},
        {"FindField", [&](CXMLCOM& f) { return f.FindField(text.get()); }},
        {"FindNextField", [](CXMLCOM& f) { return f.FindNextField(); }},
        {"DeleteField", [](CXMLCOM& f) { return f.DeleteField(); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.call(*fields), E_FAIL);
    }
    // Starts as a non-null value to prove that the getter clears the out pointer even when it
    // fails; a caller that frees it afterwards then frees null.
    BSTR out = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(fields->get_FieldValue(&out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    // GoHome is the exception: it succeeds with no node to return to.
    EXPECT_EQ(fields->GoHome(), S_OK);
}

TEST_F(RecordFixture, FindFieldAndFindNextFieldWalkAnOidPresentTwice)
{
    // Starting on B shows that FindField searches from the first sibling: it finds field(1), which
    // lies behind the cursor. FindNextField goes on from the cursor and skips B to reach field(3).
    placeOn(field(2));
    EXPECT_EQ(fields->FindField(com::Bstr(u"A").get()), S_OK);
    EXPECT_EQ(fields->currentNode(), field(1));
    EXPECT_EQ(fields->FindNextField(), S_OK);
    EXPECT_EQ(fields->currentNode(), field(3));
    EXPECT_EQ(fields->FindNextField(), E_FAIL);
    EXPECT_EQ(fields->currentNode(), field(3));

    // Matching is exact: no field has the OID "a".
    EXPECT_EQ(fields->FindField(com::Bstr(u"a").get()), E_FAIL);
    EXPECT_EQ(fields->currentNode(), field(3));
    // The failed search left the cursor on the last field, so there is nothing further to find.
    EXPECT_EQ(fields->FindNextField(), E_FAIL);
}

TEST_F(RecordFixture, FindNextFieldNeedsAFindFieldFirst)
{
    // The OID A does occur again at field(3), so the failure shows that FindNextField does not
    // take its search name from the current field.
    placeOn(field(1));
    EXPECT_EQ(fields->FindNextField(), E_FAIL);
    EXPECT_EQ(fields->currentNode(), field(1));
}

TEST_F(RecordFixture, MovingStaysPutAtTheEnds)
{
    placeOn(field(2));
    EXPECT_EQ(fields->MoveNextField(), S_OK);
    EXPECT_EQ(value(), u"3");
    EXPECT_EQ(fields->MoveNextField(), E_FAIL);
    EXPECT_EQ(value(), u"3");
    EXPECT_EQ(fields->MoveFirstField(), S_OK);
    EXPECT_EQ(value(), u"1");
    // Home is the node given to put_CurrentNode, here field(2), and not the first field.
    EXPECT_EQ(fields->GoHome(), S_OK);
    EXPECT_EQ(value(), u"2");

    // A node without parent has no siblings to move to.
    placeOn(record.get());
    EXPECT_EQ(fields->MoveFirstField(), E_FAIL);
    EXPECT_EQ(fields->MoveNextField(), E_FAIL);
}

TEST_F(RecordFixture, NamesValuesAndDeletion)
{
    placeOn(field(2));
    // The two halves of FieldName use different attributes: put writes N, get reads OID. After
    // this rename N is "Belopp" while the getter still returns "B".
    EXPECT_EQ(fields->put_FieldName(com::Bstr(u"Belopp").get()), S_OK);
    com::Bstr name;
    EXPECT_EQ(fields->get_FieldName(name.put()), S_OK);
    EXPECT_EQ(name.str(), u"B") << "FieldName reads the rule-book ID after a rename";
    EXPECT_EQ(field(2)->attribute(u"N"), u"Belopp");

    EXPECT_EQ(fields->put_FieldValue(com::Bstr(u"42").get()), S_OK);
    EXPECT_EQ(field(2)->text, u"42");
    // A null BSTR counts as the empty string, so this clears the value.
    EXPECT_EQ(fields->put_FieldValue(nullptr), S_OK);
    EXPECT_EQ(value(), u"");

    EXPECT_EQ(fields->DeleteField(), S_OK);
    EXPECT_TRUE(field(2)->hasAttribute(u"N"));
    // The fallback "x" would come back if N were absent. Getting "" proves that DeleteField
    // empties N and keeps the attribute.
    EXPECT_EQ(field(2)->attribute(u"N", u"x"), u"");
    EXPECT_EQ(record->childCount(), 3) << "the element stays until the writer drops it";

    com::Bstr recordName;
    // With the cursor on a field, RecordName reads and writes N of the parent element.
    EXPECT_EQ(fields->get_RecordName(recordName.put()), S_OK);
    EXPECT_EQ(recordName.str(), u"Rec");
    EXPECT_EQ(fields->put_RecordName(com::Bstr(u"Other").get()), S_OK);
    EXPECT_EQ(record->attribute(u"N"), u"Other");

    // A field without OID reads as an empty name.
    XmlNode* bare = record->appendChild(u"f");
    placeOn(bare);
    EXPECT_EQ(fields->get_FieldName(name.put()), S_OK);
    EXPECT_EQ(name.str(), u"");
}

TEST_F(RecordFixture, ScriptsSeeTheMembersByNameButCannotPlaceTheCursor)
{
    com::ComPtr<IDispatch> dispatch = fields.as<IDispatch>();
    ASSERT_TRUE(dispatch);
    struct Row {
        const char16_t* name;
        DISPID id;
    };
    // Late-bound callers invoke members by these numbers, so renumbering one breaks any caller
    // that has stored it.
    const Row rows[] = {{u"FieldValue", 1},      {u"FieldName", 2},      {u"RecordName", 3},
                        {u"MoveFirstField", 6},  {u"MoveNextField", 7},  {u"FindField", 10},
                        {u"FindNextField", 11},  {u"CurrentNode", 12},   {u"GoHome", 13},
                        {u"DeleteField", 14}};
    for (const Row& r : rows) {
        SCOPED_TRACE(utf8(r.name));
        DISPID id = 0;
        EXPECT_EQ(com::getDispId(dispatch.get(), r.name, id), S_OK);
        EXPECT_EQ(id, r.id);
    }

    placeOn(field(1));
    com::Variant v;
    EXPECT_EQ(com::callMethod(dispatch.get(), u"FindField", {com::Variant(std::u16string_view(u"B"))}), S_OK);
    EXPECT_EQ(com::getProperty(dispatch.get(), u"FieldValue", &v), S_OK);
    EXPECT_EQ(std::u16string(com::bstrView(v.bstrVal)), u"2");

    // The name CurrentNode resolves to a DISPID, but setting it with a plain number is refused.
    // The cursor stays on field(2), where FindField put it.
    EXPECT_NE(com::putProperty(dispatch.get(), u"CurrentNode", com::Variant(LONG(1234))), S_OK);
    EXPECT_EQ(fields->currentNode(), field(2));
}

}  // namespace
}  // namespace kado
