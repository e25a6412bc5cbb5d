/*
 * Joins the structure check, the display names and the dialog behind the component's two calls.
 * ValidateFile settles the index file, runs checkFile and shows its result with the types' names;
 * RefreshMappings fills the registry names that later dialogs prefer.
 */
#include "viewer/platform/validation/file_validation.h"

#include <QApplication>

#include "platform/com/bstr.h"
#include "viewer/platform/validation/file_check.h"
#include "viewer/platform/validation/file_type_names.h"
#include "viewer/platform/validation/validation_dialog.h"

namespace lumora::validation {

namespace {

QString qstr(BSTR text) {
    const std::u16string_view view = com::bstrView(text);
    return QString::fromUtf16(view.data(), static_cast<qsizetype>(view.size()));
}

// The types as the user knows them: the stored display name, else the delivered one, else the
// type itself.
QStringList shownNames(const QStringList& fileTypes, const QString& indexFile) {
    // Looked up once, before the loop, because the search tests several folders on disk.
    const QString namesFile = findNamesFile(indexFile);
    QStringList names;
    for (const QString& type : fileTypes) {
        QString name = storedFileTypeName(type);
        if (name.isEmpty()) name = deliveredNameOf(namesFile, type);
        names << (name.isEmpty() ? type : name);
    }
    return names;
}

}  // namespace

HRESULT CFileValidation::ValidateFile(BSTR fileName, BSTR indexFile) {
    if (com::bstrView(fileName).empty()) return E_INVALIDARG;
    // The dialog is a widget and needs a QApplication. The cast gives null both when there is no
    // application object and when it is a plain QCoreApplication.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return E_UNEXPECTED;
    const QString file = qstr(fileName);
    QString index = qstr(indexFile);
    if (index.isEmpty()) index = viewerIndexFile();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    const FileCheckResult result = checkFile(file, index);
    // Restored before the dialog opens; otherwise the wait cursor would cover the dialog for as
    // long as the user reads it.
    QApplication::restoreOverrideCursor();

    ValidationDialog dialog(file, result, shownNames(result.fileTypes, index), QApplication::activeWindow());
    dialog.exec();
    return S_OK;
}

HRESULT CFileValidation::RefreshMappings() {
    const QString index = viewerIndexFile();
    if (index.isEmpty()) return E_FAIL;
    const QStringList types = ruleBookFileTypes(index);
    // An empty list ends the call before the registry is touched, so the names already stored
    // stay.
    if (types.isEmpty()) return E_FAIL;
    return writeFileTypeNames(findNamesFile(index), types) ? S_OK : E_FAIL;
}

}  // namespace lumora::validation
