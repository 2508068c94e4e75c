#include "api/TokenVault.h"

#include "core/Async.h"

#include <QCryptographicHash>
#include <QStringDecoder>

#include <qt6keychain/keychain.h>

namespace {

// Starts `job` and waits for it; none on time-out. The wait is connected before the job
// starts, so a job that finishes at once is not missed.
QCoro::Task<bool> run(QKeychain::Job *job, int timeoutMs)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false); // never a plain-text copy of the token
    auto finished = Async::waitForSignal(job, &QKeychain::Job::finished, timeoutMs);
    job->start();
    co_return co_await finished;
}

} // namespace

TokenVault::TokenVault(QUrl server, int timeoutMs)
    : m_server(std::move(server)), m_timeoutMs(timeoutMs)
{
}

QString TokenVault::service()
{
    return QStringLiteral(OPLO_APP_ID);
}

QString TokenVault::account(const QUrl &server)
{
    const QByteArray text = server.toString(QUrl::FullyEncoded).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

QCoro::Task<std::optional<QString>> TokenVault::read()
{
    auto *job = new QKeychain::ReadPasswordJob(service());
    job->setKey(account(m_server));
    // With auto-delete the job goes after finished(): read what we need inside the signal's
    // aftermath only through this guard.
    QPointer<QKeychain::ReadPasswordJob> guard(job);
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray data;
    QObject::connect(job, &QKeychain::Job::finished, job, [&error, &data, job] {
        error = job->error();
        data = job->binaryData();
    });
    const bool finished = co_await run(job, m_timeoutMs);
    if (!finished) {
        if (guard)
            QObject::disconnect(guard, &QKeychain::Job::finished, guard, nullptr);
        throw VaultError();
    }
    if (error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (error != QKeychain::NoError)
        throw VaultError();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString token = decoder.decode(data);
    if (decoder.hasError())
        throw VaultError();
    co_return token;
}

QCoro::Task<> TokenVault::write(QString token)
{
    auto *job = new QKeychain::WritePasswordJob(service());
    job->setKey(account(m_server));
    job->setTextData(token);
    QPointer<QKeychain::WritePasswordJob> guard(job);
    QKeychain::Error error = QKeychain::OtherError;
    QObject::connect(job, &QKeychain::Job::finished, job, [&error, job] { error = job->error(); });
    const bool finished = co_await run(job, m_timeoutMs);
    if (!finished) {
        if (guard)
            QObject::disconnect(guard, &QKeychain::Job::finished, guard, nullptr);
        throw VaultError();
    }
    if (error != QKeychain::NoError)
        throw VaultError();
}

QCoro::Task<> TokenVault::remove()
{
    auto *job = new QKeychain::DeletePasswordJob(service());
    job->setKey(account(m_server));
    QPointer<QKeychain::DeletePasswordJob> guard(job);
    QKeychain::Error error = QKeychain::OtherError;
    QObject::connect(job, &QKeychain::Job::finished, job, [&error, job] { error = job->error(); });
    const bool finished = co_await run(job, m_timeoutMs);
    if (!finished) {
        if (guard)
            QObject::disconnect(guard, &QKeychain::Job::finished, guard, nullptr);
        throw VaultError();
    }
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        throw VaultError();
}
