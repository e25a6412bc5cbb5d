#pragma once
// File-type display names as the viewer shows them: the names the validation component keeps in
// the registry for the file types the engine reports.

#include <QString>

namespace lumora::settings {

// The registry key of the display names, below the current user.
QString fileTypeNamesKey();

// The display name of a file type, empty when there is none.
QString GetFileTypeName(const QString& fileType);

// Has the validation component (created by CLSID) bring the display names up to date. False when
// the component cannot be created or fails; the names already stored are then shown as they are.
bool RefreshFileTypeNames();

}  // namespace lumora::settings
