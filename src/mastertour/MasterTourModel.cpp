/*
 * Holds the crew's Master Tour state as JSON read from the server and changes it only through
 * store calls, notifying each field separately and only on a real change. Reads go through fetch,
 * which replaces the connection and held changes together and then re-reads the chosen run. The
 * refresh, perform and syncAll methods share the busy and loading flags, so while one runs the
 * others return at once. watch repeats refresh on a timer for as long as some tour's import is
 * queued or running, and retained keeps the model alive until a started task ends.
 */
#include "mastertour/MasterTourModel.h"

#include "api/APIError.h"
#include "store/OploStore.h"

#include <QChar>
#include <algorithm>
#include <QStringList>
#include <QTimer>

namespace {

// Server paths and HTTP methods passed to OploStore::call.
const QString connectionPath = QStringLiteral("master-tour");
const QString heldPath = QStringLiteral("master-tour/held");
const QString refreshPath = QStringLiteral("master-tour/refresh");
const QString get = QStringLiteral("GET");
const QString post = QStringLiteral("POST");

QString runPath(qint64 id)
{
    return QStringLiteral("master-tour/runs/") + QString::number(id);
}

// The "run" member of a reply that has one, else null.
JSONValue runOf(const JSONValue &reply)
{
    // Anything else, including a reply that is not an object, gives a default JSONValue, which
    // setRun treats as having no run.
    if (reply.isObject() && reply.contains(QStringLiteral("run")))
        return reply[QStringLiteral("run")];
    return {};
}

bool connectedIn(const JSONValue &connection)
{
    return connection.isObject() && MasterTourItem::flag(connection[QStringLiteral("connected")]);
}

// Like any failure's message, but a cancellation gets words too (the run details show it).
QString failureText(const std::exception_ptr &error)
{
    if (Async::isCancellation(error))
        return QString::fromUtf8(CancellationError().what());
    return Async::errorMessage(error);
}

bool stopsTheSync(const APIError &error)
{
    // Only these two kinds end the whole of syncAll; any other APIError is recorded against its
    // tour and the loop goes on.
    return error.kind() == APIError::Kind::changedCrew || error.kind() == APIError::Kind::expired;
}

} // namespace

// --- MasterTourItem ---------------------------------------------------------------------------

QString MasterTourItem::id() const
{
    return m_value[QStringLiteral("id")].display();
}

bool MasterTourItem::active() const
{
    // The run counts only when it is an object with at least one member; an empty object or a
    // missing run means no import.
    const JSONValue run = m_value[QStringLiteral("run")];
    const JSONValue::Object *members = run.objectPointer();
    if (!members || members->isEmpty())
        return false;
    const QString status = run[QStringLiteral("status")].display();
    return status == QStringLiteral("queued") || status == QStringLiteral("running");
}

std::optional<QString> MasterTourItem::path() const
{
    const QString piece = id();
    // For example "tour 1" (space) or "a/b" gives no path, so the view sends nothing for that
    // tour.
    if (!isSafePathPiece(piece))
        return std::nullopt;
    return QStringLiteral("master-tour/tours/") + piece;
}

bool MasterTourItem::isSafePathPiece(const QString &id)
{
    // The dot is allowed one character at a time, so the two dot-only names that mean this or the
    // parent directory are refused outright.
    if (id.isEmpty() || id == QStringLiteral(".") || id == QStringLiteral(".."))
        return false;
    for (const char32_t scalar : id.toUcs4()) {
        if (scalar == U'-' || scalar == U'.' || scalar == U'_' || scalar == U'~')
            continue;
        // A lone surrogate comes through as itself and is neither.
        if (QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar))
            continue;
        return false;
    }
    return true;
}

bool MasterTourItem::flag(const JSONValue &value)
{
    return value.flag();
}

// --- MasterTourModel --------------------------------------------------------------------------

MasterTourModel::MasterTourModel(QObject *parent) : QObject(parent) {}

QList<MasterTourItem> MasterTourModel::tours() const
{
    QList<MasterTourItem> items;
    // An empty list before the first load or after a failed one.
    if (!m_connection.isObject())
        return items;
    const JSONValue list = m_connection[QStringLiteral("tours")];
    if (const JSONValue::Array *elements = list.arrayPointer()) {
        items.reserve(elements->size());
        for (const JSONValue &element : *elements)
            items.append(MasterTourItem(element));
    }
    return items;
}

bool MasterTourModel::hasActiveRuns() const
{
    const QList<MasterTourItem> items = tours();
    return std::any_of(items.cbegin(), items.cend(),
                       [](const MasterTourItem &item) { return item.active(); });
}

bool MasterTourModel::connected() const
{
    return connectedIn(m_connection);
}

bool MasterTourModel::canManage() const
{
    return m_connection.isObject() &&
           MasterTourItem::flag(m_connection[QStringLiteral("can_manage")]);
}

QCoro::Task<> MasterTourModel::fetch(OploStore *store, CancellationToken cancel)
{
    // The held changes are read only for a connected account; otherwise they are left null.
    const JSONValue connection = co_await store->call(connectionPath, get);
    const bool isConnected = connectedIn(connection);
    JSONValue held;
    if (isConnected)
        held = co_await store->call(heldPath, get);
    // Checked after both reads and before either is applied, so a cancelled fetch changes nothing.
    cancel.throwIfCancelled();
    // Both or neither: a half-read state would pair one account's tours with another's changes.
    setConnection(connection);
    setHeld(isConnected ? held : JSONValue());

    // The run is re-read only after inspect or perform has chosen one.
    if (m_selectedRun) {
        const JSONValue reply = co_await store->call(runPath(*m_selectedRun), get);
        cancel.throwIfCancelled();
        setRun(runOf(reply));
    }
}

QCoro::Task<> MasterTourModel::refresh(OploStore *store, bool clearError, CancellationToken cancel)
{
    // Returns without touching the error when another operation is running, so a poll that lands
    // during a write is dropped, not queued.
    if (m_busy || m_loading)
        co_return;
    setLoading(true);
    std::exception_ptr failure;
    try {
        co_await fetch(store, cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // With clearError false, as in watch's polls, a failure shown earlier stays on screen
        // after a successful poll.
        if (clearError)
            setError(std::nullopt);
    } else if (!Async::isCancellation(failure)) {
        setError(Async::errorMessage(failure));
    }
    setLoading(false);
}

QCoro::Task<> MasterTourModel::sleep(CancellationToken cancel)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    // The waiter is made before the timer can start, so a zero-length timeout fired from the
    // cancellation callback is not missed.
    auto woken = Async::waitForSignal(&timer, &QTimer::timeout);
    // A cancellation cuts the sleep short: the timer fires at once.
    const QMetaObject::Connection link = cancel.subscribe(&timer, [&timer] { timer.start(0); });
    // Skipped when the cancellation callback has already started the zero-length timer; starting
    // again would replace it with the full interval.
    if (!timer.isActive())
        timer.start(int(m_pollInterval.count()));
    co_await woken;
    // The lambda holds a reference to this local timer, so the link must not outlive the sleep.
    QObject::disconnect(link);
}

QCoro::Task<> MasterTourModel::watch(OploStore *store, CancellationToken cancel)
{
    co_await refresh(store, true, cancel);
    for (;;) {
        if (cancel.isCancelled())
            co_return;
        co_await sleep(cancel);
        if (cancel.isCancelled())
            co_return;
        // Reads the connection loaded last, so once no tour is queued or running polling stops
        // reloading until something else (a write, a manual refresh) loads a connection that shows
        // an active run again.
        if (hasActiveRuns())
            co_await refresh(store, false, cancel);
    }
}

QCoro::Task<> MasterTourModel::inspect(OploStore *store, qint64 id)
{
    // Set before the read so a later fetch reloads this run even when the read below fails.
    setSelectedRun(id);
    try {
        const JSONValue reply = co_await store->call(runPath(id), get);
        setRun(runOf(reply));
    } catch (...) {
        // Not guarded by busy or loading, so this can report an error while another operation is
        // running.
        setError(failureText(std::current_exception()));
    }
}

QCoro::Task<> MasterTourModel::perform(OploStore *store, QString path, QString method,
                                       JSONValue::Object body)
{
    if (m_busy || m_loading)
        co_return;
    setBusy(true);
    // Old messages go at once; the notice below or the error after a failure replaces them.
    setError(std::nullopt);
    setNotice(std::nullopt);
    std::exception_ptr failure;
    try {
        const JSONValue reply = co_await store->call(path, method, body);
        const JSONValue run = reply.isObject() ? reply[QStringLiteral("run")] : JSONValue();
        // A reply naming a run with an integer id makes that run the chosen one; other replies
        // leave the chosen run as it was.
        if (const std::optional<qint64> runID = run[QStringLiteral("id")].integer()) {
            setSelectedRun(*runID);
            setRun(run);
        }
        // An empty token: the reload after a write cannot be cancelled.
        co_await fetch(store, {});
        setNotice(store->isPreview() ? QStringLiteral("Updated in preview.")
                                     : QStringLiteral("Updated in Tolvan."));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !Async::isCancellation(failure))
        setError(Async::errorMessage(failure));
    setBusy(false);
}

QCoro::Task<> MasterTourModel::syncAll(OploStore *store, CancellationToken cancel)
{
    if (m_busy || m_loading)
        co_return;
    setBusy(true);
    setError(std::nullopt);
    setNotice(std::nullopt);
    // Captured before any call so a crew switch part way through the loop is detected by
    // comparison.
    const QString workspace = store->workspaceID();

    int started = 0;
    int running = 0;
    QStringList failures;
    std::exception_ptr stop;
    try {
        const JSONValue reply = co_await store->call(refreshPath, post);
        // The refresh reply is used directly as the new connection; if it is not connected the
        // validation error stops the sync.
        setConnection(reply);
        if (!connected())
            throw APIError::validation(QStringLiteral("Connect Master Tour first."));

        const QList<MasterTourItem> items = tours();
        for (const MasterTourItem &item : items) {
            cancel.throwIfCancelled();
            if (store->workspaceID() != workspace)
                throw APIError::changedCrew();
            // A queued or running tour gets no second sync; it is counted in the notice instead.
            if (item.active()) {
                ++running;
                continue;
            }
            const QString name = item.value()[QStringLiteral("name")].display();
            const std::optional<QString> path = item.path();
            if (!path) {
                failures << name + QStringLiteral(": invalid tour identifier.");
                continue;
            }
            try {
                co_await store->call(*path + QStringLiteral("/sync"), post);
                ++started;
            } catch (const CancellationError &) {
                throw;
            } catch (const APIError &error) {
                // A changed crew or an expired session ends the whole sync; any other API failure
                // becomes one line for this tour and the loop moves on.
                if (stopsTheSync(error))
                    throw;
                failures << name + QStringLiteral(": ") + QString::fromUtf8(error.what());
            } catch (...) {
                failures << name + QStringLiteral(": ") +
                                Async::errorMessage(std::current_exception());
            }
        }

        // For example, three tours, one running, one failing and one started give "Started 1 tour
        // sync(s). 1 already running." with the failure line shown as the error.
        setNotice(items.isEmpty() ? QStringLiteral("No tours are available in Master Tour.")
                                  : QStringLiteral("Started %1 tour sync(s). %2 already running.")
                                        .arg(started)
                                        .arg(running));
        if (!failures.isEmpty())
            setError(failures.join(QLatin1Char('\n')));
        co_await fetch(store, cancel);
    } catch (...) {
        stop = std::current_exception();
    }

    // Failures recorded before the stop are kept, with the stop's message added as their last
    // line.
    if (stop) {
        if (Async::isCancellation(stop)) {
            setNotice(QStringLiteral("Stopped after starting %1 tour sync(s). Imports already "
                                     "started continue on the server.")
                          .arg(started));
        } else {
            QStringList lines = failures;
            lines << Async::errorMessage(stop);
            setError(lines.join(QLatin1Char('\n')));
            setNotice(QStringLiteral("Started %1 tour sync(s) before stopping.").arg(started));
        }
    }
    setBusy(false);
}

QCoro::Task<> MasterTourModel::retained(std::shared_ptr<MasterTourModel> model, QCoro::Task<> work)
{
    // The copied shared pointer keeps the model alive while `work` runs, even after the view that
    // started it is gone.
    co_await std::move(work);
    model.reset();
}

// --- Change notification: only a real change notifies ----------------------------------------

void MasterTourModel::setConnection(const JSONValue &value)
{
    // A value of another type always counts as a change, even where == would call the two equal.
    if (value.type() == m_connection.type() && value == m_connection)
        return;
    m_connection = value;
    emit connectionChanged();
}

void MasterTourModel::setHeld(const JSONValue &value)
{
    if (value.type() == m_held.type() && value == m_held)
        return;
    m_held = value;
    emit heldChanged();
}

void MasterTourModel::setRun(const JSONValue &value)
{
    if (value.type() == m_run.type() && value == m_run)
        return;
    m_run = value;
    emit runChanged();
}

void MasterTourModel::setError(const std::optional<QString> &value)
{
    // nullopt and an empty string differ, so setting "" after nullopt notifies and the view shows
    // an empty message.
    if (value == m_error)
        return;
    m_error = value;
    emit errorChanged();
}

void MasterTourModel::setNotice(const std::optional<QString> &value)
{
    if (value == m_notice)
        return;
    m_notice = value;
    emit noticeChanged();
}

void MasterTourModel::setBusy(bool value)
{
    if (value == m_busy)
        return;
    m_busy = value;
    emit busyChanged();
}

void MasterTourModel::setLoading(bool value)
{
    if (value == m_loading)
        return;
    m_loading = value;
    emit loadingChanged();
}

void MasterTourModel::setSelectedRun(std::optional<qint64> value)
{
    if (value == m_selectedRun)
        return;
    m_selectedRun = value;
    emit selectedRunChanged();
}
