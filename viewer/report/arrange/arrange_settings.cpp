/*
 * Stores arrangement choices as strings in the current user's registry hive. The readers and
 * writers share path, which builds one key per kind and, below it, one per rule book. The on/off
 * switch lives as a value in the kind's own key, beside the rule book keys.
 */
#include "viewer/report/arrange/arrange_settings.h"

#include "platform/registry/registry.h"

namespace lumora {

namespace {

using lumora::registry::Root;

const QString kArrangeKey = QStringLiteral("Software\\Orvik\\Lumora Presentation\\ArrangeData\\");

// A file-type name becomes one key: a backslash in it would open a key below it.
QString keyPart(const QString& name) {
    // Replacing works on a copy. "A\B" becomes "A/B", which the registry accepts within a single
    // key name.
    QString part = name;
    part.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return part;
}

std::u16string path(const QString& kind, const QString& ruleBook = QString()) {
    QString key = kArrangeKey + keyPart(kind);
    // A null ruleBook selects the kind's own key; the test is for null, not for empty. Kind "Sort"
    // with rule book "A\B" gives ...\ArrangeData\Sort\A/B.
    if (!ruleBook.isNull()) key += QLatin1Char('\\') + keyPart(ruleBook);
    return key.toStdU16String();
}

}  // namespace

bool WriteArrangeSetting(const QString& kind, const QString& ruleBook, const QString& name, const QString& value) {
    return registry::writeString(Root::CurrentUser, path(kind, ruleBook), name.toStdU16String(),
                                 value.toStdU16String());
}

QString ReadArrangeSetting(const QString& kind, const QString& ruleBook, const QString& name) {
    const std::u16string key = path(kind, ruleBook);
    // A missing key and a missing value both give a null string, so a caller cannot tell them
    // apart.
    if (!registry::keyExists(Root::CurrentUser, key)) return QString();
    std::u16string value;
    if (!registry::readString(Root::CurrentUser, key, name.toStdU16String(), value)) return QString();
    return QString::fromStdU16String(value);
}

bool IsArrangeActive(const QString& kind) {
    std::u16string value;
    // The comparison is exact: a missing value, "TRUE" or "1" all count as off.
    return registry::readString(Root::CurrentUser, path(kind), u"Active", value) && value == u"true";
}

bool SetArrangeActive(const QString& kind, bool on) {
    return registry::writeString(Root::CurrentUser, path(kind), u"Active", on ? u"true" : u"false");
}

}  // namespace lumora
