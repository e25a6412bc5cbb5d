/*
 * Looks up the names of file types under one registry key of the current user and has the
 * validation component, made through COM, refresh its mappings. A name that cannot be read comes
 * back empty; a refresh that fails is logged and gives false.
 */
#include "viewer/settings/file_type_names.h"

#include "platform/com/activation.h"
#include "platform/registry/registry.h"
#include "viewer/log/diagnostic_log.h"
#include "viewer/platform/validation/ifile_validation.h"

namespace lumora::settings {

QString fileTypeNamesKey() { return QString::fromStdU16String(validation::kFileTypeNamesKey); }

QString GetFileTypeName(const QString& fileType)
{
    using registry::Root;
    const std::u16string key = validation::kFileTypeNamesKey;
    std::u16string value;
    // A missing key and a missing value both give an empty string, so callers cannot tell them
    // apart.
    if (!registry::keyExists(Root::CurrentUser, key)) return QString();
    if (!registry::readString(Root::CurrentUser, key, fileType.toStdU16String(), value)) return QString();
    return QString::fromStdU16String(value);
}

bool RefreshFileTypeNames()
{
    com::ComPtr<IFileValidation> component;
    // COM must already be initialised on the calling thread, or no component is made.
    const HRESULT hr = CoCreateInstance(validation::CLSID_FileValidation, nullptr, CLSCTX_INPROC_SERVER,
                                        IFileValidation::kIid, component.putVoid());
    // Checked from left to right, so the refresh is called only on a component that was really
    // made.
    if (SUCCEEDED(hr) && component && SUCCEEDED(component->RefreshMappings())) return true;
    // Lists still show every type, by the names stored earlier or as the type itself.
    log::error(QStringLiteral("TModel"), QStringLiteral("RefreshFileTypeNames()"),
               QStringLiteral("No file type names from the validation component: 0x%1")
                   .arg(static_cast<quint32>(hr), 8, 16, QLatin1Char('0')));
    return false;
}

}  // namespace lumora::settings
