#include "api/SessionTransport.h"

#include "api/ContentCoding.h"

#include <QElapsedTimer>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// QNetworkAccessManager always has a jar; this one keeps nothing and sends nothing.
class NullCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
    bool insertCookie(const QNetworkCookie &) override { return false; }
    bool updateCookie(const QNetworkCookie &) override { return false; }
};

// Errors that QNetworkReply derives from an HTTP status: the reply itself arrived. A 407 is
// one of them: no proxy challenge is ever answered, so it is a reply like any other.
bool isStatusError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code >= 201 && code <= 299 && error != QNetworkReply::ContentReSendError) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           error == QNetworkReply::ProxyAuthenticationRequiredError || (code >= 401 && code <= 499);
}

// What ended the wait, shared with the callbacks so they never touch a finished frame.
struct Outcome {
    bool cancelled = false;
    bool timedOut = false;
    bool tooLarge = false;
    bool unreadable = false;
    QElapsedTimer clock;      // from the request's start
    qint64 lastProgress = 0;  // when data last moved either way, on `clock`
};

// A reply that came but cannot be read: a head Qt could not parse, a body that broke off or
// whose coding cannot be undone. The same failure as no reply at all, with its own words.
const QString unreadableMessage = QStringLiteral("The server\u2019s reply could not be read.");

// Whether a reply of this status to this method has a body at all.
bool carriesBody(int status, const QByteArray &method)
{
    return method != "HEAD" && status != 204 && status != 304 && !(status >= 100 && status < 200);
}

// The body length a Content-Length value declares: none when there is no such header, -1
// when the value is not one length. Qt joins repeated headers with ", " and reads the first
// alone, so lengths that disagree show here as a list: the body may be cut at the first.
std::optional<qint64> declaredLength(const QByteArray &value)
{
    if (value.isNull())
        return std::nullopt;
    qint64 length = -1;
    for (const QByteArray &item : value.split(',')) {
        const QByteArray digits = item.trimmed();
        bool ok = !digits.isEmpty() && std::all_of(digits.cbegin(), digits.cend(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
        const qint64 one = ok ? digits.toLongLong(&ok) : -1;
        if (!ok || (length >= 0 && one != length))
            return -1;
        length = one;
    }
    return length;
}

// Whether a Content-Encoding value names a coding beyond "identity".
bool declaresCoding(const QByteArray &codings)
{
    const QByteArrayList entries = codings.split(',');
    return std::any_of(entries.cbegin(), entries.cend(), [](const QByteArray &entry) {
        const QByteArray coding = entry.trimmed().toLower();
        return !coding.isEmpty() && coding != "identity";
    });
}

// Whether the body arrived whole as its head declares it: as long as its Content-Length, which
// must be one length (repeated alike, if at all). Its codings are undone here, checked to
// their end. Qt undoes only chunking, and only as the whole transfer coding: under any other
// ("gzip, chunked", "chunked, chunked") the body would be kept still coded. Qt's chunked reader
// takes a first chunk size it cannot read for the last chunk and ends the body there without
// a sign; a coded stream is never empty, so a coded body that arrives empty is whole only when
// its length says so.
bool readWhole(const HTTPResponse &response, const QByteArray &method, QByteArray &body,
               qint64 maxBytes)
{
    if (!carriesBody(response.status, method))
        return true;
    if (HTTPHeader::contains(response.headers, "Transfer-Encoding") &&
        response.header("Transfer-Encoding").trimmed().toLower() != "chunked")
        return false;
    const std::optional<qint64> declared = declaredLength(response.header("Content-Length"));
    if (declared && *declared != body.size())
        return false;
    const QByteArray codings = response.header("Content-Encoding");
    if (!declaresCoding(codings))
        return true;
    if (body.isEmpty())
        return declared.has_value();
    try {
        body = ContentCoding::decode(codings, body, maxBytes);
    } catch (const ContentCoding::DamagedReply &) {
        return false;
    }
    return true;
}

} // namespace

SessionTransport::SessionTransport(int transferTimeoutMs) : m_transferTimeoutMs(transferTimeoutMs)
{
}

QNetworkAccessManager *SessionTransport::manager() const
{
    if (!m_manager) {
        m_manager = std::make_unique<QNetworkAccessManager>();
        m_manager->setCookieJar(new NullCookieJar(m_manager.get()));
        m_manager->setCache(nullptr);
        m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m_manager->setAutoDeleteReplies(false);
        // No handler for authenticationRequired or sslErrors: a 401 stays a 401 reply and a
        // TLS error stays an error.
    }
    return m_manager.get();
}

SessionTransport::~SessionTransport() = default;

QCoro::Task<HTTPReply> SessionTransport::send(HTTPRequest request, CancellationToken cancel)
{
    cancel.throwIfCancelled();

    QNetworkRequest req(request.url);
    for (const auto &header : request.headers)
        req.setRawHeader(header.first, header.second);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    // No transfer timeout of Qt's: it restarts a timer through a queued call on every piece
    // of data that arrives; the deadline below keeps the same watch lazily.
    // Asking for the codings ourselves keeps Qt from undoing them: its reader takes a cut or
    // broken stream for as much as it could read.
    if (!HTTPHeader::contains(request.headers, "Accept-Encoding"))
        req.setRawHeader("Accept-Encoding", ContentCoding::accepted);

    auto outcome = std::make_shared<Outcome>();
    outcome->clock.start();
    // The manager owns its replies: a reply can go with it while we wait.
    QNetworkReply *sent = nullptr;
    if (request.body)
        sent = manager()->sendCustomRequest(req, request.method, *request.body);
    else if (request.method == "GET")
        sent = manager()->get(req); // Qt's own path for the common case
    else
        sent = manager()->sendCustomRequest(req, request.method);
    const QPointer<QNetworkReply> reply(sent);
    const auto cleanup = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    QNetworkReply *raw = reply.data();

    const QMetaObject::Connection cancelLink = cancel.subscribe(raw, [outcome, raw] {
        outcome->cancelled = true;
        raw->abort();
    });

    int limit = request.timeoutMs;
    if (m_requestTimeoutCap > 0 && (limit <= 0 || limit > m_requestTimeoutCap))
        limit = m_requestTimeoutCap;
    // One timer keeps both limits: the whole exchange's, and the longest wait for more data.
    // It is set for the nearer of the two and, when it fires early for the wait (data moved
    // meanwhile), set again for what is left.
    const qint64 quiet = m_transferTimeoutMs;
    QTimer deadline;
    deadline.setSingleShot(true);
    const auto untilDue = [outcome, limit, quiet]() -> std::optional<qint64> {
        const qint64 now = outcome->clock.elapsed();
        std::optional<qint64> due;
        if (limit > 0)
            due = limit - now;
        if (quiet > 0)
            due = std::min(due.value_or(quiet), outcome->lastProgress + quiet - now);
        return due;
    };
    QObject::connect(&deadline, &QTimer::timeout, raw, [outcome, raw, untilDue, &deadline] {
        if (const qint64 due = untilDue().value_or(0); due > 0) {
            deadline.start(int(std::min<qint64>(due, std::numeric_limits<int>::max())));
            return;
        }
        outcome->timedOut = true;
        raw->abort();
    });
    if (const auto due = untilDue())
        deadline.start(int(std::clamp<qint64>(*due, 0, std::numeric_limits<int>::max())));
    if (request.body)
        QObject::connect(raw, &QNetworkReply::uploadProgress, raw,
                         [outcome] { outcome->lastProgress = outcome->clock.elapsed(); });

    // The body stays in the reply's buffer until the end and is taken in one piece; only its
    // size is watched as it grows, so the cap holds while reading.
    const qint64 maxBody = request.maxBodyBytes;
    const auto checkArrived = [outcome, raw, maxBody] {
        if (outcome->tooLarge || !raw->isOpen())
            return;
        if (maxBody > 0 && raw->bytesAvailable() > maxBody) {
            outcome->tooLarge = true;
            raw->abort(); // frees what had arrived
        }
    };
    if (maxBody > 0) {
        QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [outcome, raw, maxBody] {
            const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > maxBody && !outcome->tooLarge) {
                outcome->tooLarge = true;
                raw->abort();
            }
        });
    }
    QObject::connect(raw, &QIODevice::readyRead, raw, [outcome, checkArrived] {
        outcome->lastProgress = outcome->clock.elapsed();
        checkArrived();
    });
    // Qt drops every header of a head it cannot read (a raw line feed inside a value) and then
    // waits for the connection to close, as for a reply without a length: the request would
    // hang until the transfer deadline. A reply with a body always says how it ends (a
    // header), so only a status that has no body may come with none: 1xx, 204 and 304, which
    // Qt ends at the head.
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [outcome, raw] {
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int code = status.toInt();
        const bool bodiless = code == 204 || code == 304 || (code >= 100 && code < 200);
        if (status.isValid() && !bodiless && raw->rawHeaderPairs().isEmpty() &&
            !raw->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool() &&
            !outcome->unreadable) {
            outcome->unreadable = true;
            raw->abort();
        }
    });

    // Resumes from the event loop, not from inside the reply's finished emission.
    if (raw->isFinished())
        co_await Async::resumeQueued();
    else
        co_await Async::waitForSignal(raw, &QNetworkReply::finished);
    deadline.stop();
    QObject::disconnect(cancelLink);
    if (!reply)
        throw TransportError(QNetworkReply::OperationCanceledError,
                             QStringLiteral("The connection was closed."));

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = raw->error();
    if (outcome->cancelled)
        throw CancellationError();
    if (outcome->tooLarge)
        throw ReplyTooLarge();
    if (outcome->unreadable)
        throw TransportError(QNetworkReply::ProtocolFailure, unreadableMessage);
    // A server that never answers and a head that never ends (a line end Qt waits for
    // forever) look the same from here: no head came before the deadline.
    if (outcome->timedOut)
        throw TransportError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
    if (error != QNetworkReply::NoError && !status.isValid())
        throw TransportError(error, raw->errorString());

    HTTPReply result;
    checkArrived();
    if (outcome->tooLarge)
        throw ReplyTooLarge();
    result.body = raw->readAll();
    result.response.status = status.isValid() ? status.toInt() : 0;
    result.response.url = raw->url();
    for (const auto &pair : raw->rawHeaderPairs())
        result.response.headers.append(pair);

    // Past the head, an error that the status does not explain means the body was cut.
    const bool success = result.response.status >= 200 && result.response.status <= 299;
    const bool cut = error != QNetworkReply::NoError && (success || !isStatusError(error));
    if (cut || !readWhole(result.response, request.method, result.body, maxBody)) {
        if (success)
            throw TransportError(error != QNetworkReply::NoError ? error
                                                                 : QNetworkReply::ProtocolFailure,
                                 unreadableMessage);
        result.body.clear(); // a failed status still counts; what it said is lost
    }
    co_return result;
}
