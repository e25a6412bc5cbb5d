// The class-table entries of the engine's services: the validation report, the database export
// and the field information.
#include "engine/com/class_registration.h"
#include "engine/com/convert2access.h"
#include "engine/com/field_info.h"
#include "engine/com/internal_file_handler.h"
#include "engine/com/server_classes.h"

namespace kado {

namespace {

// The creators exist to give createInstance a plain function address per class, which the table
// below stores; riid decides which interface comes back through ppv.
HRESULT createInternalFileHandler(REFIID riid, void** ppv)
{
    return com::createInstance<CInternalFileHandler>(riid, ppv);
}
HRESULT createConvert2Access(REFIID riid, void** ppv) { return com::createInstance<CConvert2Access>(riid, ppv); }
HRESULT createFieldInfo(REFIID riid, void** ppv) { return com::createInstance<CFieldInfo>(riid, ppv); }

// Within a row the versioned ProgID comes before the one without a version. Both are plain
// strings, so swapping them would compile and register the wrong names.
const com::ServerClass kServiceClasses[] = {
    {CLSID_InternalFileHandler, u"InternalFileHandler Class", u"KadoCOM.InternalFileHandler.1",
     u"KadoCOM.InternalFileHandler", &LIBID_KADOCOMLib, nullptr, &createInternalFileHandler},
    {CLSID_Convert2Access, u"Convert2Access Class", u"KadoCOM.Convert2Access.1", u"KadoCOM.Convert2Access",
     &LIBID_KADOCOMLib, nullptr, &createConvert2Access},
    {CLSID_FieldInfo, u"FieldInfo Class", u"KadoCOM.FieldInfo.1", u"KadoCOM.FieldInfo", &LIBID_KADOCOMLib, nullptr,
     &createFieldInfo},
};

}  // namespace

// Returns a view of the static array; serverClassEntries copies its rows into the joint list.
std::span<const com::ServerClass> serviceClassEntries() { return kServiceClasses; }

}  // namespace kado
