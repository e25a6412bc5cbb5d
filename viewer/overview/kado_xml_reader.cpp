#include "viewer/overview/kado_xml_reader.h"

#include "engine/com/string_list.h"
#include "platform/com/activation.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"

#include <QSet>
#include <QStringView>

#include <vector>

namespace lumora {

namespace {

// The engine's reader class and its interface, as its type library fixes them.
constexpr std::u16string_view kClsidKadoXml = u"{BC5C0FBF-C5AA-4C4A-84D4-CC902CB14334}";
constexpr IID kIidKadoXml = com::guid("{8B32E41D-2D4C-4F29-B586-47FD60C5B86E}");

std::u16string text16(const QString& text) { return text.toStdU16String(); }
// The code units as they are: fromUtf16 would also drop a leading byte-order mark of a value.
QString qtext(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

// Calls method `name` late-bound. A failure is thrown with the object's error description and
// the method's own result code (not the dispatch wrapper's DISP_E_EXCEPTION).
void invoke(IDispatch* object, std::u16string_view name, std::vector<com::Variant> args, VARIANT* result) {
    DISPID id = 0;
    HRESULT hr = com::getDispId(object, name, id);
    QString text;
    if (SUCCEEDED(hr)) {
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, UINT(reversed.size()), 0};
        EXCEPINFO excep{};
        UINT argErr = 0;
        hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, &excep, &argErr);
        if (hr == DISP_E_EXCEPTION) {
            hr = excep.scode ? excep.scode : E_FAIL;
            text = qtext(com::bstrView(excep.bstrDescription));
            ClearExcepInfo(&excep);
        }
    }
    if (SUCCEEDED(hr)) return;
    if (text.isEmpty())
        text = QStringLiteral("KadoXML %1 failed (0x%2)").arg(qtext(name)).arg(ulong(hr), 8, 16, QLatin1Char('0'));
    throw KadoXmlError(text, long(hr));
}

}  // namespace

KadoXmlError::KadoXmlError(const QString& text, long code)
    : std::runtime_error(text.toStdString()), m_text(text), m_code(code) {}

KadoXmlReader::KadoXmlReader(const QString& internalFile) {
    void* object = nullptr;
    const HRESULT hr = com::createInstanceByName(kClsidKadoXml, kIidKadoXml, &object);
    if (FAILED(hr) || !object) {
        const std::u16string why = com::lastActivationFailure();
        throw KadoXmlCreateError(why.empty() ? QStringLiteral("KadoXML could not be created (0x%1)")
                                                   .arg(ulong(hr), 8, 16, QLatin1Char('0'))
                                             : qtext(why),
                                 long(hr));
    }
    // IKadoXML is dual: its first slots are IDispatch's.
    m_xml = com::ComPtr<IDispatch>::attach(static_cast<IDispatch*>(object));
    invoke(m_xml.get(), u"Init", {com::Variant(text16(internalFile))}, nullptr);
}

int KadoXmlReader::filePartCount() {
    com::Variant result;
    invoke(m_xml.get(), u"GetFilePartCount", {}, &result);
    return result.vt == VT_I4 ? int(result.lVal) : 0;
}

QString KadoXmlReader::filePart(int filePartNr) {
    com::Variant result;
    invoke(m_xml.get(), u"GetFilePart", {com::Variant(LONG(filePartNr))}, &result);
    return result.vt == VT_BSTR ? qtext(com::bstrView(result.bstrVal)) : QString();
}

QString KadoXmlReader::fieldValue(int filePartNr, const QString& record, const QString& field) {
    com::Variant result;
    invoke(m_xml.get(), u"GetFieldValue",
           {com::Variant(LONG(filePartNr)), com::Variant(text16(record)), com::Variant(text16(field))}, &result);
    return result.vt == VT_BSTR ? qtext(com::bstrView(result.bstrVal)) : QString();
}

template <class Take>
void KadoXmlReader::readFieldValues(int filePartNr, const QString& record, const QString& field, Take take) {
    // List by list: one engine list holds at most 32,767 values, a large part has more.
    constexpr int kListCapacity = 32767;
    LONG read = 0;
    for (;;) {
        com::Variant result;
        invoke(m_xml.get(), u"GetAllFieldValuesFrom",
               {com::Variant(LONG(filePartNr)), com::Variant(text16(record)), com::Variant(text16(field)),
                com::Variant(read)},
               &result);
        if (result.vt != VT_DISPATCH || !result.pdispVal) return;
        com::ComPtr<IStringList> list;
        if (FAILED(result.pdispVal->QueryInterface(IStringList::kIid, list.putVoid())) || !list) return;
        SHORT size = 0;
        list->Size(&size);
        for (SHORT i = 0; i < size; ++i) {
            com::Bstr value;
            list->Get(i, value.put());
            take(value.view());
        }
        read += size;
        if (size < kListCapacity) return;
    }
}

QStringList KadoXmlReader::allFieldValues(int filePartNr, const QString& record, const QString& field) {
    QStringList values;
    readFieldValues(filePartNr, record, field, [&](std::u16string_view value) { values.append(qtext(value)); });
    return values;
}

QStringList KadoXmlReader::distinctFieldValues(int filePartNr, const QString& record, const QString& field) {
    // Most values of a large part repeat (a few thousand payers among 100,000 payments): each is
    // made a QString once. The set looks into the list's strings, which stay where they are.
    QStringList values;
    QSet<QStringView> seen;
    readFieldValues(filePartNr, record, field, [&](std::u16string_view value) {
        if (seen.contains(QStringView(value.data(), qsizetype(value.size())))) return;
        values.append(qtext(value));
        seen.insert(QStringView(values.constLast()));
    });
    return values;
}

}  // namespace lumora
