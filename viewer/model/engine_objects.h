#pragma once
// The engine's objects as the viewer reaches them: created by CLSID through the component runtime.

#include <QString>
#include <QStringList>

#include "engine/com/kado_reader.h"
#include "engine/com/kado_xml.h"
#include "engine/com/string_list.h"

namespace lumora {

// The message of a failed call: the error object's description when the call set one, else why
// the activation failed, else the result code.
QString comErrorMessage(HRESULT hr);

// The entries of an engine string list, in order (empty for none).
QStringList ToStringList(IStringList* list);

// A new engine string list holding entries, or null when none can be created.
com::ComPtr<IStringList> newStringList(const QStringList& entries, HRESULT* result = nullptr);

// Text as a component string.
inline com::Bstr bstr(const QString& text) { return com::Bstr(text.toStdU16String()); }

}  // namespace lumora
