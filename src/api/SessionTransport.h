#pragma once

#include "api/HTTPTransport.h"

#include <QNetworkAccessManager>

#include <memory>

// The real transport: one QNetworkAccessManager that keeps nothing (no cookies, no cache,
// no credentials), never follows a redirect (a 3xx reply is handed back as it is) and never
// ignores a TLS error. Lives on the main thread.
class SessionTransport : public HTTPTransport {
public:
    static constexpr int defaultTransferTimeoutMs = 60000;

    // `transferTimeoutMs`: the longest wait for more data on one request. A minute, as long as
    // a request's whole limit: a server may take that long to start a large export.
    explicit SessionTransport(int transferTimeoutMs = defaultTransferTimeoutMs);
    ~SessionTransport() override;

    QCoro::Task<HTTPReply> send(HTTPRequest request, CancellationToken cancel = {}) override;

    // Test hooks: a lower cap on every request's whole-exchange time limit (0: none).
    void setRequestTimeoutCap(int ms) { m_requestTimeoutCap = ms; }
    QNetworkAccessManager *manager() const;
    int transferTimeoutMs() const { return m_transferTimeoutMs; }

private:
    // Made on first use: a start that never reaches the network (preview) never pays for it.
    mutable std::unique_ptr<QNetworkAccessManager> m_manager;
    int m_transferTimeoutMs;
    int m_requestTimeoutCap = 0;
};
