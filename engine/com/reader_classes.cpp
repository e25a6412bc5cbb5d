// The class-table entries of the reader classes.
#include "engine/com/class_registration.h"
#include "engine/com/kado_reader.h"
#include "engine/com/kado_record.h"
#include "engine/com/kado_xml.h"
#include "engine/com/server_classes.h"

namespace kado {

namespace {

// Each creator fixes the class through the template argument and passes riid and ppv on unchanged,
// so the HRESULT the caller sees is the one createInstance returned.
HRESULT createKadoReader(REFIID riid, void** ppv) { return com::createInstance<CKadoReader>(riid, ppv); }
HRESULT createKadoXml(REFIID riid, void** ppv) { return com::createInstance<CKadoXML>(riid, ppv); }
HRESULT createKadoRecord(REFIID riid, void** ppv) { return com::createInstance<CKadoRecord>(riid, ppv); }
HRESULT createKadoField(REFIID riid, void** ppv) { return com::createInstance<CKadoField>(riid, ppv); }

// The four creators share one signature, so the compiler accepts a row whose CLSID and creator
// belong to different classes; keep the two in step by hand when adding or moving rows.
const com::ServerClass kReaderClasses[] = {
    {CLSID_KadoReader, u"KadoReader Class", u"KadoCOM.KadoReader.1", u"KadoCOM.KadoReader", &LIBID_KADOCOMLib, nullptr,
     &createKadoReader},
    {CLSID_KadoXML, u"KadoXML Class", u"KadoCOM.KadoXML.1", u"KadoCOM.KadoXML", &LIBID_KADOCOMLib, nullptr,
     &createKadoXml},
    {CLSID_KadoRecord, u"KadoRecord Class", u"KadoCOM.KadoRecord.1", u"KadoCOM.KadoRecord", &LIBID_KADOCOMLib,
     nullptr, &createKadoRecord},
    {CLSID_KadoField, u"KadoField Class", u"KadoCOM.KadoField.1", u"KadoCOM.KadoField", &LIBID_KADOCOMLib, nullptr,
     &createKadoField},
};

}  // namespace

// The span views the static array without copying it and stays valid while the program runs.
std::span<const com::ServerClass> readerClassEntries() { return kReaderClasses; }

}  // namespace kado
