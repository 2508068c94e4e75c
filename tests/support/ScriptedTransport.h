#pragma once

// An HTTPTransport for tests: records every request and answers from a script.
//
//   auto transport = std::make_shared<ScriptedTransport>();   // base https://tolvan.test/api/
//   TolvanAPI api(transport->baseURL(), transport);
//   transport->on("GET", "user", ScriptedTransport::json(userJson));     // every time
//   transport->once("POST", "login", ScriptedTransport::status(422, body));    // next time only
//   transport->on("GET", "events", ScriptedTransport::json(page).held());       // waits
//   ... start the task ...; transport->release("GET", "events");
//   QCOMPARE(transport->requests("GET", "events").size(), 1);
//
// Matching: the request's path relative to the base address (no query), with its method.
// `once` replies are used first, in the order given; then `on`; then the in-order queue
// (`enqueue`). A request that matches nothing is answered 404 with the message
// "No scripted reply for <METHOD> <path>" and is listed in `unmatched()`.
// Every answer is given from the event loop, never synchronously.

#include "api/HTTPTransport.h"
#include "core/JSONValue.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <exception>
#include <memory>
#include <optional>

class ScriptedTransport : public QObject, public HTTPTransport {
    Q_OBJECT
public:
    struct Reply {
        int status = 200; // 0: not an HTTP reply
        QByteArray body;
        HTTPHeaders headers;
        std::exception_ptr error; // thrown instead of answering (a transport failure)
        bool hold = false;        // wait for release() before answering
        QString tag;              // a name for release(tag)
        // Sent on to this transport at `wireURL` instead: its reply or failure is the answer.
        std::shared_ptr<HTTPTransport> wire;
        QUrl wireURL;

        // Builder-style tweaks.
        Reply held(const QString &tag = {}) const;
        Reply withHeader(const QByteArray &name, const QByteArray &value) const;
    };

    // A JSON reply (Content-Type application/json).
    static Reply json(const QByteArray &body, int status = 200);
    static Reply json(const JSONValue &body, int status = 200);
    static Reply json(const char *body, int status = 200) { return json(QByteArray(body), status); }
    // Any status with a raw body.
    static Reply status(int status, const QByteArray &body = {});
    // A reply that is not an HTTP reply.
    static Reply notHTTP(const QByteArray &body = {});
    // The transport throws instead of answering (default: a TransportError, no connection).
    static Reply failure(std::exception_ptr error = {});
    // The request goes on to a real transport at `url` (a raw server's bytes on the wire).
    static Reply through(std::shared_ptr<HTTPTransport> transport, const QUrl &url);

    struct Request {
        QByteArray method;
        QUrl url;
        QString path; // relative to the base address, decoded, no query
        HTTPHeaders headers;
        std::optional<QByteArray> body;
        int timeoutMs = 0;
        qint64 maxBodyBytes = 0;

        QByteArray header(const QByteArray &name) const { return HTTPHeader::value(headers, name); }
        bool hasHeader(const QByteArray &name) const { return HTTPHeader::contains(headers, name); }
        QList<QPair<QString, QString>> queryItems() const; // decoded, in order
        QString queryValue(const QString &name) const;
        JSONValue json() const; // the body decoded as JSON (null when none)
    };

    explicit ScriptedTransport(QUrl baseURL = QUrl(QStringLiteral("https://tolvan.test/api/")));
    ~ScriptedTransport() override;

    QUrl baseURL() const { return m_baseURL; }

    ScriptedTransport &on(const QByteArray &method, const QString &path, Reply reply);
    ScriptedTransport &once(const QByteArray &method, const QString &path, Reply reply);
    ScriptedTransport &enqueue(Reply reply);
    void clearScript();

    // Releases held requests: the oldest one waiting for method+path / with that tag / any.
    // Returns false when none is waiting.
    bool release(const QByteArray &method, const QString &path);
    bool releaseTag(const QString &tag);
    bool releaseNext();
    int releaseAll();
    int heldCount() const;
    // Waits (running the event loop) until `count` requests are held; false on time-out.
    bool waitForHeld(int count = 1, int timeoutMs = 5000);

    QList<Request> requests() const { return m_requests; }
    QList<Request> requests(const QByteArray &method, const QString &path) const;
    int count(const QByteArray &method, const QString &path) const
    {
        return int(requests(method, path).size());
    }
    Request last() const;
    QStringList unmatched() const { return m_unmatched; }
    // "GET user", "POST login", ... in the order sent.
    QStringList log() const;
    void clearRequests();

    QCoro::Task<HTTPReply> send(HTTPRequest request, CancellationToken cancel = {}) override;

signals:
    void heldChanged();

private:
    struct Script;
    struct Waiting;
    Reply take(const QByteArray &method, const QString &path);
    QString relativePath(const QUrl &url) const;

    QUrl m_baseURL;
    std::unique_ptr<Script> m_script;
    QList<std::shared_ptr<Waiting>> m_waiting;
    QList<Request> m_requests;
    QStringList m_unmatched;
};
