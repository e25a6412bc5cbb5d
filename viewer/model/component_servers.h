#pragma once
// The component servers the viewer needs (the engine, the logging service and the validation
// component). On a first start
// from a build or an installation they may not be registered yet; the program then registers
// them itself into the user's registry from the libraries it finds beside it.

#include <QString>
#include <QStringList>

#include "platform/com/guid.h"

namespace lumora {

// A server the viewer creates objects of: one of its classes, and its library's file name.
struct ComponentServer {
    CLSID clsid;
    QString library;
};

// The engine (libKadoCOM.so), the logging service (libLumoraLogging.so) and the validation
// component (libLumoraValidation.so).
QList<ComponentServer> viewerServers();

// True when the class is registered with a library that exists.
bool isRegistered(const CLSID& clsid);

// Registers every server that is not registered, from the first folder holding its library.
// Returns one line per server it had to deal with: "Registered <library path>" or
// "Cannot register <library>: <why>".
QStringList registerMissingServers(const QList<ComponentServer>& servers, const QStringList& folders);

}  // namespace lumora
