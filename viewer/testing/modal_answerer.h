#pragma once
// Test helper: answers the modal windows a step opens, as a person at the screen would, and keeps
// what the message boxes said.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QTimer;
class QWidget;

namespace lumora::testing {

class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    // Answers the modal window it is given; false leaves it for the next answer (or the default).
    using Answer = std::function<bool(QWidget* modal)>;

    ModalAnswerer();
    ~ModalAnswerer() override;

    // The next modal window that is not a message box goes to answer. Message boxes are closed with
    // their OK (or default) button unless an answer claims them first.
    void answerNext(Answer answer) { m_answers.append(std::move(answer)); }
    // The texts of the message boxes closed so far, in order.
    QStringList messages() const { return m_messages; }
    // The captions of every modal window answered, in order.
    QStringList captions() const { return m_captions; }
    void clear();
    // Answers still waiting.
    int pendingAnswers() const { return static_cast<int>(m_answers.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void poll();

    QTimer* m_timer;
    QList<Answer> m_answers;
    QStringList m_messages;
    QStringList m_captions;
    QPointer<QWidget> m_lastAnswered;  // answered and not yet hidden
};

}  // namespace lumora::testing
