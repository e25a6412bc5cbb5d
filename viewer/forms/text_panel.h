#pragma once
// panTextEditor: the file as plain text in a read-only fixed-pitch memo, with the caret's line and
// column below it.

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace lumora {

class TextPanel : public QWidget {
    Q_OBJECT
public:
    explicit TextPanel(QWidget* parent = nullptr);

    // Loads the whole file: a byte-order mark selects its encoding, else the ANSI code page.
    void loadFile(const QString& fileName);
    // Finds text from the caret on, wrapping once to the start; false when it is not there.
    bool find(const QString& text);

    QPlainTextEdit* memTextFile() const { return m_memo; }
    QLabel* lineLabel() const { return m_line; }
    QLabel* columnLabel() const { return m_column; }

private:
    void UpdateCaretPosition();

    QPlainTextEdit* m_memo;
    QLabel* m_line;    // first panel of sbTEinfo
    QLabel* m_column;  // second panel
};

}  // namespace lumora
