/*
 * Supplies the overview's tests with input files, either written from short text descriptions or
 * converted from a bank file by the engine's COM reader. The two ways are independent and share no
 * state: each conversion creates its own reader and string list and drops them on return.
 * Conversion reports trouble as text, so a test can compare the result with an empty string and
 * see the reason when it fails.
 */
#include "viewer/overview/tests/overview_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "engine/com/string_list.h"
#include "platform/com/activation.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"
#include "viewer/overview/html_creator.h"
#include "viewer/testing/samples_folder.h"

namespace overview_test {

QString samplesFolder() {
    return lumora::testing::samplesFolder();
}

QString convertWithEngine(const QString& bankFile, const QStringList& types, const QString& internalFile) {
    com::ComPtr<IDispatch> reader;
    HRESULT hr = com::createInstance(u"KadoCOM.KadoReader", reader);
    if (FAILED(hr)) return QString::fromStdU16String(com::lastActivationFailure());
    com::ComPtr<IStringList> list;
    hr = com::createInstance(u"KadoCOM.StringList", list);
    if (FAILED(hr)) return QStringLiteral("no StringList");
    // The file types travel as a COM string list, because Parse below takes them as an IDispatch
    // argument.
    for (const QString& type : types) {
        com::Bstr text(type.toStdU16String());
        list->Add(text.get());
    }
    const QString index = QStringLiteral(LUMORA_SOURCE_DIR "/data/rulebooks/KadoIndexFile.xml");
    com::putProperty(reader.get(), u"IndexFile", com::Variant(index.toStdU16String()));
    hr = com::callMethod(reader.get(), u"Parse",
                         {com::Variant(bankFile.toStdU16String()), com::Variant(internalFile.toStdU16String()),
                          com::Variant(static_cast<IDispatch*>(list.get())), com::Variant(LONG(1))});
    if (SUCCEEDED(hr)) return QString();
    // The component's own error description is preferred; the bare HRESULT in hex is the fallback
    // when no error details were left.
    com::ErrorDetails details;
    if (com::takeError(details)) return QString::fromStdU16String(details.description);
    return QStringLiteral("Parse failed 0x%1").arg(ulong(hr), 8, 16);
}

void writeInternalFile(const QString& path, const QList<Part>& parts) {
    using lumora::htmlEscape;  // the same four characters need escaping in XML attributes and text
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KadoInternalFile>\n");
    for (const Part& part : parts) {
        xml += QStringLiteral("<file FileType=\"%1\">\n").arg(htmlEscape(part.fileType));
        for (const QString& record : part.records) {
            // "Betalning|Nr=5|Namn=Bo" gives three items: the record name first, then two fields,
            // which is why the loop starts at 1.
            const QStringList items = record.split(QLatin1Char('|'));
            xml += QStringLiteral("<record N=\"%1\">").arg(htmlEscape(items.first()));
            for (qsizetype i = 1; i < items.size(); ++i) {
                // Only the first '=' separates, so "Namn=a=b" gives the field Namn with the value
                // "a=b".
                const qsizetype eq = items[i].indexOf(QLatin1Char('='));
                // Both arguments go into one arg call, so a "%2" inside a field name is not taken
                // for a placeholder, as it would be with chained calls.
                xml += QStringLiteral("<f N=\"%1\">%2</f>")
                           .arg(htmlEscape(items[i].left(eq)), htmlEscape(items[i].mid(eq + 1)));
            }
            xml += QStringLiteral("</record>\n");
        }
        xml += QStringLiteral("</file>\n");
    }
    xml += QStringLiteral("</KadoInternalFile>\n");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(xml.toUtf8());
}

}  // namespace overview_test
