/*
 * A frameless splash window of fixed size that centres itself on the primary screen and paints its
 * own background, title and loading text.
 */
#include "viewer/forms/loading_window.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace lumora {

TfrmLoading::TfrmLoading(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TfrmLoading"));
    setFixedSize(400, 250);
    // On a free area of 1920 by 1080 the centre (959, 539) less the window's own (199, 124) puts
    // the corner at (760, 415).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmLoading::paintEvent(QPaintEvent*)
{
    // The window's one picture, drawn rather than shipped.
    QPainter painter(this);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
    background.setColorAt(1, QColor(0x2e, 0x75, 0xb6));
    painter.fillRect(rect(), background);
    painter.setPen(Qt::white);
    QFont title = font();
    title.setPointSize(22);
    title.setBold(true);
    painter.setFont(title);
    // Cutting 40 off the bottom centres the title near y 105; the smaller text's box starts at 60
    // and centres near 155.
    painter.drawText(rect().adjusted(0, 0, 0, -40), Qt::AlignCenter, QStringLiteral("Lumora Presentation"));
    QFont text = font();
    text.setPointSize(11);
    painter.setFont(text);
    painter.drawText(rect().adjusted(0, 60, 0, 0), Qt::AlignCenter, QString::fromUtf8("Läser in fil..."));
}

}  // namespace lumora
