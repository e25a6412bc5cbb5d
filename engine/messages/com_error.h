// Turning engine failures into component error objects and result codes at a method's boundary.
#pragma once

#include <string>
#include <string_view>

#include "engine/messages/kado_exception.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace kado {

// The ProgID the registry gives for `clsid` ("KadoCOM.KadoXML.1"); empty when not registered.
std::u16string ProgIdOf(REFCLSID clsid);

// Reports `e` from a method of interface `iid` on an object of class `clsid`: the thread's error
// object gets `iid`, the class's ProgID as source and the 544 explanation frame as description.
// Returns 0x80040000 + e.code(), or E_OUTOFMEMORY when the error object cannot be made.
HRESULT ReportKadoError(const KadoException& e, REFIID iid, REFCLSID clsid);

// As above with the source given directly.
HRESULT ReportKadoError(const KadoException& e, REFIID iid, std::u16string_view source);

// Reports a failure in the method's own words (no catalogue entry, no frame): the error object's
// description is `text`; returns DISP_E_EXCEPTION, or E_OUTOFMEMORY as above.
HRESULT ReportDispError(std::u16string_view text, REFIID iid, REFCLSID clsid);

// As above with the source given directly.
HRESULT ReportDispError(std::u16string_view text, REFIID iid, std::u16string_view source);

}  // namespace kado
