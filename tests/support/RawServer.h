#pragma once

// A server on 127.0.0.1 that answers each request with bytes written as given, for replies
// no HTTP server library would send (cut bodies, broken codings, heads that never end).
//
//   RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 27\r\n\r\n{\"id\"", true);
//   TolvanAPI api(server.url(), std::make_shared<SessionTransport>());
//
// Each request (head and declared body) gets the next answer of the list, the last one again
// once the list is used up; with `close` the connection is closed after the answer. An empty
// answer writes nothing: the server takes the request and never answers. `setDelay` holds each
// answer back that long after its request, as a server that takes its time to start.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>

class RawServer {
public:
    explicit RawServer(QByteArray answer, bool close = false)
        : RawServer(QList<QByteArray>{std::move(answer)}, close)
    {
    }
    RawServer(QList<QByteArray> answers, bool close) : m_answers(std::move(answers)), m_close(close)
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
    // Every request taken, head and body, in the order they came.
    QList<QByteArray> received() const { return m_received; }

private:
    void readFrom(QTcpSocket *socket)
    {
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        for (;;) {
            const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd < 0)
                break;
            qsizetype length = 0;
            for (const QByteArray &line : buffer.left(headEnd).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            const qsizetype end = headEnd + 4 + length;
            if (buffer.size() < end)
                break;
            m_received.append(buffer.left(end));
            buffer.remove(0, end);
            const QByteArray answer = m_answers.value(
                std::min(m_received.size(), m_answers.size()) - 1);
            if (m_delayMs > 0) {
                QTimer::singleShot(m_delayMs, socket,
                                   [this, socket, answer] { send(socket, answer); });
            } else {
                send(socket, answer);
            }
            if (m_close)
                return;
        }
        socket->setProperty("buffer", buffer);
    }

    void send(QTcpSocket *socket, const QByteArray &answer)
    {
        socket->write(answer);
        if (m_close)
            socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QList<QByteArray> m_answers;
    bool m_close;
    int m_delayMs = 0;
    QList<QByteArray> m_received;
};
