/*
 * Implements the recording HTTP server. One catch-all missing handler records each request and
 * then answers it from the handler registered for its decoded path, or with a JSON 404. The
 * constructor starts listening on a kernel-chosen localhost port, so the server is ready as soon
 * as it exists.
 */
#include "LocalServer.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>

namespace {
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}
} // namespace

LocalServer::LocalServer() : m_server(std::make_unique<QHttpServer>())
{
    // No routes are registered, so every request comes through this lambda, and the lookup in
    // m_handlers alone decides the answer.
    m_server->setMissingHandler(
        [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
            Request recorded;
            recorded.method = methodName(request.method());
            recorded.url = request.url();
            // Handlers are keyed by the fully decoded path, so one registered for "/a b" matches a
            // request for /a%20b.
            recorded.path = request.url().path(QUrl::FullyDecoded);
            recorded.query = request.query();
            for (const auto &header : request.headers())
                recorded.headers.append(header);
            recorded.body = request.body();
            // The request is recorded before an answer is chosen, so requests that get the 404
            // also appear in requests().
            m_requests.append(recorded);

            Response response;
            const auto handler = m_handlers.constFind(recorded.path);
            if (handler != m_handlers.constEnd())
                response = (*handler)(recorded);
            else
                response = Response{
                    404, "{\"message\":\"Not found\"}", {{"Content-Type", "application/json"}}};

            responder.writeStatusLine(QHttpServerResponder::StatusCode(response.status));
            // Content-Length is always taken from the body size and written before the handler's
            // own headers.
            responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
            for (const auto &header : response.headers)
                responder.writeHeader(header.first, header.second);
            responder.writeBody(response.body);
        });
    // Port 0 asks the kernel for a free port. listen returns 0 on failure, which isListening()
    // then reports.
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
}

LocalServer::~LocalServer() = default;

QUrl LocalServer::url(const QString &path) const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    url.setPath(path);
    return url;
}
