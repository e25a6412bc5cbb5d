#pragma once
// The test server's identifiers and interface, shared by the server, the client program and
// the tests.

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

// CLSID of the test class.
inline constexpr CLSID CLSID_TestCounter = com::guid("{6F1B7C2E-3D4A-4E5B-9C8D-1A2B3C4D5E01}");
// CLSID registered by nobody.
inline constexpr CLSID CLSID_Unregistered = com::guid("{6F1B7C2E-3D4A-4E5B-9C8D-1A2B3C4D5E99}");
// Type library id written at registration.
inline constexpr GUID LIBID_TestServer = com::guid("{6F1B7C2E-3D4A-4E5B-9C8D-1A2B3C4D5E02}");
// The events interface (a dispatch interface the client's sink implements).
inline constexpr IID DIID_TestCounterEvents = com::guid("{6F1B7C2E-3D4A-4E5B-9C8D-1A2B3C4D5E03}");
inline constexpr char16_t kTestProgId[] = u"Lumora.TestCounter.1";             // versioned ProgID
inline constexpr char16_t kTestViProgId[] = u"Lumora.TestCounter";             // version-independent
inline constexpr char16_t kTestDescription[] = u"Lumora test counter";          // CLSID description
inline constexpr DISPID DISPID_TestChanged = 1;                                // event Changed(name, total)
inline constexpr HRESULT E_TEST_REFUSED = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0201);  // Fail's code

// A counter with a name: the test class's interface.
struct ITestCounter : IDispatch {
    static constexpr IID kIid = com::guid("{6F1B7C2E-3D4A-4E5B-9C8D-1A2B3C4D5E04}");
    virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;            // DISPID 1: a + b, added to Total
    virtual HRESULT get_Name(BSTR* name) = 0;                      // DISPID 2: the name
    virtual HRESULT put_Name(BSTR name) = 0;                       // DISPID 2: sets it, fires Changed
    virtual HRESULT get_Total(LONG* total) = 0;                    // DISPID 3: sum of all Adds
    virtual HRESULT Fail(BSTR why) = 0;                            // DISPID 4: fails with E_TEST_REFUSED
    virtual HRESULT Join(BSTR a, VARIANT sep, VARIANT b, BSTR* joined) = 0;  // DISPID 5: optional args
};
