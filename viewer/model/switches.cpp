/*
 * Turns the command line into "Name=value" lines and looks a value up again by its name; both
 * steps compare letter case exactly.
 */
#include "viewer/model/switches.h"

namespace lumora {

QStringList InitSwitches(const QStringList& arguments)
{
    struct Switch {
        const char* dash;
        const char* slash;
        const char* name;
    };
    static const Switch kSwitches[] = {
        {"-bank", "/bank", "Bank"},
        {"-indexfile", "/indexfile", "IndexFile"},
        {"-filename", "/filename", "FileName"},
    };
    QStringList list;
    for (qsizetype p = 1; p < arguments.size() && !arguments.at(p).isEmpty(); ++p) {
        const QString& argument = arguments.at(p);
        for (const Switch& s : kSwitches) {
            if (argument == QLatin1String(s.dash) || argument == QLatin1String(s.slash)) {
                const QString value = p + 1 < arguments.size() ? arguments.at(p + 1) : QString();
                // p is not moved past the value, so "-filename -bank SEB" gives "FileName=-bank"
                // and then "Bank=SEB".
                list << QLatin1String(s.name) + QLatin1Char('=') + value;
            }
        }
    }
    return list;
}

QString switchValue(const QStringList& switches, const QString& name)
{
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : switches) {
        // The equals sign in prefix keeps a name from matching a longer one that starts alike.
        if (line.startsWith(prefix)) return line.mid(prefix.size());
    }
    return QString();
}

}  // namespace lumora
