// The class table of the engine's component server (libKadoCOM.so): every class the server
// hands out through DllGetClassObject and writes at DllRegisterServer.
#pragma once

#include <span>

#include "platform/com/server.h"

namespace kado {

// KadoReader, KadoXML, KadoRecord and KadoField with their descriptions, ProgIDs and type library.
std::span<const com::ServerClass> readerClassEntries();

// InternalFileHandler, Convert2Access and FieldInfo (service_classes.cpp).
std::span<const com::ServerClass> serviceClassEntries();

// Every class of the server: the script classes (StringList, XMLCOM, ResultCOM), the reader
// classes, and whatever other groups server_classes.cpp lists.
std::span<const com::ServerClass> serverClassEntries();

}  // namespace kado
