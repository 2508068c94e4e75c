#pragma once

// Loopback servers over TLS for the transport's wire cases, written on OpenSSL so that every
// record, close and reset goes out as the test says. Each connection is served on a thread
// of its own with blocking calls; the client under test runs on the test's event loop.
// Both present a certificate from the test authority (`authorityFile()`, which the transport
// under test is told to trust), for 127.0.0.1 or, with `Certificate::Elsewhere`, for another
// name.

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using SSL_CTX = struct ssl_ctx_st;

// Accepts connections on 127.0.0.1 and serves each on a thread of its own until stopped.
class LoopbackListener {
public:
    // `serve(socket, connectionIndex)` runs on the connection's thread; the listener closes
    // the socket after it returns.
    explicit LoopbackListener(std::function<void(int, int)> serve);
    ~LoopbackListener();
    // Ends every connection and waits for their threads.
    void stop();
    quint16 port() const { return m_port; }
    bool stopping() const { return m_stopping; }
    int connections() const { return m_accepted; }

private:
    void acceptLoop();

    std::function<void(int, int)> m_serve;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_accepted{0};
    std::thread m_acceptThread;
    std::mutex m_lock;
    std::vector<std::thread> m_threads;
    std::vector<int> m_open; // sockets still served, shut down on stop
};

enum class Certificate { Loopback, Elsewhere };

QString authorityFile();

// HTTP/1.1 over TLS or plain TCP, answering from a list as RawServer does (the same `pause`
// and `reset` marks, the same `closes`), and counting connections. `record` ends a write
// there (over TLS a record), so that what follows goes in one of its own; without marks an
// answer goes in one write (over TLS one record, 16 KB at most). A close over TLS sends TLS's
// close_notify, then a FIN.
class ScriptServer {
public:
    enum class Over { Plain, TLS };
    ScriptServer(Over over, QList<QByteArray> answers, QList<bool> closes,
                 Certificate certificate = Certificate::Loopback);
    ~ScriptServer();
    static constexpr const char *record = "<record>";

    QUrl url() const;
    QList<QByteArray> received() const;
    int answered() const { return m_answered; }
    int connections() const { return m_listener->connections(); }

private:
    void serve(int socket);

    QList<QByteArray> m_answers;
    QList<bool> m_closes;
    SSL_CTX *m_context = nullptr;
    mutable std::mutex m_lock;
    QList<QByteArray> m_received;
    std::atomic<int> m_answered{0};
    std::unique_ptr<LoopbackListener> m_listener;
};

// HTTP/2 over TLS (ALPN "h2"), the frames written by hand: each request's arrival is counted
// and met as the script says.
class H2Server {
public:
    enum class Move {
        Answer,         // 200 with the body, at once
        AnswerAndClose, // the same, then 100 ms later close_notify and a FIN
        AnswerAndReset, // the same, then 100 ms later a reset (RST)
        Refuse,         // RST_STREAM REFUSED_STREAM
        GoAway,         // GOAWAY naming the stream before this one last; the connection stays
        GoAwayAndClose, // the same, then close_notify and a FIN
        Stall,          // never a word on the stream
        Drip,           // the head at once, then the body a byte every 100 ms
        Reset,          // the connection reset (RST) at once
        Close,          // close_notify and a FIN at once
        ResetStream,    // RST_STREAM INTERNAL_ERROR: the stream failed, not refused
    };
    struct Arrival {
        int index = 0;      // of all requests, from 0
        int connection = 0; // from 0
        int onConnection = 0;
        quint32 stream = 0;
    };
    using Script = std::function<Move(const Arrival &)>;

    explicit H2Server(Script script, QByteArray body = "{\"id\":1}");
    ~H2Server();
    // A PING on every connection this often (0: none).
    void setPingEveryMs(int ms) { m_pingEveryMs = ms; }

    QUrl url() const;
    int arrivals() const { return m_arrivals; }
    int connections() const { return m_listener->connections(); }

private:
    void serve(int socket, int connection);

    Script m_script;
    QByteArray m_body;
    std::atomic<int> m_pingEveryMs{0};
    SSL_CTX *m_context = nullptr;
    std::atomic<int> m_arrivals{0};
    std::unique_ptr<LoopbackListener> m_listener;
};
