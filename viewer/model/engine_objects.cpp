/*
 * Converts between COM and Qt at the engine's border: failure codes become readable messages, and
 * string lists are copied in both directions.
 */
#include "viewer/model/engine_objects.h"

#include "platform/com/activation.h"
#include "platform/com/error_info.h"

namespace lumora {

QString comErrorMessage(HRESULT hr)
{
    com::ErrorDetails details;
    if (com::takeError(details) && !details.description.empty())
        return QString::fromStdU16String(details.description);
    const std::u16string activation = com::lastActivationFailure();
    // The stored activation text may stem from an earlier call, so it is used only for the two
    // codes that tell of a failed activation.
    if (!activation.empty() && (hr == REGDB_E_CLASSNOTREG || hr == CO_E_ERRORINDLL))
        return QString::fromStdU16String(activation);
    // The unsigned cast avoids a minus sign, and padding gives eight digits: 0x8000FFFF becomes
    // "Fel 0x8000FFFF", 1 becomes "Fel 0x00000001".
    return QStringLiteral("Fel 0x") +
           QString::number(static_cast<quint32>(hr), 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

QStringList ToStringList(IStringList* list)
{
    QStringList out;
    if (!list) return out;
    SHORT size = 0;
    if (FAILED(list->Size(&size))) return out;
    for (SHORT i = 0; i < size; ++i) {
        com::Bstr value;
        list->Get(i, value.put());
        out << QString::fromStdU16String(std::u16string(value.view()));
    }
    return out;
}

com::ComPtr<IStringList> newStringList(const QStringList& entries, HRESULT* result)
{
    com::ComPtr<IStringList> list;
    const HRESULT hr =
        CoCreateInstance(CLSID_StringList, nullptr, CLSCTX_INPROC_SERVER, IStringList::kIid, list.putVoid());
    // Set before the failure return, so the caller can tell why the pointer is empty.
    if (result) *result = hr;
    if (FAILED(hr)) return {};
    for (const QString& entry : entries) list->Add(bstr(entry).get());
    return list;
}

}  // namespace lumora
