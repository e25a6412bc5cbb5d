#pragma once
// Connection points: objects firing events to sinks that clients connect.

#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

struct IConnectionPoint;
struct IConnectionPointContainer;

// One connection: the sink and its cookie.
struct CONNECTDATA {
    IUnknown* pUnk;  // the sink (AddRef'ed when returned by an enumerator)
    DWORD dwCookie;  // the cookie Advise returned
};

// Enumerates the connections of a connection point (a snapshot taken when created).
struct IEnumConnections : IUnknown {
    static constexpr IID kIid = com::guid("{B196B287-BAB4-101A-B69C-00AA00341D07}");
    // Next cConnections items; S_FALSE when fewer remain.
    virtual HRESULT Next(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) = 0;
    // Skips items; S_FALSE when fewer remain.
    virtual HRESULT Skip(ULONG cConnections) = 0;
    // Back to the start.
    virtual HRESULT Reset() = 0;
    // A copy at the same position.
    virtual HRESULT Clone(IEnumConnections** ppEnum) = 0;
};

// Enumerates the connection points of a container.
struct IEnumConnectionPoints : IUnknown {
    static constexpr IID kIid = com::guid("{B196B285-BAB4-101A-B69C-00AA00341D07}");
    // Next cConnections items (AddRef'ed); S_FALSE when fewer remain.
    virtual HRESULT Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
    // Skips items; S_FALSE when fewer remain.
    virtual HRESULT Skip(ULONG cConnections) = 0;
    // Back to the start.
    virtual HRESULT Reset() = 0;
    // A copy at the same position.
    virtual HRESULT Clone(IEnumConnectionPoints** ppEnum) = 0;
};

// An outgoing interface of an object: clients Advise sinks implementing it.
struct IConnectionPoint : IUnknown {
    static constexpr IID kIid = com::guid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
    // IID of the outgoing (sink) interface.
    virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
    // The object owning this connection point.
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    // Connects a sink; CONNECT_E_CANNOTCONNECT when it lacks the sink interface.
    virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    // Disconnects; CONNECT_E_NOCONNECTION for an unknown cookie.
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
    // Enumerates the current connections.
    virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;
};

// An object with outgoing interfaces.
struct IConnectionPointContainer : IUnknown {
    static constexpr IID kIid = com::guid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
    // Enumerates the connection points.
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    // The connection point for sink interface riid; CONNECT_E_NOCONNECTION when there is none.
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;
};

inline constexpr IID IID_IConnectionPoint = IConnectionPoint::kIid;                    // IID
inline constexpr IID IID_IConnectionPointContainer = IConnectionPointContainer::kIid;  // IID
inline constexpr IID IID_IEnumConnections = IEnumConnections::kIid;                    // IID
inline constexpr IID IID_IEnumConnectionPoints = IEnumConnectionPoints::kIid;          // IID

namespace com {

// A connection point embedded in the object that owns it; its lifetime is the owner's
// (AddRef/Release go to the owner). Events are fired through the sinks' IDispatch.
class ConnectionPoint : public IConnectionPoint {
public:
    // owner: the containing object (not AddRef'ed); sinkIid: the outgoing interface.
    ConnectionPoint(IConnectionPointContainer* owner, const IID& sinkIid);
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;
    virtual ~ConnectionPoint();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetConnectionInterface(IID* pIID) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    HRESULT Unadvise(DWORD dwCookie) override;
    HRESULT EnumConnections(IEnumConnections** ppEnum) override;

    // The outgoing interface.
    const IID& sinkIid() const { return m_sinkIid; }
    // The connected sinks, each as the sink interface (AddRef'ed snapshot).
    std::vector<ComPtr<IUnknown>> sinks() const;
    // True when at least one sink is connected.
    bool hasSinks() const { return !m_sinks.empty(); }
    // Calls member id as a method on every sink through IDispatch; args in natural order.
    // A sink that fails does not stop the others; returns the first failure, else S_OK.
    HRESULT fire(DISPID id, std::initializer_list<Variant> args = {});
    // Same with a vector of arguments.
    HRESULT fire(DISPID id, const std::vector<Variant>& args);
    // Drops every sink (the owner calls this when it shuts down).
    void disconnectAll();

private:
    IConnectionPointContainer* m_owner;
    IID m_sinkIid;
    std::map<DWORD, ComPtr<IUnknown>> m_sinks;
    DWORD m_nextCookie = 1;
};

// The connection points of one object, for its IConnectionPointContainer methods to forward to.
class ConnectionPoints {
public:
    // owner: the containing object (not AddRef'ed).
    explicit ConnectionPoints(IConnectionPointContainer* owner) : m_owner(owner) {}
    // Adds a connection point for sink interface iid and returns it.
    ConnectionPoint& add(const IID& iid);
    // The point for iid, or null.
    ConnectionPoint* find(const IID& iid) const;
    // Implementation of IConnectionPointContainer::FindConnectionPoint.
    HRESULT findConnectionPoint(REFIID riid, IConnectionPoint** ppCP) const;
    // Implementation of IConnectionPointContainer::EnumConnectionPoints.
    HRESULT enumConnectionPoints(IEnumConnectionPoints** ppEnum) const;

private:
    IConnectionPointContainer* m_owner;
    std::vector<std::unique_ptr<ConnectionPoint>> m_points;
};

}  // namespace com
