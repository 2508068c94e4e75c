#pragma once

#include "core/Async.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>

// Headers in the order they are set. Names compare without regard to letter case.
using HTTPHeaders = QList<QPair<QByteArray, QByteArray>>;

namespace HTTPHeader {
// The value of the first header named `name`, or a null QByteArray when there is none.
inline QByteArray value(const HTTPHeaders &headers, const QByteArray &name)
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}
inline bool contains(const HTTPHeaders &headers, const QByteArray &name)
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
// Replaces the value of an existing header of that name in its place (taking the new
// spelling of the name), else appends it.
inline void set(HTTPHeaders &headers, const QByteArray &name, const QByteArray &value)
{
    for (auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header = {name, value};
            return;
        }
    }
    headers.append({name, value});
}
} // namespace HTTPHeader

// One request as the transport sends it.
struct HTTPRequest {
    QUrl url;
    QByteArray method = "GET";
    HTTPHeaders headers;
    std::optional<QByteArray> body; // none: no body at all
    int timeoutMs = 60000;          // the whole exchange; 0: no cap beyond the wait for data
    int headTimeoutMs = 0;   // from the request's going out whole to its reply's head; 0: none
    qint64 maxBodyBytes = 0; // a longer reply body fails with ReplyTooLarge; 0: no cap
};

// The response that came with a reply's bytes.
struct HTTPResponse {
    int status = 0; // 0: the reply was not an HTTP reply
    HTTPHeaders headers;
    QUrl url;

    bool isHTTP() const { return status > 0; }
    QByteArray header(const QByteArray &name) const { return HTTPHeader::value(headers, name); }
};

struct HTTPReply {
    QByteArray body;
    HTTPResponse response;
};

// No reply arrived whole (connection failure, time-out, the transport's own abort, a success
// reply whose body broke off or whose coding cannot be undone).
class TransportError : public std::exception {
public:
    enum Code {
        ConnectionRefused, // nothing listens at the address
        HostNotFound,
        TimedOut,   // a wait or the whole exchange's limit passed
        TLSFailed,  // the handshake, or the server's certificate or name, was refused
        Closed,     // the connection ended before the reply did
        Reset,      // the connection broke off (reset by the other end or on the way)
        Unreadable, // a reply came that cannot be read as one
        OtherFailure,
    };

    // `message` is the program's own sentence, shown as it is. `requestSent`: the whole request
    // (head and body) had gone out when it failed, so the server may have carried it out.
    TransportError(Code code, const QString &message, bool requestSent = false)
        : m_code(code), m_message(message), m_what(message.toUtf8()), m_requestSent(requestSent)
    {
    }
    Code code() const { return m_code; }
    QString message() const { return m_message; }
    bool requestSent() const { return m_requestSent; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Code m_code;
    QString m_message;
    QByteArray m_what;
    bool m_requestSent = false;
};

// The reply body passed the request's `maxBodyBytes`; what had arrived is already freed.
class ReplyTooLarge : public std::exception {
public:
    const char *what() const noexcept override { return "The reply is larger than allowed."; }
};

// Sends one request and hands back the reply. Throws TransportError when no reply arrives and
// for a success reply whose body did not arrive whole (a body that breaks off may follow a
// request the server carried out), ReplyTooLarge past the body cap, and CancellationError when
// `cancel` fires first. A reply of any status is a reply, not an error; of a failed status
// whose body did not arrive whole the body is left out. Implementations resume their caller
// from the event loop, never from inside a network signal.
class HTTPTransport {
public:
    virtual ~HTTPTransport() = default;
    virtual QCoro::Task<HTTPReply> send(HTTPRequest request, CancellationToken cancel = {}) = 0;
};
