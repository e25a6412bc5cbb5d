/*
 * A constant table ties each script class to its identifiers and creating function, and in-process
 * registration walks such a table. Each entry's creator is wrapped in a class factory and
 * registered with COM, and the cookie that comes back is kept so that destruction withdraws
 * exactly the registrations that succeeded.
 */
#include "engine/com/class_registration.h"

#include "engine/com/result_com.h"
#include "engine/com/string_list.h"
#include "engine/com/xml_com.h"
#include "platform/com/activation.h"

namespace kado {

namespace {

HRESULT createStringList(REFIID riid, void** ppv) { return com::createInstance<CStringList>(riid, ppv); }
HRESULT createXmlCom(REFIID riid, void** ppv) { return com::createInstance<CXMLCOM>(riid, ppv); }
HRESULT createResultCom(REFIID riid, void** ppv) { return com::createInstance<CResultCOM>(riid, ppv); }

const com::ServerClass kScriptClasses[] = {
    {CLSID_StringList, u"StringList Class", u"KadoCOM.StringList.1", u"KadoCOM.StringList", &LIBID_KADOCOMLib,
     u"1.0", &createStringList},
    {CLSID_XMLCOM, u"XMLCOM Class", u"KadoCOM.XMLCOM.1", u"KadoCOM.XMLCOM", &LIBID_KADOCOMLib, u"1.0",
     &createXmlCom},
    {CLSID_ResultCOM, u"ResultCOM Class", u"KadoCOM.ResultCOM.1", u"KadoCOM.ResultCOM", &LIBID_KADOCOMLib, u"1.0",
     &createResultCom},
};

}  // namespace

std::span<const com::ServerClass> scriptClassEntries() { return kScriptClasses; }

InProcessClasses::InProcessClasses(std::span<const com::ServerClass> classes)
{
    for (const com::ServerClass& c : classes) {
        // COM takes its own reference to a registered factory, so this one can go at the end of
        // each pass.
        com::ComPtr<com::ClassFactory> factory = com::make<com::ClassFactory>(c.create);
        DWORD cookie = 0;
        const HRESULT hr = factory ? CoRegisterClassObject(c.clsid, factory->identity(), CLSCTX_INPROC_SERVER,
                                                           REGCLS_MULTIPLEUSE, &cookie)
                                   : E_OUTOFMEMORY;
        // A failure does not stop the loop: if the second of three classes fails, result() gives
        // its code while the first and third stay registered.
        if (FAILED(hr)) {
            if (SUCCEEDED(m_result)) m_result = hr;
            continue;
        }
        m_cookies.push_back(cookie);
    }
}

InProcessClasses::~InProcessClasses()
{
    for (DWORD cookie : m_cookies) CoRevokeClassObject(cookie);
}

}  // namespace kado
