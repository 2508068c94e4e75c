#include "api/SessionTransport.h"

#include "api/ContentCoding.h"
#include "api/CurlLibrary.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// libcurl, once a session has opened it.
const CurlLibrary &curl()
{
    return *CurlLibrary::get();
}

// A reply that came but cannot be read: a head that frames its body wrongly or never ends, a
// body that broke off or whose coding cannot be undone. The same failure as no reply at all,
// with its own words.
const QString unreadableMessage = QStringLiteral("The server\u2019s reply could not be read.");
const QString timedOutMessage = QStringLiteral("The request timed out.");
const QString closedMessage = QStringLiteral("The connection was closed.");

// Whether a reply of this status to this method has a body at all.
bool carriesBody(int status, const QByteArray &method)
{
    return method != "HEAD" && status != 204 && status != 304 && !(status >= 100 && status < 200);
}

// Every value of the headers named `name`, joined as one list; null when there is none.
QByteArray joined(const HTTPHeaders &headers, const QByteArray &name)
{
    QByteArray values;
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        values = values.isNull() ? header.second : values + ", " + header.second;
    }
    return values;
}

// The body length Content-Length values declare: -1 when they are not one length (repeated
// alike, if at all).
qint64 declaredLength(const QByteArray &values)
{
    qint64 length = -1;
    for (const QByteArray &item : values.split(',')) {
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

// Whether a head frames its body so that where the body ends is in doubt: a transfer coding
// with a length, on HTTP/1.0, or other than chunked alone; lengths that are not one length.
// libcurl reads each of these its own way; another reader could take the same bytes for a
// different body, so none of them is read.
bool framedWrongly(const HTTPHeaders &headers, bool http10)
{
    const QByteArray codings = joined(headers, "Transfer-Encoding");
    const QByteArray lengths = joined(headers, "Content-Length");
    if (!codings.isNull())
        return http10 || !lengths.isNull() || codings.trimmed().toLower() != "chunked";
    return !lengths.isNull() && declaredLength(lengths) < 0;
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

// Undoes the body's content codings, checked to their end. A coded stream is never empty, so a
// coded body that arrived empty is whole only when its length says so.
bool undoCodings(const HTTPHeaders &headers, QByteArray &body, qint64 maxBytes)
{
    const QByteArray codings = joined(headers, "Content-Encoding");
    if (!declaresCoding(codings))
        return true;
    if (body.isEmpty())
        return HTTPHeader::contains(headers, "Content-Length");
    try {
        body = ContentCoding::decode(codings, body, maxBytes);
    } catch (const ContentCoding::DamagedReply &) {
        return false;
    }
    return true;
}

TransportError::Code codeFor(CURLcode result)
{
    switch (result) {
    case CURLE_COULDNT_CONNECT:
        return TransportError::ConnectionRefused;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return TransportError::HostNotFound;
    case CURLE_OPERATION_TIMEDOUT:
        return TransportError::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return TransportError::TLSFailed;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return TransportError::Closed;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
        return TransportError::Unreadable;
    default:
        return TransportError::OtherFailure;
    }
}

} // namespace

class CurlSession;

// One request on its way: its easy handle, what it sends, and the reply as it arrives.
class CurlTransfer : public QObject {
    Q_OBJECT
public:
    enum class Ending { Running, Done, Cancelled, TimedOut, TooLarge, Closed };

    CurlTransfer(const HTTPRequest &request, int transferTimeoutMs);
    ~CurlTransfer() override;
    bool isReady() const { return m_easy != nullptr; }

    CURL *m_easy = nullptr;
    CurlSession *m_session = nullptr; // while the multi handle holds the transfer
    QByteArray m_method;
    QByteArray m_sent; // the body, which libcurl reads in place
    curl_slist *m_headerList = nullptr;
    qint64 m_maxBody = 0;
    char m_errorText[CURL_ERROR_SIZE] = {};

    int m_status = 0;
    bool m_http10 = false;
    HTTPHeaders m_headers;
    bool m_headEnded = false; // the final head's blank line came
    bool m_faulty = false;    // the head frames its body wrongly: ended at its head
    QByteArray m_body;
    CURLcode m_result = CURLE_OK;
    Ending m_ending = Ending::Running;

    QElapsedTimer m_clock;     // from the request's start
    qint64 m_lastProgress = 0; // when data last moved either way, on `m_clock`
    curl_off_t m_upNow = 0;

    void noteProgress() { m_lastProgress = m_clock.elapsed(); }

signals:
    void finished();

private:
    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static size_t onBody(char *data, size_t size, size_t count, void *self);
    static int onProgress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t upNow);
    size_t headEnd(size_t length);
};

// The multi handle, driven from Qt's event loop: a socket notifier per direction libcurl
// waits on, and one timer for the timeouts it asks for. libcurl is never called from inside
// one of its own callbacks, and a finished transfer is announced only after libcurl returned.
class CurlSession : public QObject {
public:
    CurlSession();
    ~CurlSession() override;
    bool isReady() const { return m_multi != nullptr; }

    void start(CurlTransfer *transfer);
    // Ends a transfer before libcurl did; its connection is dropped.
    void stop(CurlTransfer *transfer, CurlTransfer::Ending why);
    // The transfer goes without a word (its waiter is gone).
    void detach(CurlTransfer *transfer);

private:
    struct SocketWatch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };
    static int onSocket(CURL *, curl_socket_t socket, int what, void *self, void *watch);
    static int onTimer(CURLM *, long timeoutMs, void *self);
    void watch(curl_socket_t socket, int what, SocketWatch *current);
    void act(curl_socket_t socket, int flags);
    void collect();
    void finish(CurlTransfer *transfer, CURLcode result, CurlTransfer::Ending why);

    CURLM *m_multi = nullptr;
    QTimer m_timer;
    QSet<CurlTransfer *> m_transfers;
    QSet<SocketWatch *> m_watches; // libcurl may keep sockets to the end
};

CurlTransfer::CurlTransfer(const HTTPRequest &request, int transferTimeoutMs)
    : m_method(request.method), m_maxBody(request.maxBodyBytes)
{
    m_clock.start();
    m_easy = curl().easyInit();
    if (!m_easy)
        return;
    const auto set = [this](CURLoption option, auto value) {
        curl().easySetopt(m_easy, option, value);
    };
    set(CURLOPT_URL, request.url.toEncoded().constData());
    set(CURLOPT_PRIVATE, this);
    set(CURLOPT_ERRORBUFFER, m_errorText);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_PROXY, ""); // none, whatever the environment says
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // The codings asked for below are undone here, checked to their end (ContentCoding).
    set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    if (transferTimeoutMs > 0)
        set(CURLOPT_CONNECTTIMEOUT_MS, long(transferTimeoutMs));
    set(CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_XFERINFOFUNCTION, &CurlTransfer::onProgress);
    set(CURLOPT_XFERINFODATA, this);
    set(CURLOPT_NOPROGRESS, 0L);

    const bool post = m_method == "POST";
    if (m_method == "GET" && !request.body) {
        set(CURLOPT_HTTPGET, 1L);
    } else if (m_method == "HEAD" && !request.body) {
        set(CURLOPT_NOBODY, 1L);
    } else {
        if (request.body || post) {
            m_sent = request.body.value_or(QByteArray(""));
            set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_sent.size()));
            set(CURLOPT_POSTFIELDS, m_sent.constData());
        }
        if (!post)
            set(CURLOPT_CUSTOMREQUEST, m_method.constData());
    }
    // libcurl sends a request again, once, when a reused connection closes before a status
    // line came. Only a GET may go out twice; everything else gets a connection of its own.
    if (m_method != "GET") {
        set(CURLOPT_FRESH_CONNECT, 1L);
        set(CURLOPT_FORBID_REUSE, 1L);
    }

    // The request's headers in their order, and nothing of libcurl's own beyond Host, the
    // body's length and the codings undone here: no "Accept: */*", no "Expect: 100-continue"
    // (large bodies), no form Content-Type (every POST body, even an empty one).
    HTTPHeaders headers = request.headers;
    if (!HTTPHeader::contains(headers, "Accept-Encoding"))
        headers.append({QByteArray("Accept-Encoding"), QByteArray(ContentCoding::accepted)});
    for (const auto &header : headers) {
        QByteArray name = header.first;
        QByteArray value = header.second;
        for (QByteArray *text : {&name, &value}) {
            text->replace('\r', QByteArray()).replace('\n', QByteArray());
            text->replace('\0', QByteArray());
        }
        // "Name;" is libcurl's way to send a header without a value ("Name:" removes it).
        const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
        m_headerList = curl().slistAppend(m_headerList, line.constData());
    }
    for (const char *own : {"Accept", "Expect", "Content-Type"}) {
        if (!HTTPHeader::contains(headers, own))
            m_headerList = curl().slistAppend(m_headerList, (QByteArray(own) + ':').constData());
    }
    set(CURLOPT_HTTPHEADER, m_headerList);
}

CurlTransfer::~CurlTransfer()
{
    if (m_session)
        m_session->detach(this);
    if (m_easy)
        curl().easyCleanup(m_easy);
    curl().slistFreeAll(m_headerList);
}

size_t CurlTransfer::onHeader(char *data, size_t size, size_t count, void *self)
{
    auto *transfer = static_cast<CurlTransfer *>(self);
    const size_t length = size * count;
    transfer->noteProgress();
    if (transfer->m_headEnded)
        return length; // trailers after a chunked body
    QByteArray line(data, qsizetype(length));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        // A new head: what came before was an interim reply.
        transfer->m_headers.clear();
        transfer->m_http10 = line.startsWith("HTTP/1.0 ");
        const QByteArrayList parts = line.split(' ');
        transfer->m_status = parts.size() > 1 ? parts[1].toInt() : 0;
        return length;
    }
    if (line.isEmpty())
        return transfer->headEnd(length);
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        transfer->m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return length;
}

size_t CurlTransfer::headEnd(size_t length)
{
    // Interim replies (100, 102, 103, ...) are passed over; a 101 was never asked for.
    if (m_status >= 100 && m_status < 200 && m_status != 101)
        return length;
    m_headEnded = true;
    // Ending the transfer here drops its connection: bytes sent after a reply that has no
    // body, or after one framed wrongly, can never be read as the next request's reply.
    if (!carriesBody(m_status, m_method))
        return 0;
    if (framedWrongly(m_headers, m_http10)) {
        m_faulty = true;
        return 0;
    }
    const QByteArray lengths = joined(m_headers, "Content-Length");
    if (m_maxBody > 0 && !lengths.isNull() && declaredLength(lengths) > m_maxBody) {
        m_ending = Ending::TooLarge;
        return 0;
    }
    return length;
}

size_t CurlTransfer::onBody(char *data, size_t size, size_t count, void *self)
{
    auto *transfer = static_cast<CurlTransfer *>(self);
    const size_t length = size * count;
    transfer->noteProgress();
    if (transfer->m_maxBody > 0 && transfer->m_body.size() + qint64(length) > transfer->m_maxBody) {
        transfer->m_ending = Ending::TooLarge;
        transfer->m_body = QByteArray(); // frees what had arrived
        return 0;
    }
    transfer->m_body.append(data, qsizetype(length));
    return length;
}

int CurlTransfer::onProgress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t upNow)
{
    auto *transfer = static_cast<CurlTransfer *>(self);
    if (upNow != transfer->m_upNow) {
        transfer->m_upNow = upNow;
        transfer->noteProgress();
    }
    return 0;
}

CurlSession::CurlSession()
{
    if (!CurlLibrary::get())
        return;
    m_multi = curl().multiInit();
    if (!m_multi)
        return;
    curl().multiSetopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlSession::onSocket);
    curl().multiSetopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl().multiSetopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlSession::onTimer);
    curl().multiSetopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlSession::~CurlSession()
{
    m_timer.stop();
    for (CurlTransfer *transfer : QSet<CurlTransfer *>(m_transfers))
        finish(transfer, CURLE_OK, CurlTransfer::Ending::Closed);
    if (m_multi)
        curl().multiCleanup(m_multi);
    qDeleteAll(m_watches);
}

void CurlSession::start(CurlTransfer *transfer)
{
    transfer->m_session = this;
    m_transfers.insert(transfer);
    if (curl().multiAddHandle(m_multi, transfer->m_easy) != CURLM_OK)
        finish(transfer, CURLE_FAILED_INIT, CurlTransfer::Ending::Done);
}

void CurlSession::stop(CurlTransfer *transfer, CurlTransfer::Ending why)
{
    finish(transfer, CURLE_OK, why);
}

void CurlSession::detach(CurlTransfer *transfer)
{
    curl().multiRemoveHandle(m_multi, transfer->m_easy);
    m_transfers.remove(transfer);
    transfer->m_session = nullptr;
}

void CurlSession::finish(CurlTransfer *transfer, CURLcode result, CurlTransfer::Ending why)
{
    detach(transfer);
    transfer->m_result = result;
    if (transfer->m_ending == CurlTransfer::Ending::Running)
        transfer->m_ending = why;
    emit transfer->finished(); // the waiter resumes from the event loop
}

int CurlSession::onSocket(CURL *, curl_socket_t socket, int what, void *self, void *watch)
{
    static_cast<CurlSession *>(self)->watch(socket, what, static_cast<SocketWatch *>(watch));
    return 0;
}

void CurlSession::watch(curl_socket_t socket, int what, SocketWatch *current)
{
    // A notifier may be the one whose signal is being handled: it goes later, disabled now.
    const auto drop = [](QSocketNotifier *&notifier) {
        if (!notifier)
            return;
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
    };
    if (what == CURL_POLL_REMOVE) {
        if (current) {
            drop(current->read);
            drop(current->write);
            m_watches.remove(current);
            delete current;
        }
        return;
    }
    if (!current) {
        current = new SocketWatch;
        m_watches.insert(current);
        curl().multiAssign(m_multi, socket, current);
    }
    const auto want = [this, socket](QSocketNotifier *&notifier, QSocketNotifier::Type type,
                                     int flag) {
        if (!notifier) {
            notifier = new QSocketNotifier(qintptr(socket), type, this);
            QObject::connect(notifier, &QSocketNotifier::activated, this,
                             [this, socket, flag] { act(socket, flag); });
        }
        notifier->setEnabled(true);
    };
    if (what & CURL_POLL_IN)
        want(current->read, QSocketNotifier::Read, CURL_CSELECT_IN);
    else
        drop(current->read);
    if (what & CURL_POLL_OUT)
        want(current->write, QSocketNotifier::Write, CURL_CSELECT_OUT);
    else
        drop(current->write);
}

int CurlSession::onTimer(CURLM *, long timeoutMs, void *self)
{
    auto *session = static_cast<CurlSession *>(self);
    if (timeoutMs < 0)
        session->m_timer.stop();
    else
        session->m_timer.start(int(std::min<long>(timeoutMs, std::numeric_limits<int>::max())));
    return 0;
}

void CurlSession::act(curl_socket_t socket, int flags)
{
    int running = 0;
    curl().multiSocketAction(m_multi, socket, flags, &running);
    collect();
}

void CurlSession::collect()
{
    // Read every message before touching a handle: removing one frees the messages.
    QList<QPair<CurlTransfer *, CURLcode>> done;
    int left = 0;
    while (CURLMsg *message = curl().multiInfoRead(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CurlTransfer *transfer = nullptr;
        curl().easyGetinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        done.append({transfer, message->data.result});
    }
    for (const auto &[transfer, result] : done) {
        if (m_transfers.contains(transfer))
            finish(transfer, result, CurlTransfer::Ending::Done);
    }
}

SessionTransport::SessionTransport(int transferTimeoutMs) : m_transferTimeoutMs(transferTimeoutMs)
{
}

SessionTransport::~SessionTransport() = default;

QCoro::Task<HTTPReply> SessionTransport::send(HTTPRequest request, CancellationToken cancel)
{
    cancel.throwIfCancelled();
    if (!m_session)
        m_session = std::make_unique<CurlSession>();
    const QString unavailable = QStringLiteral("The network library could not start.");
    if (!m_session->isReady())
        throw TransportError(TransportError::OtherFailure, unavailable);
    auto transfer = std::make_unique<CurlTransfer>(request, m_transferTimeoutMs);
    CurlTransfer *raw = transfer.get();
    if (!raw->isReady())
        throw TransportError(TransportError::OtherFailure, unavailable);

    const QMetaObject::Connection cancelLink = cancel.subscribe(raw, [raw] {
        if (raw->m_session)
            raw->m_session->stop(raw, CurlTransfer::Ending::Cancelled);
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
    const auto untilDue = [raw, limit, quiet]() -> std::optional<qint64> {
        const qint64 now = raw->m_clock.elapsed();
        std::optional<qint64> due;
        if (limit > 0)
            due = limit - now;
        if (quiet > 0)
            due = std::min(due.value_or(quiet), raw->m_lastProgress + quiet - now);
        return due;
    };
    QObject::connect(&deadline, &QTimer::timeout, raw, [raw, untilDue, &deadline] {
        if (const qint64 due = untilDue().value_or(0); due > 0) {
            deadline.start(int(std::min<qint64>(due, std::numeric_limits<int>::max())));
            return;
        }
        if (raw->m_session)
            raw->m_session->stop(raw, CurlTransfer::Ending::TimedOut);
    });
    if (const auto due = untilDue())
        deadline.start(int(std::clamp<qint64>(*due, 0, std::numeric_limits<int>::max())));

    // Nothing runs between the check at the top and here: a cancellation comes through the
    // event loop, after the transfer has started.
    auto finished = Async::waitForSignal(raw, &CurlTransfer::finished);
    m_session->start(raw);
    co_await finished;
    deadline.stop();
    QObject::disconnect(cancelLink);

    switch (raw->m_ending) {
    case CurlTransfer::Ending::Cancelled:
        throw CancellationError();
    case CurlTransfer::Ending::TooLarge:
        throw ReplyTooLarge();
    case CurlTransfer::Ending::TimedOut:
        throw TransportError(TransportError::TimedOut, timedOutMessage);
    case CurlTransfer::Ending::Closed:
        throw TransportError(TransportError::Closed, closedMessage);
    case CurlTransfer::Ending::Running:
    case CurlTransfer::Ending::Done:
        break;
    }
    const CURLcode result = raw->m_result;
    if (!raw->m_headEnded) {
        // No reply, or a head that broke off (libcurl takes a status line and a close for a
        // whole reply).
        const TransportError::Code code =
            result == CURLE_OK ? TransportError::Unreadable : codeFor(result);
        if (code == TransportError::Unreadable)
            throw TransportError(code, unreadableMessage);
        if (code == TransportError::TimedOut)
            throw TransportError(code, timedOutMessage);
        throw TransportError(code, raw->m_errorText[0]
                                       ? QString::fromUtf8(raw->m_errorText)
                                       : QString::fromUtf8(curl().easyStrerror(result)));
    }

    HTTPReply reply;
    reply.response.status = raw->m_status;
    reply.response.url = request.url;
    reply.response.headers = raw->m_headers;
    if (!carriesBody(reply.response.status, request.method))
        co_return reply; // ended at its head
    reply.body = std::move(raw->m_body);
    // Past the head, a failure means the body did not arrive whole: of a success reply
    // nothing is kept (the server may have carried the request out); a failed status still
    // counts, and what it said is lost.
    const bool whole = result == CURLE_OK && !raw->m_faulty &&
                       undoCodings(reply.response.headers, reply.body, request.maxBodyBytes);
    if (!whole) {
        if (reply.response.status >= 200 && reply.response.status <= 299)
            throw TransportError(result == CURLE_PARTIAL_FILE ? TransportError::Closed
                                                              : TransportError::Unreadable,
                                 unreadableMessage);
        reply.body.clear();
    }
    co_return reply;
}

#include "SessionTransport.moc"
