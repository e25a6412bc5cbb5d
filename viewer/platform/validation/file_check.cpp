/*
 * Asks the engine's KadoReader whether a bank file follows the format of its file type and turns
 * the answer into a FileCheckResult. checkFile creates the reader, hands it the index file, asks
 * for the matching rule books and passes that same list on to the line check. A failing reader
 * call ends the run through notChecked with the text of describeFailure, which reads the thread's
 * current error object and so has to run before another component call can replace it.
 */
#include "viewer/platform/validation/file_check.h"

#include "engine/com/kado_reader.h"
#include "engine/com/string_list.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"

namespace lumora::validation {

namespace {

std::u16string u16(const QString& text) { return text.toStdU16String(); }
QString qstr(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The engine's description ends with a line break; a dialog does not want it.
QString trimmed(QString text) {
    while (text.endsWith(u'\n') || text.endsWith(u'\r')) text.chop(1);
    return text;
}

// A null list or a failing Size gives an empty result, and an entry whose Get fails is skipped, so
// the result can be shorter than the reported size.
QStringList listTexts(IStringList* list) {
    QStringList texts;
    SHORT size = 0;
    if (!list || FAILED(list->Size(&size))) return texts;
    for (SHORT i = 0; i < size; ++i) {
        com::Bstr value;
        if (SUCCEEDED(list->Get(i, value.put()))) texts << qstr(value.view());
    }
    return texts;
}

FileCheckResult notChecked(const QString& message) {
    FileCheckResult result;
    result.outcome = FileCheckResult::Outcome::NotChecked;
    result.message = message;
    return result;
}

}  // namespace

QString describeFailure(long hr) {
    com::ErrorDetails details;
    if (com::takeError(details) && !details.description.empty()) return trimmed(qstr(details.description));
    // The cast to quint32 makes a negative code print as its 32-bit pattern, padded to eight
    // digits: E_FAIL becomes "Felkod 0x80004005".
    return QStringLiteral("Felkod 0x%1").arg(static_cast<quint32>(hr), 8, 16, QLatin1Char('0'));
}

FileCheckResult checkFile(const QString& fileName, const QString& indexFile) {
    com::ComPtr<IKadoReader> reader;
    HRESULT hr = CoCreateInstance(CLSID_KadoReader, nullptr, CLSCTX_INPROC_SERVER, IID_IKadoReader,
                                  reader.putVoid());
    if (FAILED(hr)) {
        return notChecked(QStringLiteral("Kontrollen kunde inte startas: läsaren av bankfiler saknas "
                                         "(felkod 0x%1).")
                              .arg(static_cast<quint32>(hr), 8, 16, QLatin1Char('0')));
    }
    if (FAILED(hr = reader->put_IndexFile(com::Bstr(u16(indexFile)).get()))) {
        return notChecked(describeFailure(hr));
    }

    com::ComPtr<IStringList> types;
    const com::Bstr file(u16(fileName));
    if (FAILED(hr = reader->GetPossibleRuleBooks(file.get(), types.put()))) {
        return notChecked(describeFailure(hr));
    }
    FileCheckResult result;
    result.fileTypes = listTexts(types.get());
    // Without a matching rule book there is nothing to check the lines against, so the run ends
    // before ValidateFile.
    if (result.fileTypes.isEmpty()) {
        result.outcome = FileCheckResult::Outcome::NoFileType;
        return result;
    }

    INT lineNumber = 0;
    com::Bstr line;
    com::Bstr message;
    LONG passed = 0;
    // The check writes nothing; the output name is only required to be present.
    hr = reader->ValidateFile(file.get(), com::Bstr(u"").get(), types.get(), &lineNumber, line.put(),
                              message.put(), &passed);
    if (FAILED(hr)) {
        // notChecked returns a fresh result with no file types, so the list is copied first and
        // put back; the caller can then still name the types that were tried.
        const QStringList checked = result.fileTypes;
        result = notChecked(describeFailure(hr));
        result.fileTypes = checked;
        return result;
    }
    if (passed) {
        result.outcome = FileCheckResult::Outcome::Passed;
        return result;
    }
    result.outcome = FileCheckResult::Outcome::Failed;
    result.lineNumber = lineNumber;
    result.line = qstr(line.view());
    result.message = trimmed(qstr(message.view()));
    return result;
}

}  // namespace lumora::validation
