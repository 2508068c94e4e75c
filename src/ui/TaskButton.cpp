/*
 * Runs a caller's asynchronous work on each press and ignores presses while a run is in progress.
 * During a run the label gains an ellipsis, and the enabled request, which combines the caller's
 * allowance with the running flag, goes false. Afterwards any failure other than cancellation goes
 * to the error handler and label, and finished reports whether the work succeeded.
 */
#include "ui/TaskButton.h"

#include "core/Async.h"
#include "ui/FocusKeeper.h"
#include "ui/PlainText.h"
#include "ui/ShellStyle.h"

#include <QLabel>
#include <QPointer>

TaskButton::TaskButton(const QString &text, Work work, QWidget *parent)
    : QPushButton(text, parent), m_work(std::move(work)), m_idleText(text)
{
    connect(this, &QPushButton::clicked, this, &TaskButton::run);
}

void TaskButton::setErrorLabel(QLabel *label)
{
    m_errorLabel = label;
    if (m_errorLabel) {
        m_errorLabel->setTextFormat(Qt::PlainText);
        m_errorLabel->setWordWrap(true);
        ShellStyle::makeError(m_errorLabel);
        // An empty label stays hidden until report gives it a message.
        if (m_errorLabel->text().isEmpty())
            m_errorLabel->hide();
    }
}

void TaskButton::setErrorHandler(std::function<void(const QString &)> handler)
{
    m_errorHandler = std::move(handler);
}

void TaskButton::setAllowed(bool allowed)
{
    m_allowed = allowed;
    updateEnabled();
}

void TaskButton::run()
{
    if (m_running || !m_work)
        return;
    // Clears the previous error first, so an old message never shows beside a new run.
    report(QString());
    setRunning(true);

    QPointer<TaskButton> self(this);
    auto wrapped = [](QPointer<TaskButton> self, Work work) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await work();
        } catch (...) {
            failure = std::current_exception();
        }
        // The button may be deleted while the work is awaited; the guard ends the coroutine
        // without touching it.
        if (!self)
            co_return;
        self->setRunning(false);
        if (failure && !Async::isCancellation(failure)) {
            self->report(Async::errorMessage(failure));
            emit self->finished(false);
        } else {
            // A cancellation emits finished(false) with no message, and a completed run emits
            // finished(true).
            emit self->finished(!failure);
        }
    };
    Async::launch(this, wrapped(self, m_work));
}

void TaskButton::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    // The ellipsis marks the press as taken while the work runs.
    setText(running ? m_idleText + QStringLiteral("…") : m_idleText);
    updateEnabled();
    emit runningChanged(running);
}

void TaskButton::report(const QString &message)
{
    if (m_errorHandler)
        m_errorHandler(message);
    if (m_errorLabel) {
        PlainText::set(m_errorLabel, message);
        m_errorLabel->setVisible(!message.isEmpty());
    }
}

void TaskButton::updateEnabled()
{
    FocusKeeper::setEnabled(this, m_allowed && !m_running);
}
