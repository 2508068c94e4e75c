#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The one error type of all server work; its message is what the user sees.
class APIError : public std::exception {
public:
    // Case order matters: it is the order the cases are listed and compared in.
    enum class Kind {
        refused = 0,
        notFound,
        validation,
        server,
        invalidConfiguration,
        invalidResponse,
        expired,
        offline,
        changedCrew,
        tooManyPages,
    };

    static APIError refused(const QString &message) { return APIError(Kind::refused, message); }
    static APIError notFound(const QString &message) { return APIError(Kind::notFound, message); }
    static APIError validation(const QString &message)
    {
        return APIError(Kind::validation, message);
    }
    static APIError server(const QString &message) { return APIError(Kind::server, message); }
    static APIError invalidConfiguration() { return APIError(Kind::invalidConfiguration); }
    static APIError invalidResponse() { return APIError(Kind::invalidResponse); }
    static APIError expired() { return APIError(Kind::expired); }
    static APIError offline() { return APIError(Kind::offline); }
    static APIError changedCrew() { return APIError(Kind::changedCrew); }
    static APIError tooManyPages() { return APIError(Kind::tooManyPages); }

    Kind kind() const { return m_kind; }
    // The HTTP status the error was made from; 0 when it comes from no reply's status.
    int status() const { return m_status; }
    APIError withStatus(int status) const
    {
        APIError copy = *this;
        copy.m_status = status;
        return copy;
    }
    // The server meant this answer (refused, not found, invalid, or a client-error status other
    // than timeouts and rate limits): show it and go on; a retry would get the same answer.
    bool isRefusal() const;
    // The text carried by refused, notFound, validation and server; empty for the others.
    QString payload() const { return m_payload; }
    bool hasPayload() const;
    // The message shown to the user.
    QString errorDescription() const;
    const char *what() const noexcept override { return m_what.constData(); }

    bool operator==(const APIError &other) const;
    bool operator!=(const APIError &other) const { return !(*this == other); }

private:
    explicit APIError(Kind kind, const QString &payload = {});
    Kind m_kind;
    QString m_payload;
    int m_status = 0;
    QByteArray m_what;
};

// For QCOMPARE and test output.
char *toString(const APIError &error);
