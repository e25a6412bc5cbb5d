/*
 * Drives the connection point classes through a small event source and recording sinks. A test
 * gets the kEvents point from the source, connects sinks with Advise, fires events through the
 * source and reads each sink's log. Cookies from Advise are the handles for Unadvise. The
 * remaining tests cover refusals, enumerators that work on a snapshot, and the references a
 * connection holds on its sink.
 */
#include "platform/com/connection_point.h"

#include "platform/com/dispatch_table.h"

#include <gtest/gtest.h>

namespace {

using com::Variant;

constexpr IID kEvents = com::guid("{C0000000-0000-0000-0000-000000000001}");
constexpr IID kOtherEvents = com::guid("{C0000000-0000-0000-0000-000000000002}");

// Minimal event source that forwards both container methods to m_points. It offers kEvents only,
// so a lookup of another interface has to fail.
class Source : public com::Object<IConnectionPointContainer> {
public:
    // m_points is already constructed when the body runs, so the point can be added here. The
    // stored pointer is borrowed from m_points and must not outlive it.
    Source() { m_events = &m_points.add(kEvents); }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** e) override { return m_points.enumConnectionPoints(e); }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** p) override
    {
        return m_points.findConnectionPoint(riid, p);
    }
    com::ConnectionPoint& events() { return *m_events; }

private:
    com::ConnectionPoints m_points{this};
    com::ConnectionPoint* m_events;
};

// A scripting-style sink: only IDispatch. Records "id:args" per call.
class Sink : public com::Object<IDispatch> {
public:
    std::u16string log;
    // Returned from each Invoke after logging, so a test can make a sink fail and still see that
    // it was called.
    HRESULT result = S_OK;
    HRESULT GetTypeInfoCount(UINT* n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        EXPECT_EQ(flags, DISPATCH_METHOD);
        // Gives one readable character for ids 0 to 9 only; events fired in these tests must stay
        // in that range.
        log += static_cast<char16_t>(u'0' + id);
        log += u':';
        // rgvarg holds the arguments in reverse, so counting down restores call order. For fire(3,
        // {"first", 2}) index 1 is "first" and index 0 is 2, which logs "3:first,2,;". Testing
        // before the decrement keeps the unsigned index from wrapping when cArgs is 0.
        for (UINT i = params->cArgs; i-- > 0;) log += Variant(params->rgvarg[i]).toString() + u",";
        log += u";";
        return result;
    }
};

// A valid COM object that implements neither IDispatch nor the event interface, so Advise has
// nothing to call events on.
class NotASink : public com::Object<IConnectionPoint> {
public:
    HRESULT GetConnectionInterface(IID*) override { return E_NOTIMPL; }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
    HRESULT Advise(IUnknown*, DWORD*) override { return E_NOTIMPL; }
    HRESULT Unadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }
};

class ConnectionPointTest : public ::testing::Test {
protected:
    // The framework builds a new fixture for each test, so no connections carry over between
    // tests.
    com::ComPtr<Source> m_source = com::make<Source>();
    com::ComPtr<IConnectionPoint> point()
    {
        com::ComPtr<IConnectionPoint> p;
        EXPECT_EQ(m_source->FindConnectionPoint(kEvents, p.put()), S_OK);
        return p;
    }
};

TEST_F(ConnectionPointTest, FiresToEveryConnectedSinkInArgumentOrder)
{
    auto a = com::make<Sink>();
    auto b = com::make<Sink>();
    auto p = point();
    DWORD ca = 0, cb = 0;
    ASSERT_EQ(p->Advise(static_cast<IDispatch*>(a.get()), &ca), S_OK);
    ASSERT_EQ(p->Advise(static_cast<IDispatch*>(b.get()), &cb), S_OK);
    EXPECT_NE(ca, cb);
    EXPECT_EQ(m_source->events().fire(3, {Variant(u"first"), Variant(2)}), S_OK);
    EXPECT_EQ(a->log, u"3:first,2,;");
    EXPECT_EQ(b->log, u"3:first,2,;");

    EXPECT_EQ(p->Unadvise(ca), S_OK);
    // A cookie is good for one disconnect; using it again is reported as an error and leaves sink
    // b connected, as the next event shows.
    EXPECT_EQ(p->Unadvise(ca), CONNECT_E_NOCONNECTION);
    m_source->events().fire(4);
    EXPECT_EQ(a->log, u"3:first,2,;");
    EXPECT_EQ(b->log, u"3:first,2,;4:;");
}

TEST_F(ConnectionPointTest, AFailingSinkDoesNotStopTheOthers)
{
    auto a = com::make<Sink>();
    auto b = com::make<Sink>();
    a->result = E_FAIL;
    auto p = point();
    // Both Advise calls write the same variable. That is enough here because neither connection is
    // ended by hand.
    DWORD cookie;
    p->Advise(static_cast<IDispatch*>(a.get()), &cookie);
    p->Advise(static_cast<IDispatch*>(b.get()), &cookie);
    // The failure is passed back to the caller, but only after b has been called too.
    EXPECT_EQ(m_source->events().fire(1), E_FAIL);
    EXPECT_EQ(b->log, u"1:;");
}

TEST_F(ConnectionPointTest, LookupAndRefusals)
{
    com::ComPtr<IConnectionPoint> none;
    EXPECT_EQ(m_source->FindConnectionPoint(kOtherEvents, none.put()), CONNECT_E_NOCONNECTION);
    EXPECT_FALSE(none);

    auto p = point();
    IID iid{};
    EXPECT_EQ(p->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, kEvents);
    com::ComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(p->GetConnectionPointContainer(container.put()), S_OK);
    EXPECT_TRUE(com::sameObject(container.get(), m_source->identity()));

    auto notSink = com::make<NotASink>();
    // A nonzero start value makes it visible that a refused Advise resets the cookie to 0.
    DWORD cookie = 77;
    EXPECT_EQ(p->Advise(static_cast<IConnectionPoint*>(notSink.get()), &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(p->Advise(nullptr, &cookie), E_POINTER);
}

TEST_F(ConnectionPointTest, EnumeratorsSnapshotTheConnections)
{
    auto a = com::make<Sink>();
    auto p = point();
    DWORD cookie = 0;
    p->Advise(static_cast<IDispatch*>(a.get()), &cookie);
    com::ComPtr<IEnumConnections> e;
    ASSERT_EQ(p->EnumConnections(e.put()), S_OK);
    p->Unadvise(cookie);  // the enumerator keeps its snapshot
    CONNECTDATA data[2];
    ULONG fetched = 0;
    // Two entries are asked for and one exists, so the call reports S_FALSE while still delivering
    // that one; fetched tells how many elements of data may be read.
    EXPECT_EQ(e->Next(2, data, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(data[0].dwCookie, cookie);
    EXPECT_TRUE(com::sameObject(data[0].pUnk, static_cast<IDispatch*>(a.get())));
    // Next hands out a counted reference, which the caller must give back.
    data[0].pUnk->Release();
    EXPECT_EQ(e->Reset(), S_OK);
    // Reset returned to the start of a one-entry list, so skipping two runs past the end.
    EXPECT_EQ(e->Skip(2), S_FALSE);

    com::ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(m_source->EnumConnectionPoints(points.put()), S_OK);
    IConnectionPoint* cp = nullptr;
    EXPECT_EQ(points->Next(1, &cp, nullptr), S_OK);
    EXPECT_EQ(cp, p.get());
    cp->Release();
    com::ComPtr<IEnumConnectionPoints> clone;
    EXPECT_EQ(points->Clone(clone.put()), S_OK);
    // The source has one point and the original enumerator has already passed it. The clone copies
    // that position and therefore has nothing left to return.
    EXPECT_EQ(clone->Next(1, &cp, nullptr), S_FALSE) << "the clone starts where the original was";
}

TEST_F(ConnectionPointTest, SinksAreReleasedWithTheSource)
{
    auto a = com::make<Sink>();
    // Reads the reference count without changing it: AddRef and Release cancel out, and Release
    // returns the remaining count.
    auto refs = [&] {
        a->AddRef();
        return a->Release();
    };
    {
        auto p = point();
        DWORD cookie;
        p->Advise(static_cast<IDispatch*>(a.get()), &cookie);
        // One reference belongs to a, the other to the connection.
        EXPECT_EQ(refs(), 2u);
    }
    // The point went out of scope above, so this drops the test's last hold on the source. Its
    // connection must then let go of the sink, leaving only the reference in a.
    m_source.reset();
    EXPECT_EQ(refs(), 1u);
}

}  // namespace
