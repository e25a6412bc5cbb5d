/*
 * Turns a result code into the sentence that error messages quote, first by searching a fixed
 * table of known codes and, when nothing matches, by formatting the number itself. The table is a
 * compile-time constant and no state is kept between calls. A code listed in the table takes its
 * text from there, even if it also lies in the range that has a numeric form of its own.
 */
#include "engine/script/internal/system_text.h"

#include <cstdint>
#include <cstdio>

#include "platform/com/activation.h"

namespace kado::internal {

namespace {

struct Known {
    HRESULT hr;
    // Points at a string literal, so nothing owns or frees it.
    const char* text;
};

// The system messages of the codes the runtime and the script host return.
constexpr Known kKnown[] = {
    {E_UNEXPECTED, "Catastrophic failure"},
    {E_NOTIMPL, "Not implemented"},
    {E_NOINTERFACE, "No such interface supported"},
    {E_POINTER, "Invalid pointer"},
    {E_ABORT, "Operation aborted"},
    {E_FAIL, "Unspecified error"},
    {HRESULT_FROM_WIN32(2), "The system cannot find the file specified."},
    {HRESULT_FROM_WIN32(3), "The system cannot find the path specified."},
    {E_ACCESSDENIED, "Access is denied."},
    {E_HANDLE, "The handle is invalid."},
    {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {E_INVALIDARG, "The parameter is incorrect."},
    {DISP_E_UNKNOWNINTERFACE, "Unknown interface."},
    {DISP_E_MEMBERNOTFOUND, "Member not found."},
    {DISP_E_PARAMNOTFOUND, "Parameter not found."},
    {DISP_E_TYPEMISMATCH, "Type mismatch."},
    {DISP_E_UNKNOWNNAME, "Unknown name."},
    {DISP_E_NONAMEDARGS, "No named arguments."},
    {DISP_E_BADVARTYPE, "Bad variable type."},
    {DISP_E_EXCEPTION, "Exception occurred."},
    {DISP_E_OVERFLOW, "Out of present range."},
    {DISP_E_BADINDEX, "Invalid index."},
    {DISP_E_UNKNOWNLCID, "Unknown language."},
    {DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
    {DISP_E_PARAMNOTOPTIONAL, "Parameter not optional."},
    {DISP_E_DIVBYZERO, "Division by zero."},
    {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)"},
    {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
    {REGDB_E_CLASSNOTREG, "Class not registered"},
    {CO_E_NOTINITIALIZED, "CoInitialize has not been called."},
    {CO_E_CLASSSTRING, "Invalid class string"},
    {CO_E_DLLNOTFOUND, "DLL for class not found"},
    {CO_E_ERRORINDLL, "Error in the DLL"},
};

}  // namespace

std::string systemErrorText(HRESULT hr)
{
    for (const Known& k : kKnown)
        if (k.hr == hr) return k.text;
    // HRESULT is signed and failure codes are negative. As unsigned values they sort in the order
    // of their hexadecimal form, which the range test below needs.
    const auto code = static_cast<std::uint32_t>(hr);
    char buffer[64];
    // Both ends belong to the range: 0x80040200 gives #0, 0x80040201 gives #1 and 0x8004FFFF gives
    // #65023. The other form has no field width, so a code of 1 reads 0x1, without leading zeros.
    if (code >= 0x80040200u && code <= 0x8004FFFFu)
        std::snprintf(buffer, sizeof buffer, "IDispatch error #%d", static_cast<int>(code - 0x80040200u));
    else
        std::snprintf(buffer, sizeof buffer, "Unknown error 0x%0lX", static_cast<unsigned long>(code));
    return buffer;
}

}  // namespace kado::internal
