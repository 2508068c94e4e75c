/*
 * Plays back scripted HTTP replies in place of a network transport and records each request it is
 * sent. send() records the request with its path relative to the base URL, and take() picks the
 * reply: a once-reply for that method and path first, then the standing on() reply, then the
 * shared queue, else a 404 whose key is logged as unmatched. A held reply parks its coroutine in
 * m_waiting until a release call, cancellation or destruction of the transport. Each change to
 * that list emits heldChanged, which both the parked coroutines and waitForHeld listen to. Replies
 * made with through() forward the request to another transport.
 */
#include "ScriptedTransport.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QTimer>

#include <deque>

// All scripted replies live here, so clearScript() can drop them in one swap while the recorded
// requests and unmatched keys stay.
struct ScriptedTransport::Script {
    QHash<QString, Reply> always;                // key -> reply
    QHash<QString, std::deque<Reply>> onceByKey; // key -> replies, oldest first
    std::deque<Reply> queue;
};

// One parked send(). It is shared between the coroutine and m_waiting, so a release call can set
// released while the coroutine keeps the entry alive after it is removed.
struct ScriptedTransport::Waiting {
    QByteArray method;
    QString path;
    QString tag;
    bool released = false;
};

namespace {
// ("get", "items/7") gives "GET items/7". The method is upper-cased, so matching ignores method
// case, while the path must match exactly.
QString keyFor(const QByteArray &method, const QString &path)
{
    return QString::fromUtf8(method.toUpper()) + QLatin1Char(' ') + path;
}
} // namespace

// Returns a copy, so one base reply can be held under several tags without changing it.
ScriptedTransport::Reply ScriptedTransport::Reply::held(const QString &tagName) const
{
    Reply copy = *this;
    copy.hold = true;
    copy.tag = tagName;
    return copy;
}

ScriptedTransport::Reply ScriptedTransport::Reply::withHeader(const QByteArray &name,
                                                              const QByteArray &value) const
{
    Reply copy = *this;
    HTTPHeader::set(copy.headers, name, value);
    return copy;
}

ScriptedTransport::Reply ScriptedTransport::json(const QByteArray &body, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    reply.headers = {{"Content-Type", "application/json"}};
    return reply;
}

ScriptedTransport::Reply ScriptedTransport::json(const JSONValue &body, int status)
{
    return json(body.encode(), status);
}

ScriptedTransport::Reply ScriptedTransport::status(int code, const QByteArray &body)
{
    Reply reply;
    reply.status = code;
    reply.body = body;
    return reply;
}

ScriptedTransport::Reply ScriptedTransport::notHTTP(const QByteArray &body)
{
    Reply reply;
    reply.status = 0;
    reply.body = body;
    return reply;
}

// A null exception_ptr falls back to a refused-connection TransportError, which simulates a server
// that cannot be reached.
ScriptedTransport::Reply ScriptedTransport::failure(std::exception_ptr error)
{
    Reply reply;
    reply.error = error ? error
                        : std::make_exception_ptr(
                              TransportError(TransportError::ConnectionRefused,
                                             QStringLiteral("Could not connect to the server.")));
    return reply;
}

// Only wire and wireURL are set, because send() forwards such a reply instead of using its status
// or body.
ScriptedTransport::Reply ScriptedTransport::through(std::shared_ptr<HTTPTransport> transport,
                                                    const QUrl &url)
{
    Reply reply;
    reply.wire = std::move(transport);
    reply.wireURL = url;
    return reply;
}

QList<QPair<QString, QString>> ScriptedTransport::Request::queryItems() const
{
    return QUrlQuery(url).queryItems(QUrl::FullyDecoded);
}

QString ScriptedTransport::Request::queryValue(const QString &name) const
{
    return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded);
}

// A request without a body yields a default JSONValue rather than a decode of nothing.
JSONValue ScriptedTransport::Request::json() const
{
    if (!body)
        return JSONValue();
    return JSONValue::decode(*body);
}

ScriptedTransport::ScriptedTransport(QUrl baseURL)
    : m_baseURL(std::move(baseURL)), m_script(std::make_unique<Script>())
{
    // The trailing slash lets relativePath strip the whole base: base path "/api" and request path
    // "/api/items" give "items", not "/items".
    if (!m_baseURL.path().endsWith(QLatin1Char('/')))
        m_baseURL.setPath(m_baseURL.path() + QLatin1Char('/'));
}

ScriptedTransport::~ScriptedTransport() = default;

ScriptedTransport &ScriptedTransport::on(const QByteArray &method, const QString &path, Reply reply)
{
    m_script->always.insert(keyFor(method, path), std::move(reply));
    return *this;
}

ScriptedTransport &ScriptedTransport::once(const QByteArray &method, const QString &path,
                                           Reply reply)
{
    m_script->onceByKey[keyFor(method, path)].push_back(std::move(reply));
    return *this;
}

ScriptedTransport &ScriptedTransport::enqueue(Reply reply)
{
    m_script->queue.push_back(std::move(reply));
    return *this;
}

void ScriptedTransport::clearScript()
{
    // Replacing the Script drops every on(), once() and queued reply at once. Recorded requests
    // and unmatched keys are kept.
    m_script = std::make_unique<Script>();
}

// A once-reply is consumed, an on() reply is copied and stays, and a queued reply is consumed by
// whatever request reaches it. With once(GET items) and on(GET items), the first GET items gets
// the once-reply and later ones the standing reply.
ScriptedTransport::Reply ScriptedTransport::take(const QByteArray &method, const QString &path)
{
    const QString key = keyFor(method, path);
    auto once = m_script->onceByKey.find(key);
    if (once != m_script->onceByKey.end() && !once->empty()) {
        Reply reply = once->front();
        once->pop_front();
        return reply;
    }
    auto always = m_script->always.constFind(key);
    if (always != m_script->always.constEnd())
        return *always;
    if (!m_script->queue.empty()) {
        Reply reply = m_script->queue.front();
        m_script->queue.pop_front();
        return reply;
    }
    m_unmatched.append(key);
    return json(QByteArray("{\"message\":\"No scripted reply for ") + key.toUtf8() + "\"}", 404);
}

QString ScriptedTransport::relativePath(const QUrl &url) const
{
    const QString path = url.path(QUrl::FullyDecoded);
    const QString base = m_baseURL.path(QUrl::FullyDecoded);
    // A path outside the base is returned whole, keeping its leading slash.
    return path.startsWith(base) ? path.mid(base.size()) : path;
}

QCoro::Task<HTTPReply> ScriptedTransport::send(HTTPRequest request, CancellationToken cancel)
{
    // A request already cancelled is neither recorded nor given a scripted reply.
    cancel.throwIfCancelled();
    Request recorded;
    recorded.method = request.method;
    recorded.url = request.url;
    recorded.path = relativePath(request.url);
    recorded.headers = request.headers;
    recorded.body = request.body;
    recorded.timeoutMs = request.timeoutMs;
    recorded.maxBodyBytes = request.maxBodyBytes;
    m_requests.append(recorded);

    const Reply reply = take(request.method, recorded.path);
    // The guard lets the coroutine notice that the transport was destroyed while it waited, so it
    // stops touching members.
    QPointer<ScriptedTransport> self(this);

    if (reply.hold) {
        auto waiting = std::make_shared<Waiting>();
        waiting->method = request.method.toUpper();
        waiting->path = recorded.path;
        waiting->tag = reply.tag;
        m_waiting.append(waiting);
        emit heldChanged();
        // Cancellation emits heldChanged so the loop below wakes and rechecks isCancelled;
        // otherwise a cancelled held request would keep waiting for a release.
        const QMetaObject::Connection link = cancel.subscribe(this, [this] { emit heldChanged(); });
        // Each heldChanged wakes every parked send. Each one rechecks its own flag and waits again
        // if another entry was the one released.
        while (self && !waiting->released && !cancel.isCancelled())
            co_await Async::waitForSignal(this, &ScriptedTransport::heldChanged);
        QObject::disconnect(link);
        // The entry is removed only while the transport is alive, and the emit lets waiters see
        // the list change.
        if (self) {
            m_waiting.removeAll(waiting);
            emit heldChanged();
        }
    }

    // Never answer synchronously: callers must cope with a real wait.
    co_await Async::resumeQueued();
    // A cancellation during the queued resume still wins over any scripted reply or error.
    cancel.throwIfCancelled();
    if (reply.error)
        std::rethrow_exception(reply.error);
    if (reply.wire) {
        // The forwarded request goes to wireURL instead of the URL the client built, and it keeps
        // its headers, body and cancellation token.
        request.url = reply.wireURL;
        co_return co_await reply.wire->send(std::move(request), std::move(cancel));
    }

    HTTPReply result;
    result.body = reply.body;
    result.response.status = reply.status;
    result.response.headers = reply.headers;
    result.response.url = request.url;
    co_return result;
}

// Releases only the oldest still-held entry with this method and path, so two held GETs of one
// path need two calls. The method is compared upper-cased and the path as relative.
bool ScriptedTransport::release(const QByteArray &method, const QString &path)
{
    for (const auto &waiting : std::as_const(m_waiting)) {
        if (!waiting->released && waiting->method == method.toUpper() && waiting->path == path) {
            waiting->released = true;
            emit heldChanged();
            return true;
        }
    }
    return false;
}

bool ScriptedTransport::releaseTag(const QString &tag)
{
    for (const auto &waiting : std::as_const(m_waiting)) {
        if (!waiting->released && waiting->tag == tag) {
            waiting->released = true;
            emit heldChanged();
            return true;
        }
    }
    return false;
}

bool ScriptedTransport::releaseNext()
{
    for (const auto &waiting : std::as_const(m_waiting)) {
        if (!waiting->released) {
            waiting->released = true;
            emit heldChanged();
            return true;
        }
    }
    return false;
}

// Emits once for the whole batch and returns how many were released, which is 0 when nothing was
// held.
int ScriptedTransport::releaseAll()
{
    int released = 0;
    for (const auto &waiting : std::as_const(m_waiting)) {
        if (!waiting->released) {
            waiting->released = true;
            ++released;
        }
    }
    if (released)
        emit heldChanged();
    return released;
}

// Released entries stay in m_waiting until their coroutine resumes and removes them, so they are
// skipped here.
int ScriptedTransport::heldCount() const
{
    int count = 0;
    for (const auto &waiting : m_waiting)
        count += waiting->released ? 0 : 1;
    return count;
}

// Runs a fresh nested event loop for each wake-up, ending it on heldChanged or at the deadline.
// The timer gets at least 1 ms, so a nearly expired deadline still yields one pass. waitForHeld(2,
// 1000) returns true as soon as two sends are parked, or false after a second.
bool ScriptedTransport::waitForHeld(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (heldCount() < count && !deadline.hasExpired()) {
        QEventLoop loop;
        QObject::connect(this, &ScriptedTransport::heldChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(std::max<qint64>(1, deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return heldCount() >= count;
}

// Both methods are compared upper-cased, and the path exactly as relative.
QList<ScriptedTransport::Request> ScriptedTransport::requests(const QByteArray &method,
                                                              const QString &path) const
{
    QList<Request> matching;
    for (const Request &request : m_requests) {
        if (request.method.toUpper() == method.toUpper() && request.path == path)
            matching.append(request);
    }
    return matching;
}

ScriptedTransport::Request ScriptedTransport::last() const
{
    // An empty log gives a default Request instead of failing.
    return m_requests.isEmpty() ? Request() : m_requests.last();
}

QStringList ScriptedTransport::log() const
{
    QStringList lines;
    for (const Request &request : m_requests)
        lines.append(keyFor(request.method, request.path));
    return lines;
}

// Clears the unmatched keys together with the log but leaves the script in place.
void ScriptedTransport::clearRequests()
{
    m_requests.clear();
    m_unmatched.clear();
}
