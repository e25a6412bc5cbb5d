/*
 * Connects event sinks to an object and calls them through IDispatch. ConnectionPoints finds a
 * ConnectionPoint by its sink interface; Advise stores a sink there under a cookie, and Unadvise
 * uses that cookie to remove it. Points have no reference count of their own and forward to their
 * owner. Firing and enumeration both work on copies that hold their own references, so the sink
 * list may change meanwhile.
 */
#include "platform/com/connection_point.h"

#include "platform/com/object.h"

#include <utility>

namespace {

// Snapshot enumerator over a list of items; Item is copied out with AddRef.
template <class Interface, class Item, void (*AddRefItem)(Item&)>
class SnapshotEnum : public com::Object<Interface> {
public:
    // The items must arrive already AddRef'ed: the enumerator takes over those references and its
    // destructor releases them.
    explicit SnapshotEnum(std::vector<Item> items, std::size_t pos = 0) : m_items(std::move(items)), m_pos(pos) {}
    ~SnapshotEnum() override
    {
        for (Item& item : m_items) release(item);
    }
    HRESULT Next(ULONG count, Item* out, ULONG* fetched) override
    {
        // Without fetched the caller could not tell how many items a short batch holds, so it may
        // be null only when at most one is requested.
        if (!out || (count > 1 && !fetched)) return E_POINTER;
        ULONG n = 0;
        while (n < count && m_pos < m_items.size()) {
            out[n] = m_items[m_pos++];
            AddRefItem(out[n]);
            ++n;
        }
        if (fetched) *fetched = n;
        // With three items, Next(2) returns S_OK with two, and a second Next(2) returns S_FALSE
        // with one. The caller must release each item it received.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        // Comparing with what is left avoids an overflowing m_pos + count. With one item left,
        // Skip(2) moves to the end and returns S_FALSE.
        const std::size_t left = m_items.size() - m_pos;
        if (count > left) {
            m_pos = m_items.size();
            return S_FALSE;
        }
        m_pos += count;
        return S_OK;
    }
    HRESULT Reset() override
    {
        m_pos = 0;
        return S_OK;
    }
    HRESULT Clone(Interface** ppEnum) override
    {
        if (!ppEnum) return E_POINTER;
        std::vector<Item> copy = m_items;
        // Copying the vector copies bare pointers, so the clone needs a reference of its own to
        // each item. It starts at the current position, not at the beginning.
        for (Item& item : copy) AddRefItem(item);
        return com::createInstance<SnapshotEnum>(Interface::kIid, reinterpret_cast<void**>(ppEnum), std::move(copy),
                                                 m_pos);
    }

private:
    static void release(CONNECTDATA& d)
    {
        if (d.pUnk) d.pUnk->Release();
    }
    static void release(IConnectionPoint*& p)
    {
        if (p) p->Release();
    }

    std::vector<Item> m_items;
    std::size_t m_pos;
};

void addRefConnection(CONNECTDATA& d)
{
    if (d.pUnk) d.pUnk->AddRef();
}
void addRefPoint(IConnectionPoint*& p)
{
    if (p) p->AddRef();
}

using ConnectionsEnum = SnapshotEnum<IEnumConnections, CONNECTDATA, &addRefConnection>;
using PointsEnum = SnapshotEnum<IEnumConnectionPoints, IConnectionPoint*, &addRefPoint>;

}  // namespace

namespace com {

ConnectionPoint::ConnectionPoint(IConnectionPointContainer* owner, const IID& sinkIid)
    : m_owner(owner), m_sinkIid(sinkIid)
{
}

ConnectionPoint::~ConnectionPoint() = default;

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IConnectionPoint) return E_NOINTERFACE;
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

// Counted on the owner, so a client that holds only this point still keeps the whole container
// alive.
ULONG ConnectionPoint::AddRef() { return m_owner->AddRef(); }

ULONG ConnectionPoint::Release() { return m_owner->Release(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID* pIID)
{
    if (!pIID) return E_POINTER;
    *pIID = m_sinkIid;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC)
{
    if (!ppCPC) return E_POINTER;
    *ppCPC = m_owner;
    m_owner->AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie)
{
    // Cleared before the checks, so a failed Advise leaves 0 whenever there is somewhere to write
    // it.
    if (pdwCookie) *pdwCookie = 0;
    if (!pUnkSink || !pdwCookie) return E_POINTER;
    ComPtr<IUnknown> sink;
    if (FAILED(pUnkSink->QueryInterface(m_sinkIid, sink.putVoid())) || !sink) {
        // Event sinks of scripting clients implement only IDispatch.
        if (FAILED(pUnkSink->QueryInterface(IID_IDispatch, sink.putVoid())) || !sink) return CONNECT_E_CANNOTCONNECT;
    }
    // After the highest cookie has been given out, the increment below wraps to 0, and from then
    // on new sinks are refused rather than given a cookie that may still be in use.
    if (m_nextCookie == 0) return CONNECT_E_ADVISELIMIT;
    const DWORD cookie = m_nextCookie++;
    m_sinks.emplace(cookie, std::move(sink));
    *pdwCookie = cookie;
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD dwCookie)
{
    auto it = m_sinks.find(dwCookie);
    if (it == m_sinks.end()) return CONNECT_E_NOCONNECTION;
    // Released after the map no longer holds it, so a sink's destructor may call back in.
    ComPtr<IUnknown> sink = std::move(it->second);
    m_sinks.erase(it);
    return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    std::vector<CONNECTDATA> items;
    // copy() adds the reference that the enumerator will release.
    for (const auto& [cookie, sink] : m_sinks) items.push_back(CONNECTDATA{sink.copy(), cookie});
    return createInstance<ConnectionsEnum>(IID_IEnumConnections, reinterpret_cast<void**>(ppEnum), std::move(items));
}

// Each copied ComPtr holds a reference, so a sink that is unadvised during fire() lives until the
// loop is done.
std::vector<ComPtr<IUnknown>> ConnectionPoint::sinks() const
{
    std::vector<ComPtr<IUnknown>> out;
    for (const auto& entry : m_sinks) out.push_back(entry.second);
    return out;
}

HRESULT ConnectionPoint::fire(DISPID id, std::initializer_list<Variant> args)
{
    return fire(id, std::vector<Variant>(args));
}

HRESULT ConnectionPoint::fire(DISPID id, const std::vector<Variant>& args)
{
    HRESULT first = S_OK;
    // A snapshot: sinks may unadvise while being called.
    for (const ComPtr<IUnknown>& sink : sinks()) {
        ComPtr<IDispatch> d = sink.as<IDispatch>();
        // A sink without IDispatch cannot be called here; it is skipped and does not count as a
        // failure.
        if (!d) continue;
        // DISPPARAMS takes arguments last to first, so (1, 2, 3) is passed as 3, 2, 1. The array
        // is rebuilt for each sink.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        EXCEPINFO excep{};
        const HRESULT hr =
            d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, &excep, nullptr);
        // Frees any strings the sink put into the exception info; only the result code is used.
        ClearExcepInfo(&excep);
        // One failing sink does not stop the others. Results S_OK, E_FAIL, E_POINTER make fire()
        // return E_FAIL, the first failure.
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    return first;
}

void ConnectionPoint::disconnectAll()
{
    // The sinks are released when this local goes out of scope. By then m_sinks is empty, so a
    // sink that calls back during its release finds no connections.
    auto sinks = std::move(m_sinks);
    m_sinks.clear();
}

ConnectionPoint& ConnectionPoints::add(const IID& iid)
{
    // Points are held by pointer, so the returned reference stays valid when the vector grows.
    m_points.push_back(std::make_unique<ConnectionPoint>(m_owner, iid));
    return *m_points.back();
}

ConnectionPoint* ConnectionPoints::find(const IID& iid) const
{
    for (const auto& p : m_points)
        if (p->sinkIid() == iid) return p.get();
    return nullptr;
}

HRESULT ConnectionPoints::findConnectionPoint(REFIID riid, IConnectionPoint** ppCP) const
{
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    ConnectionPoint* p = find(riid);
    if (!p) return CONNECT_E_NOCONNECTION;
    // The caller's reference, which lands on the owner through ConnectionPoint::AddRef.
    p->AddRef();
    *ppCP = p;
    return S_OK;
}

HRESULT ConnectionPoints::enumConnectionPoints(IEnumConnectionPoints** ppEnum) const
{
    if (!ppEnum) return E_POINTER;
    std::vector<IConnectionPoint*> items;
    for (const auto& p : m_points) {
        // One reference per listed point, handed over to the enumerator, which releases them when
        // destroyed.
        p->AddRef();
        items.push_back(p.get());
    }
    return createInstance<PointsEnum>(IID_IEnumConnectionPoints, reinterpret_cast<void**>(ppEnum), std::move(items));
}

}  // namespace com
