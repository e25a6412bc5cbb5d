/*
 * Shows a text file read-only in a fixed-pitch editor, with the caret's line and column in a bar
 * below. Loading decodes the bytes by their byte order mark, or as ANSI text without one, and
 * replaces the whole content. Searching moves the editor's own caret, so a match is selected and
 * the bar follows it through the same signal as keys and clicks.
 */
#include "viewer/forms/text_panel.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

#include "platform/text/code_page.h"
#include "platform/text/utf.h"

namespace lumora {

namespace {

QString decodeFile(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    // UTF-16 in little-endian order. The two mark bytes are skipped and an odd last byte is
    // dropped: 7 bytes give (7 - 2) / 2 = 2 units.
    if (bytes.startsWith("\xFF\xFE"))
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    if (bytes.startsWith("\xFE\xFF")) {
        QByteArray swapped = bytes.mid(2);
        // Big-endian pairs are turned round, so 00 41 becomes 41 00, the letter A. The condition
        // leaves an odd last byte alone.
        for (qsizetype i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(swapped.constData()), swapped.size() / 2);
    }
    return QString::fromStdU16String(text::fromAnsi(std::string_view(bytes.constData(), bytes.size())));
}

QLabel* panel(QWidget* parent, int width)
{
    auto* label = new QLabel(parent);
    label->setFixedWidth(width);
    label->setFrameShape(QFrame::StyledPanel);
    return label;
}

}  // namespace

TextPanel::TextPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("panTextEditor"));
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("memTextFile"));
    m_memo->setReadOnly(true);
    // Has to come after setReadOnly, which resets these flags. The keyboard flag lets the keys
    // move the caret in read-only text.
    m_memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont courier(QStringLiteral("Courier"));
    // Lets Qt choose another typewriter font where Courier is missing.
    courier.setStyleHint(QFont::TypeWriter);
    courier.setFixedPitch(true);
    m_memo->setFont(courier);

    auto* info = new QWidget(this);
    info->setObjectName(QStringLiteral("sbTEinfo"));
    m_line = panel(info, 100);
    m_column = panel(info, 100);
    auto* row = new QHBoxLayout(info);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(m_line);
    row->addWidget(m_column);
    row->addWidget(panel(info, 50));
    row->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_memo, 1);
    layout->addWidget(info);

    // Keys, clicks and mouse moves all end in a caret move.
    connect(m_memo, &QPlainTextEdit::cursorPositionChanged, this, &TextPanel::UpdateCaretPosition);
    // No signal has come yet, so the labels are filled once by hand.
    UpdateCaretPosition();
}

void TextPanel::loadFile(const QString& fileName)
{
    QFile file(fileName);
    QString text;
    // A file that cannot be opened leaves the text empty, which clears the previous content.
    if (file.open(QIODevice::ReadOnly)) text = decodeFile(file.readAll());
    m_memo->setPlainText(text);
    UpdateCaretPosition();
}

// Searches forward from the caret, then once more from the start. Repeated calls step through the
// matches and wrap round. With no match at all it returns false and the caret stays at the start.
bool TextPanel::find(const QString& text)
{
    if (text.isEmpty()) return false;
    if (m_memo->find(text)) return true;
    QTextCursor start = m_memo->textCursor();
    start.movePosition(QTextCursor::Start);
    m_memo->setTextCursor(start);
    return m_memo->find(text);
}

void TextPanel::UpdateCaretPosition()
{
    const QTextCursor cursor = m_memo->textCursor();
    // Qt counts blocks and positions from 0, while the bar counts from 1. Lines are not wrapped,
    // so a block is one visible line.
    m_line->setText(QStringLiteral("  Rad: %1").arg(cursor.blockNumber() + 1));
    m_column->setText(QStringLiteral("  Kolumn: %1").arg(cursor.positionInBlock() + 1));
}

}  // namespace lumora
