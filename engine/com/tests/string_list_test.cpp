/*
 * Runs one table of operations against CStringList through two bindings, the virtual table of
 * IStringListTotal and IDispatch by member name, and demands the same results from both. A step is
 * a list of strings; a Driver turns it into a call and gives the result back as text, which the
 * test compares with the expectation written in the step. After the last step of a case the whole
 * list is read and compared too. Separate tests cover interface identity and dispatch ids, null
 * arguments, and the largest number of entries.
 */
#include "engine/com/string_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/utf.h"

namespace kado {
namespace {

using Step = std::vector<std::u16string>;  // operation name, arguments, optionally "=expected result"

std::string utf8(std::u16string_view s) { return lumora::text::toUtf8(s); }

// Widening char by char is enough because std::to_string yields only digits and a minus sign here:
// -1 becomes u"-1".
std::u16string number(long n)
{
    std::u16string out;
    for (char c : std::to_string(n)) out.push_back(static_cast<char16_t>(c));
    return out;
}

// std::stoi throws on text that is not a number, and the cast would silently change values outside
// the SHORT range, so positions in the table have to be small numbers such as "-1" or "5".
SHORT toShort(const std::u16string& s) { return static_cast<SHORT>(std::stoi(utf8(s))); }

// Operations that take a position as their first argument.
bool takesPosition(std::u16string_view op)
{
    // DispatchDriver uses this to decide which first arguments to send as numbers. A new operation
    // that takes a position has to be added here, or its position would go out as a string.
    return op == u"Get" || op == u"Remove" || op == u"GetValueAt" || op == u"GetKeyAt" || op == u"RemoveAt" ||
           op == u"GetEntryAt";
}

// Calls one operation of the list and returns its result as text ("" when it has none).
class Driver {
public:
    virtual ~Driver() = default;
    // args holds the call's real arguments only; the test has already taken off a trailing
    // "=expected" string.
    virtual std::u16string call(const std::u16string& op, const std::vector<std::u16string>& args) = 0;
};

// As the engine's export does: through the virtual table of IStringListTotal.
class VtableDriver : public Driver {
public:
    // The pointer is borrowed without a reference of its own, so the caller must keep the list
    // alive as long as the driver.
    explicit VtableDriver(IStringListTotal* list) : m_list(list) {}

    std::u16string call(const std::u16string& op, const std::vector<std::u16string>& a) override
    {
        // The Bstr returned is a temporary that lives to the end of the full expression, so
        // b(0).get() stays valid throughout the call it is passed to. at() throws if a step has
        // too few arguments.
        auto b = [&](std::size_t i) { return com::Bstr(a.at(i)); };
        com::Bstr out, out2;
        SHORT n = 0;
        LONG has = 0;
        // Stays E_NOTIMPL when no branch below matches, so a misspelt operation in the table fails
        // the S_OK check at the end instead of passing unnoticed.
        HRESULT hr = E_NOTIMPL;
        std::u16string result;
        if (op == u"Size") {
            hr = m_list->Size(&n);
            result = number(n);
        } else if (op == u"Clear") {
            hr = m_list->Clear();
        } else if (op == u"Get") {
            hr = m_list->Get(toShort(a.at(0)), out.put());
            result = out.str();
        } else if (op == u"Remove") {
            hr = m_list->Remove(toShort(a.at(0)));
        } else if (op == u"Add") {
            hr = m_list->Add(b(0).get());
        } else if (op == u"GetVariable") {
            hr = m_list->GetVariable(b(0).get(), out.put());
            result = out.str();
        } else if (op == u"RemoveVariable") {
            hr = m_list->RemoveVariable(b(0).get());
        } else if (op == u"AddVariable") {
            hr = m_list->AddVariable(b(0).get(), b(1).get());
        } else if (op == u"RemoveDoubles") {
            hr = m_list->RemoveDoubles();
        } else if (op == u"GetValueAt") {
            hr = m_list->GetValueAt(toShort(a.at(0)), out.put());
            result = out.str();
        } else if (op == u"SetVariable") {
            hr = m_list->SetVariable(b(0).get(), b(1).get());
        } else if (op == u"AppendVariable") {
            hr = m_list->AppendVariable(b(0).get(), b(1).get(), b(2).get());
        } else if (op == u"GetKeyOfValue") {
            hr = m_list->GetKeyOfValue(b(0).get(), out.put());
            result = out.str();
        } else if (op == u"GetKeyAt") {
            hr = m_list->GetKeyAt(toShort(a.at(0)), out.put());
            result = out.str();
        } else if (op == u"IndexOfKey") {
            hr = m_list->IndexOfKey(b(0).get(), &n);
            result = number(n);
        } else if (op == u"RemoveAt") {
            hr = m_list->RemoveAt(toShort(a.at(0)));
        } else if (op == u"GetEntryAt") {
            hr = m_list->GetEntryAt(toShort(a.at(0)), out.put(), out2.put());
            // Joins both outputs with "=". A position without an entry therefore gives "=", which
            // the table writes as "==": the first sign marks an expectation, the second is the
            // text itself.
            result = out.str() + u"=" + out2.str();
        } else if (op == u"HasKey") {
            hr = m_list->HasKey(b(0).get(), &has);
            result = number(has);
        } else if (op == u"SetExtra1") {
            hr = m_list->SetExtra1(b(0).get(), b(1).get());
        } else if (op == u"SetExtra2") {
            hr = m_list->SetExtra2(b(0).get(), b(1).get());
        } else if (op == u"GetExtra1") {
            hr = m_list->GetExtra1(b(0).get(), out.put());
            result = out.str();
        } else if (op == u"GetExtra2") {
            hr = m_list->GetExtra2(b(0).get(), out.put());
            result = out.str();
        }
        // S_OK is demanded for missing keys and positions out of range as well; the list reports
        // those through empty results, not through error codes.
        EXPECT_EQ(hr, S_OK) << utf8(op);
        return result;
    }

private:
    IStringListTotal* m_list;
};

// As a script does: IDispatch by member name, positions passed as numbers.
class DispatchDriver : public Driver {
public:
    // Borrowed in the same way as in VtableDriver; the caller keeps the reference.
    explicit DispatchDriver(IDispatch* list) : m_list(list) {}

    std::u16string call(const std::u16string& op, const std::vector<std::u16string>& a) override
    {
        std::vector<com::Variant> args;
        for (std::size_t i = 0; i < a.size(); ++i) {
            // A position is sent as a LONG, wider than the SHORT of the virtual table, so the call
            // also depends on the dispatch side accepting that type. The remaining arguments go as
            // strings.
            if (i == 0 && takesPosition(op))
                args.emplace_back(static_cast<LONG>(toShort(a[i])));
            else
                args.emplace_back(std::u16string_view(a[i]));
        }
        com::Variant result;
        const HRESULT hr = com::callMethod(m_list, op, args, &result);
        EXPECT_EQ(hr, S_OK) << utf8(op);
        // A method without a return value leaves the variant empty, which matches the "" that
        // VtableDriver gives for such calls.
        if (result.vt == VT_EMPTY) return u"";
        com::Variant text;
        // Brings numbers into the same text form as the other driver: a Size of 2 becomes "2", so
        // one expectation serves both bindings.
        EXPECT_EQ(VariantChangeType(&text, &result, 0, VT_BSTR), S_OK);
        // The characters are copied into the returned string before the variant that holds them
        // goes out of scope.
        return std::u16string(com::bstrView(text.bstrVal));
    }

private:
    IDispatch* m_list;
};

// "key=value|key=value" of the whole list, read through the virtual table.
std::u16string contents(IStringListTotal* list)
{
    // An empty list skips the loop and gives "". Entries are read by position and not by key, so
    // duplicate keys show up separately, as in "key 1=B|key 1=C".
    SHORT n = 0;
    EXPECT_EQ(list->Size(&n), S_OK);
    std::u16string out;
    for (SHORT i = 0; i < n; ++i) {
        com::Bstr key, value;
        EXPECT_EQ(list->GetEntryAt(i, key.put(), value.put()), S_OK);
        if (i > 0) out += u"|";
        out += key.str() + u"=" + value.str();
    }
    return out;
}

// One scenario, run from an empty list. The name appears in failure messages, and final is
// compared even when the steps check no results themselves.
struct Case {
    const char* name;
    bool extensionOnly;     // uses IStringListTotal members, which scripts cannot reach
    std::vector<Step> steps;
    std::u16string final;   // contents() afterwards
};

// Automatic keys are "key " plus the number of entries present before the Add. After adding A and
// B and removing position 0, one entry is left, so C gets "key 1", the key B already has; a lookup
// then finds B, the earlier entry. RemoveDoubles on A B A A C drops positions 2 and 3, and C keeps
// the "key 4" it was given when added.
const std::vector<Case>& cases()
{
    // In a step the first string is the operation and a last string starting with "=" is the
    // expected result; "=" alone expects empty text. Without such a string only the HRESULT is
    // checked. A real last argument must therefore not start with "=", as it would be taken for an
    // expectation.
    static const std::vector<Case> kCases = {
        {"new list is empty", false, {{u"Size", u"=0"}, {u"Get", u"0", u"="}}, u""},
        {"positions -1 and Size give nothing and remove nothing",
         false,
         {{u"Add", u"A"},
          {u"Add", u"B"},
          {u"Get", u"-1", u"="},
          {u"Get", u"2", u"="},
          {u"Remove", u"-1"},
          {u"Remove", u"2"},
          {u"Size", u"=2"}},
         u"key 0=A|key 1=B"},
        {"automatic keys count the entries before",
         false,
         {{u"Add", u"A"}, {u"Add", u"B"}, {u"GetVariable", u"key 0", u"=A"}, {u"GetVariable", u"key 1", u"=B"}},
         u"key 0=A|key 1=B"},
        {"automatic key after a removal repeats an older key, which wins lookups",
         false,
         {{u"Add", u"A"}, {u"Add", u"B"}, {u"Remove", u"0"}, {u"Add", u"C"}, {u"GetVariable", u"key 1", u"=B"}},
         u"key 1=B|key 1=C"},
        {"a key given that reads as an automatic one is the same key",
         false,
         {{u"AddVariable", u"key 1", u"X"},
          {u"Add", u"A"},
          {u"Add", u"B"},
          {u"GetVariable", u"key 1", u"=X"},
          {u"RemoveVariable", u"key 1"},
          {u"GetVariable", u"key 1", u"=A"},
          {u"GetVariable", u"key 2", u"=B"},
          {u"GetVariable", u"key 10", u"="}},
         u"key 1=A|key 2=B"},
        {"duplicate keys: first wins, removal uncovers the second",
         false,
         {{u"AddVariable", u"K", u"1"},
          {u"AddVariable", u"K", u"2"},
          {u"Size", u"=2"},
          {u"GetVariable", u"K", u"=1"},
          {u"RemoveVariable", u"K"},
          {u"GetVariable", u"K", u"=2"}},
         u"K=2"},
        {"keys differing in letter case are different keys",
         false,
         {{u"AddVariable", u"Key", u"v"},
          {u"GetVariable", u"key", u"="},
          {u"GetVariable", u"KEY", u"="},
          {u"RemoveVariable", u"key"},
          {u"GetVariable", u"Key", u"=v"}},
         u"Key=v"},
        {"missing key is not an error",
         false,
         {{u"GetVariable", u"none", u"="}, {u"RemoveVariable", u"none"}, {u"Size", u"=0"}},
         u""},
        {"Clear then AddVariable",
         false,
         {{u"Add", u"A"}, {u"Add", u"B"}, {u"Clear"}, {u"AddVariable", u"K", u"V"}, {u"GetVariable", u"K", u"=V"},
          {u"Size", u"=1"}},
         u"K=V"},
        {"RemoveDoubles A B A A C keeps first occurrences with their keys",
         false,
         {{u"Add", u"A"}, {u"Add", u"B"}, {u"Add", u"A"}, {u"Add", u"A"}, {u"Add", u"C"}, {u"RemoveDoubles"}},
         u"key 0=A|key 1=B|key 4=C"},
        {"RemoveDoubles compares values exactly, not keys",
         false,
         {{u"AddVariable", u"x", u"a"}, {u"AddVariable", u"x", u"A"}, {u"AddVariable", u"y", u"a"}, {u"RemoveDoubles"}},
         u"x=a|x=A"},
        {"AppendVariable with separator",
         true,
         {{u"AppendVariable", u"K", u"V", u";"}, {u"GetVariable", u"K", u"=V"}, {u"AppendVariable", u"K", u"V", u";"}},
         u"K=V;V"},
        {"AppendVariable without separator",
         true,
         {{u"AppendVariable", u"K", u"V", u""}, {u"AppendVariable", u"K", u"V", u""}},
         u"K=VV"},
        {"AppendVariable of an empty value adds only the separator",
         true,
         {{u"AddVariable", u"K", u"V"}, {u"AppendVariable", u"K", u"", u";"}},
         u"K=V;"},
        {"SetVariable keeps position and key, appends when missing",
         true,
         {{u"AddVariable", u"A", u"1"}, {u"AddVariable", u"B", u"2"}, {u"SetVariable", u"A", u"9"},
          {u"SetVariable", u"C", u"3"}},
         u"A=9|B=2|C=3"},
        {"SetExtra1 on a missing key adds an entry valued Empty",
         true,
         {{u"SetExtra1", u"K", u"X"},
          {u"GetExtra1", u"K", u"=X"},
          {u"GetExtra2", u"K", u"=Empty"},
          {u"GetVariable", u"K", u"=Empty"}},
         u"K=Empty"},
        {"extras default to Empty and leave with their entry",
         true,
         {{u"AddVariable", u"A", u"1"},
          {u"AddVariable", u"B", u"2"},
          {u"SetExtra2", u"B", u"b2"},
          {u"GetExtra1", u"A", u"=Empty"},
          {u"RemoveAt", u"0"},
          {u"GetExtra2", u"B", u"=b2"},
          {u"GetExtra1", u"A", u"="}},
         u"B=2"},
        {"lookups of the extension on missing keys and bad positions",
         true,
         {{u"AddVariable", u"A", u"1"},
          {u"IndexOfKey", u"none", u"=-1"},
          {u"IndexOfKey", u"A", u"=0"},
          {u"HasKey", u"none", u"=0"},
          {u"HasKey", u"A", u"=1"},
          {u"GetKeyOfValue", u"2", u"="},
          {u"GetKeyOfValue", u"1", u"=A"},
          {u"GetKeyAt", u"-1", u"="},
          {u"GetKeyAt", u"1", u"="},
          {u"GetValueAt", u"1", u"="},
          {u"GetEntryAt", u"1", u"=="},
          {u"RemoveAt", u"5"}},
         u"A=1"},
    };
    return kCases;
}

// The parameter picks the binding: true for IDispatch, false for the virtual table.
class StringListCases : public ::testing::TestWithParam<bool> {};

TEST_P(StringListCases, BehaveAlikeThroughBothBindings)
{
    const bool viaDispatch = GetParam();
    for (const Case& c : cases()) {
        // These cases call members that have no dispatch id, so calling them by name would fail.
        if (viaDispatch && c.extensionOnly) continue;
        SCOPED_TRACE(c.name);
        // A new object for each case, because automatic keys and positions depend on what the list
        // already holds.
        com::ComPtr<CStringList> object = com::make<CStringList>();
        ASSERT_TRUE(object);
        com::ComPtr<IStringListTotal> total = object.as<IStringListTotal>();
        com::ComPtr<IDispatch> dispatch = object.as<IDispatch>();
        ASSERT_TRUE(total && dispatch);
        VtableDriver vtable(total.get());
        DispatchDriver late(dispatch.get());
        // The two drivers are sibling classes, so the conditional has no common type until one
        // side is cast to Driver.
        Driver& driver = viaDispatch ? static_cast<Driver&>(late) : vtable;
        for (const Step& step : c.steps) {
            // Relies on a step having at least its operation name; an empty step would make
            // begin() + 1 invalid.
            std::vector<std::u16string> args(step.begin() + 1, step.end());
            std::optional<std::u16string> expected;
            // {"GetVariable", "key 1", "=B"} becomes the argument "key 1" and the expectation "B".
            // An empty last string, like the separator in one AppendVariable case, is no marker
            // and stays an argument.
            if (!args.empty() && !args.back().empty() && args.back()[0] == u'=') {
                expected = args.back().substr(1);
                args.pop_back();
            }
            SCOPED_TRACE(utf8(step[0]));
            const std::u16string result = driver.call(step[0], args);
            // The optional keeps an expected empty result apart from no expectation at all.
            if (expected) {
                EXPECT_EQ(utf8(result), utf8(*expected));
            }
        }
        // Read through IStringListTotal in both runs. That works for the dispatch run too, since
        // both pointers belong to the same object.
        EXPECT_EQ(utf8(contents(total.get())), utf8(c.final));
    }
}

// The lambda makes the test names end in Vtable or Dispatch instead of an index.
INSTANTIATE_TEST_SUITE_P(Bindings, StringListCases, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dispatch" : "Vtable"; });

// Scripts see the nine members of the plain list under fixed ids, while members of the extension
// stay unknown by name.
TEST(StringList, AnswersItsInterfacesAndDescribesOnlyTheListToScripts)
{
    com::ComPtr<CStringList> object = com::make<CStringList>();
    com::ComPtr<IStringList> list = object.as<IStringList>();
    com::ComPtr<IStringListTotal> total = object.as<IStringListTotal>();
    com::ComPtr<IDispatch> dispatch = object.as<IDispatch>();
    ASSERT_TRUE(list && total && dispatch);
    // Pointers to different interfaces of one object may differ in value, so identity is checked
    // with a helper instead of comparing them directly.
    EXPECT_TRUE(com::sameObject(list.get(), total.get()));

    struct Row {
        const char16_t* name;
        DISPID id;
    };
    // The lower-case "removedoubles" shows that name lookup ignores letter case, unlike the keys
    // in the list. DISPID_UNKNOWN marks names that must not be found.
    const Row rows[] = {{u"Size", 1},          {u"Clear", 2},          {u"Get", 3},
                        {u"Remove", 4},        {u"Add", 5},            {u"GetVariable", 6},
                        {u"RemoveVariable", 7}, {u"AddVariable", 8},   {u"removedoubles", 9},
                        {u"SetVariable", DISPID_UNKNOWN}, {u"GetKeyAt", DISPID_UNKNOWN}};
    for (const Row& r : rows) {
        SCOPED_TRACE(utf8(r.name));
        DISPID id = 0;
        const HRESULT hr = com::getDispId(dispatch.get(), r.name, id);
        EXPECT_EQ(hr, r.id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK);
        if (r.id != DISPID_UNKNOWN) {
            EXPECT_EQ(id, r.id);
        }
    }
}

// Adding a null key with a null value must create a real entry that can be found under the empty
// key.
TEST(StringList, NullStringsCountAsEmptyAndNullOutPointersAreRefused)
{
    com::ComPtr<CStringList> list = com::make<CStringList>();
    EXPECT_EQ(list->AddVariable(nullptr, nullptr), S_OK);
    com::Bstr empty(u"");
    com::Bstr value;
    EXPECT_EQ(list->GetVariable(empty.get(), value.put()), S_OK);
    EXPECT_EQ(value.str(), u"");
    LONG has = 0;
    // GetVariable also gives S_OK and empty text for a missing key, so only HasKey proves that the
    // entry exists.
    EXPECT_EQ(list->HasKey(empty.get(), &has), S_OK);
    EXPECT_EQ(has, 1);
    EXPECT_EQ(list->Size(nullptr), E_POINTER);
    EXPECT_EQ(list->Get(0, nullptr), E_POINTER);
    // One null output is enough for a refusal, even though the other pointer is valid and position
    // 0 exists.
    EXPECT_EQ(list->GetEntryAt(0, nullptr, value.put()), E_POINTER);
}

TEST(StringList, StopsAtTheLargestCountItsPositionsCanExpress)
{
    com::ComPtr<CStringList> list = com::make<CStringList>();
    com::Bstr v(u"v");
    // Asserted so that a failure stops at the first refused Add instead of being reported
    // thousands of times.
    for (int i = 0; i < CStringList::kMaxEntries; ++i) ASSERT_EQ(list->Add(v.get()), S_OK);
    EXPECT_EQ(list->Add(v.get()), DISP_E_OVERFLOW);
    // SetExtra1 on a missing key adds an entry, so it has to respect the same limit as Add.
    EXPECT_EQ(list->SetExtra1(com::Bstr(u"new").get(), v.get()), DISP_E_OVERFLOW);
    SHORT n = 0;
    EXPECT_EQ(list->Size(&n), S_OK);
    // Neither refused call may have changed the count, which must still fit the SHORT that Size
    // returns.
    EXPECT_EQ(n, CStringList::kMaxEntries);
    com::Bstr key;
    // Positions start at 0, so with 32767 entries, the largest SHORT, the last one is at 32766.
    // Its key carries the same number because 32766 entries were there before it.
    EXPECT_EQ(list->GetKeyAt(32766, key.put()), S_OK);
    EXPECT_EQ(key.str(), u"key 32766");
}

}  // namespace
}  // namespace kado
