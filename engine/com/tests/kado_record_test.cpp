/*
 * Checks that record and field objects built from a parsed XML element keep their own data and
 * answer lookups by position and by name. Records come either from XML text through SetXMLTree or
 * from a reader working on a temporary file, and are then read through their COM getters. Each
 * test declares its scoped COM initialisation first, so that it ends only after the objects made
 * in the test are released.
 */
#include "engine/com/kado_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/com/kado_xml.h"
#include "engine/rulebook/xml_reader.h"
#include "platform/com/activation.h"
#include "platform/text/utf.h"

namespace kado {
namespace {

std::string utf8(std::u16string_view text) { return lumora::text::toUtf8(text); }

// EXPECT is used here and in the next two helpers because ASSERT returns without a value and needs
// a void function. A failed getter is recorded and the test goes on.
std::string name(IKadoField& field)
{
    com::Bstr n;
    EXPECT_EQ(field.get_Name(n.put()), S_OK);
    return utf8(n.view());
}

std::string value(IKadoField& field)
{
    com::Bstr v;
    EXPECT_EQ(field.get_Value(v.put()), S_OK);
    return utf8(v.view());
}

LONG index(IKadoField& field)
{
    LONG i = -1;
    EXPECT_EQ(field.get_Index(&i), S_OK);
    return i;
}

// A record object made the way the reader makes them: SetXMLTree on an element of a parsed tree.
com::ComPtr<IKadoRecord> recordFrom(const std::string& xml)
{
    // The record is the first child of the node that ParseXmlString returns, not that node itself.
    // The unique_ptr frees the whole tree on return, so the record must take what it needs during
    // SetXMLTree.
    std::unique_ptr<XmlNode> root = ParseXmlString(xml);
    com::ComPtr<IKadoRecord> record;
    EXPECT_EQ(com::createInstance<CKadoRecord>(IID_IKadoRecord, record.putVoid()), S_OK);
    EXPECT_EQ(record->SetXMLTree(xmlTreeArgument(root->child(1))), S_OK);
    return record;  // the tree is gone from here on
}

TEST(KadoRecord, FieldsAbaByPositionAndByName)
{
    com::ScopedCoInit coInit;
    com::ComPtr<IKadoRecord> record = recordFrom(
        "<record N=\"Betalning\"><f N=\"A\">first</f><f N=\"B\">b</f><f N=\"A\" Index=\"2\">second</f></record>");

    com::Bstr recordName;
    EXPECT_EQ(record->get_Name(recordName.put()), S_OK);
    EXPECT_EQ(utf8(recordName.view()), "Betalning");
    LONG count = 0;
    EXPECT_EQ(record->get_FieldCount(&count), S_OK);
    EXPECT_EQ(count, 3);

    struct Row {
        LONG position;
        std::string name, value;
        LONG index;
    };
    // Positions count from 0, while index comes from the Index attribute and is 1 where that is
    // absent. The first field is therefore at position 0 with index 1, and the third at position 2
    // with index 2.
    const Row rows[] = {{0, "A", "first", 1}, {1, "B", "b", 1}, {2, "A", "second", 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        com::ComPtr<IKadoField> field;
        ASSERT_EQ(record->GetField(row.position, field.put()), S_OK);
        EXPECT_EQ(name(*field), row.name);
        EXPECT_EQ(value(*field), row.value);
        EXPECT_EQ(index(*field), row.index);
    }

    com::Bstr byName;
    EXPECT_EQ(record->GetFieldByName(com::Bstr(u"A").get(), byName.put()), S_OK);
    EXPECT_EQ(utf8(byName.view()), "first");
    com::ComPtr<IStringList> all;
    ASSERT_EQ(record->GetFieldsByName(com::Bstr(u"A").get(), all.put()), S_OK);
    SHORT size = 0;
    all->Size(&size);
    ASSERT_EQ(size, 2);
    com::Bstr v0, v1;
    all->Get(0, v0.put());
    all->Get(1, v1.put());
    EXPECT_EQ(utf8(v0.view()) + "," + utf8(v1.view()), "first,second");

    // Names are compared with case, so a lower-case a matches nothing. The list lookup treats that
    // as success with an empty list, while GetFieldByName fails on it in the next test.
    com::ComPtr<IStringList> none;
    ASSERT_EQ(record->GetFieldsByName(com::Bstr(u"a").get(), none.put()), S_OK);
    none->Size(&size);
    EXPECT_EQ(size, 0);
}

TEST(KadoRecord, FailuresReturnEFailWithoutErrorObject)
{
    com::ScopedCoInit coInit;
    com::ComPtr<IKadoRecord> record = recordFrom("<record N=\"R\"><f N=\"A\">x</f><f N=\"B\"/></record>");
    struct Row {
        const char* name;
        std::function<HRESULT()> call;
    };
    com::ComPtr<IKadoField> field;
    com::Bstr text;
    // The lambdas delay each call until the loop has cleared the thread's error object, so that an
    // older error can't be taken for a new one. With two fields the valid positions are 0 and 1,
    // which makes 2 the first one past the end.
    const Row rows[] = {
        {"GetField(-1)", [&] { return record->GetField(-1, field.put()); }},
        {"GetField(FieldCount)", [&] { return record->GetField(2, field.put()); }},
        {"GetFieldByName is exact", [&] { return record->GetFieldByName(com::Bstr(u"a").get(), text.put()); }},
        {"GetFieldByName of a missing name", [&] { return record->GetFieldByName(com::Bstr(u"Q").get(), text.put()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(row.call(), E_FAIL);
        com::ErrorDetails details;
        EXPECT_FALSE(com::takeError(details));
    }
}

TEST(KadoField, DefaultsAndMembersWithoutInformation)
{
    com::ScopedCoInit coInit;
    // Each field lacks something: content, the N attribute, or a numeric Index. The unreadable
    // Index gives 1, just like an absent one.
    com::ComPtr<IKadoRecord> record = recordFrom("<record><f N=\"Empty\"/><f>no name</f><f N=\"I\" Index=\"x\">v</f></record>");
    com::ComPtr<IKadoField> empty, unnamed, badIndex;
    ASSERT_EQ(record->GetField(0, empty.put()), S_OK);
    ASSERT_EQ(record->GetField(1, unnamed.put()), S_OK);
    ASSERT_EQ(record->GetField(2, badIndex.put()), S_OK);
    EXPECT_EQ(value(*empty), "");
    EXPECT_EQ(index(*empty), 1);
    EXPECT_EQ(name(*unnamed), "");
    EXPECT_EQ(index(*badIndex), 1);

    LONG number = -1;
    EXPECT_EQ(empty->get_length(&number), S_OK);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(empty->get_MaxLength(&number), S_OK);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(empty->get_obligatory(&number), S_OK);
    EXPECT_EQ(number, 0);
    com::Bstr type(u"x");
    EXPECT_EQ(empty->get_Type(type.put()), S_OK);
    EXPECT_EQ(type.view(), u"");
    // Starts as a non-null pointer that is never dereferenced, so the null seen afterwards must
    // have been written by the getter.
    IStringList* alternatives = reinterpret_cast<IStringList*>(1);
    EXPECT_EQ(empty->get_alternatives(&alternatives), S_OK);
    EXPECT_EQ(alternatives, nullptr);

    // Before SetXMLTree: empty name and value, index 1, no fields.
    com::ComPtr<CKadoField> fresh = com::make<CKadoField>();
    EXPECT_EQ(name(*fresh), "");
    EXPECT_EQ(index(*fresh), 1);
    com::ComPtr<CKadoRecord> freshRecord = com::make<CKadoRecord>();
    LONG count = -1;
    EXPECT_EQ(freshRecord->get_FieldCount(&count), S_OK);
    EXPECT_EQ(count, 0);
}

TEST(KadoRecord, OutlivesItsReader)
{
    com::ScopedCoInit coInit;
    namespace fs = std::filesystem;
    const fs::path file = fs::temp_directory_path() / ("kado_record_test_" + std::to_string(::getpid()) + ".xml");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Init opens it.
    std::ofstream(file) << "<KadoInternalFile><file FileType=\"T\"><record N=\"R\"><f N=\"A\">kept</f></record>"
                           "<record N=\"S\"/></file></KadoInternalFile>";
    com::ComPtr<IKadoRecord> record;
    com::ComPtr<IKadoField> field;
    {
        com::ComPtr<CKadoXML> xml = com::make<CKadoXML>();
        ASSERT_EQ(xml->Init(com::Bstr(lumora::text::fromUtf8(file.string())).get()), S_OK);
        ASSERT_EQ(xml->GetFirstRecord(record.put()), S_OK);
        ASSERT_EQ(record->GetField(0, field.put()), S_OK);
        com::ComPtr<IKadoRecord> next;
        ASSERT_EQ(xml->GetNextRecord(next.put()), S_OK);  // the reader moves on
        ASSERT_EQ(xml->DeleteFile(), S_OK);
    }
    EXPECT_FALSE(fs::exists(file));
    com::Bstr recordName;
    EXPECT_EQ(record->get_Name(recordName.put()), S_OK);
    EXPECT_EQ(utf8(recordName.view()), "R");
    // A field fetched after the reader and the file are gone must work as well as the one fetched
    // before.
    com::ComPtr<IKadoField> again;
    ASSERT_EQ(record->GetField(0, again.put()), S_OK);
    EXPECT_EQ(value(*again), "kept");
    EXPECT_EQ(value(*field), "kept");
}

}  // namespace
}  // namespace kado
