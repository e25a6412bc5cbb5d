/*
 * Creates the validation component for one call at a time and turns a failure into a Swedish
 * message or a log entry. Both public operations go through createComponent, call one method of
 * the component and let the ComPtr release it on return. validateWithComponent hands a creation
 * failure back as text, while refreshFileTypeNames logs it and returns false.
 */
#include "viewer/platform/validation/validation_client.h"

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "viewer/log/diagnostic_log.h"
#include "viewer/platform/validation/ifile_validation.h"

namespace lumora::validation {

QString creationFailureText(long hr) {
    // The cast to unsigned keeps negative codes at eight hex digits: -2147221164 becomes
    // 0x80040154.
    const QString code = QStringLiteral("0x%1").arg(static_cast<quint32>(hr), 8, 16, QLatin1Char('0'));
    switch (static_cast<HRESULT>(hr)) {
        case REGDB_E_CLASSNOTREG:
            return QStringLiteral("Komponenten för filkontroll är inte registrerad (%1).").arg(code);
        case E_NOINTERFACE:
            return QStringLiteral("Komponenten för filkontroll stöder inte gränssnittet IFileValidation (%1).")
                .arg(code);
        default:
            return QStringLiteral("Komponenten för filkontroll kunde inte skapas (%1).").arg(code);
    }
}

namespace {

HRESULT createComponent(com::ComPtr<IFileValidation>& component) {
    // CoCreateInstance needs COM initialised on the calling thread; without that its failure code
    // ends up in the default text above.
    const HRESULT hr = CoCreateInstance(CLSID_FileValidation, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IFileValidation, component.putVoid());
    // Success with a null pointer is turned into E_NOINTERFACE, so callers may dereference
    // component as soon as the result is not a failure.
    return FAILED(hr) ? hr : component ? S_OK : E_NOINTERFACE;
}

}  // namespace

QString validateWithComponent(const QString& fileName, const QString& indexFile) {
    com::ComPtr<IFileValidation> component;
    const HRESULT hr = createComponent(component);
    if (FAILED(hr)) return creationFailureText(hr);
    // What the component found it shows itself; its result is not ours to judge.
    component->ValidateFile(com::Bstr(fileName.toStdU16String()).get(),
                            com::Bstr(indexFile.toStdU16String()).get());
    return {};
}

bool refreshFileTypeNames() {
    com::ComPtr<IFileValidation> component;
    HRESULT hr = createComponent(component);
    // Reusing hr lets the log entry below show whichever step failed, creation or RefreshMappings.
    if (SUCCEEDED(hr)) hr = component->RefreshMappings();
    if (SUCCEEDED(hr)) return true;
    // Lists still show every type, by the names stored earlier or as the type itself.
    log::error(QStringLiteral("TModel"), QStringLiteral("RefreshFileTypeNames()"),
               QStringLiteral("No file type names from the validation component: 0x%1")
                   .arg(static_cast<quint32>(hr), 8, 16, QLatin1Char('0')));
    return false;
}

}  // namespace lumora::validation
