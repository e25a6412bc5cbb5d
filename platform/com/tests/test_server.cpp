// A component server used by the runtime's tests: one class with methods, a property, a
// failing method with an error object, and an event.
#include "platform/com/tests/test_server.h"

#include "platform/com/connection_point.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/server.h"

namespace {

// Callers reach the same methods in two ways: directly through ITestCounter, or by name or DISPID
// through the dispatch table. Add feeds the total, and put_Name sends that total with the new name
// to the connected sinks. The connection point calls are forwarded to m_points.
class TestCounter : public com::DispatchObject<TestCounter, ITestCounter, ISupportErrorInfo, IConnectionPointContainer> {
public:
    // The event point is looked up once and kept, so put_Name can fire without searching. The
    // pointer refers to an entry of m_points and is not owned.
    TestCounter() { m_events = &m_points.add(DIID_TestCounterEvents); }
    ~TestCounter() override { m_events->disconnectAll(); }

    HRESULT Add(LONG a, LONG b, LONG* sum) override
    {
        if (!sum) return E_POINTER;
        *sum = a + b;
        // The running total covers all calls on this object: Add(2, 3) then Add(1, 1) leaves 7.
        m_total += *sum;
        return S_OK;
    }
    HRESULT get_Name(BSTR* name) override
    {
        // The caller gets its own copy of the name and must free it; the null check comes first so
        // that nothing is allocated without a place to put it.
        if (!name) return E_POINTER;
        *name = m_name.copy();
        return S_OK;
    }
    HRESULT put_Name(BSTR name) override
    {
        // Stored before the event is fired, so a sink that reads Name from its handler sees the
        // new value.
        m_name = com::Bstr(com::bstrView(name));
        m_events->fire(DISPID_TestChanged, {com::Variant(m_name.view()), com::Variant(m_total)});
        return S_OK;
    }
    HRESULT get_Total(LONG* total) override
    {
        if (!total) return E_POINTER;
        *total = m_total;
        return S_OK;
    }
    HRESULT Fail(BSTR why) override
    {
        // Records the text and the interface IID along with the code, so "because" yields the
        // description "Refused: because".
        return com::setError(E_TEST_REFUSED, kTestProgId, u"Refused: " + std::u16string(com::bstrView(why)),
                             ITestCounter::kIid);
    }
    HRESULT Join(BSTR a, VARIANT sep, VARIANT b, BSTR* joined) override
    {
        std::u16string out(com::bstrView(a));
        std::u16string separator = u",";
        // COM marks an omitted optional argument as VT_ERROR with DISP_E_PARAMNOTFOUND; then the
        // comma stays. An argument of another kind is turned into text.
        if (!(sep.vt == VT_ERROR && sep.scode == DISP_E_PARAMNOTFOUND))
            separator = com::Variant(sep).toString();
        // The separator is added only together with b, so "a" alone gives "a", while "a" and 7
        // without a separator give "a,7".
        if (!(b.vt == VT_ERROR && b.scode == DISP_E_PARAMNOTFOUND))
            out += separator + com::Variant(b).toString();
        *joined = com::allocBstr(out);
        return S_OK;
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == ITestCounter::kIid ? S_OK : S_FALSE; }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** e) override { return m_points.enumConnectionPoints(e); }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** p) override
    {
        return m_points.findConnectionPoint(riid, p);
    }

    static const com::DispatchTable<TestCounter>& dispatchTable()
    {
        using M = com::DispatchMember<TestCounter>;
        // The getter and setter of Name share DISPID 2, and the call flags decide which one runs.
        // The numbers must agree with those documented for ITestCounter.
        static const com::DispatchTable<TestCounter> table{
            M(u"Add", 1).method(&TestCounter::Add),
            M(u"Name", 2).get(&TestCounter::get_Name).put(&TestCounter::put_Name),
            M(u"Total", 3).get(&TestCounter::get_Total),
            M(u"Fail", 4).method(&TestCounter::Fail),
            M(u"Join", 5).method(&TestCounter::Join),
        };
        return table;
    }

private:
    com::Bstr m_name{u"counter"};
    LONG m_total = 0;
    // Declared before m_events and constructed before the constructor body runs, which needs it to
    // add the event point.
    com::ConnectionPoints m_points{this};
    com::ConnectionPoint* m_events = nullptr;
};

const com::ServerClass kClasses[] = {
    {CLSID_TestCounter, kTestDescription, kTestProgId, kTestViProgId, &LIBID_TestServer, u"1.0",
     &com::createInstance<TestCounter>},
};

}  // namespace

LUMORA_COM_SERVER(kClasses)
