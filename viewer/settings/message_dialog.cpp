/*
 * Builds each message box on the stack and blocks until the user closes it. ShowDialog turns its
 * kind into an icon and its bit mask into buttons, centres the box, then reduces the answer to
 * true or false. ShowPlainMessage has a single button and so reports nothing.
 */
#include "viewer/settings/message_dialog.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace lumora {

namespace {

QMessageBox::Icon iconOf(DialogKind kind)
{
    switch (kind) {
    case DialogKind::Warning: return QMessageBox::Warning;
    case DialogKind::Error: return QMessageBox::Critical;
    case DialogKind::Information: return QMessageBox::Information;
    }
    // Reached only by a value cast from outside the enumeration.
    return QMessageBox::NoIcon;
}

void centreOnScreen(QWidget* box)
{
    // The size must be settled first, since the centring works from the frame's current width and
    // height.
    box->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = box->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        box->move(frame.topLeft());
    }
}

}  // namespace

bool ShowDialog(const QString& text, DialogKind kind, int buttons)
{
    QMessageBox box(iconOf(kind), QStringLiteral("Lumora Presentation"), text);
    box.setObjectName(QStringLiteral("ShowDialog"));
    struct Choice {
        int flag;
        QMessageBox::StandardButton button;
        const char* caption;
    };
    const Choice choices[] = {
        {DialogOk, QMessageBox::Ok, "OK"},
        {DialogYes, QMessageBox::Yes, "Ja"},
        {DialogNo, QMessageBox::No, "Nej"},
        {DialogCancel, QMessageBox::Cancel, "Avbryt"},
    };
    // DialogYes | DialogNo is 6, which shares a bit with 2 and 4 but not with 1 or 8, so just Ja
    // and Nej are added.
    for (const Choice& c : choices) {
        if (buttons & c.flag) box.addButton(c.button)->setText(QString::fromUtf8(c.caption));
    }
    if (box.buttons().isEmpty()) box.addButton(QMessageBox::Ok);
    centreOnScreen(&box);
    const int result = box.exec();
    return result == QMessageBox::Ok || result == QMessageBox::Yes;
}

void ShowPlainMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("PlainMessage"));
    box.exec();
}

}  // namespace lumora
