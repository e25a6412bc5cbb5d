// Client program for the activation tests: runs in its own process against the registry named
// by LUMORA_REGISTRY_DIR and prints what it sees, one "key: value" line per step.
//
//   com_test_client full     creation by CLSID/ProgID, calls by name, error object, event
//   com_test_client create   only the creation results (hex codes)
#include "platform/com/activation.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/error_info.h"
#include "platform/com/tests/test_server.h"
#include "platform/text/utf.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string utf8(std::u16string_view s) { return lumora::text::toUtf8(s); }

void print(const char* key, const std::string& value) { std::printf("%s: %s\n", key, value.c_str()); }

// Gives the HRESULT as eight uppercase digits, so S_OK prints as 00000000. The cast to unsigned
// keeps failure codes, which are negative, in the form %X expects.
std::string hex(HRESULT hr)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(hr));
    return buf;
}

// Event sink: records the Changed events it receives.
class Sink : public com::DispatchObject<Sink, IDispatch> {
public:
    std::string received;
    // Answers the event IID with the sink's IDispatch, since a dispatch interface has no vtable
    // methods of its own: events arrive through Invoke. Other IIDs go to the base class, which
    // does not list this one.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == DIID_TestCounterEvents) {
            // The caller receives a counted reference and will release it, so it must be added
            // before the pointer is handed out.
            AddRef();
            *ppv = static_cast<IDispatch*>(this);
            return S_OK;
        }
        return com::DispatchObject<Sink, IDispatch>::QueryInterface(riid, ppv);
    }
    static const com::DispatchTable<Sink>& dispatchTable()
    {
        using M = com::DispatchMember<Sink>;
        // Built on the first call and shared by all sinks, which is why the handler gets its sink
        // as a parameter instead of capturing one.
        static const com::DispatchTable<Sink> table{
            M(u"Changed", DISPID_TestChanged).method([](Sink& self, com::DispatchArgs& args, VARIANT*) -> HRESULT {
                std::u16string name;
                LONG total = 0;
                // Argument 0 is the name and 1 the total, in the order the server passes them to
                // fire. A failed conversion returns its code before anything is recorded.
                if (HRESULT hr = args.getString(0, name); FAILED(hr)) return hr;
                if (HRESULT hr = args.getLong(1, total); FAILED(hr)) return hr;
                self.received += utf8(name) + "/" + std::to_string(total) + ";";
                return S_OK;
            }),
        };
        return table;
    }
};

// Prints the codes and returns 0 even when creation fails, so a caller must read the output, not
// the exit status, to learn the outcome.
int create()
{
    com::ComPtr<IUnknown> object;
    print("clsid", hex(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.putVoid())));
    CLSID clsid{};
    print("progid", hex(CLSIDFromProgID(kTestProgId, &clsid)));
    com::ComPtr<IDispatch> byName;
    print("byname", hex(com::createInstance(kTestViProgId, byName)));
    return 0;
}

// Runs the steps in a fixed order on one counter, and later output depends on earlier calls: the
// total left by Add is sent with the event. Only a failed first creation ends the run early with
// status 1; later failures show up in the printed codes.
int full()
{
    // Creation by CLSID, then by both ProgIDs: all must give the same class.
    com::ComPtr<ITestCounter> counter;
    HRESULT hr = CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, ITestCounter::kIid, counter.putVoid());
    print("clsid", hex(hr));
    if (FAILED(hr)) return 1;
    for (const char16_t* progId : {kTestProgId, kTestViProgId}) {
        // Zeroed first, so a failed lookup compares unequal to the test class and prints
        // "other-class".
        CLSID clsid{};
        hr = CLSIDFromProgID(progId, &clsid);
        com::ComPtr<IDispatch> other;
        if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, other.putVoid());
        print("progid", utf8(progId) + " " + hex(hr) + (clsid == CLSID_TestCounter ? " same-class" : " other-class"));
    }

    // Calls by name through IDispatch.
    com::ComPtr<IDispatch> d = counter.as<IDispatch>();
    com::Variant result;
    // One argument is a number and the other text; Add takes two LONGs, so the dispatcher has to
    // convert "3" before the call. The expected sum is 5, which also becomes the counter's total.
    hr = com::callMethod(d.get(), u"add", {com::Variant(2), com::Variant(u"3")}, result.put());
    print("add", hex(hr) + " " + utf8(result.toString()));
    hr = com::putProperty(d.get(), u"Name", com::Variant(u"k\u00e5lle"));
    print("put", hex(hr));
    // The different case from "Name" above checks that member lookup ignores case.
    hr = com::getProperty(d.get(), u"NAME", result.put());
    print("name", hex(hr) + " " + utf8(result.toString()));
    // Join's separator and second value are left out here, which the server treats as omitted and
    // returns just "a". With all three arguments below, the number 7 becomes text and the result
    // is "a-7".
    hr = com::callMethod(d.get(), u"Join", {com::Variant(u"a")}, result.put());
    print("join1", hex(hr) + " " + utf8(result.toString()));
    hr = com::callMethod(d.get(), u"Join", {com::Variant(u"a"), com::Variant(u"-"), com::Variant(7)}, result.put());
    print("join3", hex(hr) + " " + utf8(result.toString()));
    DISPID id = 0;
    print("unknown", hex(com::getDispId(d.get(), u"NoSuchMember", id)));

    // A failing call: DISP_E_EXCEPTION with EXCEPINFO, and the error object for GetErrorInfo.
    std::u16string why = u"because";
    // The arguments are built by hand because Invoke is called directly, to get at the EXCEPINFO
    // it fills.
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = SysAllocString(why.c_str());
    // One positional argument and no named ones.
    DISPPARAMS params{&arg, nullptr, 1, 0};
    EXCEPINFO excep{};
    DISPID failId = 0;
    com::getDispId(d.get(), u"Fail", failId);
    hr = d->Invoke(failId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, &excep, nullptr);
    // Arguments stay owned by the caller of Invoke, so the string is freed here, after the call.
    VariantClear(&arg);
    print("fail", hex(hr) + " " + hex(excep.scode) + " " + utf8(com::bstrView(excep.bstrSource)) + " " +
                      utf8(com::bstrView(excep.bstrDescription)));
    // Frees the strings Invoke placed in the structure, so it must follow the print that reads
    // them.
    ClearExcepInfo(&excep);
    // A direct vtable call has no EXCEPINFO, so the description travels in the error object. It is
    // taken straight after the call, before another call could replace it.
    hr = counter->Fail(com::Bstr(u"direct").get());
    com::ErrorDetails details;
    const bool got = com::takeError(details);
    print("errorinfo", hex(hr) + " " + (got ? utf8(details.description) : std::string("none")) + " " +
                           (details.iid == ITestCounter::kIid ? "iid-ok" : "iid-wrong"));

    // Events: connect a sink, change the name, disconnect.
    auto container = counter.as<IConnectionPointContainer>();
    com::ComPtr<IConnectionPoint> point;
    // A missing container or a failed lookup leaves its code in hr, which skips Advise and is
    // printed on the event line.
    hr = container ? container->FindConnectionPoint(DIID_TestCounterEvents, point.put()) : E_NOINTERFACE;
    com::ComPtr<Sink> sink = com::make<Sink>();
    DWORD cookie = 0;
    if (SUCCEEDED(hr)) hr = point->Advise(static_cast<IDispatch*>(sink.get()), &cookie);
    com::putProperty(d.get(), u"Name", com::Variant(u"evented"));
    if (point) point->Unadvise(cookie);
    // Set after Unadvise, so this change must not reach the sink. The expected record is
    // "evented/5;" alone, with 5 from the earlier Add.
    com::putProperty(d.get(), u"Name", com::Variant(u"silent"));
    print("event", hex(hr) + " " + sink->received);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: com_test_client full|create\n");
        return 2;
    }
    // Lives until main returns, so the interface pointers local to full and create are released
    // while COM is still initialised.
    com::ScopedCoInit init;
    if (std::strcmp(argv[1], "full") == 0) return full();
    if (std::strcmp(argv[1], "create") == 0) return create();
    return 2;
}
