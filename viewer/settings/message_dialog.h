#pragma once
// The viewer's message dialogs: ShowDialog for its Swedish error, warning and information boxes,
// and the plain message box some steps ask for. Every dialog of the viewer's lower layers goes
// through here.

#include <QString>

namespace lumora {

// Which icon a ShowDialog box carries.
enum class DialogKind { Warning, Error, Information };

// Buttons of a ShowDialog box; callers pass Ok alone.
enum DialogButton { DialogOk = 1, DialogYes = 2, DialogNo = 4, DialogCancel = 8 };

// Modal box captioned "Lumora Presentation", centred on the screen, with the kind's icon and the
// buttons (Yes, No and Cancel captioned "Ja", "Nej", "Avbryt"). True when closed with OK or Yes.
bool ShowDialog(const QString& text, DialogKind kind, int buttons = DialogOk);

// A plain message box with one OK button, captioned with the application's title.
void ShowPlainMessage(const QString& text);

}  // namespace lumora
