/*
 * Puts the database export behind a COM method: the BSTR arguments become UTF-8, and exceptions
 * from the export are turned into an HRESULT by ReportKadoError, since none may cross the COM
 * boundary.
 */
#include "engine/com/convert2access.h"

#include "engine/com/database_export.h"
#include "engine/messages/com_error.h"
#include "platform/text/utf.h"

namespace kado {

HRESULT CConvert2Access::Convert(BSTR InFile, BSTR OutFile, BSTR IndexFile, LONG filePart)
{
    using lumora::text::toUtf8;
    try {
        const bool exported = ExportFilePart(toUtf8(com::bstrView(InFile)), toUtf8(com::bstrView(OutFile)),
                                             toUtf8(com::bstrView(IndexFile)), filePart);
        // The value 2 is positive, so SUCCEEDED accepts it too; a caller must compare with S_OK to
        // notice that no rows were exported.
        return exported ? S_OK : kNoDatabaseSection;
    } catch (const KadoException& e) {
        return ReportKadoError(e, IID_IConvert2Access, CLSID_Convert2Access);
    } catch (...) {
        // Other exceptions, such as std::bad_alloc, lose their own text here.
        return ReportKadoError(KadoException(msg::kUndefined, "CConvert2Access::Convert"), IID_IConvert2Access,
                               CLSID_Convert2Access);
    }
}

HRESULT CConvert2Access::InterfaceSupportsErrorInfo(REFIID riid)
{
    return riid == IID_IConvert2Access ? S_OK : S_FALSE;
}

const com::DispatchTable<CConvert2Access>& CConvert2Access::dispatchTable()
{
    using M = com::DispatchMember<CConvert2Access>;
    static const com::DispatchTable<CConvert2Access> table{
        M(u"Convert", 1).method(&CConvert2Access::Convert),
    };
    return table;
}

}  // namespace kado
