/*
 * Keeps one pending error object per thread and converts between that object and plain strings.
 * setError fills a fresh object through its write interface, asks it for the read interface and
 * passes that to SetErrorInfo; takeError fetches the object and copies its fields out.
 * SetErrorInfo and GetErrorInfo forward to whatever com::runtimeLink() returns, while the two
 * local functions work directly on the thread-local slot.
 */
#include "platform/com/error_info.h"

#include "platform/com/com_ptr.h"
#include "platform/com/internal/runtime.h"
#include "platform/com/object.h"

#include <string>

namespace {

// The standard error object: both the write and the read side.
class ErrorObject : public com::Object<IErrorInfo, ICreateErrorInfo> {
public:
    HRESULT GetGUID(GUID* pGUID) override
    {
        if (!pGUID) return E_INVALIDARG;
        *pGUID = m_guid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* p) override { return out(m_source, p); }
    HRESULT GetDescription(BSTR* p) override { return out(m_description, p); }
    HRESULT GetHelpFile(BSTR* p) override { return out(m_helpFile, p); }
    HRESULT GetHelpContext(DWORD* p) override
    {
        if (!p) return E_INVALIDARG;
        *p = m_helpContext;
        return S_OK;
    }
    HRESULT SetGUID(REFGUID rguid) override
    {
        m_guid = rguid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR s) override { return in(m_source, s); }
    HRESULT SetDescription(LPOLESTR s) override { return in(m_description, s); }
    HRESULT SetHelpFile(LPOLESTR s) override { return in(m_helpFile, s); }
    HRESULT SetHelpContext(DWORD c) override
    {
        m_helpContext = c;
        return S_OK;
    }

private:
    // Getters hand back a newly allocated string, so the stored text stays intact. A null
    // allocation is reported as E_OUTOFMEMORY.
    static HRESULT out(const std::u16string& value, BSTR* p)
    {
        if (!p) return E_INVALIDARG;
        *p = com::allocBstr(value);
        return *p ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT in(std::u16string& field, LPOLESTR s)
    {
        // A null pointer clears the field, just as an empty string does.
        field = s ? s : u"";
        return S_OK;
    }

    GUID m_guid = GUID_NULL;
    std::u16string m_source, m_description, m_helpFile;
    DWORD m_helpContext = 0;
};

thread_local com::ComPtr<IErrorInfo> t_errorInfo;

}  // namespace

namespace com::internal {

HRESULT localSetErrorInfo(ULONG, IErrorInfo* info)
{
    t_errorInfo = info;
    return S_OK;
}

HRESULT localGetErrorInfo(ULONG, IErrorInfo** info)
{
    // detach gives the slot's reference to the caller and leaves the slot null, so a second call
    // in a row returns S_FALSE.
    if (!info) return E_INVALIDARG;
    *info = t_errorInfo.detach();
    return *info ? S_OK : S_FALSE;
}

}  // namespace com::internal

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo)
{
    if (!pperrinfo) return E_INVALIDARG;
    *pperrinfo = nullptr;
    return com::createInstance<ErrorObject>(IID_ICreateErrorInfo, reinterpret_cast<void**>(pperrinfo));
}

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo)
{
    return com::runtimeLink().setErrorInfo(dwReserved, perrinfo);
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo)
{
    return com::runtimeLink().getErrorInfo(dwReserved, pperrinfo);
}

namespace com {

HRESULT setError(HRESULT hr, std::u16string_view source, std::u16string_view description, const IID& iid,
                 std::u16string_view helpFile, DWORD helpContext)
{
    ComPtr<ICreateErrorInfo> create;
    // Failing to build the object loses only the details: the caller still gets its hr, and the
    // slot is not touched.
    if (FAILED(CreateErrorInfo(create.put()))) return hr;
    // The setters want mutable, NUL-terminated text, which a string_view cannot promise, hence the
    // copies. They read up to the first NUL, so "ab\0cd" is stored as "ab".
    std::u16string s(source), d(description), h(helpFile);
    create->SetGUID(iid);
    create->SetSource(s.data());
    create->SetDescription(d.data());
    create->SetHelpFile(h.data());
    create->SetHelpContext(helpContext);
    if (auto info = create.as<IErrorInfo>()) SetErrorInfo(0, info.get());
    return hr;
}

bool takeError(ErrorDetails& out)
{
    ComPtr<IErrorInfo> info;
    // S_FALSE would pass SUCCEEDED, so the test is for S_OK exactly; out is left unchanged here.
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return false;
    // Resetting first means a getter that fails leaves an empty field, not the caller's old value.
    out = ErrorDetails{};
    info->GetGUID(&out.iid);
    Bstr b;
    if (SUCCEEDED(info->GetSource(b.put()))) out.source = b.str();
    if (SUCCEEDED(info->GetDescription(b.put()))) out.description = b.str();
    if (SUCCEEDED(info->GetHelpFile(b.put()))) out.helpFile = b.str();
    info->GetHelpContext(&out.helpContext);
    return true;
}

}  // namespace com
