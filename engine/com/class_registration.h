// Registration of the engine's component classes: the entries the server library's class table
// is made of, and in-process registration for programs and tests that link the classes.
#pragma once

#include <span>
#include <vector>

#include "platform/com/server.h"

namespace kado {

// The engine's type library, KADOCOMLib.
inline constexpr GUID LIBID_KADOCOMLib = com::guid("{CF5E06DD-A788-11D5-BAA8-0050DA515DA1}");

// StringList, XMLCOM and ResultCOM with their descriptions, ProgIDs and type library.
std::span<const com::ServerClass> scriptClassEntries();

// Keeps the given classes known to CoCreateInstance in this process while it lives, ahead of
// the registry, so that a program or test that links the classes needs no registered server.
// The thread must have called CoInitialize before creating instances.
class InProcessClasses {
public:
    // Registers the class objects of `classes` (the script classes by default).
    explicit InProcessClasses(std::span<const com::ServerClass> classes = scriptClassEntries());
    // Withdraws them.
    ~InProcessClasses();
    InProcessClasses(const InProcessClasses&) = delete;
    InProcessClasses& operator=(const InProcessClasses&) = delete;

    // S_OK, or the first failure of the registrations.
    HRESULT result() const { return m_result; }

private:
    std::vector<DWORD> m_cookies;  // one per registered class
    HRESULT m_result = S_OK;
};

}  // namespace kado
