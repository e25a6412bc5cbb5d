/*
 * Turns calls on a COM object into validation reports for an internal file. A caller sets the
 * internal file first and may set an index file; the object keeps both between calls, and each
 * report is built from them. Work that can throw runs inside one wrapper, so no C++ exception
 * crosses the COM boundary and failures come back as an HRESULT with an error object.
 */
#include "engine/com/internal_file_handler.h"

#include "engine/com/internal/part_records.h"
#include "engine/com/validation_report.h"
#include "engine/messages/com_error.h"
#include "platform/text/utf.h"

namespace kado {

namespace {

// Runs body(), turning engine failures into error objects of this class.
template <class Body>
HRESULT guarded(const char* function, Body body)
{
    try {
        return body();
    } catch (const KadoException& e) {
        // Must precede the catch-all, which would replace the engine's own message with the
        // undefined one that names only the function.
        return ReportKadoError(e, IID_IInternalFileHandler, CLSID_InternalFileHandler);
    } catch (...) {
        return ReportKadoError(KadoException(msg::kUndefined, function), IID_IInternalFileHandler,
                               CLSID_InternalFileHandler);
    }
}

}  // namespace

HRESULT CInternalFileHandler::SetInternelFile(BSTR internalFile)
{
    return guarded("CInternalFileHandler::SetInternelFile", [&] {
        // Stored before the check, so the new path stays set even when opening it throws.
        m_internalFile.assign(com::bstrView(internalFile));
        // Opening shows at once whether the file can be read; each report reads it anew.
        internal::PartRecords check(lumora::text::toUtf8(m_internalFile));
        return S_OK;
    });
}

HRESULT CInternalFileHandler::SetIndexFile(BSTR IndexFile)
{
    return guarded("CInternalFileHandler::SetIndexFile", [&] {
        m_index.init(lumora::text::toUtf8(com::bstrView(IndexFile)));
        return S_OK;
    });
}

HRESULT CInternalFileHandler::GetValidationReport(BSTR filtyp, BSTR* report)
{
    // Tested outside the wrapper, so a null pointer yields a bare E_POINTER without an error
    // object. Clearing the result next means later failures leave the caller a null string.
    if (!report) return E_POINTER;
    *report = nullptr;
    constexpr const char* kFunction = "CInternalFileHandler::GetValidationReport";
    return guarded(kFunction, [&] {
        // The one failure described by its message alone, without the explanation frame.
        if (m_internalFile.empty())
            return com::setError(static_cast<HRESULT>(errorResultFor(msg::kInternalFileNotSet)),
                                 ProgIdOf(CLSID_InternalFileHandler), loadMessage(msg::kInternalFileNotSet),
                                 IID_IInternalFileHandler);
        const std::u16string text =
            ValidationReport(lumora::text::toUtf8(m_internalFile), com::bstrView(filtyp), m_index);
        *report = com::allocBstr(text);
        // A null string here means the allocation failed.
        return *report ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT CInternalFileHandler::InterfaceSupportsErrorInfo(REFIID riid)
{
    return riid == IID_IInternalFileHandler ? S_OK : S_FALSE;
}

const com::DispatchTable<CInternalFileHandler>& CInternalFileHandler::dispatchTable()
{
    using M = com::DispatchMember<CInternalFileHandler>;
    // Built on the first call and shared by all instances. Late-bound clients may hold on to these
    // ids, so keep them in step with the numbers in the interface.
    static const com::DispatchTable<CInternalFileHandler> table{
        M(u"SetInternelFile", 1).method(&CInternalFileHandler::SetInternelFile),
        M(u"GetValidationReport", 2).method(&CInternalFileHandler::GetValidationReport),
        M(u"SetIndexFile", 3).method(&CInternalFileHandler::SetIndexFile),
    };
    return table;
}

}  // namespace kado
