/*
 * Polls for the active modal window on a timer, which keeps firing inside the nested event loop of
 * a blocking dialog. Each new window is remembered in m_lastAnswered, then answered through a
 * queued call. Message boxes are recorded and fall back to a button click, while other windows
 * wait for an answer from the queue. Hiding the window makes it eligible again.
 */
#include "viewer/testing/modal_answerer.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace lumora::testing {

ModalAnswerer::ModalAnswerer() : m_timer(new QTimer(this))
{
    m_timer->setInterval(15);
    connect(m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer->start();
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::clear()
{
    m_answers.clear();
    m_messages.clear();
    m_captions.clear();
}

bool ModalAnswerer::eventFilter(QObject* watched, QEvent* event)
{
    // A window shown again (the dialogs are reused) is a new question.
    if (event->type() == QEvent::Hide && watched == m_lastAnswered) m_lastAnswered = nullptr;
    return QObject::eventFilter(watched, event);
}

void ModalAnswerer::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal == m_lastAnswered) return;
    // Answered from the event loop, not from this timer's slot: an answer may open a modal window
    // of its own, which this timer must still be free to answer.
    m_lastAnswered = modal;
    modal->installEventFilter(this);
    // The window may be destroyed before the queued call runs; the guard is then null and nothing
    // is touched.
    QPointer<QWidget> guard(modal);
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        m_captions << box->windowTitle();
        m_messages << box->text();
        Answer answer;
        // With no answer waiting this stays an empty function, which tests false below and leads
        // to the button click.
        if (!m_answers.isEmpty()) answer = m_answers.first();
        QMetaObject::invokeMethod(
            this,
            [this, guard, box, answer] {
                if (!guard) return;
                if (answer && answer(box)) {
                    m_answers.removeFirst();
                    return;
                }
                // OK is preferred, then the default button, then the first one, so a box with only
                // Yes and No can still be closed.
                QAbstractButton* button = box->button(QMessageBox::Ok);
                if (!button) button = box->defaultButton();
                if (!button && !box->buttons().isEmpty()) button = box->buttons().first();
                if (button) button->click();
            },
            Qt::QueuedConnection);
        return;
    }
    if (m_answers.isEmpty()) {
        // Forgetting the window lets a later poll pick it up once answerNext has supplied an
        // answer.
        m_lastAnswered = nullptr;
        return;
    }
    m_captions << modal->windowTitle();
    const Answer answer = m_answers.takeFirst();
    QMetaObject::invokeMethod(
        this,
        [this, guard, answer] {
            if (guard && !answer(guard)) {
                // A refused answer returns to the front, keeping the order, and the window is
                // offered again at a later poll.
                m_answers.prepend(answer);
                m_lastAnswered = nullptr;
            }
        },
        Qt::QueuedConnection);
}

}  // namespace lumora::testing
