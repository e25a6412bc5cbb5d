#pragma once
// The validation component's identifiers and interface, for the viewer that creates it.

#include "platform/com/unknown.h"
#include "platform/com/guid.h"

// Checks a file for the user and keeps the file types' display names in the registry.
struct IFileValidation : IUnknown {
    static constexpr IID kIid = com::guid("{607E916F-643F-4F09-B5CB-56C5DE27053A}");
    // Checks the file against the rule books of the index file and shows the outcome itself.
    virtual HRESULT ValidateFile(BSTR fileName, BSTR indexFile) = 0;
    // Writes the display name of every rule book's file type into the registry.
    virtual HRESULT RefreshMappings() = 0;
};

namespace lumora::validation {

inline constexpr IID IID_IFileValidation = IFileValidation::kIid;  // IID of IFileValidation
// The component class ("LumoraValidation.FileValidation.1").
inline constexpr CLSID CLSID_FileValidation = com::guid("{3FBE7775-FCD1-4616-839F-C46AB46AD473}");
inline constexpr char16_t kFileValidationProgId[] = u"LumoraValidation.FileValidation.1";
inline constexpr char16_t kFileValidationVersionIndependentProgId[] = u"LumoraValidation.FileValidation";

// Where the display names live, under the current user: value name = file type, data = name.
inline constexpr char16_t kFileTypeNamesKey[] = u"Software\\Orvik\\Orvik Validation\\FTMappningar";

}  // namespace lumora::validation
