#pragma once

#include <QCoroTask>
#include <QPushButton>

#include <functional>

class QLabel;

// A button that runs a coroutine: disabled and marked busy while it runs, a second press is
// ignored, and a failure's message goes to the error label (or the handler) given.
class TaskButton : public QPushButton {
    Q_OBJECT
public:
    using Work = std::function<QCoro::Task<>()>;

    TaskButton(const QString &text, Work work, QWidget *parent = nullptr);

    // Where a failure is shown. The label is shown with the text and hidden on the next start.
    void setErrorLabel(QLabel *label);
    // Or a handler for the message (an empty text clears it when a run starts).
    void setErrorHandler(std::function<void(const QString &)> handler);
    // Extra condition for being enabled (besides not running).
    void setAllowed(bool allowed);

    bool isRunning() const { return m_running; }

    // Runs the work as a press would.
    void run();

signals:
    void runningChanged(bool running);
    void finished(bool ok);

private:
    void setRunning(bool running);
    void report(const QString &message);
    void updateEnabled();

    Work m_work;
    QLabel *m_errorLabel = nullptr;
    std::function<void(const QString &)> m_errorHandler;
    bool m_allowed = true;
    bool m_running = false;
    QString m_idleText;
};
