#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>

// The secret store could not be used (locked, refused, missing). Carries no detail: its
// message is all the user needs.
class VaultError : public std::exception {
public:
    static QString message();
    QString errorDescription() const { return message(); }
    const char *what() const noexcept override;
};

// Where the bearer token lives between launches: one secret per base address.
class SessionVault {
public:
    virtual ~SessionVault() = default;
    // The stored token, or none when nothing is stored. Throws VaultError.
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    // Stores the token, replacing a stored one. Throws VaultError.
    virtual QCoro::Task<> write(QString token) = 0;
    // Removes the stored token; succeeds also when none is stored. Throws VaultError.
    virtual QCoro::Task<> remove() = 0;
};

// A vault in memory for tests, with switches to make each operation fail.
class InMemoryVault : public SessionVault {
public:
    InMemoryVault() = default;
    explicit InMemoryVault(std::optional<QString> token) : token(std::move(token)) {}

    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<> write(QString token) override;
    QCoro::Task<> remove() override;

    std::optional<QString> token;
    bool failReads = false;
    bool failWrites = false;
    bool failRemoves = false;
    int reads = 0;
    int writes = 0;
    int removes = 0;
};
