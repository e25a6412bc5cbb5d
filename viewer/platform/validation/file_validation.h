#pragma once
// CFileValidation: the validation component (class FileValidation). ValidateFile checks a bank
// file with the engine's structure check and shows the outcome in a dialog; RefreshMappings
// writes the display names of the file types into the registry.

#include "platform/com/object.h"
#include "viewer/platform/validation/ifile_validation.h"

namespace lumora::validation {

class CFileValidation : public com::Object<IFileValidation> {
public:
    // E_INVALIDARG for a missing file name; E_UNEXPECTED outside a program with windows.
    // Otherwise S_OK once the user has closed the dialog, whatever the check found.
    HRESULT ValidateFile(BSTR fileName, BSTR indexFile) override;
    // Index file: the viewer's (see viewerIndexFile). E_FAIL when there is none, when the engine
    // cannot be created or the registry cannot be written.
    HRESULT RefreshMappings() override;
};

}  // namespace lumora::validation
