#pragma once

// The async ground floor: starting coroutines from signals, cancelling them, and resuming
// after a reply outside the reply's own signal emission.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

// Thrown by a request whose cancellation token fired. Not an APIError: owners drop it
// without showing anything.
class CancellationError : public std::exception {
public:
    const char *what() const noexcept override { return "The request was cancelled."; }
};

namespace AsyncDetail {
class CancellationState;
}

// The waiting side of a cancellation: handed into requests, checked after every wait.
// A default-made token is never cancelled.
class CancellationToken {
public:
    CancellationToken() = default;

    bool isCancelled() const;
    // Throws CancellationError when the token has fired.
    void throwIfCancelled() const;

    // Calls `onCancel` (in `context`'s thread, directly) when the token fires; at once when it
    // has already fired. The connection ends with `context`. Returns the connection so a caller
    // that finished waiting can disconnect early.
    QMetaObject::Connection subscribe(QObject *context, std::function<void()> onCancel) const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<AsyncDetail::CancellationState> state)
        : m_state(std::move(state))
    {
    }
    std::shared_ptr<AsyncDetail::CancellationState> m_state;
};

// The owning side: a view or the store holds one and fires it. It fires by itself when it is
// destroyed, so a view that holds one as a member cancels its requests in its destructor.
class CancellationSource {
public:
    CancellationSource();
    // Fires also when `parent` fires (e.g. a refresh's children under the caller's token).
    explicit CancellationSource(const CancellationToken &parent);
    ~CancellationSource();
    CancellationSource(const CancellationSource &) = delete;
    CancellationSource &operator=(const CancellationSource &) = delete;
    CancellationSource(CancellationSource &&) noexcept;
    CancellationSource &operator=(CancellationSource &&) noexcept;

    void cancel();
    bool isCancelled() const;
    CancellationToken token() const;
    // Fires the current token and starts a fresh one (for owners that outlive their requests).
    void reset();

private:
    std::shared_ptr<AsyncDetail::CancellationState> m_state;
    QMetaObject::Connection m_parentLink;
};

namespace Async {

// Resumes the awaiting coroutine from the event loop (a queued call), so code after a reply
// never runs inside the emission of the reply's `finished` signal.
struct ResumeQueued {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const;
    void await_resume() const noexcept {}
};
inline ResumeQueued resumeQueued()
{
    return {};
}

namespace Detail {
struct SignalWait {
    std::coroutine_handle<> handle;
    bool done = false;
    bool fired = false;
    QMetaObject::Connection signalLink;
    QMetaObject::Connection destroyedLink;
    QObject *timer = nullptr;
    void finish(bool signalFired);
    ~SignalWait(); // a wait given up before it ended leaves no connection or timer behind
};
void startSignalWaitTimer(const std::shared_ptr<SignalWait> &state, int timeoutMs);
} // namespace Detail

// Waits for one emission of `signal` from `sender`, and resumes the awaiting coroutine from
// the event loop (never inside the emission). Connects when made, so make it before starting
// whatever emits. co_await gives true when the signal came, false when the sender was
// destroyed or `timeoutMs` (if >= 0) passed first. QCoro's own signal awaiter is not used:
// it touches its freed frame when the resumed coroutine destroys it.
class SignalAwaiter {
public:
    template <typename Sender, typename Signal>
    SignalAwaiter(Sender *sender, Signal signal, int timeoutMs)
        : m_state(std::make_shared<Detail::SignalWait>())
    {
        std::weak_ptr<Detail::SignalWait> weak = m_state;
        auto state = m_state;
        state->signalLink = QObject::connect(sender, signal, sender, [weak](auto &&...) {
            if (auto s = weak.lock())
                s->finish(true);
        });
        state->destroyedLink = QObject::connect(sender, &QObject::destroyed, [weak] {
            if (auto s = weak.lock())
                s->finish(false);
        });
        if (timeoutMs >= 0)
            Detail::startSignalWaitTimer(state, timeoutMs);
    }

    bool await_ready() const noexcept { return m_state->done; }
    bool await_suspend(std::coroutine_handle<> handle)
    {
        if (m_state->done)
            return false;
        m_state->handle = handle;
        return true;
    }
    bool await_resume() const noexcept { return m_state->fired; }

private:
    // Shared with nothing but this awaiter: the connections hold weak references, so a
    // wait that is given up frees everything.
    std::shared_ptr<Detail::SignalWait> m_state;
};

template <typename Sender, typename Signal>
SignalAwaiter waitForSignal(Sender *sender, Signal signal, int timeoutMs = -1)
{
    return SignalAwaiter(sender, signal, timeoutMs);
}

// The user-facing text of a failure: the message of our own error types (their what() is
// the UTF-8 message), empty for a cancellation.
QString errorMessage(const std::exception_ptr &error);
bool isCancellation(const std::exception_ptr &error);

using ErrorHandler = std::function<void(const std::exception_ptr &error)>;
using MessageHandler = std::function<void(const QString &message)>;

namespace Detail {
void reportUnhandled(const std::exception_ptr &error);

template <typename T>
QCoro::Task<> runLaunched(QPointer<QObject> context, bool hadContext, QCoro::Task<T> task,
                          ErrorHandler onError)
{
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || isCancellation(failure))
        co_return;
    if (hadContext && !context)
        co_return; // the owner is gone: nowhere to show it
    if (onError)
        onError(failure);
    else
        reportUnhandled(failure);
}
} // namespace Detail

// Starts a coroutine from a button, signal or timer. Every exception it throws is caught:
// a cancellation is dropped, anything else goes to `onError` while `context` (when given)
// still exists; without a handler it is logged. QCoro would drop it silently otherwise.
template <typename T>
void launchCatching(QObject *context, QCoro::Task<T> task, ErrorHandler onError)
{
    Detail::runLaunched<T>(QPointer<QObject>(context), context != nullptr, std::move(task),
                           std::move(onError));
}

// As launchCatching, handing the failure's message to `onError`.
template <typename T>
void launch(QObject *context, QCoro::Task<T> task, MessageHandler onError = {})
{
    ErrorHandler handler;
    if (onError)
        handler = [onError](const std::exception_ptr &error) { onError(errorMessage(error)); };
    launchCatching<T>(context, std::move(task), std::move(handler));
}

} // namespace Async
