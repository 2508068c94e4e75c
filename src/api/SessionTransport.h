#pragma once

#include "api/HTTPTransport.h"

#include <memory>

class CurlSession;

// The real transport, on libcurl's multi interface driven from Qt's event loop (main thread).
// It keeps nothing (no cookies, no cache, no credentials), never follows a redirect (a 3xx
// reply is handed back as it is), verifies TLS against the system's certificates, and sends
// every request once: a request of any method but GET goes on a connection of its own, never
// reused, and libcurl's start of a GET again after a reused connection closed is stopped before
// it sends. A reused connection on which bytes or a close came while it was idle is closed
// before anything is sent on it; the request goes on a fresh one.
class SessionTransport : public HTTPTransport {
public:
    static constexpr int defaultTransferTimeoutMs = 30000;

    // `transferTimeoutMs`: the longest wait for more data on one request (connecting, before
    // the head, mid-body).
    explicit SessionTransport(int transferTimeoutMs = defaultTransferTimeoutMs);
    ~SessionTransport() override;

    QCoro::Task<HTTPReply> send(HTTPRequest request, CancellationToken cancel = {}) override;

    // Test hook: a lower cap on every request's whole-exchange time limit (0: none).
    void setRequestTimeoutCap(int ms) { m_requestTimeoutCap = ms; }
    int transferTimeoutMs() const { return m_transferTimeoutMs; }

private:
    // Made on the first request: a start that never reaches the network (preview) never
    // opens libcurl.
    std::unique_ptr<CurlSession> m_session;
    int m_transferTimeoutMs;
    int m_requestTimeoutCap = 0;
};
