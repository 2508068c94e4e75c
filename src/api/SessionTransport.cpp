#include "api/SessionTransport.h"

#include "api/ContentCoding.h"
#include "api/CurlLibrary.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// libcurl, once a session has opened it.
const CurlLibrary &curl()
{
    return *CurlLibrary::get();
}

// The transport's own words for each way a request can fail; libcurl's text is never shown.
// A reply that came but cannot be read (a head that frames its body wrongly, a damaged head
// line, a head that never ends, a body that broke off or whose coding cannot be undone) is the
// same failure as no reply at all, with its own words.
const QString unreadableMessage = QStringLiteral("The server\u2019s reply could not be read.");
const QString timedOutMessage = QStringLiteral("The request timed out.");
const QString closedMessage = QStringLiteral("The connection was closed before the reply came.");
const QString resetMessage = QStringLiteral("The connection was broken before the reply came.");
const QString refusedMessage =
    QStringLiteral("The server refused the connection. Check the server address, or try again "
                   "later.");
const QString hostMessage = QStringLiteral(
    "The server\u2019s name could not be found. Check your connection and the server address.");
const QString failedMessage = QStringLiteral("The connection to the server failed.");

// A connection idle longer than this is not used again: servers close idle connections after
// a few seconds (5 s is common, and the shortest such default found in wide use), and a request
// that meets that close on a reused connection fails (it is never sent twice). Whole seconds:
// libcurl counts whole seconds idle, so 3 reuses a connection idle for up to 3.99 s, a margin of
// a second under a 5 s timeout for the request's way there. Pages of a list follow one another
// with no pause, so they still share one connection.
constexpr long maxIdleSeconds = 3;

// Why the secure connection was refused, in plain words, from libcurl's failure and the
// certificate check's result (OpenSSL's X509_V_ERR_* numbers).
QString tlsReason(CURLcode result, long verifyResult)
{
    switch (verifyResult) {
    case 0:
        break;
    case 9: // certificate not yet valid
        return QStringLiteral("the server\u2019s certificate is not valid yet");
    case 10: // certificate has expired
        return QStringLiteral("the server\u2019s certificate has expired");
    case 18: // self-signed certificate
    case 19: // self-signed certificate in the chain
        return QStringLiteral(
            "the server\u2019s certificate is self-signed, so this computer cannot trust it");
    case 2:  // issuer certificate not found
    case 20: // issuer certificate not found here
    case 21: // no certificate to check the first one against
        return QStringLiteral(
            "the server\u2019s certificate is not signed by an authority this computer trusts");
    case 23: // revoked
        return QStringLiteral("the server\u2019s certificate has been revoked");
    case 1: // libcurl's own "not verified": its check of the name follows OpenSSL's of the chain
        if (result == CURLE_PEER_FAILED_VERIFICATION)
            return QStringLiteral("the server\u2019s certificate is for another address");
        return QStringLiteral("the server\u2019s certificate could not be verified");
    case 62: // host name mismatch
    case 64: // IP address mismatch
        return QStringLiteral("the server\u2019s certificate is for another address");
    default:
        return QStringLiteral("the server\u2019s certificate could not be verified");
    }
    switch (result) {
    case CURLE_PEER_FAILED_VERIFICATION: // the certificate passed; the name check did not
        return QStringLiteral("the server\u2019s certificate is for another address");
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("this computer\u2019s trusted authorities could not be read");
    case CURLE_SSL_CIPHER:
        return QStringLiteral("the server and this computer have no secure settings in common");
    default:
        return QStringLiteral("the secure handshake with the server failed");
    }
}

// The OpenSSL connection under a transfer's connection; null for plain HTTP and other TLS
// libraries.
TLSConnection *tlsOf(CURL *easy)
{
    curl_tlssessioninfo *info = nullptr;
    if (curl().easyGetinfo(easy, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info ||
        info->backend != CURLSSLBACKEND_OPENSSL)
        return nullptr;
    return static_cast<TLSConnection *>(info->internals);
}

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

// The failure libcurl reported for a request that got no reply, in the transport's words.
TransportError failureFor(CURLcode result, CURL *easy, bool sent)
{
    switch (result) {
    case CURLE_COULDNT_CONNECT:
        return {TransportError::ConnectionRefused, refusedMessage, sent};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return {TransportError::HostNotFound, hostMessage, sent};
    case CURLE_OPERATION_TIMEDOUT:
        return {TransportError::TimedOut, timedOutMessage, sent};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: {
        long verifyResult = 0;
        curl().easyGetinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        return {TransportError::TLSFailed,
                QStringLiteral("The secure connection to the server was refused: %1.")
                    .arg(tlsReason(result, verifyResult)),
                sent};
    }
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return {TransportError::Closed, closedMessage, sent};
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: {
        // A close without TLS's own ending also fails a read: only a reset is "broken".
        long osError = 0;
        curl().easyGetinfo(easy, CURLINFO_OS_ERRNO, &osError);
        if (osError == ECONNRESET || osError == EPIPE || osError == ECONNABORTED)
            return {TransportError::Reset, resetMessage, sent};
        return {TransportError::Closed, closedMessage, sent};
    }
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_OK: // a head that broke off (libcurl takes a status line and a close for a reply)
        return {TransportError::Unreadable, unreadableMessage, sent};
    default:
        return {TransportError::OtherFailure, failedMessage, sent};
    }
}

// Whether a head line other than the status line is a header field every reader takes alike:
// a name of token characters right before the colon (no white space before it, RFC 9112
// 5.1; a line that begins with white space, an old folded line, is no field either), and no
// carriage return or NUL anywhere. libcurl reads "Content-Length : 5" as no length and
// " Content-Length: 5" as part of the line before, where a reader that trims the name would
// take either for a length: two readings of one head.
bool readsAlike(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || line.contains('\r') || line.contains('\0'))
        return false;
    return std::all_of(line.cbegin(), line.cbegin() + colon, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
    });
}

} // namespace

class CurlSession;

// One request on its way: its easy handle, what it sends, and the reply as it arrives.
class CurlTransfer : public QObject {
    Q_OBJECT
public:
    // `Refused`: the server refused the request unprocessed, after it had gone again once.
    enum class Ending { Running, Done, Cancelled, TimedOut, TooLarge, Closed, Refused };

    // `authorities`: a file of certificates to trust in place of the system's (tests).
    CurlTransfer(const HTTPRequest &request, int transferTimeoutMs, const QByteArray &authorities);
    ~CurlTransfer() override;
    bool isReady() const { return m_easy != nullptr; }

    CURL *m_easy = nullptr;
    CurlSession *m_session = nullptr; // while the multi handle holds the transfer
    QByteArray m_method;
    QByteArray m_sent; // the body, which libcurl reads in place
    bool m_tls = false;
    curl_slist *m_headerList = nullptr;
    qint64 m_maxBody = 0;

    int m_status = 0;
    bool m_http10 = false;
    HTTPHeaders m_headers;
    bool m_statusNext = true; // the next head line is a status line
    bool m_headEnded = false; // the final head's blank line came
    bool m_faulty = false;    // the head is damaged or frames its body wrongly: ended there
    QByteArray m_body;
    CURLcode m_result = CURLE_OK;
    Ending m_ending = Ending::Running;

    // Starts of the request on a connection (libcurl's pre-request calls) since it was last
    // handed to libcurl, and whether it went again after the server refused it unprocessed.
    int m_starts = 0;
    bool m_wentAgain = false;
    bool m_restart = false; // stopped before sending: it starts over on a fresh connection
    curl_socket_t m_socket = CURL_SOCKET_BAD; // the connection carrying the request
    quint64 m_socketId = 0;
    // The attempt on that connection. HTTP/2: its stream, and what says the server refused it
    // unprocessed: libcurl's REFUSED_STREAM note, a GOAWAY below the stream, or the
    // connection sound when libcurl gave the attempt up (see `refusedUnprocessed`).
    bool m_multiplexed = false;
    quint32 m_stream = 0;
    bool m_refusedNote = false;
    bool m_aboveGoAway = false;
    std::optional<bool> m_soundWhenGivenUp;
    char m_failure[CURL_ERROR_SIZE] = {}; // libcurl's first failure, never shown

    QElapsedTimer m_clock;     // from the request's start
    qint64 m_lastProgress = 0; // when data last moved either way, on `m_clock`
    qint64 m_outAt = -1;       // when the whole request had gone out; -1: not yet
    curl_off_t m_upNow = 0;

    void noteProgress() { m_lastProgress = m_clock.elapsed(); }

signals:
    void finished();

private:
    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static size_t onBody(char *data, size_t size, size_t count, void *self);
    static int onProgress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t upNow);
    static int onDebug(CURL *, curl_infotype type, char *data, size_t size, void *self);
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
    // A connection the transport opened, from its socket's opening to its close.
    struct OwnSocket {
        quint64 id = 0;
        int busy = 0;             // requests on it now
        bool carried = false;     // a request went on it before
        bool multiplexed = false; // HTTP/2: replies come on streams of their own
        bool overrun = false;     // libcurl dropped bytes that came past a reply
    };
    static int onSocket(CURL *, curl_socket_t socket, int what, void *self, void *watch);
    static int onTimer(CURLM *, long timeoutMs, void *self);
    static curl_socket_t onOpenSocket(void *self, curlsocktype purpose, curl_sockaddr *address);
    static int onCloseSocket(void *self, curl_socket_t socket);
    static int onPrereq(void *transfer, char *primaryIP, char *localIP, int primaryPort,
                        int localPort);
    int admit(CurlTransfer *transfer, const char *primaryIP, const char *localIP, int primaryPort,
              int localPort);
    std::optional<curl_socket_t> socketFor(const char *primaryIP, const char *localIP,
                                           int primaryPort, int localPort) const;
    bool idleAndQuiet(curl_socket_t socket, const OwnSocket &own, CurlTransfer *transfer) const;
    bool refusedUnprocessed(const CurlTransfer *transfer) const;
    OwnSocket *ownSocketOf(const CurlTransfer *transfer);
    void release(CurlTransfer *transfer);
    void watch(curl_socket_t socket, int what, SocketWatch *current);
    void act(curl_socket_t socket, int flags);
    void collect();
    void finish(CurlTransfer *transfer, CURLcode result, CurlTransfer::Ending why);

public:
    // From libcurl's notes on a transfer (its debug callback, inside libcurl).
    void noteOverrun(const CurlTransfer *transfer);
    void noteGoAway(const CurlTransfer *transfer, quint32 lastStream);
    void noteGivenUp(CurlTransfer *transfer);

private:
    CURLM *m_multi = nullptr;
    QTimer m_timer;
    QSet<CurlTransfer *> m_transfers;
    QSet<SocketWatch *> m_watches; // libcurl may keep sockets to the end
    QHash<curl_socket_t, OwnSocket> m_sockets;
    quint64 m_lastSocketId = 0;
};

CurlTransfer::CurlTransfer(const HTTPRequest &request, int transferTimeoutMs,
                           const QByteArray &authorities)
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
    set(CURLOPT_MAXAGE_CONN, maxIdleSeconds);
    m_tls = request.url.scheme() == QLatin1String("https");
    if (!authorities.isEmpty())
        set(CURLOPT_CAINFO, authorities.constData());
    // Only libcurl's notes tell that it dropped bytes past a reply, or why an HTTP/2 stream
    // got no reply; its failures go to `m_failure`.
    set(CURLOPT_DEBUGFUNCTION, &CurlTransfer::onDebug);
    set(CURLOPT_DEBUGDATA, this);
    set(CURLOPT_VERBOSE, 1L);
    set(CURLOPT_ERRORBUFFER, m_failure);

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
    // A write goes on a connection of its own, never reused: a reused connection may be closed
    // by the server as the request goes, and whether a write was carried out is then unknown.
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
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    if (transfer->m_statusNext) {
        // A new head: what came before was an interim reply.
        transfer->m_statusNext = false;
        transfer->m_headers.clear();
        transfer->m_http10 = line.startsWith("HTTP/1.0 ");
        const QByteArrayList parts = line.split(' ');
        transfer->m_status = parts.size() > 1 ? parts[1].toInt() : 0;
        return length;
    }
    if (line.isEmpty())
        return transfer->headEnd(length);
    if (!readsAlike(line)) {
        transfer->m_faulty = true;
        transfer->m_headEnded = true;
        return 0; // ends the transfer and drops its connection
    }
    const qsizetype colon = line.indexOf(':');
    transfer->m_headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    return length;
}

size_t CurlTransfer::headEnd(size_t length)
{
    // Interim replies (100, 102, 103, ...) are passed over; a 101 was never asked for.
    if (m_status >= 100 && m_status < 200 && m_status != 101) {
        m_statusNext = true;
        return length;
    }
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
        if (transfer->m_outAt < 0 && upNow >= curl_off_t(transfer->m_sent.size()))
            transfer->m_outAt = transfer->m_clock.elapsed();
    }
    return 0;
}

int CurlTransfer::onDebug(CURL *, curl_infotype type, char *data, size_t size, void *self)
{
    auto *transfer = static_cast<CurlTransfer *>(self);
    if (type != CURLINFO_TEXT || !transfer->m_session)
        return 0;
    const QByteArray note = QByteArray::fromRawData(data, qsizetype(size));
    // Bytes past a reply's end that libcurl read with it and dropped: after a chunked body's
    // last chunk, or after a body declared empty. The connection carried more than its reply.
    if (note.startsWith("Leftovers after chunking") || note.startsWith("Excess found"))
        transfer->m_session->noteOverrun(transfer);
    // The HTTP/2 notes, in libcurl 7.88's words.
    else if (note.startsWith("REFUSED_STREAM"))
        transfer->m_refusedNote = true;
    else if (note.startsWith("Connection died, retrying"))
        transfer->m_session->noteGivenUp(transfer);
    else if (note.startsWith("Using Stream ID: "))
        transfer->m_stream = note.mid(17).split(' ').first().toUInt();
    else if (const qsizetype at = note.indexOf("GOAWAY"); at >= 0) {
        const qsizetype last = note.indexOf("last_stream=", at);
        bool ok = false;
        const quint32 stream = last < 0 ? 0 : note.mid(last + 12).trimmed().toUInt(&ok);
        if (ok)
            transfer->m_session->noteGoAway(transfer, stream);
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
    CURL *easy = transfer->m_easy;
    // A connection keeps the socket callbacks of the transfer that opened it for its whole
    // life, past that transfer: they go to the session, which outlives every connection.
    curl().easySetopt(easy, CURLOPT_OPENSOCKETFUNCTION, &CurlSession::onOpenSocket);
    curl().easySetopt(easy, CURLOPT_OPENSOCKETDATA, this);
    curl().easySetopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlSession::onCloseSocket);
    curl().easySetopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    curl().easySetopt(easy, CURLOPT_PREREQFUNCTION, &CurlSession::onPrereq);
    curl().easySetopt(easy, CURLOPT_PREREQDATA, transfer);
    if (curl().multiAddHandle(m_multi, easy) != CURLM_OK)
        finish(transfer, CURLE_FAILED_INIT, CurlTransfer::Ending::Done);
}

void CurlSession::stop(CurlTransfer *transfer, CurlTransfer::Ending why)
{
    finish(transfer, CURLE_OK, why);
}

void CurlSession::detach(CurlTransfer *transfer)
{
    curl().multiRemoveHandle(m_multi, transfer->m_easy);
    release(transfer);
    m_transfers.remove(transfer);
    transfer->m_session = nullptr;
}

curl_socket_t CurlSession::onOpenSocket(void *self, curlsocktype, curl_sockaddr *address)
{
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0)
        return CURL_SOCKET_BAD;
    auto *session = static_cast<CurlSession *>(self);
    session->m_sockets.insert(fd, OwnSocket{++session->m_lastSocketId});
    return fd;
}

int CurlSession::onCloseSocket(void *self, curl_socket_t socket)
{
    static_cast<CurlSession *>(self)->m_sockets.remove(socket);
    return ::close(socket);
}

int CurlSession::onPrereq(void *transfer, char *primaryIP, char *localIP, int primaryPort,
                          int localPort)
{
    auto *self = static_cast<CurlTransfer *>(transfer);
    return self->m_session
               ? self->m_session->admit(self, primaryIP, localIP, primaryPort, localPort)
               : CURL_PREREQFUNC_ABORT;
}

// Called by libcurl on the connection that is to carry the request, before anything of it is
// sent. Answering "abort" sends nothing and closes that connection (an HTTP/2 one only when
// no other request is on it).
int CurlSession::admit(CurlTransfer *transfer, const char *primaryIP, const char *localIP,
                       int primaryPort, int localPort)
{
    // libcurl starts a request again, on a new connection, after an attempt that got no byte
    // of reply: a reused connection that closed first, or an HTTP/2 stream refused. The
    // request may have reached the server and been carried out: no request is sent twice, so
    // it fails here as a lost reply does. Only a request the server said it never acted on
    // goes again, once (RFC 9113 8.7).
    if (++transfer->m_starts > 1) {
        const bool refused = refusedUnprocessed(transfer);
        if (!refused || transfer->m_wentAgain) {
            transfer->m_ending =
                refused ? CurlTransfer::Ending::Refused : CurlTransfer::Ending::Closed;
            return CURL_PREREQFUNC_ABORT;
        }
        transfer->m_wentAgain = true;
    }
    release(transfer);
    transfer->m_multiplexed = false;
    transfer->m_stream = 0;
    transfer->m_refusedNote = false;
    transfer->m_aboveGoAway = false;
    transfer->m_soundWhenGivenUp.reset();
    transfer->m_outAt = transfer->m_sent.isEmpty() ? transfer->m_clock.elapsed() : -1;
    const std::optional<curl_socket_t> socket =
        socketFor(primaryIP, localIP, primaryPort, localPort);
    if (!socket)
        return CURL_PREREQFUNC_OK;
    OwnSocket &own = m_sockets[*socket];
    if (TLSConnection *tls = tlsOf(transfer->m_easy); tls && curl().tlsChosenProtocol) {
        const unsigned char *protocol = nullptr;
        unsigned int length = 0;
        curl().tlsChosenProtocol(tls, &protocol, &length);
        own.multiplexed =
            own.multiplexed || QByteArray::fromRawData(reinterpret_cast<const char *>(protocol),
                                                       qsizetype(length)) == "h2";
    }
    // Whatever came on a connection while no request was on it answers nothing that was sent
    // (see `idleAndQuiet`); a request that goes again after a refusal goes on a fresh one. The
    // connection is closed, and the request starts over on a fresh one. A fresh connection is
    // not judged: a TLS server may still be sending its handshake's last words (session
    // tickets) when the first request goes.
    if (own.carried &&
        (transfer->m_wentAgain || (own.busy == 0 && !idleAndQuiet(*socket, own, transfer)))) {
        transfer->m_restart = true;
        return CURL_PREREQFUNC_ABORT;
    }
    ++own.busy;
    transfer->m_socket = *socket;
    transfer->m_socketId = own.id;
    transfer->m_multiplexed = own.multiplexed;
    return CURL_PREREQFUNC_OK;
}

// Whether nothing waits on an idle connection. On HTTP/1: no byte or close on its socket, no
// byte that libcurl read past the last reply and dropped, and over TLS no byte already read
// into the TLS layer (bytes that came in one record with a body's end); libcurl's own check
// before reuse takes a socket with bytes waiting as alive. Where the TLS layer cannot be asked,
// nothing can be known, and the connection is not used again. On HTTP/2 only a close or a
// reset counts: frames of the connection (PINGs, SETTINGS) may come at any time and name
// their stream, and a GOAWAY refuses what it does not cover.
bool CurlSession::idleAndQuiet(curl_socket_t socket, const OwnSocket &own,
                               CurlTransfer *transfer) const
{
    pollfd poll{socket, POLLIN | POLLRDHUP, 0};
    const int events = ::poll(&poll, 1, 0) > 0 ? poll.revents : 0;
    if (own.multiplexed)
        return (events & (POLLHUP | POLLERR | POLLRDHUP)) == 0;
    if (events != 0 || own.overrun)
        return false;
    if (!transfer->m_tls)
        return true;
    TLSConnection *tls = tlsOf(transfer->m_easy);
    return tls && curl().tlsPending && curl().tlsPending(tls) == 0 && !curl().tlsHasPending(tls);
}

// Whether the attempt that just ended without a reply was an HTTP/2 stream the server refused
// unprocessed. libcurl 7.88 says REFUSED_STREAM only on a fresh connection; on a reused one it
// says only that the connection died, as it does for a connection that closed or broke. It
// starts a stream again after no other failure, so a refusal is told there by what a broken
// connection leaves: its socket closed or in error, or a failure of libcurl's own (a read
// that failed, TLS's alert).
bool CurlSession::refusedUnprocessed(const CurlTransfer *transfer) const
{
    if (!transfer->m_multiplexed || transfer->m_status != 0)
        return false;
    return transfer->m_refusedNote || transfer->m_aboveGoAway ||
           (transfer->m_soundWhenGivenUp.value_or(false) && transfer->m_failure[0] == '\0');
}

CurlSession::OwnSocket *CurlSession::ownSocketOf(const CurlTransfer *transfer)
{
    const auto own = m_sockets.find(transfer->m_socket);
    return own != m_sockets.end() && own->id == transfer->m_socketId ? &*own : nullptr;
}

void CurlSession::noteOverrun(const CurlTransfer *transfer)
{
    if (OwnSocket *own = ownSocketOf(transfer))
        own->overrun = true;
}

void CurlSession::noteGoAway(const CurlTransfer *transfer, quint32 lastStream)
{
    // The note goes to whichever transfer libcurl was serving; it covers every stream of the
    // connection.
    for (CurlTransfer *other : std::as_const(m_transfers)) {
        if (other->m_socket == transfer->m_socket && other->m_socketId == transfer->m_socketId &&
            other->m_stream > lastStream)
            other->m_aboveGoAway = true;
    }
}

void CurlSession::noteGivenUp(CurlTransfer *transfer)
{
    // Judged now, before libcurl closes the connection (and the server answers that close).
    if (ownSocketOf(transfer)) {
        pollfd poll{transfer->m_socket, POLLIN | POLLRDHUP, 0};
        const int events = ::poll(&poll, 1, 0) > 0 ? poll.revents : 0;
        transfer->m_soundWhenGivenUp = (events & (POLLHUP | POLLERR | POLLRDHUP)) == 0;
    }
}

// The transport's socket of the connection with these ends. libcurl names the connection
// only by its addresses and ports there, not by its socket.
std::optional<curl_socket_t> CurlSession::socketFor(const char *primaryIP, const char *localIP,
                                                    int primaryPort, int localPort) const
{
    // Whether the address `text` (with its port) is the socket's end `address`.
    const auto same = [](const sockaddr_storage &address, const char *text, int port) {
        const QByteArray ip = QByteArray(text).split('%').first(); // no IPv6 scope
        if (address.ss_family == AF_INET) {
            const auto &in = reinterpret_cast<const sockaddr_in &>(address);
            in_addr parsed{};
            return ntohs(in.sin_port) == port && inet_pton(AF_INET, ip.constData(), &parsed) == 1 &&
                   parsed.s_addr == in.sin_addr.s_addr;
        }
        if (address.ss_family == AF_INET6) {
            const auto &in6 = reinterpret_cast<const sockaddr_in6 &>(address);
            in6_addr parsed{};
            return ntohs(in6.sin6_port) == port &&
                   inet_pton(AF_INET6, ip.constData(), &parsed) == 1 &&
                   std::memcmp(&parsed, &in6.sin6_addr, sizeof parsed) == 0;
        }
        return false;
    };
    // A socket the server reset has no peer any more (ENOTCONN): it is known by its own end
    // alone, unless another socket has both ends (its port may have been given out again).
    std::optional<curl_socket_t> byOwnEnd;
    int ownEndOnly = 0;
    for (auto it = m_sockets.cbegin(); it != m_sockets.cend(); ++it) {
        sockaddr_storage here{};
        sockaddr_storage there{};
        socklen_t hereSize = sizeof here;
        socklen_t thereSize = sizeof there;
        if (::getsockname(it.key(), reinterpret_cast<sockaddr *>(&here), &hereSize) != 0 ||
            !same(here, localIP, localPort))
            continue;
        if (::getpeername(it.key(), reinterpret_cast<sockaddr *>(&there), &thereSize) == 0) {
            if (same(there, primaryIP, primaryPort))
                return it.key();
        } else if (errno == ENOTCONN) {
            byOwnEnd = it.key();
            ++ownEndOnly;
        }
    }
    return ownEndOnly == 1 ? byOwnEnd : std::nullopt;
}

// The transfer is off its connection: the connection is idle unless another request is on it.
void CurlSession::release(CurlTransfer *transfer)
{
    if (transfer->m_socket == CURL_SOCKET_BAD)
        return;
    const auto own = m_sockets.find(transfer->m_socket);
    if (own != m_sockets.end() && own->id == transfer->m_socketId) {
        own->busy = std::max(0, own->busy - 1);
        own->carried = true;
        long version = 0;
        curl().easyGetinfo(transfer->m_easy, CURLINFO_HTTP_VERSION, &version);
        if (version >= CURL_HTTP_VERSION_2_0)
            own->multiplexed = true;
    }
    transfer->m_socket = CURL_SOCKET_BAD;
    transfer->m_socketId = 0;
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
    // Bytes of a head count as data moving before libcurl has a whole line to show. On HTTP/2
    // the socket carries other streams and the connection's own frames (PINGs): only the
    // request's own head fields and body count, as libcurl hands them over.
    if (flags & CURL_CSELECT_IN) {
        for (CurlTransfer *transfer : std::as_const(m_transfers)) {
            if (transfer->m_socket == socket && !transfer->m_headEnded && !transfer->m_multiplexed)
                transfer->noteProgress();
        }
    }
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
        if (!m_transfers.contains(transfer))
            continue;
        // libcurl gives up a stream above a GOAWAY's last one without starting it again.
        const bool refused = result != CURLE_OK && !transfer->m_wentAgain &&
                             transfer->m_ending == CurlTransfer::Ending::Running &&
                             refusedUnprocessed(transfer);
        if (refused || (transfer->m_restart && result == CURLE_ABORTED_BY_CALLBACK)) {
            // Nothing was sent, or nothing the server acted on: the request starts over, on a
            // connection of its own.
            transfer->m_wentAgain = transfer->m_wentAgain || refused;
            curl().multiRemoveHandle(m_multi, transfer->m_easy);
            release(transfer);
            transfer->m_restart = false;
            transfer->m_starts = 0;
            curl().easySetopt(transfer->m_easy, CURLOPT_FRESH_CONNECT, 1L);
            if (curl().multiAddHandle(m_multi, transfer->m_easy) == CURLM_OK)
                continue;
        }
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
    auto transfer = std::make_unique<CurlTransfer>(request, m_transferTimeoutMs, m_authorities);
    CurlTransfer *raw = transfer.get();
    if (!raw->isReady())
        throw TransportError(TransportError::OtherFailure, unavailable);

    const QMetaObject::Connection cancelLink = cancel.subscribe(raw, [raw] {
        if (raw->m_session)
            raw->m_session->stop(raw, CurlTransfer::Ending::Cancelled);
    });

    const auto capped = [this](int limit) {
        return m_requestTimeoutCap > 0 && (limit <= 0 || limit > m_requestTimeoutCap)
                   ? m_requestTimeoutCap
                   : limit;
    };
    const int limit = capped(request.timeoutMs);
    const int headLimit = request.headTimeoutMs > 0 ? capped(request.headTimeoutMs) : 0;
    // One timer keeps every limit: the whole exchange's, the head's, and the longest wait for
    // more data. It is set for the nearest and, when it fires early (data moved meanwhile, or
    // the request went out and the head's limit began), set again for what is left. A limit
    // that begins later always falls after the wait's next end.
    const qint64 quiet = m_transferTimeoutMs;
    QTimer deadline;
    deadline.setSingleShot(true);
    const auto untilDue = [raw, limit, headLimit, quiet]() -> std::optional<qint64> {
        const qint64 now = raw->m_clock.elapsed();
        std::optional<qint64> due;
        if (limit > 0)
            due = limit - now;
        if (quiet > 0)
            due = std::min(due.value_or(quiet), raw->m_lastProgress + quiet - now);
        if (headLimit > 0 && !raw->m_headEnded && raw->m_outAt >= 0)
            due = std::min(due.value_or(headLimit), raw->m_outAt + headLimit - now);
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

    // Whether the whole request, its body too, went out: the server may then have acted on it.
    curl_off_t uploaded = 0;
    long requestSize = 0;
    curl().easyGetinfo(raw->m_easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    curl().easyGetinfo(raw->m_easy, CURLINFO_REQUEST_SIZE, &requestSize);
    const bool sent = requestSize > 0 && uploaded >= curl_off_t(raw->m_sent.size());

    switch (raw->m_ending) {
    case CurlTransfer::Ending::Cancelled:
        throw CancellationError();
    case CurlTransfer::Ending::TooLarge:
        throw ReplyTooLarge();
    case CurlTransfer::Ending::TimedOut:
        throw TransportError(TransportError::TimedOut, timedOutMessage, sent);
    case CurlTransfer::Ending::Closed:
        // Also a request stopped before going out twice: the first went.
        throw TransportError(TransportError::Closed, closedMessage, sent || raw->m_starts > 1);
    case CurlTransfer::Ending::Refused:
        throw TransportError(TransportError::OtherFailure, failedMessage);
    case CurlTransfer::Ending::Running:
    case CurlTransfer::Ending::Done:
        break;
    }
    const CURLcode result = raw->m_result;
    // A head past libcurl's limit for one (100 KB) is a reply that cannot be read, as a damaged
    // head is; the body's cap is the caller's own.
    if (result == CURLE_OUT_OF_MEMORY && !raw->m_headEnded)
        throw TransportError(TransportError::Unreadable, unreadableMessage, sent);
    if (!raw->m_headEnded)
        throw failureFor(result, raw->m_easy, sent);

    HTTPReply reply;
    reply.response.status = raw->m_status;
    reply.response.url = request.url;
    reply.response.headers = raw->m_headers;
    // A damaged head line leaves the reply in doubt; of a failed status only the status counts.
    const bool failedStatus = reply.response.status >= 300;
    if (raw->m_faulty && !failedStatus)
        throw TransportError(TransportError::Unreadable, unreadableMessage, sent);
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
                                 unreadableMessage, sent);
        reply.body.clear();
    }
    co_return reply;
}

#include "SessionTransport.moc"
