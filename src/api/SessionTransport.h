#pragma once

#include "api/HTTPTransport.h"

#include <memory>

class CurlSession;

// The real transport, on libcurl's multi interface driven from Qt's event loop (main thread).
// It keeps nothing (no cookies, no cache, no credentials), never follows a redirect (a 3xx
// reply is handed back as it is), verifies TLS against the system's certificates, and sends
// every request once: a request of any method but GET goes on a connection of its own, never
// reused. libcurl admits each start of a request on a connection before any of it is sent:
//
//   start on                            | nothing waits | bytes (*)  | a close or a reset
//   a fresh connection                  | goes          | goes (not judged: TLS's last words)
//   a reused HTTP/1 one, idle           | goes          | starts over on a fresh one, unsent
//   a reused HTTP/2 one, idle           | goes          | goes       | starts over, unsent
//   an HTTP/2 one another request is on | goes (not judged: its frames name their stream)
//   (*) in the socket, in the TLS layer (read with a body's end), or dropped by libcurl past a
//       reply (after a chunked body, a body declared empty)
//
//   a start that got no byte of reply, then | HTTP/1                 | HTTP/2
//   the server refused it unprocessed       | -                      | once more, fresh; again:
//                                           |                        | fails, not sent
//   anything else (closed, reset, TLS)      | fails as a lost reply  | fails as a lost reply
//
// Waits, one timer per request: the whole exchange (`timeoutMs`), the head from the request's
// going out whole (`headTimeoutMs`), and the wait for more data, which only the request's
// own bytes restart: its head and body as libcurl hands them over, its upload's progress, and
// on HTTP/1 bytes reaching its socket (on HTTP/2 never the connection's frames or another
// stream's). Cancelling ends it at once with a cancellation.
class SessionTransport : public HTTPTransport {
public:
    static constexpr int defaultTransferTimeoutMs = 30000;

    // `transferTimeoutMs`: the longest wait for more data on one request (connecting, before
    // the head, mid-body).
    explicit SessionTransport(int transferTimeoutMs = defaultTransferTimeoutMs);
    ~SessionTransport() override;

    QCoro::Task<HTTPReply> send(HTTPRequest request, CancellationToken cancel = {}) override;

    // Test hooks: a lower cap on every request's whole-exchange and head time limits (0:
    // none); a file of certificates to trust in place of the system's.
    void setRequestTimeoutCap(int ms) { m_requestTimeoutCap = ms; }
    void setAuthorities(const QString &pemFile) { m_authorities = pemFile.toLocal8Bit(); }
    int transferTimeoutMs() const { return m_transferTimeoutMs; }

private:
    // Made on the first request: a start that never reaches the network (preview) never
    // opens libcurl.
    std::unique_ptr<CurlSession> m_session;
    int m_transferTimeoutMs;
    int m_requestTimeoutCap = 0;
    QByteArray m_authorities;
};
