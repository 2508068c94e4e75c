#pragma once

// An HTTP server on 127.0.0.1 (a kernel-chosen port) for tests of the real transport.
// Every request is recorded; answers come from handlers keyed by path, else 404.
//
//   LocalServer server;
//   server.on("/api/user", [](const LocalServer::Request &) {
//       return LocalServer::Response{200, "{}", {{"Content-Type", "application/json"}}};
//   });
//   TolvanAPI api(server.url("/api/"), std::make_shared<SessionTransport>());

#include "api/HTTPTransport.h"

#include <QByteArray>
#include <QHash>
#include <QHttpServer>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

class LocalServer {
public:
    struct Request {
        QByteArray method;
        QString path; // decoded
        QUrl url;
        QUrlQuery query;
        HTTPHeaders headers; // in the order received
        QByteArray body;

        QByteArray header(const QByteArray &name) const { return HTTPHeader::value(headers, name); }
        bool hasHeader(const QByteArray &name) const { return HTTPHeader::contains(headers, name); }
    };
    struct Response {
        int status = 200;
        QByteArray body;
        HTTPHeaders headers;
    };
    using Handler = std::function<Response(const Request &)>;

    LocalServer();
    ~LocalServer();

    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    // http://127.0.0.1:<port> with `path`.
    QUrl url(const QString &path = QStringLiteral("/")) const;

    void on(const QString &path, Handler handler) { m_handlers.insert(path, std::move(handler)); }
    QList<Request> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

private:
    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    QHash<QString, Handler> m_handlers;
    QList<Request> m_requests;
};
