#include "api/TokenVault.h"

#include "core/Async.h"

#include <QCryptographicHash>
#include <QStringDecoder>

#include <qt6keychain/keychain.h>

namespace {

// Starts `job`, waits for it and gives its error; VaultError on time-out. The wait is
// connected before the job starts, so a job that finishes at once is not missed. The job
// deletes itself after finished(): anything else read from it is read inside that signal.
QCoro::Task<QKeychain::Error> run(QKeychain::Job *job, int timeoutMs)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false); // never a plain-text copy of the token
    QPointer<QKeychain::Job> guard(job);
    QKeychain::Error error = QKeychain::OtherError;
    QObject::connect(job, &QKeychain::Job::finished, job, [&error, job] { error = job->error(); });
    auto finished = Async::waitForSignal(job, &QKeychain::Job::finished, timeoutMs);
    job->start();
    if (!co_await finished) {
        if (guard)
            QObject::disconnect(guard, &QKeychain::Job::finished, guard, nullptr);
        throw VaultError();
    }
    co_return error;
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
    QByteArray data;
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [&data, job] { data = job->binaryData(); });
    const QKeychain::Error error = co_await run(job, m_timeoutMs);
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
    if (co_await run(job, m_timeoutMs) != QKeychain::NoError)
        throw VaultError();
}

QCoro::Task<> TokenVault::remove()
{
    auto *job = new QKeychain::DeletePasswordJob(service());
    job->setKey(account(m_server));
    const QKeychain::Error error = co_await run(job, m_timeoutMs);
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        throw VaultError();
}
