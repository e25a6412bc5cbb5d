/*
 * Turns a failure into the thread's COM error object plus the HRESULT that the failing method
 * returns. The overloads taking a class id look up its ProgID and pass it on as the source. Those
 * taking a source text choose the result code and description and call installErrorObject, which
 * fills the object and installs it. Each reporting function catches exceptions itself, so a failed
 * allocation comes back as E_OUTOFMEMORY.
 */
#include "engine/messages/com_error.h"

#include <string>

#include "engine/messages/internal/error_object.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"

namespace kado {

namespace internal {

HRESULT installErrorObject(HRESULT result, REFIID iid, std::u16string_view source,
                           std::u16string_view description, ErrorObjectFactory factory) {
    ICreateErrorInfo* create = nullptr;
    if (FAILED(factory(&create)) || !create) return E_OUTOFMEMORY;
    // The setters take NUL-terminated strings.
    std::u16string sourceText(source);
    std::u16string descriptionText(description);
    IErrorInfo* info = nullptr;
    HRESULT hr = create->SetGUID(iid);
    if (SUCCEEDED(hr)) hr = create->SetSource(sourceText.data());
    if (SUCCEEDED(hr)) hr = create->SetDescription(descriptionText.data());
    // SetErrorInfo takes an IErrorInfo, so the filled object is asked for that interface.
    if (SUCCEEDED(hr)) hr = create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    if (SUCCEEDED(hr) && info) {
        SetErrorInfo(0, info);
        // SetErrorInfo keeps its own reference, so the one from QueryInterface is given back here.
        info->Release();
    }
    create->Release();
    return SUCCEEDED(hr) && info ? result : E_OUTOFMEMORY;
}

}  // namespace internal

std::u16string ProgIdOf(REFCLSID clsid) {
    LPOLESTR progId = nullptr;
    if (FAILED(ProgIDFromCLSID(clsid, &progId)) || !progId) return {};
    std::u16string out(progId);
    CoTaskMemFree(progId);
    return out;
}

HRESULT ReportKadoError(const KadoException& e, REFIID iid, std::u16string_view source) {
    try {
        const HRESULT result = static_cast<HRESULT>(errorResultFor(e.code()));
        // The frame is a temporary string that lives until this call returns, long enough for the
        // view made of it.
        return internal::installErrorObject(result, iid, source,
                                            explanationFrame(e.description(), e.function()));
    } catch (...) {  // nothing may escape a component method
        return E_OUTOFMEMORY;
    }
}

HRESULT ReportKadoError(const KadoException& e, REFIID iid, REFCLSID clsid) {
    try {
        return ReportKadoError(e, iid, ProgIdOf(clsid));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ReportDispError(std::u16string_view text, REFIID iid, std::u16string_view source) {
    try {
        return internal::installErrorObject(DISP_E_EXCEPTION, iid, source, text);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ReportDispError(std::u16string_view text, REFIID iid, REFCLSID clsid) {
    try {
        return ReportDispError(text, iid, ProgIdOf(clsid));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace kado
