#pragma once

#include "api/SessionVault.h"

#include <QUrl>

// The token in the system keyring (Secret Service through QtKeychain): service = the
// program's id, key = lower-case hex SHA-256 of the base address text, so a token saved for
// one server is never sent to another. Never falls back to a plain-text store.
class TokenVault : public SessionVault {
public:
    explicit TokenVault(QUrl server, int timeoutMs = 60000);

    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<> write(QString token) override;
    QCoro::Task<> remove() override;

    QUrl server() const { return m_server; }
    static QString service();
    static QString account(const QUrl &server);

private:
    QUrl m_server;
    int m_timeoutMs;
};
