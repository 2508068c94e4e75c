/*
 * Gives the keyring failure one fixed, detail-free message and implements the in-memory test
 * vault, whose operations each count the call before checking their failure switch.
 */
#include "api/SessionVault.h"

QString VaultError::message()
{
    return QStringLiteral(
        "Couldn\u2019t access the system keyring. Unlock your keyring and try again.");
}

const char *VaultError::what() const noexcept
{
    // Built once on first use and kept static, so the pointer returned stays valid after the call.
    static const QByteArray text = message().toUtf8();
    return text.constData();
}

QCoro::Task<std::optional<QString>> InMemoryVault::read()
{
    // The count rises before the failure check, so a call made to fail still counts.
    ++reads;
    if (failReads)
        throw VaultError();
    co_return token;
}

QCoro::Task<> InMemoryVault::write(QString newToken)
{
    ++writes;
    if (failWrites)
        throw VaultError();
    token = newToken;
    co_return;
}

QCoro::Task<> InMemoryVault::remove()
{
    ++removes;
    if (failRemoves)
        throw VaultError();
    token.reset();
    co_return;
}
