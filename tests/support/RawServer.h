#pragma once

// A server on 127.0.0.1 that answers each request with bytes written as given, for replies
// no HTTP server library would send (cut bodies, broken codings, heads that never end).
//
//   RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 27\r\n\r\n{\"id\"", true);
//   TolvanAPI api(server.url(), std::make_shared<SessionTransport>());
//
// Each request (head and declared body) gets the next answer of the list, the last one again
// once the list is used up; with `close` the connection is closed after the answer (or after
// the answers whose entry in `closes` is true). An empty answer writes nothing: the server
// takes the request and never answers. `setDelay` holds each answer back that long after its
// request, as a server that takes its time to start; within an answer, `pause` holds the rest
// back 100 ms, and `reset` ends the connection there with a reset (RST) instead of a close.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>

#include <algorithm>

class RawServer {
public:
    explicit RawServer(QByteArray answer, bool close = false)
        : RawServer(QList<QByteArray>{std::move(answer)}, close)
    {
    }
    RawServer(QList<QByteArray> answers, bool close)
        : RawServer(std::move(answers), QList<bool>{close})
    {
    }
    RawServer(QList<QByteArray> answers, QList<bool> closes)
        : m_answers(std::move(answers)), m_closes(std::move(closes))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { readFrom(socket); });
        });
    }

    // http://127.0.0.1:<port>/api/
    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/api/").arg(m_server.serverPort()));
    }
    void setDelay(int ms) { m_delayMs = ms; }
    // Where the first whole request in `buffer` ends (its head and a Content-Length body);
    // -1 while it is not all there.
    static qsizetype requestEnd(const QByteArray &buffer)
    {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return -1;
        qsizetype length = 0;
        for (const QByteArray &line : buffer.left(headEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        const qsizetype end = headEnd + 4 + length;
        return buffer.size() < end ? -1 : end;
    }
    static constexpr const char *pause = "<pause>";
    static constexpr const char *reset = "<reset>";
    // Every request taken, head and body, in the order they came.
    QList<QByteArray> received() const { return m_received; }
    // Answers written to the end (on their way to the client).
    int answered() const { return m_answered; }

private:
    void readFrom(QTcpSocket *socket)
    {
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        for (;;) {
            const qsizetype end = requestEnd(buffer);
            if (end < 0)
                break;
            m_received.append(buffer.left(end));
            buffer.remove(0, end);
            const QByteArray answer =
                m_answers.value(std::min(m_received.size(), m_answers.size()) - 1);
            const bool close = m_closes.value(std::min(m_received.size(), m_closes.size()) - 1);
            if (m_delayMs > 0) {
                QTimer::singleShot(m_delayMs, socket,
                                   [this, socket, answer, close] { send(socket, answer, close); });
            } else {
                send(socket, answer, close);
            }
            if (close)
                return;
        }
        socket->setProperty("buffer", buffer);
    }

    void send(QTcpSocket *socket, const QByteArray &answer, bool close)
    {
        const qsizetype cut = answer.indexOf(pause);
        const QByteArray now = cut < 0 ? answer : answer.left(cut);
        const qsizetype resetAt = now.indexOf(reset);
        socket->write(resetAt < 0 ? now : now.left(resetAt));
        socket->flush();
        if (resetAt >= 0) {
            // No lingering: the close sends a reset.
            const linger none{1, 0};
            setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &none, sizeof none);
            socket->abort();
            ++m_answered;
        } else if (cut >= 0) {
            const QByteArray rest = answer.mid(cut + qsizetype(qstrlen(pause)));
            QTimer::singleShot(100, socket,
                               [this, socket, rest, close] { send(socket, rest, close); });
        } else {
            if (close)
                socket->disconnectFromHost();
            ++m_answered;
        }
    }

    QTcpServer m_server;
    QList<QByteArray> m_answers;
    QList<bool> m_closes;
    int m_delayMs = 0;
    QList<QByteArray> m_received;
    int m_answered = 0;
};
