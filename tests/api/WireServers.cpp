#include "WireServers.h"

#include "support/RawServer.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QString>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

namespace {

QString fixture(const char *name)
{
    // Fixture files live under the directory given by `OPLO_API_FIXTURES` at build time.
    return QStringLiteral(OPLO_API_FIXTURES "/") + QLatin1String(name);
}

SSL_CTX *serverContext(Certificate certificate, bool http2)
{
    // The caller owns the context; each server frees it in its destructor after its listener has
    // stopped.
    SSL_CTX *context = SSL_CTX_new(TLS_server_method());
    const QByteArray cert =
        fixture(certificate == Certificate::Loopback ? "loopback-cert.pem" : "elsewhere-cert.pem")
            .toLocal8Bit();
    SSL_CTX_use_certificate_file(context, cert.constData(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(context, fixture("loopback-key.pem").toLocal8Bit().constData(),
                                SSL_FILETYPE_PEM);
    if (http2) {
        // For HTTP/2, the ALPN callback picks h2 from the protocols the client offers and fails
        // the handshake with a fatal alert when h2 is not among them.
        SSL_CTX_set_alpn_select_cb(
            context,
            [](SSL *, const unsigned char **out, unsigned char *outLength, const unsigned char *in,
               unsigned int inLength, void *) {
                // ALPN wire form: a length byte, then the protocol name.
                static const unsigned char h2[] = {2, 'h', '2'};
                unsigned char *chosen = nullptr;
                if (SSL_select_next_proto(&chosen, outLength, h2, sizeof h2, in, inLength) !=
                    OPENSSL_NPN_NEGOTIATED)
                    return SSL_TLSEXT_ERR_ALERT_FATAL;
                *out = chosen;
                return SSL_TLSEXT_ERR_OK;
            },
            nullptr);
    }
    return context;
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// No lingering: the close sends a reset.
void resetConnection(int socket)
{
    // Linger on with a zero timeout makes the later close send RST instead of a FIN.
    const linger none{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &none, sizeof none);
    ::shutdown(socket, SHUT_RDWR);
}

// close_notify and a FIN, then what the client still sends is read to its end (closing with
// unread bytes would send a reset).
void closeCleanly(SSL *ssl, int socket, const LoopbackListener &listener)
{
    if (ssl)
        SSL_shutdown(ssl);
    ::shutdown(socket, SHUT_WR);
    // Draining ends when the client closes or errors, after 3 seconds, or when the listener stops;
    // each poll waits at most 50 ms, so a stop is noticed quickly.
    QElapsedTimer clock;
    clock.start();
    char scrap[4096];
    while (!listener.stopping() && clock.elapsed() < 3000) {
        pollfd wait{socket, POLLIN, 0};
        if (::poll(&wait, 1, 50) > 0 && ::recv(socket, scrap, sizeof scrap, 0) <= 0)
            break;
    }
}

} // namespace

QString authorityFile()
{
    return fixture("test-authority.pem");
}

LoopbackListener::LoopbackListener(std::function<void(int, int)> serve) : m_serve(std::move(serve))
{
    std::signal(SIGPIPE, SIG_IGN); // a write to a connection the client dropped
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 from the zeroed address lets the kernel pick a free port, read back by `getsockname`.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size);
    ::listen(m_listener, 16);
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size);
    m_port = ntohs(address.sin_port);
    // The accept thread starts last, once `m_port` is set.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

LoopbackListener::~LoopbackListener()
{
    stop();
}

void LoopbackListener::stop()
{
    // `exchange` makes the body run once, so the destructor's call after a server's own `stop`
    // returns at once.
    if (m_stopping.exchange(true))
        return;
    ::shutdown(m_listener, SHUT_RDWR); // wakes accept()
    // Joining before the close keeps `accept` from running on a closed descriptor.
    m_acceptThread.join();
    ::close(m_listener);
    {
        // Shutting each open connection down wakes serve functions blocked in reads, so their
        // threads can be joined below.
        const std::lock_guard guard(m_lock);
        for (int socket : m_open)
            ::shutdown(socket, SHUT_RDWR);
    }
    for (std::thread &thread : m_threads)
        thread.join();
}

void LoopbackListener::acceptLoop()
{
    for (;;) {
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept, or one that lands during `stop`, ends the loop; a socket accepted then
        // is closed unserved.
        if (socket < 0 || m_stopping) {
            if (socket >= 0)
                ::close(socket);
            return;
        }
        // Connections are numbered from 0 in the order accepted.
        const int index = m_accepted++;
        // The lock covers `m_open` and `m_threads`, since serve threads erase from `m_open` and
        // `stop` walks it.
        const std::lock_guard guard(m_lock);
        m_open.push_back(socket);
        m_threads.emplace_back([this, socket, index] {
            m_serve(socket, index);
            {
                const std::lock_guard inner(m_lock);
                // The socket leaves `m_open` under the lock before it is closed, so `stop` never
                // shuts down a descriptor this thread has already closed.
                m_open.erase(std::find(m_open.begin(), m_open.end(), socket));
            }
            ::close(socket);
        });
    }
}

// --- HTTP/1.1 over TLS -----------------------------------------------------------------------

ScriptServer::ScriptServer(Over over, QList<QByteArray> answers, QList<bool> closes,
                           Certificate certificate)
    : m_answers(std::move(answers)), m_closes(std::move(closes)),
      m_context(over == Over::TLS ? serverContext(certificate, false) : nullptr)
{
    // The listener is created last, once answers and context exist, since a connection may arrive
    // at once.
    m_listener = std::make_unique<LoopbackListener>([this](int socket, int) { serve(socket); });
}

ScriptServer::~ScriptServer()
{
    // The listener stops first because serve threads still use the context.
    m_listener->stop();
    SSL_CTX_free(m_context);
}

QUrl ScriptServer::url() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/api/")
                    .arg(m_context ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(m_listener->port()));
}

QList<QByteArray> ScriptServer::received() const
{
    const std::lock_guard guard(m_lock);
    return m_received;
}

void ScriptServer::serve(int socket)
{
    // No context means plain TCP; the guard frees the SSL object on every return.
    SSL *ssl = m_context ? SSL_new(m_context) : nullptr;
    const auto end = qScopeGuard([ssl] { SSL_free(ssl); });
    // A failed TLS handshake ends the connection unserved.
    if (ssl && (SSL_set_fd(ssl, socket) != 1 || SSL_accept(ssl) != 1))
        return;
    const auto receive = [ssl, socket](char *into, int size) {
        return ssl ? SSL_read(ssl, into, size) : int(::recv(socket, into, size_t(size), 0));
    };
    const auto write = [ssl, socket](const QByteArray &text) {
        // A plain write counts only when every byte went out; `MSG_NOSIGNAL` keeps a dropped
        // client from raising SIGPIPE.
        return ssl ? SSL_write(ssl, text.constData(), int(text.size())) > 0
                   : ::send(socket, text.constData(), size_t(text.size()), MSG_NOSIGNAL) ==
                         text.size();
    };
    QByteArray buffer;
    char chunk[16384];
    for (;;) {
        const int read = receive(chunk, sizeof chunk);
        if (read <= 0)
            return;
        buffer.append(chunk, read);
        for (;;) {
            // Several requests in one read are answered one by one, while an incomplete request
            // waits for more bytes.
            const qsizetype end = RawServer::requestEnd(buffer);
            if (end < 0)
                break;
            qsizetype count = 0;
            {
                const std::lock_guard guard(m_lock);
                m_received.append(buffer.left(end));
                // `count` is this request's number, from 1, across all connections.
                count = m_received.size();
            }
            buffer.remove(0, end);
            // Request n takes answer n, and past the end of the list the last answer repeats: with
            // answers A and B, the third request gets B. The close flags are picked the same way.
            QByteArray answer = m_answers.value(std::min(count, m_answers.size()) - 1);
            const bool close = m_closes.value(std::min(count, m_closes.size()) - 1);
            // Marks in the answer, in order: a write for the text before each.
            for (;;) {
                qsizetype at = -1;
                QByteArray mark;
                // The earliest of the three marks in what is left of the answer is handled first.
                for (const char *candidate :
                     {RawServer::pause, RawServer::reset, ScriptServer::record}) {
                    const qsizetype found = answer.indexOf(candidate);
                    if (found >= 0 && (at < 0 || found < at)) {
                        at = found;
                        mark = candidate;
                    }
                }
                // The text before the mark goes out in a write of its own.
                const QByteArray text = at < 0 ? answer : answer.left(at);
                if (!text.isEmpty() && !write(text))
                    return;
                if (at < 0)
                    break;
                // A pause waits 100 ms before the next write, and a reset counts the answer and
                // drops the connection with RST; a record mark only splits the write.
                answer.remove(0, at + mark.size());
                if (mark == RawServer::pause) {
                    sleepMs(100);
                } else if (mark == RawServer::reset) {
                    ++m_answered;
                    resetConnection(socket);
                    return;
                }
            }
            // `m_answered` counts answers written to the end, including those cut short by a reset
            // mark.
            ++m_answered;
            // After an answer whose flag is set, the connection closes with close_notify and FIN
            // instead of waiting for the next request.
            if (close) {
                closeCleanly(ssl, socket, *m_listener);
                return;
            }
        }
    }
}

// --- HTTP/2 ----------------------------------------------------------------------------------

namespace {

// HTTP/2 frame type codes as carried in a frame header.
enum FrameType : quint8 {
    Data = 0,
    Headers = 1,
    RstStream = 3,
    Settings = 4,
    Ping = 6,
    GoAway = 7,
    WindowUpdate = 8,
    Continuation = 9
};
// `endStream` and `ack` share one bit; which meaning applies depends on the frame type.
constexpr quint8 endStream = 0x1;
constexpr quint8 ack = 0x1;
constexpr quint8 endHeaders = 0x4;
// Error codes sent in RST_STREAM frames.
constexpr quint32 internalError = 0x2;
constexpr quint32 refusedStream = 0x7;

// The 9-byte frame header is a 24-bit payload length, type and flags, then the stream id with its
// top bit cleared, all big-endian, followed by the payload.
QByteArray frame(quint8 type, quint8 flags, quint32 stream, const QByteArray &payload)
{
    QByteArray out;
    const auto size = quint32(payload.size());
    out.append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    out.append(char(type)).append(char(flags));
    out.append(char(stream >> 24 & 0x7f)).append(char(stream >> 16)).append(char(stream >> 8));
    out.append(char(stream));
    return out + payload;
}

// A 32-bit value, big-endian.
QByteArray word(quint32 value)
{
    QByteArray out;
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8));
    return out.append(char(value));
}

// ":status: 200" and "content-length", in HPACK: an indexed field and a literal one that
// names its field by the static table (28), no Huffman coding.
QByteArray replyHead(qsizetype length)
{
    // The digit count goes in the single length byte ahead of the digits.
    const QByteArray digits = QByteArray::number(length);
    return QByteArray("\x88\x0f\x0d", 3) + char(digits.size()) + digits;
}

} // namespace

H2Server::H2Server(Script script, QByteArray body)
    : m_script(std::move(script)), m_body(std::move(body)),
      m_context(serverContext(Certificate::Loopback, true))
{
    // Each connection's index becomes part of every arrival on it.
    m_listener = std::make_unique<LoopbackListener>(
        [this](int socket, int connection) { serve(socket, connection); });
}

H2Server::~H2Server()
{
    m_listener->stop();
    SSL_CTX_free(m_context);
}

QUrl H2Server::url() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1/api/").arg(m_listener->port()));
}

void H2Server::serve(int socket, int connection)
{
    SSL *ssl = SSL_new(m_context);
    SSL_set_fd(ssl, socket);
    const auto end = qScopeGuard([ssl] { SSL_free(ssl); });
    if (SSL_accept(ssl) != 1)
        return;
    // Loops `SSL_read` until `size` bytes arrive; false on end of stream or error.
    const auto readExactly = [&](char *into, int size) {
        for (int got = 0; got < size;) {
            const int read = SSL_read(ssl, into + got, size - got);
            if (read <= 0)
                return false;
            got += read;
        }
        return true;
    };
    const auto send = [&](const QByteArray &bytes) {
        return SSL_write(ssl, bytes.constData(), int(bytes.size())) > 0;
    };
    // The client's 24-byte preface is read but not checked; an empty SETTINGS frame is the
    // server's own preface.
    char preface[24];
    if (!readExactly(preface, sizeof preface) || !send(frame(Settings, 0, 0, {})))
        return;

    // Bodies being dripped: stream, bytes left.
    std::map<quint32, QByteArray> dripping;
    std::map<quint32, bool> uploading; // streams whose request body has not ended
    QElapsedTimer clock;
    clock.start();
    // Read once per connection; 0 or less means no pings.
    const int pingEvery = m_pingEveryMs;
    qint64 nextPing = pingEvery > 0 ? pingEvery : -1;
    qint64 nextDrip = 100;
    // Counts requests on this connection, while `m_arrivals` counts them across all connections.
    int onConnection = 0;

    // Answers one complete request as the script decides; true keeps serving the connection, false
    // ends it.
    const auto meet = [&](quint32 stream) {
        Arrival arrival{m_arrivals++, connection, onConnection++, stream};
        const Move move = m_script(arrival);
        switch (move) {
        case Move::Answer:
            return send(frame(Headers, endHeaders, stream, replyHead(m_body.size()))) &&
                   send(frame(Data, endStream, stream, m_body));
        case Move::AnswerAndClose:
        case Move::AnswerAndReset: {
            const bool sent = send(frame(Headers, endHeaders, stream, replyHead(m_body.size()))) &&
                              send(frame(Data, endStream, stream, m_body));
            // Waits 100 ms after the reply so it can reach the client before the close or reset.
            sleepMs(100);
            if (sent && move == Move::AnswerAndClose)
                closeCleanly(ssl, socket, *m_listener);
            else if (sent)
                resetConnection(socket);
            return false;
        }
        case Move::Refuse:
            return send(frame(RstStream, 0, stream, word(refusedStream)));
        case Move::GoAway:
            // The last stream id is the client stream before this one, since client streams are
            // odd: stream 5 gives 3. This request is reported as unprocessed, with error code 0.
            return send(frame(GoAway, 0, 0, word(stream > 2 ? stream - 2 : 0) + word(0)));
        case Move::GoAwayAndClose:
            send(frame(GoAway, 0, 0, word(stream > 2 ? stream - 2 : 0) + word(0)));
            closeCleanly(ssl, socket, *m_listener);
            return false;
        case Move::Stall:
            // Nothing is sent; the stream is never answered, but the connection goes on.
            return true;
        case Move::Drip:
            // Headers now, then the body one byte per tick of the drip timer below.
            dripping[stream] = m_body;
            return send(frame(Headers, endHeaders, stream, replyHead(m_body.size())));
        case Move::Reset:
            resetConnection(socket);
            return false;
        case Move::Close:
            closeCleanly(ssl, socket, *m_listener);
            return false;
        case Move::ResetStream:
            return send(frame(RstStream, 0, stream, word(internalError)));
        }
        return false;
    };

    QByteArray block; // a head split over CONTINUATION frames
    for (;;) {
        // Checked on every turn, and a turn happens at least every 10 ms because of the poll
        // timeout.
        if (m_listener->stopping())
            return;
        const qint64 now = clock.elapsed();
        // PING carries 8 bytes of opaque data.
        if (nextPing >= 0 && now >= nextPing) {
            if (!send(frame(Ping, 0, 0, QByteArray(8, 'p'))))
                return;
            nextPing = now + pingEvery;
        }
        if (now >= nextDrip) {
            for (auto it = dripping.begin(); it != dripping.end();) {
                // Each tick sends one byte of every dripping body, with END_STREAM on the last
                // byte; a 3-byte body ends after three ticks, about 300 ms.
                const bool last = it->second.size() == 1;
                if (!send(frame(Data, last ? endStream : 0, it->first, it->second.left(1))))
                    return;
                it->second.remove(0, 1);
                it = last ? dripping.erase(it) : std::next(it);
            }
            nextDrip = now + 100;
        }
        pollfd wait{socket, POLLIN, 0};
        // TLS bytes already buffered are read without polling; otherwise it waits up to 10 ms so
        // the ping and drip timers keep running.
        if (SSL_pending(ssl) == 0 && ::poll(&wait, 1, 10) <= 0)
            continue;
        char head[9];
        if (!readExactly(head, sizeof head))
            return;
        const auto *bytes = reinterpret_cast<const unsigned char *>(head);
        // Decodes the frame header written the way `frame` writes one.
        const int size = bytes[0] << 16 | bytes[1] << 8 | bytes[2];
        const quint8 type = bytes[3];
        const quint8 flags = bytes[4];
        const quint32 stream =
            quint32(bytes[5] & 0x7f) << 24 | bytes[6] << 16 | bytes[7] << 8 | bytes[8];
        QByteArray payload(size, Qt::Uninitialized);
        if (size > 0 && !readExactly(payload.data(), size))
            return;
        switch (type) {
        case Settings:
            // A SETTINGS frame from the client is acknowledged, while its own acknowledgements
            // need no answer.
            if (!(flags & ack) && !send(frame(Settings, ack, 0, {})))
                return;
            break;
        case Ping:
            // A PING is answered with an ACK carrying the same payload.
            if (!(flags & ack) && !send(frame(Ping, ack, 0, payload)))
                return;
            break;
        case Headers:
        case Continuation:
            block += payload;
            if (type == Headers)
                uploading[stream] = !(flags & endStream);
            if (!(flags & endHeaders))
                break;
            block.clear();
            if (!uploading[stream] && !meet(stream))
                return;
            break;
        case Data:
            // Each DATA frame's bytes are credited back on the connection and on the stream, so
            // flow control never stalls an upload.
            if (size > 0 && !(send(frame(WindowUpdate, 0, 0, word(quint32(size)))) &&
                              send(frame(WindowUpdate, 0, stream, word(quint32(size))))))
                return;
            if (flags & endStream) {
                uploading[stream] = false;
                if (!meet(stream))
                    return;
            }
            break;
        // A GOAWAY from the client ends serving, and the listener's thread then closes the socket.
        case GoAway:
            return;
        default:
            break; // WINDOW_UPDATE, PRIORITY, RST_STREAM from the client
        }
    }
}
