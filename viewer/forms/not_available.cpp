/*
 * Puts the command's name into one fixed Swedish sentence, which can be fetched alone or shown in
 * an information box.
 */
#include "viewer/forms/not_available.h"

#include "viewer/settings/message_dialog.h"

namespace lumora {

QString notYetAvailableText(const QString& command)
{
    return QString::fromUtf8("\"%1\" finns inte ännu i den här versionen av programmet.").arg(command);
}

void notYetAvailable(const QString& command)
{
    ShowDialog(notYetAvailableText(command), DialogKind::Information);
}

}  // namespace lumora
