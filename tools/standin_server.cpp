// A stand-in for the service, for development only: answers the program's requests on
// 127.0.0.1 with the preview's sample data after a delay, so screens can be tried against a
// slow server by hand. Not a test fixture and not shipped.
//
//   oplo_standin [--port 8765] [--delay 2.5]
//
// Any e-mail and password sign in (a password "wrong" is refused). Two crews are offered, so a
// crew switch can be tried; both show the same sample data.

#include "api/APIError.h"
#include "api/SessionVault.h"
#include "core/Async.h"
#include "core/JSONValue.h"
#include "store/OploStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

struct Reply {
    int status = 200;
    JSONValue body;
};

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 422: return "Unprocessable Content";
    default: return "Error";
    }
}

Reply failure(int status, const QString &message)
{
    return {status, JSONValue(JSONValue::Object{{QStringLiteral("message"), message}})};
}

JSONValue page(const QList<TolvanRecord> &rows)
{
    JSONValue::Array data;
    for (const TolvanRecord &row : rows)
        data.append(row.value());
    return JSONValue(JSONValue::Object{
        {QStringLiteral("data"), JSONValue(data)},
        {QStringLiteral("meta"),
         JSONValue(JSONValue::Object{{QStringLiteral("last_page"), 1}})},
    });
}

class Standin : public QObject {
public:
    Standin(double delaySeconds) : m_delayMs(int(delaySeconds * 1000))
    {
        OploStore::Options options;
        options.preview = true;
        options.vault = std::make_shared<InMemoryVault>();
        m_store = std::make_unique<OploStore>(std::move(options));
        Async::launch(this, m_store->restore());
        const TolvanRecord crew = m_store->teams().value(0);
        m_crews << crew.value();
        JSONValue::Object second = crew.value().objectValue();
        m_secondCrewID = crew.id() + 1;
        second.insert(QStringLiteral("id"), m_secondCrewID);
        second.insert(QStringLiteral("name"), QStringLiteral("Second Crew"));
        m_crews << JSONValue(second);
        m_crewID = crew.id();
    }

    bool listen(quint16 port)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        return m_server.listen(QHostAddress::LocalHost, port);
    }

private:
    void serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            // One request at a time per connection, as the program sends them.
            for (;;) {
                const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
                if (headEnd < 0)
                    return;
                const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
                qsizetype length = 0;
                for (const QByteArray &line : lines.mid(1)) {
                    const qsizetype colon = line.indexOf(':');
                    if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                        length = line.mid(colon + 1).trimmed().toLongLong();
                }
                if (buffer->size() < headEnd + 4 + length)
                    return;
                const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
                const QByteArray body = buffer->mid(headEnd + 4, length);
                buffer->remove(0, headEnd + 4 + length);
                const QString method = QString::fromLatin1(start.value(0));
                const QString path = QUrl(QString::fromUtf8(start.value(1))).path().mid(1);
                const QPointer<QTcpSocket> guard(socket);
                QTimer::singleShot(m_delayMs, this, [this, guard, method, path, body] {
                    if (!guard)
                        return;
                    const Reply reply = answer(method, path, body);
                    const QByteArray json = reply.body.encode();
                    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                                     reason(reply.status) + "\r\n";
                    out += "Content-Type: application/json\r\n";
                    out += "Content-Length: " + QByteArray::number(json.size()) + "\r\n";
                    out += "Connection: keep-alive\r\n\r\n" + json;
                    guard->write(out);
                    QTextStream(stdout) << reply.status << ' ' << method << " /" << path << Qt::endl;
                });
            }
        });
    }

    Reply answer(const QString &method, const QString &path, const QByteArray &raw)
    {
        JSONValue::Object body;
        if (!raw.isEmpty()) {
            try {
                const JSONValue decoded = JSONValue::decode(raw);
                if (decoded.isObject())
                    body = decoded.objectValue();
            } catch (...) {
            }
        }
        const TolvanRecord user = *m_store->user();
        const auto userReply = [&] {
            JSONValue::Object record = user.value().objectValue();
            record.insert(QStringLiteral("current_team_id"), m_crewID);
            return JSONValue(record);
        };
        if (method == QLatin1String("POST") && path == QLatin1String("login")) {
            if (body.value(QStringLiteral("password")).text() == QStringLiteral("wrong"))
                return failure(422, QStringLiteral("These credentials do not match our records."));
            JSONValue::Object reply = userReply().objectValue();
            reply.insert(QStringLiteral("token"), QStringLiteral("standin-token"));
            return {200, JSONValue(reply)};
        }
        if (path == QLatin1String("logout"))
            return {200, JSONValue(JSONValue::Object{})};
        if (path == QLatin1String("user"))
            return {200, userReply()};
        if (path == QLatin1String("list-user-teams"))
            return {200, JSONValue(m_crews)};
        if (path == QLatin1String("switch-user-team")) {
            const auto crew = JSONValue::parseInteger(
                body.value(QStringLiteral("current_team_id")).text().value_or(QString()));
            if (crew)
                m_crewID = *crew;
            return {200, userReply()};
        }
        if (method == QLatin1String("GET") && path == QLatin1String("tours"))
            return {200, page(m_store->tours())};
        if (method == QLatin1String("GET") && path == QLatin1String("events"))
            return {200, page(m_store->events())};
        if (path == QLatin1String("crew")) {
            JSONValue::Array members;
            for (const TolvanRecord &member : m_store->members())
                members.append(member.value());
            return {200, JSONValue(JSONValue::Object{
                             {QStringLiteral("crew"), m_crews.value(m_crewID == m_secondCrewID)},
                             {QStringLiteral("members"), JSONValue(members)}})};
        }
        if (path == QLatin1String("oplo/capabilities"))
            return {200, m_store->capabilities()};

        // Everything else as the preview answers it (the preview answers at once).
        Reply reply = failure(500, QStringLiteral("The stand-in could not answer."));
        bool done = false;
        auto task = [](OploStore *store, QString path, QString method, JSONValue::Object body,
                       Reply *out, bool *done) -> QCoro::Task<> {
            try {
                out->body = co_await store->call(path, method, body, {}, {}, false);
                out->status = 200;
            } catch (const APIError &error) {
                *out = failure(error.kind() == APIError::Kind::notFound ? 404 : 422,
                               error.errorDescription());
            } catch (...) {
            }
            *done = true;
        };
        Async::launch(this, task(m_store.get(), path, method, body, &reply, &done));
        if (!done)
            return failure(500, QStringLiteral("The stand-in could not answer."));
        return reply;
    }

    const int m_delayMs;
    std::unique_ptr<OploStore> m_store;
    JSONValue::Array m_crews;
    qint64 m_crewID = 0;
    qint64 m_secondCrewID = 0;
    QTcpServer m_server;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Answers the program's requests with the sample data, slowly."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1."),
                      QStringLiteral("port"), QStringLiteral("8765")});
    parser.addOption({QStringLiteral("delay"), QStringLiteral("Seconds before each answer."),
                      QStringLiteral("seconds"), QStringLiteral("2.5")});
    parser.process(app);

    Standin standin(parser.value(QStringLiteral("delay")).toDouble());
    const quint16 port = parser.value(QStringLiteral("port")).toUShort();
    if (!standin.listen(port)) {
        QTextStream(stderr) << "Cannot listen on 127.0.0.1:" << port << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "Stand-in server on http://127.0.0.1:" << port << "/" << Qt::endl;
    return app.exec();
}
