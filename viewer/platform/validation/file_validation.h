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
    // Writes the delivered display names (findNamesFile) of the file types of the rule books of
    // the viewer's index file (viewerIndexFile). E_FAIL when there is no index file, when the
    // engine cannot be created or the registry cannot be written.
    HRESULT RefreshMappings() override;
};

}  // namespace lumora::validation
