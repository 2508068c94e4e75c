/*
 * Implements cancellation and coroutine resumption on the Qt event loop. A CancellationSource owns
 * a shared CancellationState, and its tokens share that state: they read its flag or connect to
 * its fired signal. A child source subscribes to its parent's token, so when the parent fires, the
 * child fires too. A signal wait finishes once, drops its connections and its timer, and resumes
 * the coroutine through a queued call. Exceptions are sorted by rethrowing them.
 */
#include "core/Async.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

namespace AsyncDetail {
class CancellationState : public QObject {
    Q_OBJECT
public:
    bool cancelled = false;

    void fire()
    {
        // Firing is idempotent because the flag is set before the emit, so a second call, even one
        // made from a slot of the first, emits nothing.
        if (cancelled)
            return;
        cancelled = true;
        emit fired();
    }

signals:
    void fired();
};
} // namespace AsyncDetail

using AsyncDetail::CancellationState;

bool CancellationToken::isCancelled() const
{
    return m_state && m_state->cancelled;
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancellationError();
}

QMetaObject::Connection CancellationToken::subscribe(QObject *context,
                                                     std::function<void()> onCancel) const
{
    if (!m_state || !onCancel)
        return {};
    // A token that has already fired calls the handler synchronously and returns an empty
    // connection, since there is nothing left to wait for.
    if (m_state->cancelled) {
        onCancel();
        return {};
    }
    return QObject::connect(m_state.get(), &CancellationState::fired, context,
                            [onCancel = std::move(onCancel)] { onCancel(); });
}

CancellationSource::CancellationSource() : m_state(std::make_shared<CancellationState>()) {}

CancellationSource::CancellationSource(const CancellationToken &parent) : CancellationSource()
{
    // The child's state is the context: the link ends when the child's state goes.
    std::weak_ptr<CancellationState> weak = m_state;
    // The lambda holds the child's state weakly, so a parent outliving the child keeps nothing
    // alive; the child's firing then reaches its own subscribers.
    m_parentLink = parent.subscribe(m_state.get(), [weak] {
        if (auto state = weak.lock())
            state->fire();
    });
}

// A moved-from source has a null state and fires nothing here.
CancellationSource::~CancellationSource()
{
    if (m_state)
        m_state->fire();
}

CancellationSource::CancellationSource(CancellationSource &&other) noexcept
    : m_state(std::move(other.m_state)), m_parentLink(other.m_parentLink)
{
}

CancellationSource &CancellationSource::operator=(CancellationSource &&other) noexcept
{
    if (this != &other) {
        // The replaced state is fired first, so tokens handed out before the assignment report
        // cancelled.
        if (m_state)
            m_state->fire();
        QObject::disconnect(m_parentLink);
        m_state = std::move(other.m_state);
        m_parentLink = other.m_parentLink;
    }
    return *this;
}

void CancellationSource::cancel()
{
    if (m_state)
        m_state->fire();
}

bool CancellationSource::isCancelled() const
{
    return m_state && m_state->cancelled;
}

CancellationToken CancellationSource::token() const
{
    return CancellationToken(m_state);
}

void CancellationSource::reset()
{
    cancel();
    // Cutting the link means the fresh state no longer follows the parent: after a reset, the
    // parent firing does not cancel this source.
    QObject::disconnect(m_parentLink);
    m_parentLink = {};
    m_state = std::make_shared<CancellationState>();
}

namespace Async {

void ResumeQueued::await_suspend(std::coroutine_handle<> handle) const
{
    // The handle is copied into the queued call, so the coroutine resumes on a later event-loop
    // pass in the application object's thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

namespace Detail {
void SignalWait::finish(bool signalFired)
{
    // Whichever of signal, sender destruction or timeout comes first wins; later calls stop here,
    // so the coroutine resumes at most once.
    if (done)
        return;
    done = true;
    fired = signalFired;
    QObject::disconnect(signalLink);
    QObject::disconnect(destroyedLink);
    if (timer) {
        timer->deleteLater(); // we may be inside its timeout emission
        timer = nullptr;
    }
    // When no coroutine has suspended yet, only done and fired are set, and await_ready or
    // await_suspend see them and skip suspending.
    if (handle) {
        const std::coroutine_handle<> resume = handle;
        handle = {};
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [resume] { resume.resume(); }, Qt::QueuedConnection);
    }
}

SignalWait::~SignalWait()
{
    QObject::disconnect(signalLink);
    QObject::disconnect(destroyedLink);
    if (timer)
        timer->deleteLater();
}

void startSignalWaitTimer(const std::shared_ptr<SignalWait> &state, int timeoutMs)
{
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    std::weak_ptr<SignalWait> weak = state;
    // The timer is the connection's context, so deleting it also drops the connection; the weak
    // reference lets a wait destroyed early free its state.
    QObject::connect(timer, &QTimer::timeout, timer, [weak] {
        if (auto s = weak.lock())
            s->finish(false);
    });
    state->timer = timer;
    timer->start(timeoutMs);
}
} // namespace Detail

bool isCancellation(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError &) {
        return true;
    } catch (...) {
        return false;
    }
}

QString errorMessage(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError &) {
        // A cancellation yields an empty message, matching isCancellation.
        return {};
    } catch (const std::exception &e) {
        // Our error types keep their user-facing message, UTF-8, in what().
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Something went wrong.");
    }
}

namespace Detail {
void reportUnhandled(const std::exception_ptr &error)
{
    qWarning().noquote() << "Unhandled failure in a background task:" << errorMessage(error);
}
} // namespace Detail

} // namespace Async

#include "Async.moc"
