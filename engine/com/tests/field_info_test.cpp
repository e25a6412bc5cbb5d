/*
 * Checks a field information object, made through COM from CLSID_FieldInfo, against the rule books
 * that the index file kServicesIndex leads to. The fixture makes a new object for each test; Init
 * then fills its field table for one file type, and the queries answer from that table. Return
 * codes and out values are folded into one string, so a single comparison covers both. Order
 * matters: before a successful Init, or after a failed one, the ID list is empty and lookups fail.
 */
#include "engine/com/field_info.h"

#include <gtest/gtest.h>

#include "engine/com/class_registration.h"
#include "engine/com/server_classes.h"
#include "engine/com/tests/services_test_support.h"
#include "platform/com/activation.h"

namespace kado {
namespace {

using testing::kServicesIndex;
using testing::utf8;

std::string joined(IStringList* list)
{
    // A missing list and an empty one must stay apart: a field without alternatives gives "ok ",
    // while a failed lookup gives "E_FAIL <null>".
    if (!list) return "<null>";
    SHORT size = 0;
    list->Size(&size);
    std::string out;
    for (SHORT i = 0; i < size; ++i) {
        com::Bstr value;
        list->Get(i, value.put());
        out += (i ? "," : "") + utf8(value.view());
    }
    return out;
}

// Codes other than these two print as numbers, so another success code such as S_FALSE shows up as
// "1" and does not pass for "ok".
std::string outcome(HRESULT hr) { return hr == S_OK ? "ok" : hr == E_FAIL ? "E_FAIL" : std::to_string(hr); }

class FieldInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_classes.result(), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_FieldInfo, nullptr, CLSCTX_INPROC_SERVER, IID_IFieldInfo,
                                   reinterpret_cast<void**>(m_info.put())),
                  S_OK);
    }

    HRESULT init(const std::u16string& type)
    {
        return m_info->Init(com::Bstr(type).get(), testing::bstr(kServicesIndex).get());
    }

    std::string ids()
    {
        com::ComPtr<IStringList> list;
        const HRESULT hr = m_info->GetFieldIDs(list.put());
        return outcome(hr) + " " + joined(list.get());
    }

    // Every query about `id`, each as "result value".
    std::string describe(const char* id)
    {
        const com::Bstr name = testing::bstr(std::string(id));
        com::Bstr type;
        // Both lengths start at 0, so the -1 expected for an unknown field proves that the failing
        // call itself writes it.
        SHORT length = 0, maxLength = 0;
        LONG obligatory = 0;
        com::ComPtr<IStringList> alternatives;
        // Each call before its value is read: the operands of one expression are unordered.
        const HRESULT typeResult = m_info->GetType(name.get(), type.put());
        const HRESULT lengthResult = m_info->GetLength(name.get(), &length);
        const HRESULT maxResult = m_info->GetMaxLength(name.get(), &maxLength);
        const HRESULT obligatoryResult = m_info->GetObligatory(name.get(), &obligatory);
        const HRESULT alternativesResult = m_info->GetAlternatives(name.get(), alternatives.put());
        return outcome(typeResult) + " " + utf8(type.view()) + " | " + outcome(lengthResult) + " " +
               std::to_string(length) + " | " + outcome(maxResult) + " " + std::to_string(maxLength) + " | " +
               outcome(obligatoryResult) + " " + std::to_string(obligatory) + " | " + outcome(alternativesResult) +
               " " + joined(alternatives.get());
    }

    // Members are destroyed in reverse order: the object is released first, then the class
    // registrations go, and COM is closed last.
    com::ScopedCoInit m_coInit;
    InProcessClasses m_classes{serviceClassEntries()};
    com::ComPtr<IFieldInfo> m_info;
};

TEST_F(FieldInfoTest, AnswersFromTheRuleBookOfTheFileType)
{
    ASSERT_EQ(init(u"FIELDS"), S_OK);
    EXPECT_EQ(ids(), "ok A,B,C");
    struct Row {
        const char* id;
        const char* expected;  // type | length | maximum length | obligatory | alternatives
    };
    // IDs are matched by case: "A" is found and "a" is not. "Record" is not among the IDs either,
    // so it fails in the same way.
    const Row rows[] = {
        {"A", "ok Number | ok -1 | ok -1 | ok 0 | ok "},
        {"B", "ok String | ok 10 | ok -1 | ok 1 | ok "},
        {"C", "ok String | ok -1 | ok 2 | ok 0 | ok 01,02,03"},
        {"a", "E_FAIL  | E_FAIL -1 | E_FAIL -1 | E_FAIL 0 | E_FAIL <null>"},
        {"Record", "E_FAIL  | E_FAIL -1 | E_FAIL -1 | E_FAIL 0 | E_FAIL <null>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(describe(row.id), row.expected);
    }
}

TEST_F(FieldInfoTest, LeavesOfNestedUnitsInLayoutOrder)
{
    ASSERT_EQ(init(u"REPORT"), S_OK);
    EXPECT_EQ(ids(), "ok A,B,Amount,Ref,Code,Count,Note");
    // A formatting without Type is a String; a length beyond 16 bits stays at the largest one.
    EXPECT_EQ(describe("Code"), "ok String | ok -1 | ok 2 | ok 0 | ok 01,02,03");
    EXPECT_EQ(describe("Note"), "ok String | ok 32767 | ok -1 | ok 0 | ok ");
}

TEST_F(FieldInfoTest, FailedInitLeavesTheTableEmpty)
{
    EXPECT_EQ(ids(), "ok ") << "created empty";
    EXPECT_EQ(describe("A"), "E_FAIL  | E_FAIL -1 | E_FAIL -1 | E_FAIL 0 | E_FAIL <null>");

    ASSERT_EQ(init(u"FIELDS"), S_OK);
    // The failed call must also drop what the earlier good one loaded. A later Init on the same
    // object works again.
    EXPECT_EQ(outcome(init(u"UNKNOWN")), "E_FAIL");
    EXPECT_EQ(ids(), "ok ");
    EXPECT_EQ(describe("A"), "E_FAIL  | E_FAIL -1 | E_FAIL -1 | E_FAIL 0 | E_FAIL <null>");

    ASSERT_EQ(init(u"FIELDS"), S_OK);
    EXPECT_EQ(outcome(m_info->Init(com::Bstr(u"FIELDS").get(), com::Bstr(u"/no/such/KadoIndexFile.xml").get())),
              "E_FAIL");
    EXPECT_EQ(ids(), "ok ");
}

}  // namespace
}  // namespace kado
