/*
 * Builds a small dialog of fixed size with a title, a version label and an OK button, fills in the
 * version each time it is shown, and paints its own background.
 */
#include "viewer/forms/about_box.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumora {

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmAbout"));
    setWindowTitle(QStringLiteral("Om Lumora Presentation"));
    auto* title = new QLabel(QStringLiteral("Lumora Presentation"), this);
    QFont bold = title->font();
    bold.setBold(true);
    // Sized relative to the label's own font, so the title grows with the desktop's font setting.
    bold.setPointSize(bold.pointSize() + 6);
    title->setFont(bold);
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("lblVersion"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    // This stretch and the one after the version share the spare height, which centres the text
    // and keeps the button at the bottom.
    layout->addStretch();
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(m_version, 0, Qt::AlignHCenter);
    layout->addStretch();
    layout->addWidget(buttons);
    setFixedSize(360, 220);
}

QString TfrmAbout::versionText()
{
    const QString version = QCoreApplication::applicationVersion();
    // A program without a version gets the Swedish notice after the same prefix.
    return QStringLiteral("Version: ") + (version.isEmpty() ? QString::fromUtf8("Ingen versionsinformation hittad.")
                                                            : version);
}

void TfrmAbout::showEvent(QShowEvent* event)
{
    // Read here and not in the constructor, so a version set after the box was built still
    // appears.
    m_version->setText(versionText());
    QDialog::showEvent(event);
}

void TfrmAbout::paintEvent(QPaintEvent*)
{
    // The background picture: a quiet gradient.
    QPainter painter(this);
    // Runs from the top left to the bottom right corner.
    QLinearGradient background(0, 0, width(), height());
    background.setColorAt(0, QColor(0xf4, 0xf8, 0xfc));
    background.setColorAt(1, QColor(0xd6, 0xe4, 0xf2));
    painter.fillRect(rect(), background);
}

}  // namespace lumora
